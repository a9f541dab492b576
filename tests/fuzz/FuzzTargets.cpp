/*
 * Feeds arbitrary bytes to the deciphering, loading and saving code and checks what comes back. A
 * target answers true for empty input, takes its mode from the first byte by remainder and hands
 * the rest to a helper as text. The helpers mostly measure the program against itself: they read,
 * write out and read again. A ZembException on the first reading counts as a valid refusal, but on
 * text the program wrote itself it is left to escape and ends the run. The key and the XML library
 * are set up once and kept between calls.
 */
#include "FuzzTargets.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "ZembCipherSettings.h"
#include "support/FuzzScratch.h"
#include "framework/EnumMessages.h"
#include "framework/GraphNode.h"
#include "framework/GraphNodeFactory.h"
#include "framework/NameValueFactory.h"
#include "framework/ParameterFactory.h"
#include "framework/RestrictedGraphFactory.h"
#include "framework/XmlUtility.h"
#include "framework/ZembException.h"
#include "players/control/EventFactory.h"
#include "players/control/PlayerEnumMessages.h"
#include "players/control/UserPreferences.h"
#include "players/media/MediaOpenRequest.h"
#include "players/media/ViewInfo.h"
#include "tools/ZembDatabase.h"
#include "tools/ZembFlatFileDb.h"
#include "tools/http/HttpRequestSettings.h"
#include "tools/security/Base64Url.h"
#include "tools/security/CryptUtility.h"
#include "tools/security/Key.h"
#include "tools/security/SecureRandom.h"
#include "tools/security/TubCryptSHARK.h"

namespace fuzz_targets {

namespace {

const std::string algorithm = "SHARK";

// Keeps the XML library initialised between inputs: every loader would
// otherwise set it up and tear it down again.
void holdXmlLibrary() { static XmlUtility library; }

// Built from its text on the first call and then kept, so the reference stays valid for later
// inputs.
const rpk::Key& databaseKey() {
    static const std::unique_ptr<rpk::Key> key = rpk::Key::fromText(ZembCipherSettings::databaseKeyText);
    return *key;
}

// Drops the mode byte. An input of size 1 gives the empty text, so a lone mode byte still runs its
// mode.
std::string rest(const uint8_t* data, size_t size) {
    return size > 1 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
}

// --- cipher ----------------------------------------------------------------

bool decodesConsistently(const std::string& text) {
    const std::vector<unsigned char> bytes = rpk::Base64Url::decode(text);
    // The length worked out in advance has to match what decode yields for arbitrary text too, not
    // just for text that encode wrote.
    if (bytes.size() != rpk::Base64Url::decodedLength(text)) return false;
    // Whatever the text, its bytes encode to digits that decode to them again.
    const std::string digits = rpk::Base64Url::encode(bytes.data(), bytes.size());
    // The comparison is between bytes, not between digits and text, since an arbitrary text need
    // not have the form encode writes.
    return rpk::Base64Url::digitCount(digits) == digits.size() && rpk::Base64Url::decode(digits) == bytes;
}

// Deciphers; the program's own exceptions are answers, anything else escapes.
void decipher(const std::string& text) {
    CryptUtility cipher;
    try {
        cipher.decryptText(text, databaseKey(), algorithm);
    } catch (const ZembException&) {
    }
}

// Draws on SecureRandom, so a seed fixes the bytes that follow the header but not the header
// itself.
std::string validHeader() {
    rpk::TubCryptSHARK shark;
    rpk::SecureRandom random;
    std::ostringstream out;
    shark.start(databaseKey(), random)->write(out);
    return out.str();
}

bool roundTrip(const std::string& plain) {
    // The first plain byte also sets the tub size: 'A' (65) gives 1 + 65 * 7 = 456, and the range
    // runs from 1 to 1786, so it is never zero. The cast keeps bytes from 128 up from turning
    // negative where char is signed.
    const int tubSize = plain.empty() ? 1 : 1 + static_cast<unsigned char>(plain[0]) * 7;
    CryptUtility cipher;
    const std::string text = cipher.encryptString(databaseKey(), plain, "seed", algorithm, tubSize);
    if (rpk::Base64Url::digitCount(text) != text.size()) return false;
    // decryptString yields one zero byte more than decryptText, so "ab" comes back from it as
    // three characters. Adding the char '\0' appends that byte, whereas the literal "\0" would
    // append nothing.
    return cipher.decryptText(text, databaseKey(), algorithm) == plain &&
           cipher.decryptString(text, databaseKey(), algorithm) == plain + '\0';
}

// --- graphs ----------------------------------------------------------------

class DatabaseRootFactory : public GraphNodeFactory {
public:
    GraphNodePattern* create(const std::string& className) override {
        return className == ZembDatabase::classType ? new ZembDatabase() : nullptr;
    }
};

class PlainNodeFactory : public GraphNodeFactory {
public:
    GraphNodePattern* create(const std::string& className) override {
        return className == "GraphNode" ? new GraphNode() : nullptr;
    }
};

// A refusal by ZembException and a loader that returns null look the same to the caller; other
// exceptions pass through.
std::unique_ptr<GraphNodePattern> loadOrNull(RestrictedGraphFactory& loader, const std::string& text) {
    try {
        return std::unique_ptr<GraphNodePattern>(loader.loadString(text));
    } catch (const ZembException&) {
        return nullptr;
    }
}

// Unlike loadOrNull, this lets a ZembException escape: the text comes from the loader's own output
// and has to load.
std::string reloaded(RestrictedGraphFactory& loader, const std::string& text) {
    std::unique_ptr<GraphNodePattern> tree(loader.loadString(text));
    return tree ? loader.buildElement(tree.get()) : std::string();
}

// What a loader built writes out as a text that loads again. The first
// reading may still settle a value (a number element's unset text reads as
// 0, seed restricted-graph/unset-number); from then on the text stays the same.
bool writesBack(RestrictedGraphFactory& loader, const std::string& text) {
    std::unique_ptr<GraphNodePattern> first = loadOrNull(loader, text);
    if (!first) return true;
    // The input is never compared with the output, only the second writing with the third. An
    // empty settled text, as when the loader's own output loads as null, counts as a failure.
    const std::string settled = reloaded(loader, loader.buildElement(first.get()));
    return !settled.empty() && reloaded(loader, settled) == settled;
}

// The settings file's loader builds its objects while it parses; it must
// build what a load through the tree builds, and fail where that fails.
bool loadsAsThroughTheTree(const std::string& text) {
    // The two loaders get separate factories, so one load cannot influence the other through them.
    // The factories are declared before the loader that receives their addresses and therefore
    // outlive it.
    NameValueFactory treeValues;
    DatabaseRootFactory treeRoot;
    RestrictedGraphFactory throughTree({&treeRoot, &treeValues});
    NameValueFactory streamValues;
    DatabaseRootFactory streamRoot;
    RestrictedGraphFactory whileParsing({&streamRoot, &streamValues});
    whileParsing.setStreamingLoad(true);
    const std::unique_ptr<GraphNodePattern> tree = loadOrNull(throughTree, text);
    const std::unique_ptr<GraphNodePattern> streamed = loadOrNull(whileParsing, text);
    // Two refusals agree, a single one is a mismatch. Two trees are compared by the text their
    // loaders write.
    if (!tree || !streamed) return !tree && !streamed;
    return throughTree.buildElement(tree.get()) == whileParsing.buildElement(streamed.get());
}

bool preferencesText(const std::string& text) {
    std::unique_ptr<UserPreferences> read;
    try {
        read = UserPreferences::readXml(text);
    } catch (const ZembException&) {
    }
    if (read) {
        // Here too the second writing is the settled one, and a third must equal it. The same
        // arbitrary text is then applied as changes to the object read first; that result is not
        // compared, so only a foreign exception can fail that step.
        const std::string settled = UserPreferences::readXml(read->getXml())->getXml();
        if (UserPreferences::readXml(settled)->getXml() != settled) return false;
        try {
            read->applyChangesXml(text);
        } catch (const ZembException&) {
        }
    }
    return true;
}

// --- settings file -----------------------------------------------------------

std::string readAll(const std::string& path) {
    // A file that cannot be opened reads as the empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool settingsBytes(const std::string& bytes) {
    const std::string& folder = test_support::FuzzScratch::get().path();
    // Having no scratch folder is a failure, so the target cannot pass without testing anything.
    if (folder.empty()) return false;
    const std::string path = folder + "/ZembPlayer.dbf";
    std::error_code ignored;
    // Clears the copy left by an earlier input, so that one found below belongs to this input. The
    // error_code overload reports trouble there instead of throwing.
    std::filesystem::remove(path + ZembFlatFileDb::damagedSuffix, ignored);
    {
        // The inner block closes the stream, which flushes the bytes before the database opens the
        // same path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ZembFlatFileDb loaded(path);
    // Both values are taken before save, because the reload at the end is measured against what
    // was loaded here.
    const bool damaged = loaded.hasLoadError();
    const std::string plain = loaded.getPlainText();
    loaded.save();
    // Checked after save, when path may already hold new content: the input must then survive byte
    // for byte in the copy.
    if (damaged && readAll(loaded.getDamagedCopyPath()) != bytes) return false;
    ZembFlatFileDb again(path);
    return !again.hasLoadError() && again.getPlainText() == plain;
}

// --- records -------------------------------------------------------------------

template <typename Record>
bool recordRoundTrip(const std::string& text) {
    Record record;
    try {
        record.fromText(text);
    } catch (const ZembException&) {
        return true;
    }
    Record again;
    // Stands outside the try, so a record whose own text is refused ends the run instead of
    // passing as a refusal.
    again.fromText(record.toText());
    return again == record;
}

bool requestRoundTrip(const std::string& text) {
    HttpRequestSettings settings;
    std::istringstream in(text);
    // A failed extraction must leave the settings at their defaults, not half filled.
    if (!(in >> settings)) return settings == HttpRequestSettings();
    HttpRequestSettings again;
    std::istringstream written(settings.toText());
    return static_cast<bool>(written >> again) && again == settings;
}

}  // namespace

// Reverses the split the targets make: input(1, "ab") gives the bytes 01 61 62. The count
// constructor keeps a mode of 0 as a real byte.
std::string input(uint8_t mode, const std::string& text) { return std::string(1, static_cast<char>(mode)) + text; }

bool cipherText(const uint8_t* data, size_t size) {
    if (size == 0) return true;
    const std::string text = rest(data, size);
    // The remainder makes any byte a valid mode: 7 % 3 = 1 picks the one with the valid header.
    switch (data[0] % 3) {
        case 0:
            decipher(text);
            return decodesConsistently(text);
        case 1:
            // Header and input are encoded together, so decipher receives digits throughout. There
            // is no result to compare; an exception other than ZembException is what fails this
            // mode.
            decipher(rpk::Base64Url::encode(validHeader() + text));
            return true;
        default:
            return roundTrip(text);
    }
}

bool restrictedGraph(const uint8_t* data, size_t size) {
    if (size == 0) return true;
    holdXmlLibrary();
    const std::string text = rest(data, size);
    switch (data[0] % 4) {
        case 0: {
            NameValueFactory values;
            DatabaseRootFactory root;
            RestrictedGraphFactory loader({&root, &values});
            return writesBack(loader, text) && loadsAsThroughTheTree(text);
        }
        case 1: {
            ParameterFactory parameters;
            RestrictedGraphFactory loader({&parameters});
            return writesBack(loader, text);
        }
        case 2: {
            // Static because its address goes to the global enumMessages, which is still there
            // after this call returns.
            static PlayerEnumMessages messages;
            enumMessages.store(&messages);
            PlainNodeFactory root;
            EventFactory commands;
            RestrictedGraphFactory loader({&root, &commands});
            return writesBack(loader, text);
        }
        default:
            return preferencesText(text);
    }
}

bool settingsFile(const uint8_t* data, size_t size) {
    if (size == 0) return true;
    holdXmlLibrary();
    const std::string text = rest(data, size);
    if (data[0] % 2 == 0) return settingsBytes(text);
    CryptUtility cipher;
    // Enciphering with the database key gets the arbitrary plain text through deciphering, so that
    // the reading of the plain text is exercised.
    return settingsBytes(cipher.encryptString(databaseKey(), text, "seed", algorithm,
                                              ZembFlatFileDb::tubSizeFor(text.size())));
}

bool recordTexts(const uint8_t* data, size_t size) {
    if (size == 0) return true;
    const std::string text = rest(data, size);
    switch (data[0] % 3) {
        case 0:
            return recordRoundTrip<ViewInfo>(text);
        case 1:
            return recordRoundTrip<MediaOpenRequest>(text);
        default:
            return requestRoundTrip(text);
    }
}

}  // namespace fuzz_targets
