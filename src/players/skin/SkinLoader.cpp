#include "players/skin/SkinLoader.h"

#include <new>

#include "players/skin/Bitmap.h"
#include "players/skin/BitmapFont.h"
#include "players/skin/ModalDialogSeam.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/ParserMessage.h"
#include "players/skin/Point.h"
#include "players/skin/PlayerOptionsInterface.h"
#include "players/skin/Sequence.h"
#include "players/skin/Skin.h"
#include "players/skin/SkinFile.h"
#include "players/skin/SkinPath.h"
#include "players/skin/SkinProperties.h"
#include "players/skin/UICursor.h"
#include "players/skin/UIWindow.h"
#include "tools/FileUtility.h"

const char* const SkinLoader::outOfMemory = "There is not enough memory to load the skin.";

SkinLoader::SkinLoader() = default;

SkinLoader::~SkinLoader() = default;

bool SkinLoader::isOlderSkin(const std::string& folder) {
    for (const char* name : {"Main.bmp", "Controls.bmp", "Logo.bmp"}) {
        if (!FileUtility::isRegularFile(folder + FileUtility::getFileSeparator() + name)) return false;
    }
    return true;
}

bool SkinLoader::openDescription(const std::string& folder, const std::string& failure, bool* older) {
    *older = false;
    if (reader_.open(folder)) return true;
    if (!isOlderSkin(folder)) {
        reader_.addError("Could not open skin file 'skin.zeml' nor open a VORTA skin. " + failure);
        // A description that is there but cannot be read says why.
        const std::string why = reader_.getFile().getOpenError();
        if (why == FileUtility::notRegularFile) reader_.addError("skin.zeml: " + why);
        return false;
    }
    *older = true;
    return true;
}

bool SkinLoader::startsWithSkinTag() {
    // Not even a comment may come first.
    if (reader_.readLine() && reader_.getTag() == "skin") return true;
    reader_.addError("Skin file is not starting with the <skin> tag!");
    return false;
}

std::unique_ptr<Skin> SkinLoader::load(const PlayerOptionsInterface& options) {
    reader_.clearErrors();
    reader_.resetBudget();
    listFirst_ = 1;
    listLast_ = 0;
    std::unique_ptr<Skin> skin;
    bool loaded = false;
    try {
        skin = std::make_unique<Skin>();
        const std::string folder = options.getSkinFileName();
        bool older = false;
        loaded = openDescription(folder, "Configuration error.", &older);
        // An older skin's description is the reader's memory lines.
        if (loaded && older) reader_.open(SkinFile::reservedSkinName);
        loaded = loaded && startsWithSkinTag() && readElements(*skin, options, folder);
    } catch (const std::bad_alloc&) {
        // What the skin took so far goes with the unwinding; the player
        // keeps running on the skin it has.
        skin.reset();
        reader_.addError(outOfMemory);
        loaded = false;
    }
    reader_.close();
    if (loaded) return skin;
    // Whatever was built goes before the user sees why.
    skin.reset();
    showErrors();
    return nullptr;
}

bool SkinLoader::readElements(Skin& skin, const PlayerOptionsInterface& options, const std::string& folder) {
    for (;;) {
        if (!reader_.readLine()) {
            reader_.addError("Unexpected end of file!");
            return false;
        }
        if (!readElement(skin, options, folder)) return false;
        if (reader_.getTag() == "/skin") return true;
    }
}

namespace {

// Reads one element with its own reader and hands it to the registry.
template <class T, class Add, class... Args>
bool readInto(SkinReader& reader, Add add, Args... args) {
    auto element = std::make_unique<T>();
    if (!element->parse(&reader, args...)) return false;
    add(std::move(element));
    return true;
}

}  // namespace

bool SkinLoader::readElement(Skin& skin, const PlayerOptionsInterface& options, const std::string& folder) {
    ObjectRegistry& registry = *skin.getObjectRegistry();
    // The tag is taken anew before each test: an element leaves the reader
    // on its own closing line, which no later test takes.
    if (reader_.getTag() == "properties") {
        auto properties = std::make_unique<SkinProperties>();
        if (!properties->parse(&reader_)) return false;
        skin.setProperties(std::move(properties));
    }
    if (reader_.getTag() == "bitmap" && !readBitmap(registry, options)) return false;
    if (reader_.getTag() == "bitmaps" && !readBitmapList(registry, folder)) return false;
    if (reader_.getTag() == "cursor" &&
        !readInto<UICursor>(reader_, [&](auto c) { registry.addCursor(std::move(c)); }, &options)) {
        return false;
    }
    if (reader_.getTag() == "sequence" &&
        !readInto<Sequence>(reader_, [&](auto s) { registry.addSequence(std::move(s)); })) {
        return false;
    }
    if (reader_.getTag() == "bitmapfont" &&
        !readInto<BitmapFont>(reader_, [&](auto f) { registry.addBitmapFont(std::move(f)); })) {
        return false;
    }
    if (reader_.getTag() == "window" && !readWindow(registry)) return false;
    return true;
}

namespace {

int64_t pixelsOf(const Point* size) {
    return size != nullptr ? int64_t{size->getX()} * size->getY() : 0;
}

}  // namespace

bool SkinLoader::readBitmap(ObjectRegistry& registry, const PlayerOptionsInterface& options) {
    // The element charges its picture's pixels before they are decoded.
    auto bitmap = std::make_unique<Bitmap>();
    if (!bitmap->parse(&reader_, &options)) return false;
    registry.addBitmap(std::move(bitmap));
    return true;
}

bool SkinLoader::readWindow(ObjectRegistry& registry) {
    // Counted before the window is made: each one is a top-level widget.
    if (registry.getWindowCount() >= SkinBudget::maxWindows) {
        reader_.addError(SkinBudget::tooManyWindows());
        return false;
    }
    auto window = std::make_unique<UIWindow>(nullptr, "Zemb Player", Qt::WindowFlags());
    if (!window->parse(&reader_)) return false;
    // The window's pixel memory, before it is taken.
    if (!reader_.charge(0, pixelsOf(window->getSkinSize()))) return false;
    UIWindow* kept = window.get();
    registry.addWindow(std::move(window));
    // A window without a size stays unplaced; validation names it.
    kept->initialize(&registry);
    return true;
}

bool SkinLoader::readBitmapList(ObjectRegistry& registry, const std::string& folder) {
    std::string filePattern;
    std::string namePattern;
    for (;;) {
        if (!reader_.readLine()) {
            reader_.addError("Couldn't load bitmap list! Unexpected en of file.");
            return false;
        }
        const std::string tag = reader_.getTag();
        if (tag == "range") {
            listFirst_ = reader_.getRangeStart();
            listLast_ = reader_.getRangeEnd();
            if (!reader_.checkRange(listFirst_, listLast_)) return false;
        }
        if (tag == "files") filePattern = reader_.getValue();
        if (tag == "names") namePattern = reader_.getValue();
        if (tag == "/bitmaps") break;
    }
    for (int64_t i = listFirst_; i <= listLast_; ++i) {
        const std::string number = SkinReader::getZeroPaddedNumber(static_cast<int>(i), listLast_);
        // A file pattern without "[" names no file; one that leaves the
        // skin folder is not followed.
        const std::string file = SkinPath::join(folder, SkinReader::replaceRange(filePattern, number));
        if (file.empty()) continue;
        if (!loadListMember(registry, file, SkinReader::replaceRange(namePattern, number))) return false;
    }
    return true;
}

bool SkinLoader::loadListMember(ObjectRegistry& registry, const std::string& file, const std::string& name) {
    if (!reader_.charge(1, 0)) return false;
    // The pixels are charged by the file's header, before they are decoded.
    int64_t charged = 0;
    const auto charge = [this, &charged](int32_t width, int32_t height) {
        charged = int64_t{width} * height;
        return reader_.charge(0, charged);
    };
    auto bitmap = std::make_unique<Bitmap>();
    if (!bitmap->load(file, charge)) {
        if (reader_.isOverBudget()) return false;
        // A member that does not load is left out without a word, and
        // what it was charged comes back.
        reader_.refund(charged);
        return true;
    }
    bitmap->setName(name);
    registry.addBitmap(std::move(bitmap));
    return true;
}

std::unique_ptr<SkinProperties> SkinLoader::loadProperties(const std::string& folder) {
    reader_.clearErrors();
    reader_.resetBudget();
    bool older = false;
    if (!openDescription(folder, "Corrupted or missing skin.", &older)) {
        showErrors();
        return nullptr;
    }
    if (older) return std::make_unique<SkinProperties>();
    auto properties = std::make_unique<SkinProperties>();
    bool read = startsWithSkinTag();
    while (read) {
        if (!reader_.readLine()) {
            reader_.addError("Unexpected end of skin file while loading skin properties!");
            read = false;
            break;
        }
        if (reader_.getTag() == "properties" && !properties->parse(&reader_)) read = false;
        // The first closing properties line ends the search, even one that
        // no opening line came before.
        if (read && reader_.getTag() == "/properties") break;
    }
    reader_.close();
    if (read) return properties;
    showErrors();
    return nullptr;
}

void SkinLoader::showErrors() {
    ParserMessage dialog(nullptr, nullptr, true);
    dialog.setErrors(reader_.getErrors());
    runModal(dialog);
}
