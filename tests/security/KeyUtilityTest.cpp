/*
 * Tests keys and their text form, key sets, the settings of server messages and the random
 * strings. Key texts are made into keys and spelled back, and cipher round trips show which keys
 * open which texts. The key-set tests write an XML request into a temporary folder, let KeyUtility
 * make the keys from it, write them as an XML and a text file, and read the XML back into
 * CryptParameters. KeyUtility keeps the current key set between calls, so a set must be made or
 * filled in through the setters before it is written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "ZembCipherSettings.h"
#include "framework/GraphFactoryHolder.h"
#include "framework/NumberText.h"
#include "framework/ZembException.h"
#include "tools/security/CryptParameters.h"
#include "tools/security/CryptUtility.h"
#include "tools/security/Key.h"
#include "tools/security/KeyUtility.h"
#include "tools/security/RandomString.h"
#include "tools/security/RpkException.h"

namespace {

// The URL-safe base64 alphabet: 64 digits of six bits each, with - and _ in the places where
// standard base64 has + and /.
const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// An empty text passes, as it holds no character outside the set. Callers therefore check the
// length separately.
bool allOf(const std::string& text, const char* set) { return text.find_first_not_of(set) == std::string::npos; }

// 102 digits whose second to last carries the top two bits of the last byte.
bool isKeyText(const std::string& text) {
    // Two bits leave the values 0 to 3, which are the digits A to D. The length is tested first,
    // so index 100 is in range when it is read.
    return text.size() == 102 && allOf(text, digits) && text[100] >= 'A' && text[100] <= 'D';
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A key-set request: a parameter document of the given parameters.
std::string keySetRequest(const std::vector<std::pair<std::string, std::string>>& parameters) {
    // Names and values go into the attributes unescaped, so they must hold no double quote,
    // ampersand or less-than sign; the apostrophe in the seed text of kRequest is fine between
    // double quotes. The running index only gives each parameter element a name of its own.
    std::string xml = "<pg:CallParameters xmlns:pg=\"com.zemb.util.parameterGenerator.\" name=\"request\">";
    int index = 0;
    for (const auto& parameter : parameters) {
        xml += "<pg:Parameter name=\"requestParam00" + std::to_string(index++) + "\" paramName=\"" +
               parameter.first + "\" value=\"" + parameter.second + "\"/>";
    }
    return xml + "</pg:CallParameters>";
}

// A complete request. The tests use it whole, or drop or replace one parameter at a time to see
// that makeKeySet asks for it.
const std::vector<std::pair<std::string, std::string>> kRequest = {
    {"randomString", "a seed text of the server's key set"}, {"keySize", "607"}, {"algorithm", "SHARK"},
    {"tubSize", "1000"}};

// True when only the owner may read and write the file. The mask leaves out the file type bits of
// st_mode, and a file that does not exist answers false.
bool isPrivateFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && (status.st_mode & 0777) == 0600;
}

}  // namespace

TEST(KeyUtility, DefaultsAreSharkAndAKeyTextOfTheBuild) {
    EXPECT_EQ(KeyUtility::defaultAlgorithm, "SHARK");
    EXPECT_EQ(KeyUtility::defaultKeyText, ZembCipherSettings::defaultKeyText);
    EXPECT_TRUE(isKeyText(KeyUtility::defaultKeyText));
}

// Each built-in text must survive the way to a key and back unchanged, so it has to be in the
// exact spelling keyToString writes. The set at the end shows that no two of the four are the
// same.
TEST(KeyUtility, EveryBuiltInKeyTextMakesADistinctKey) {
    KeyUtility keys;
    std::set<std::string> texts;
    for (const std::string text : {ZembCipherSettings::defaultKeyText, ZembCipherSettings::databaseKeyText,
                                   ZembCipherSettings::requestKeyText, ZembCipherSettings::replyKeyText}) {
        const auto key = keys.makeKey(text);
        EXPECT_EQ(key->size(), rpk::Key::materialSize);
        EXPECT_EQ(keys.keyToString(*key), text);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 4u);
    EXPECT_EQ(std::string(ZembCipherSettings::databaseSeedText).size(), 32u);
    EXPECT_EQ(std::string(ZembCipherSettings::messageSeedText).size(), 49u);
}

TEST(KeyUtility, MakeKeyRefusesTextsThatHoldNoKey) {
    KeyUtility keys;
    const std::string good = KeyUtility::defaultKeyText;
    // The last two texts are 102 characters long, like a good one: 50 digits, a blank and 51
    // digits, or an equals sign and 101 digits. A check of the text's length alone would let them
    // through; they are refused because too little is decoded before the foreign character.
    const std::string bad[] = {
        "",
        good.substr(0, 101),
        good + "A",
        good.substr(0, 50) + " " + good.substr(51),  // decoding stops at the blank
        "=" + good.substr(1),
    };
    for (const std::string& text : bad) {
        EXPECT_THROW(keys.makeKey(text), rpk::BadKeyException) << text.size();
    }
    // The decoder's stop rule: a line break after the text is not part of it.
    EXPECT_EQ(*keys.makeKey(good + "\n"), *keys.makeKey(good));
}

// A key text may also come in the standard base64 alphabet; makeKey must read both spellings as
// the same key.
TEST(KeyUtility, PlusAndSlashSpellTheSameKey) {
    KeyUtility keys;
    std::string text = KeyUtility::defaultKeyText;
    std::string other = text;
    for (char& c : other) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    EXPECT_EQ(*keys.makeKey(other), *keys.makeKey(text));
}

TEST(KeyUtility, PublicKeyOpensWhatIsEncipheredForIt) {
    KeyUtility keys;
    CryptUtility cipher;
    const auto key = keys.makeKey(KeyUtility::defaultKeyText);
    // The public key compares equal to the private one: the pair is one symmetric key under two
    // names, which is why what is enciphered with the first opens with the second.
    const auto publicKey = keys.makePublicKey(*key);
    EXPECT_EQ(*publicKey, *key);
    const std::string text = cipher.encryptString(*publicKey, "<a/>", "seed", KeyUtility::defaultAlgorithm, 1000);
    EXPECT_EQ(cipher.decryptText(text, *key, KeyUtility::defaultAlgorithm), "<a/>");
}

TEST(KeyUtility, NewKeysAreRandomKeyTexts) {
    KeyUtility keys;
    // The same size and seed give different keys, so the seed alone does not decide the key and no
    // test may count on repeating one.
    const auto first = keys.newKey(607, "same seed");
    const auto second = keys.newKey(607, "same seed");
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(isKeyText(keys.keyToString(*first)));
    EXPECT_EQ(*keys.makeKey(keys.keyToString(*first)), *first);
    // A key size of zero is refused with an exception instead of giving an empty key.
    EXPECT_THROW(keys.newKey(0, "seed"), rpk::BadKeyException);
}

TEST(KeyUtility, WritesTheKeySetTextAsAPrivateFile) {
    TempFolder folder;
    KeyUtility keys;
    // The set is filled in through the setters instead of makeKeySet, so that everything in the
    // file is known beforehand. The private key has to be set first, as the next line derives the
    // public key from it.
    keys.setPrivateKey(keys.newKey(607, ""));
    keys.setPublicKey(keys.makePublicKey(*keys.getPrivateKey()));
    keys.setRandomString("seed text");
    keys.setClientId("12345");
    keys.setAlgorithm("SHARK");
    keys.setTubSize(1000);
    keys.setKeySize(607);
    const std::string path = folder.file("keyset.txt");
    ASSERT_TRUE(keys.writeKeySetText(path));
    const std::string keyText = keys.keyToString(*keys.getPrivateKey());
    // The whole file is compared, so the order of the entries, the quotes and the line ends are
    // all fixed. Texts stand in quotes, the client id too although it is all digits; the two sizes
    // stand bare.
    EXPECT_EQ(readWholeFile(path), "privateKeyString = \"" + keyText + "\";\n" +
                                       "publicKeyString = \"" + keyText + "\";\n" +
                                       "randomString = \"seed text\";\n"
                                       "clientId = \"12345\";\n"
                                       "algorithm = \"SHARK\";\n"
                                       "tubSize = 1000;\n"
                                       "keySize = 607;\n");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A file that cannot be written is answered with false and a message on stderr, not with an
    // exception. Capturing stderr makes the message testable and keeps it out of the test's
    // output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(keys.writeKeySetText(folder.file("missing/keyset.txt")));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Cant write : "), std::string::npos);
}

// A key set made from a request, written, and read back into the settings
// of server messages: what is enciphered with its public key opens with the
// private key read back.
TEST(KeyUtility, AKeySetMadeAndWrittenFillsCryptParameters) {
    TempFolder folder;
    const std::string request = folder.file("request.xml");
    writeText(request, keySetRequest(kRequest));
    KeyUtility keys;
    keys.makeKeySet(request);
    // The pointers are dereferenced below, so a missing key has to end the test here.
    ASSERT_NE(keys.getPrivateKey(), nullptr);
    ASSERT_NE(keys.getPublicKey(), nullptr);
    EXPECT_EQ(*keys.getPublicKey(), *keys.makePublicKey(*keys.getPrivateKey()));
    EXPECT_EQ(keys.getRandomString(), "a seed text of the server's key set");
    EXPECT_EQ(keys.getAlgorithm(), "SHARK");
    EXPECT_EQ(keys.getKeySize(), 607);
    EXPECT_EQ(keys.getTubSize(), 1000);
    const std::string privateText = keys.keyToString(*keys.getPrivateKey());
    EXPECT_TRUE(isKeyText(privateText));

    const std::string keySet = folder.file("keyset.xml");
    const std::string text = folder.file("keyset.txt");
    // The request names no client. The id comes in with this call, which also stores it in the
    // utility, as the next check shows.
    ASSERT_TRUE(keys.writeKeySet(keySet, text, "54321"));
    EXPECT_EQ(keys.getClientId(), "54321");
    EXPECT_TRUE(isPrivateFile(keySet));
    EXPECT_TRUE(isPrivateFile(text));
    EXPECT_NE(readWholeFile(text).find("clientId = \"54321\";\n"), std::string::npos);

    // Read back as a server's reply would be: parameters only.
    const std::string document = readWholeFile(keySet);
    GraphFactoryHolder reader;
    // The XML file holds just these four parameters, in this order. Client id, seed text and
    // algorithm are not among them, so a reader has to get those elsewhere; here the algorithm
    // comes from the defaults of CryptParameters.
    EXPECT_EQ(reader.getParameterNames(document, nullptr),
              (std::vector<std::string>{"privateKey", "publicKey", "tubSize", "keySize"}));
    CryptParameters parameters;
    // The private key of the set takes the place of the built-in reply key. Parameter values are
    // read as text, so the sizes have to go through NumberText.
    parameters.setReplyKey(keys.makeKey(reader.findParameterValue(document, nullptr, "privateKey")));
    parameters.setTubSize(NumberText::readInt(reader.findParameterValue(document, nullptr, "tubSize")));
    parameters.setKeySize(NumberText::readInt(reader.findParameterValue(document, nullptr, "keySize")));
    EXPECT_EQ(parameters.getReplyKey().toText(), privateText);
    EXPECT_EQ(parameters.getTubSize(), 1000);
    EXPECT_EQ(parameters.getKeySize(), 607);

    CryptUtility cipher;
    const auto publicKey = keys.makeKey(reader.findParameterValue(document, nullptr, "publicKey"));
    // Enciphered with a tub size of 7 although the settings say 1000. decryptText takes no tub
    // size, so the two sides need not agree on one.
    const std::string reply = cipher.encryptString(*publicKey, "<reply/>", "server seed", "SHARK", 7);
    EXPECT_EQ(cipher.decryptText(reply, parameters.getReplyKey(), parameters.getAlgorithm()), "<reply/>");

    // A second key set from the same request is another key.
    KeyUtility again;
    again.makeKeySet(request);
    EXPECT_NE(*again.getPrivateKey(), *keys.getPrivateKey());
}

TEST(KeyUtility, ABadKeySetRequestChangesNothing) {
    TempFolder folder;
    // The complete request less one parameter. A name that kRequest does not hold would leave the
    // request good, and the case would then end in the "no exception" failure below.
    auto without = [](const std::string& name) {
        std::vector<std::pair<std::string, std::string>> parameters;
        for (const auto& parameter : kRequest) {
            if (parameter.first != name) parameters.push_back(parameter);
        }
        return keySetRequest(parameters);
    };
    // The complete request with one value replaced; the name has to be one of kRequest's for
    // anything to change.
    auto with = [](const std::string& name, const std::string& value) {
        std::vector<std::pair<std::string, std::string>> parameters = kRequest;
        for (auto& parameter : parameters) {
            if (parameter.first == name) parameter.second = value;
        }
        return keySetRequest(parameters);
    };
    // An empty reason is found in every message, so those cases ask only for a ZembException, not
    // for a wording.
    struct Case {
        const char* what;
        std::string document;  // empty: no file at all
        std::string reason;    // part of the exception's message
    };
    const std::vector<Case> cases = {
        {"no file", "", "Cant open"},
        {"not XML", "randomString = 1;", ""},
        {"a class that is no parameter", "<GraphNode name=\"g\"/>", ""},
        {"no seed text", without("randomString"), "no parameter randomString"},
        {"no key size", without("keySize"), "no parameter keySize"},
        {"no algorithm", without("algorithm"), "no parameter algorithm"},
        {"no tub size", without("tubSize"), "no parameter tubSize"},
        {"a key size of zero", with("keySize", "0"), "key size"},
        {"a key size that is no number", with("keySize", "large"), "key size"},
    };
    // One object goes through all the cases, so a change left behind by any of them is caught.
    // "kept" is set beforehand to show that the seed text is not overwritten; the null key and the
    // key size 0 are the values the object starts with.
    KeyUtility keys;
    keys.setRandomString("kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.file(std::string(c.what) + ".xml");
        if (!c.document.empty()) writeText(path, c.document);
        try {
            keys.makeKeySet(path);
            // Records a failure without throwing, so the checks below still run for this case.
            ADD_FAILURE() << "no exception";
        } catch (const ZembException& e) {
            EXPECT_NE(e.getMessage().find(c.reason), std::string::npos) << e.getMessage();
        }
        EXPECT_EQ(keys.getPrivateKey(), nullptr);
        EXPECT_EQ(keys.getRandomString(), "kept");
        EXPECT_EQ(keys.getKeySize(), 0);
    }

    const std::string request = folder.file("request.xml");
    writeText(request, keySetRequest(kRequest));
    // After all the refusals the same object still takes a good request. The write then fails
    // because the folder of the XML file does not exist, even though the path of the text file
    // could be written.
    keys.makeKeySet(request);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(keys.writeKeySet(folder.file("missing/keyset.xml"), folder.file("keyset.txt"), "12345"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Cant write : "), std::string::npos);
}

// Settings that nobody has touched must hold the built-in values, and the two directions of a
// conversation must use different keys. Of the client id only the form is checked: five decimal
// digits.
TEST(CryptParameters, HoldsTheServerMessageSettings) {
    CryptParameters parameters;
    EXPECT_EQ(parameters.getAlgorithm(), "SHARK");
    EXPECT_EQ(parameters.getTubSize(), 1000);
    EXPECT_EQ(parameters.getKeySize(), 607);
    EXPECT_EQ(parameters.getSeedText(), ZembCipherSettings::messageSeedText);
    EXPECT_EQ(parameters.getClientId().size(), 5u);
    EXPECT_TRUE(allOf(parameters.getClientId(), "0123456789"));
    EXPECT_EQ(parameters.getRequestKey().toText(), ZembCipherSettings::requestKeyText);
    EXPECT_EQ(parameters.getReplyKey().toText(), ZembCipherSettings::replyKeyText);

    CryptUtility cipher;
    const std::string request = cipher.encryptString(parameters.getRequestKey(), "query", parameters.getSeedText(),
                                                     parameters.getAlgorithm(), parameters.getTubSize());
    EXPECT_EQ(cipher.decryptText(request, parameters.getRequestKey(), "SHARK"), "query");
    // The wrong key is noticed and reported with an exception; the caller does not get a garbled
    // text back.
    EXPECT_THROW(cipher.decryptText(request, parameters.getReplyKey(), "SHARK"), rpk::BadKeyException);

    KeyUtility keys;
    // Once both directions have the same key the two compare equal, which shows that the setter
    // really replaced the built-in reply key. A null key is refused, so getReplyKey can go on
    // answering a reference.
    parameters.setReplyKey(keys.makeKey(ZembCipherSettings::requestKeyText));
    EXPECT_EQ(parameters.getReplyKey(), parameters.getRequestKey());
    EXPECT_THROW(parameters.setReplyKey(nullptr), rpk::BadKeyException);
}

TEST(RandomString, NextIsThirtyTwoDigitsADashAndTheTime) {
    RandomString random;
    const std::string first = random.next();
    const std::string second = random.next();
    // At least 34 characters: 32 digits, the dash and one digit of the time. Without this the
    // index and the substr calls below could reach past the end.
    ASSERT_GT(first.size(), 33u);
    EXPECT_TRUE(allOf(first.substr(0, 32), digits)) << first;
    EXPECT_EQ(first[32], '-');
    EXPECT_TRUE(allOf(first.substr(33), "0123456789")) << first;
    // Only the random part is compared, as two calls within the same second carry the same time.
    EXPECT_NE(first.substr(0, 32), second.substr(0, 32));
    // The tail is the Unix time in seconds. The tolerance of 5 covers the clock moving on between
    // next() and the comparison.
    const long long seconds = std::stoll(first.substr(33));
    EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(time(nullptr)), 5.0);
}
