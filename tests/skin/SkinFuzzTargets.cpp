/*
 * Runs the image, archive and description readers, a single window and a whole skin on arbitrary
 * bytes. A target answers true both for input that is taken and for input that is refused in the
 * proper way, and false when a rule is broken. The bytes are first written under a fixed name into
 * one scratch folder per process and then read back through the player's classes. Because the
 * targets share that folder, and several share skin.zeml in it, they must not run side by side in
 * one process. seedCorpus() builds the starting inputs, keyed by target name.
 */
#include "SkinFuzzTargets.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "ImageWriters.h"
#include "support/FuzzScratch.h"
#include "players/skin/Area.h"
#include "players/skin/BMPReader.h"
#include "players/skin/Bitmap.h"
#include "players/skin/BitmapFont.h"
#include "players/skin/Button.h"
#include "players/skin/Color.h"
#include "players/skin/DrawQueue.h"
#include "players/skin/ImageLimits.h"
#include "players/skin/Label.h"
#include "players/skin/ModalDialogSeam.h"
#include "players/skin/Layer.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/PlaybackArea.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/Sequence.h"
#include "players/skin/Skin.h"
#include "players/skin/SkinLoader.h"
#include "players/skin/UIWindow.h"
#include "players/skin/PlayerOptionsInterface.h"
#include "players/skin/Point.h"
#include "players/skin/SkinProperties.h"
#include "players/skin/SkinReader.h"
#include "players/skin/UICursor.h"
#include "players/skin/ZipArchive.h"
#include "players/skin/ZipDirectory.h"

namespace skin_fuzz {

namespace {

// The files the targets write go into the process's scratch folder.
class Scratch {
public:
    // Aborts when there is no folder, since each target has to put its input into a file before it
    // can test anything. A false from a target would wrongly blame the input.
    Scratch() : path_(test_support::FuzzScratch::get().path()) {
        if (path_.empty()) {
            std::fprintf(stderr, "skin fuzz targets: no scratch folder could be made\n");
            std::abort();
        }
    }
    std::string write(const std::string& name, const uint8_t* data, size_t size) const {
        const std::string path = path_ + "/" + name;
        // Truncating matters because the names are reused: a short input must not keep the tail of
        // a longer one before it. The stream closes when the method returns, so the bytes are
        // written out before the caller opens the path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return path;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const Scratch& scratch() {
    // Made at the first call and kept for the process, so the targets all write to the same
    // folder.
    static const Scratch folder;
    return folder;
}

// The options handed to the parsers and the loader. Its one answer, the skin's path, is the
// scratch folder, so that is where a skin under test is looked for.
class Folder : public PlayerOptionsInterface {
public:
    explicit Folder(std::string path) : path_(std::move(path)) {}
    std::string getSkinFileName() const override { return path_; }

private:
    std::string path_;
};

// What every loaded bitmap holds, whatever its file.
bool bitmapIsSound(const Bitmap& bitmap) {
    // Comes first because the pixel reads below need memory behind them.
    if (bitmap.getData() == nullptr) return false;
    if (!ImageLimits::accepts(bitmap.getWidth(), bitmap.getHeight())) return false;
    if (bitmap.getBytesPerPixel() != 3 && bitmap.getBytesPerPixel() != 4) return false;
    // Touch the last pixel: the memory must be as large as the picture.
    (void)bitmap.getPixel(bitmap.getWidth() - 1, bitmap.getHeight() - 1);
    // Places just outside must read as 0. With x equal to the width, an unchecked index would land
    // on the first pixel of the next row instead.
    return bitmap.getPixel(bitmap.getWidth(), 0) == 0 && bitmap.getPixel(-1, -1) == 0;
}

// Tells whether no colour byte is larger than the alpha in the top byte, as premultiplied pixels
// require. 0x80800000 passes, while 0x80FF0000 fails because 0xFF is above the alpha 0x80. The
// caller must have checked that the bitmap has data.
bool premultiplied(const Bitmap& bitmap) {
    // Both factors are widened before the multiplication, so the product is not formed in int.
    const size_t count = static_cast<size_t>(bitmap.getWidth()) * static_cast<size_t>(bitmap.getHeight());
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = bitmap.getData()[i];
        const uint32_t a = p >> 24;
        if ((p >> 16 & 0xFF) > a || (p >> 8 & 0xFF) > a || (p & 0xFF) > a) return false;
    }
    return true;
}

// Loads one image file and checks the outcome either way.
bool loadsSoundly(const std::string& path) {
    Bitmap bitmap;
    // A refusal is a good result as long as it leaves no pixels behind and gives a reason.
    if (!bitmap.load(path)) return bitmap.getData() == nullptr && !bitmap.getLoadError().empty();
    // The order counts: premultiplied() walks the whole picture and relies on bitmapIsSound()
    // having found the data present. Pictures of three bytes per pixel are spared the alpha test.
    return bitmapIsSound(bitmap) && (bitmap.getBytesPerPixel() == 3 || premultiplied(bitmap));
}

}  // namespace

bool bmpFile(const uint8_t* data, size_t size) {
    return loadsSoundly(scratch().write("fuzz.bmp", data, size));
}

bool pngFile(const uint8_t* data, size_t size) {
    return loadsSoundly(scratch().write("fuzz.png", data, size));
}

namespace {

// The names in a folder (the other targets leave their files in the scratch
// folder too).
std::set<std::string> namesIn(const std::string& folder) {
    // A set, because a directory is listed in no fixed order and two listings are compared for
    // equality.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

}  // namespace

// Unpacks the input and compares what is on disk with what the archive's own directory and the
// list of left-out members say.
bool zipArchive(const uint8_t* data, size_t size) {
    const std::string archive = scratch().write("fuzz.zip", data, size);
    const std::string out = scratch().path() + "/out";
    std::error_code ignored;
    // A run that returned false leaves its output folder behind, so it is cleared here before the
    // next one counts files in it.
    std::filesystem::remove_all(out, ignored);
    std::filesystem::create_directory(out);
    // Taken after the archive and the output folder exist, so both belong to the expected names. A
    // member called "../x" that got through would show up as the new name x.
    const std::set<std::string> before = namesIn(scratch().path());
    ZipArchive zip;
    bool whole = false;
    // An archive that fails to open or to unpack fully is no failure of the target; it just skips
    // the count at the end.
    if (zip.open(archive) == 0) whole = zip.extractAll(out) == 0;
    // Nothing new beside the output folder, and only plain files of plain names in it.
    if (namesIn(scratch().path()) != before) return false;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        // is_regular_file() follows links, so a link to a plain file would pass it; is_symlink()
        // looks at the entry itself.
        if (!entry.is_regular_file() || entry.is_symlink()) return false;
        if (!ZipDirectory::isPlainMemberName(entry.path().filename())) return false;
        ++files;
    }
    // A member that cannot be read is left out with its reason and leaves
    // no file behind; every other member of a whole archive is unpacked.
    const std::vector<std::string>& leftOut = zip.getSkippedMembers();
    for (const std::string& reason : leftOut) {
        if (reason.empty()) return false;
    }
    // Each directory entry must be accounted for, as a file or as a reason. The seed with the
    // damaged member has three entries: two files and one reason.
    if (whole && files + static_cast<int>(leftOut.size()) != zip.getDirectory().getEntryCount()) return false;
    std::filesystem::remove_all(out, ignored);
    return true;
}

// Feeds the input to the line reader and hands each known element to its parser, the way a
// description is read but without building a skin. Parse failures are allowed; what is checked is
// the line number and the form of the error messages.
bool skinDescription(const uint8_t* data, size_t size) {
    scratch().write("skin.zeml", data, size);
    const Folder options(scratch().path());
    SkinReader reader;
    // The reader is given the folder, not the file. The file was written just above, so opening
    // must work whatever it contains.
    if (!reader.open(scratch().path())) return false;
    while (reader.readLine()) {
        // A copy, since the parsers below go on using the same reader.
        const std::string tag = reader.getTag();
        if (tag == "properties") {
            SkinProperties().parse(&reader);
        } else if (tag == "bitmap") {
            Bitmap().parse(&reader, &options);
        } else if (tag == "bitmapfont") {
            BitmapFont font;
            // Glyphs are looked up only in a font that parsed. The areas found are not compared
            // with anything; the lookups just have to run through.
            if (font.parse(&reader)) {
                Area glyph;
                for (char c : BitmapFont::characterOrder) font.getGlyphArea(BitmapFont::getCharacterIndex(c), glyph);
            }
        } else if (tag == "cursor") {
            UICursor().parse(&reader, &options);
        } else if (tag == "sequence") {
            Sequence().parse(&reader);
        } else if (tag == "area") {
            Area().parse(&reader);
        } else if (tag == "position" || tag == "size") {
            Point().parse(&reader);
        } else if (tag == "color") {
            Color().parse(&reader);
        } else if (tag == "range") {
            const int first = reader.getRangeStart();
            const int last = reader.getRangeEnd();
            // The loop runs only over ranges the reader accepts.
            if (reader.checkRange(first, last)) {
                // The second condition is for a range that ends at INT32_MAX: i <= last would hold
                // for any i, and the increment would overflow.
                for (int i = first; i <= last && i < INT32_MAX; ++i) {
                    SkinReader::replaceRange("frame[1-9].bmp", SkinReader::getZeroPaddedNumber(i, last));
                }
            }
        }
        if (reader.getLineNumber() < 0) return false;
    }
    for (const std::string& error : reader.getErrors()) {
        // rfind() with position 0 can match only at the start, so this asks whether the message
        // begins with the prefix.
        if (error.rfind("Parse Error: Line ", 0) != 0) return false;
    }
    reader.close();
    return true;
}

namespace {

void ensureApplication() {
    // The test program may have its own application already, and Qt allows one per process.
    if (QCoreApplication::instance() != nullptr) return;
    // Has to be set before the application is constructed, which is when Qt picks its platform
    // plugin. "offscreen" needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QApplication holds on to argc by reference and to argv, and both must live as
    // long as it does.
    static int argc = 1;
    static char name[] = "skin-fuzz";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: taking the toolkit down at exit,
    // after its own globals, is not safe.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// The pictures a fuzzed window may name: "a" without alpha, "b" with it,
// and the font "f" over "a".
void addPictures(ObjectRegistry& registry) {
    skin_test::BmpWriter bmp;
    bmp.width = 9;
    bmp.height = 7;
    // The largest values, 8 * 20 = 160 and 6 * 30 = 180, still fit a byte.
    bmp.pixel = [](int x, int y) { return std::vector<uint8_t>{uint8_t(x * 20), uint8_t(y * 30), 0x80, 0}; };
    auto a = std::make_unique<Bitmap>();
    // Four RGBA pixels: half-transparent red, a fully clear one, an opaque one and opaque black.
    // The length is given because the text holds zero bytes and would otherwise end at the first.
    const std::string rgba("\xff\x00\x00\x80\x00\x00\x00\x00\x10\x20\x30\xff\x00\x00\x00\xff", 16);
    auto b = std::make_unique<Bitmap>();
    const std::string bmpFile = bmp.bytes();
    // A picture goes into the registry, which takes ownership, only once it has loaded; otherwise
    // its name stays unknown to the window.
    if (a->load(scratch().write("a.bmp", reinterpret_cast<const uint8_t*>(bmpFile.data()), bmpFile.size()))) {
        a->setName("a");
        registry.addBitmap(std::move(a));
    }
    const std::string png = skin_test::pngBytes(2, 2, 6, 8, rgba);
    if (b->load(scratch().write("b.png", reinterpret_cast<const uint8_t*>(png.data()), png.size()))) {
        b->setName("b");
        registry.addBitmap(std::move(b));
    }
    // The last offset, 9, and the height, 7, match the size of picture "a".
    const std::string font = "<bitmapfont>\n<name>f</name>\n<bitmap>a</bitmap>\n<offsets>0,1,3,4,6,9</offsets>\n"
                             "<charheight>7</charheight>\n</bitmapfont>\n";
    scratch().write("skin.zeml", reinterpret_cast<const uint8_t*>(font.data()), font.size());
    SkinReader reader;
    auto bitmapFont = std::make_unique<BitmapFont>();
    // readLine() brings the reader to the <bitmapfont> line first, and parse() goes on from there.
    if (reader.open(scratch().path()) && reader.readLine() && bitmapFont->parse(&reader)) {
        registry.addBitmapFont(std::move(bitmapFont));
    }
}

// Every widget, as the pointer handling and the view reach them.
void probeWidgets(UIWindow& window, int32_t x, int32_t y) {
    const ObjectRegistry* registry = window.getRegistry();
    for (int l = 0; l < window.getLayerCount(); ++l) {
        Layer* layer = window.getLayer(l);
        layer->letsPointerThrough(x, y, registry);
        // A layer may have no position and is then probed with a default Point.
        const Point origin = layer->getPosition() != nullptr ? *layer->getPosition() : Point();
        for (int i = 0; i < layer->getButtonCount(); ++i) {
            Button* button = layer->getButton(i);
            button->isInsideMask(registry, &origin, x, y);
            // The mask keeps the value between 0 and 7 for negative coordinates too: x = -1 with y
            // = 0 gives 7.
            button->setVisual((x ^ y) & 7);
            button->nextState();
        }
        for (int i = 0; i < layer->getScrollBarCount(); ++i) {
            ScrollBar* bar = layer->getScrollBar(i);
            bar->isOnCursor(&origin, x, y);
            bar->setValueFromPointer(&window, x, y);
            bar->setHeld((x & 1) != 0);
        }
    }
}

}  // namespace

// Takes a window from parsing through resizing and pointer probes, composing it between the steps.
// The input may stop at any stage, but from initialize() on each compose() must succeed.
bool skinWindow(const uint8_t* data, size_t size) {
    // Comes before the window is built, as Qt widgets cannot exist without an application.
    ensureApplication();
    ObjectRegistry registry;
    addPictures(registry);
    scratch().write("skin.zeml", data, size);
    SkinReader reader;
    if (!reader.open(scratch().path())) return false;
    // Skips to the first window element. The loop also ends when the lines run out, which is why
    // the tag is tested again below.
    while (reader.readLine() && reader.getTag() != "window") {
    }
    auto window = std::make_unique<UIWindow>(nullptr, "Zemb Player", Qt::WindowFlags());
    const bool read = reader.getTag() == "window" && window->parse(&reader);
    for (const std::string& error : reader.getErrors()) {
        // Checked before the result of the parse is looked at, so the messages of a refused window
        // count as well.
        if (error.rfind("Parse Error: Line ", 0) != 0) return false;
    }
    if (!read) return true;
    // The registry takes the window over on the next line; the plain pointer stays good because
    // the registry lives to the end of this function.
    UIWindow* shown = window.get();
    registry.addWindow(std::move(window));
    // The one accepted reason for failing here is a window without a skin size.
    if (!shown->initialize(&registry)) return shown->getSkinSize() == nullptr;
    const VideoAreaState states[] = {{0, -1}, {2, 0x00FF00FF}};
    if (!shown->compose(&states[0])) return false;
    // The zones the skin's resize pass could give, then a larger window.
    // Unsigned, so that the sequence wraps on windows with many widgets.
    uint32_t seed = static_cast<uint32_t>(size);
    for (int l = 0; l < shown->getLayerCount(); ++l) {
        Layer* layer = shown->getLayer(l);
        // Derives a widget's three settings from the running seed and then moves it on. With seed
        // 10 the zone is 4, the area number 1 and the span 2; the next seed is 73, which gives 1,
        // 1 and 1. The same input thus repeats the same settings.
        auto zone = [&seed](UIObject* widget) {
            widget->setResizeZone(static_cast<int32_t>(seed % 6));
            widget->setResizeAreaNumber(static_cast<int32_t>(seed % 3));
            widget->setResizeSpan(static_cast<int32_t>(seed % 4));
            seed = seed * 7 + 3;
        };
        for (int i = 0; i < layer->getButtonCount(); ++i) zone(layer->getButton(i));
        for (int i = 0; i < layer->getScrollBarCount(); ++i) zone(layer->getScrollBar(i));
        for (int i = 0; i < layer->getLabelCount(); ++i) zone(layer->getLabel(i));
        // Uses the seed as the last widget of the layer left it, for a first value of 0 to 2 and a
        // second of 0 to 49.
        layer->slide(shown, static_cast<int32_t>(seed % 3), static_cast<int32_t>(seed % 50));
    }
    // Grows by different amounts across and down, so that a mix-up of the two would show in the
    // pixel count below.
    shown->setWindowSize(shown->getSize()->getX() + 17, shown->getSize()->getY() + 9);
    shown->setVideoSize(64, 48);
    for (const VideoAreaState& state : states) {
        if (!shown->compose(&state)) return false;
    }
    // No event loop runs in this target, so the queued callbacks are stepped by hand.
    for (int tick = 0; tick < 4; ++tick) shown->getDrawQueue()->stepCallbacks();
    const Point* now = shown->getSize();
    // The buffer must hold exactly one entry per pixel of the new size. The factors are widened
    // first to keep the product out of int.
    if (shown->getPixels().size() != size_t(now->getX()) * size_t(now->getY())) return false;
    // Left of the window, its first columns, the middle, one past the right edge and the largest
    // int, where adding an offset carelessly would overflow.
    for (const int32_t x : {-1, 0, 3, now->getX() / 2, now->getX(), INT32_MAX}) probeWidgets(*shown, x, x / 2);
    return shown->compose(&states[1]);
}

namespace {

// Answers every dialog at once and keeps the lines of the error lists.
class SilentDialogs : public ModalDialogSeam {
public:
    // Puts itself in place and remembers the seam it displaced; the destructor puts that one back.
    // Objects of this class must therefore end in the reverse order of their making.
    SilentDialogs() : previous_(ModalDialogSeam::install(this)) {}
    ~SilentDialogs() override { ModalDialogSeam::install(previous_); }
    // A copy would put the old seam back when it ended, while the original was still meant to
    // answer.
    SilentDialogs(const SilentDialogs&) = delete;
    SilentDialogs& operator=(const SilentDialogs&) = delete;

    int execDialog(QDialog& dialog) override {
        const QListWidget* list = dialog.findChild<QListWidget*>("errorsEdit");
        // A dialog without such a list gives a null pointer, which the condition tests before it
        // asks for the count.
        for (int i = 0; list != nullptr && i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
        ++shown;
        return QDialog::Accepted;
    }
    // Message boxes are answered but not counted, so shown stands for dialogs alone.
    QMessageBox::StandardButton execMessageBox(const MessageBoxRequest&) override { return QMessageBox::Ok; }

    std::vector<std::string> lines;
    int shown = 0;

private:
    ModalDialogSeam* previous_;
};

// Sends one event to the skin and returns the action it answers with, which the caller owns.
std::unique_ptr<SkinAction> pointer(Skin& skin, UIWindow* window, int32_t kind, int32_t x, int32_t y) {
    auto event = std::make_unique<PointerEvent>();
    event->window = window;
    event->kind = kind;
    // Coordinates narrow to 16 bits here: a place at 32767 dragged by 7 is 32774 and arrives as
    // -32762, so the drag also jumps across the whole range.
    event->x = static_cast<int16_t>(x);
    event->y = static_cast<int16_t>(y);
    return skin.handlePointerEvent(std::move(event));
}

// Presses at a spread of places of the window (widgets, edges, outside),
// each dragged a long way and released.
bool driveWindow(Skin& skin, UIWindow* window) {
    const Point* size = window->getSize();
    // A window without a size is driven as 0 by 0.
    const int32_t w = size != nullptr ? size->getX() : 0;
    const int32_t h = size != nullptr ? size->getY() : 0;
    const int32_t places[] = {-1, 0, 1, 2, 5, 11, w / 3, w / 2, w - 1, w, 32767, -32768};
    for (const int32_t x : places) {
        // The third and the half of the width go with the same part of the height; the other
        // places use x for y too. In a 40 by 30 window that gives (13, 10) and (20, 15), but (39,
        // 39), which is below the window.
        const int32_t y = x == w / 3 ? h / 3 : x == w / 2 ? h / 2 : x;
        pointer(skin, window, PointerKind::POINTER_MOVE, x, y);
        pointer(skin, window, PointerKind::POINTER_PRESS, x, y);
        pointer(skin, window, PointerKind::POINTER_MOVE, x + 7, y + 3);
        pointer(skin, window, PointerKind::POINTER_MOVE, 32767, -32768);
        pointer(skin, window, PointerKind::POINTER_RELEASE, 32767, -32768);
        // Once released, nothing may stay held, wherever the press landed; a state left over would
        // spoil the next place as well.
        if (skin.isSliding() || skin.getPointerState() != PointerState::POINTER_IDLE) return false;
        for (int tick = 0; tick < 3; ++tick) window->getDrawQueue()->stepCallbacks();
    }
    return true;
}

}  // namespace

// Loads the input as a complete skin. The dialogs shown must agree with the result at each stage,
// and a skin that loads is then driven window by window.
bool loadedSkin(const uint8_t* data, size_t size) {
    ensureApplication();
    // The pictures a fuzzed skin may name, beside its description.
    skin_test::BmpWriter bmp;
    bmp.width = 9;
    bmp.height = 7;
    const std::string bmpFile = bmp.bytes();
    scratch().write("a.bmp", reinterpret_cast<const uint8_t*>(bmpFile.data()), bmpFile.size());
    // Two RGBA pixels, with the length given because of the zero bytes.
    const std::string png = skin_test::pngBytes(2, 1, 6, 8, std::string("\xff\x00\x00\x80\x00\x00\x00\x00", 8));
    scratch().write("b.png", reinterpret_cast<const uint8_t*>(png.data()), png.size());
    scratch().write("skin.zeml", data, size);

    // Declared first so that it is in place before the loader can open a dialog, which would wait
    // for a user, and so that it goes last, after the skin.
    SilentDialogs dialogs;
    SkinLoader loader;
    std::unique_ptr<Skin> skin = loader.load(Folder(scratch().path()));
    if (skin == nullptr) {
        // A refused skin is reported in exactly one dialog, with at least one line in it.
        if (dialogs.shown != 1 || dialogs.lines.empty()) return false;
        for (const std::string& line : dialogs.lines) {
            if (line.rfind("Parse Error: Line ", 0) != 0) return false;
        }
        return true;
    }
    // A skin that loaded must have done so without a dialog, which also leaves the count at 0 for
    // the test of validate() below.
    if (dialogs.shown != 0) return false;
    const bool valid = skin->validate();
    // validate() must show a dialog when it finds fault and none when it does not.
    if (valid != (dialogs.shown == 0)) return false;
    skin->computeResizeZones();
    ObjectRegistry* registry = skin->getObjectRegistry();
    for (int i = 0; i < registry->getWindowCount(); ++i) {
        UIWindow* window = registry->getWindow(i);
        window->show();
        for (const int32_t playState : {0, 2}) {
            // The windows keep what the first round did to them, so the second starts from widgets
            // already used.
            skin->setPlayState(playState);
            if (!driveWindow(*skin, window)) return false;
        }
        window->compose(nullptr);
    }
    // Reads the properties alone from the same skin.zeml, whose content did not change since the
    // load.
    loader.loadProperties(scratch().path());
    return true;
}

// The inputs are built in code, and each key must match a name in the seeds test. Both images and
// archives are meant to be taken by the readers, apart from the one damaged member.
std::map<std::string, std::vector<std::string>> seedCorpus() {
    using namespace skin_test;
    std::map<std::string, std::vector<std::string>> corpus;

    for (uint16_t bits : {16, 24, 32}) {
        // A negative height marks a BMP whose rows run from the top down, so each depth is tried
        // in both row orders, six files in all.
        for (int32_t height : {3, -3}) {
            BmpWriter bmp;
            bmp.width = 5;
            bmp.height = height;
            bmp.bits = bits;
            // In a BMP header 0 means plain pixels and 3 means that channel masks are given, which
            // the 16 and 32 bit files use.
            bmp.compression = bits == 24 ? 0 : 3;
            bmp.pixel = [](int x, int y) {
                return std::vector<uint8_t>{uint8_t(x * 40), uint8_t(y * 60), uint8_t(x ^ y), 0x80};
            };
            corpus["bmp"].push_back(bmp.bytes());
        }
    }

    const std::string rgb("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x10\x20\x30", 12);
    corpus["png"].push_back(pngBytes(2, 2, 2, 8, rgb));
    // The first pixel has red 0xff above its alpha 0x80, so it must be scaled down to pass
    // premultiplied().
    corpus["png"].push_back(pngBytes(2, 1, 6, 8, std::string("\xff\x80\x00\x80\x01\x02\x03\xff", 8)));
    // Four grey pixels of 2 bits fill one byte per row: 0x1b is 00 01 10 11, the levels 0 to 3,
    // and 0xe4 is the same backwards.
    corpus["png"].push_back(pngBytes(4, 2, 0, 2, std::string("\x1b\xe4", 2)));
    // The indexes 0 1 and 1 0 pick from a palette of red and blue. The tRNS chunk has one byte, so
    // red gets alpha 0x80 and blue, left unlisted, is opaque.
    corpus["png"].push_back(pngBytes(2, 2, 3, 8, std::string("\x00\x01\x01\x00", 4),
                                     pngChunk("PLTE", std::string("\xff\x00\x00\x00\x00\xff", 6)) +
                                         pngChunk("tRNS", std::string("\x80", 1))));
    corpus["png"].push_back(pngBytes(1, 1, 2, 16, std::string("\x12\x34\x56\x78\x9a\xbc", 6)));
    corpus["png"].push_back(pngBytes(2, 1, 4, 8, std::string("\x40\x80\xc0\xff", 4)));

    ZipWriter zip;
    // Method 8 is deflate; the member after it uses 0, stored, and carries an extra field.
    zip.members.push_back({"skin.zeml", "<skin>\n</skin>\n", 8, 0, {}, {}, {}, {}, {}, {}, {}});
    zip.members.push_back({"main.bmp", std::string(300, 'x'), 0, 0, {}, {}, {}, {}, {}, "extra", {}});
    corpus["zip"].push_back(zip.bytes());
    zip.comment = "comment";
    zip.prefix = "stub";
    corpus["zip"].push_back(zip.bytes());
    // An archive without members, which must open or fail without leaving any files.
    corpus["zip"].push_back(ZipWriter().bytes());
    // A member whose data is no deflate stream is left out, the others unpacked.
    ZipMember damaged{"damaged.bmp", "abcdefgh", 8, 0, {}, {}, {}, {}, {}, {}, {}};
    // In the first byte, 0xff, the low three bits announce a final block of type 3, which deflate
    // reserves, so decoding fails at once.
    damaged.payload = std::string(8, '\xff');
    // Goes between the two good members, so that one still has to be unpacked after the failure.
    zip.members.insert(zip.members.begin() + 1, damaged);
    corpus["zip"].push_back(zip.bytes());

    // An ordinary description, then one with awkward values: a list ending in a comma, a range of
    // two thousand million and a file name that points out of the folder.
    corpus["description"] = {
        "<skin>\n<properties>\n<skinName>Seed</skinName>\n<author>A</author>\n</properties>\n"
        "<bitmap>\n<name>main</name>\n<file>main.bmp</file>\n</bitmap>\n"
        "<bitmapfont>\n<name>f</name>\n<bitmap>main</bitmap>\n<offsets>0,5,9</offsets>\n<charheight>7</charheight>\n"
        "</bitmapfont>\n<cursor>\n<name>hand</name>\n<file>hand.png</file>\n</cursor>\n"
        "<area>\n<x>1</x>\n<dx>5</dx>\n<bitmap>main</bitmap>\n</area>\n<color>\n<r>255</r>\n</color>\n"
        "<position>\n<x>3</x>\n<y>4</y>\n</position>\n<range>[1-12]</range>\n</skin>\n",
        "# comment\n<bitmapfont>\n<charwidth>8</charwidth>\n<offsets>1,2,</offsets>\n</bitmapfont>\n"
        "<range>[0-2000000000]</range>\n<bitmap>\n<file>../x.bmp</file>\n</bitmap>\n",
    };

    // Shared by the first two window seeds. The names a, b and f are those that addPictures()
    // registers.
    const std::string layer =
        "<layer>\n<position>\n<x>1</x>\n</position>\n<layerArea>\n<dx>40</dx>\n<dy>30</dy>\n<bitmap>a</bitmap>\n"
        "</layerArea>\n<button>\n<properties>\n<x>2</x>\n<dx>5</dx>\n<dy>4</dy>\n</properties>\n<state>\n"
        "<normalArea>\n<bitmap>b</bitmap>\n</normalArea>\n<action>PLAY</action>\n</state>\n<maskArea>\n"
        "<bitmap>a</bitmap>\n</maskArea>\n</button>\n<scrollbar>\n<properties>\n<x>3</x>\n<y>20</y>\n"
        "<dx>30</dx>\n<dy>4</dy>\n</properties>\n<type>FILLED</type>\n<initialFillValue>40</initialFillValue>\n"
        "<scrollBarArea>\n<dx>9</dx>\n<bitmap>a</bitmap>\n</scrollBarArea>\n<scrollBarFilledArea>\n"
        "<bitmap>b</bitmap>\n</scrollBarFilledArea>\n<cursorArea>\n<dx>2</dx>\n<dy>3</dy>\n<bitmap>b</bitmap>\n"
        "</cursorArea>\n</scrollbar>\n<label>\n<properties>\n<dx>12</dx>\n</properties>\n"
        "<caption>0123 45</caption>\n<font>f</font>\n</label>\n<picture>\n<properties>\n<dx>4</dx>\n"
        "<dy>4</dy>\n</properties>\n<area>\n<bitmap>b</bitmap>\n</area>\n</picture>\n</layer>\n";
    // The second window is one pixel in size, with a playback area at the ends of the int range.
    corpus["window"] = {
        "<window>\n<name>MAIN</name>\n<size>\n<x>40</x>\n<y>30</y>\n</size>\n<maskColor>\n<r>255</r>\n"
        "</maskColor>\n<resizePolicy>\n<top>\n<area>\n<x>20</x>\n<dx>1</dx>\n<dy>5</dy>\n<bitmap>a</bitmap>\n"
        "</area>\n</top>\n<bottom>\n<area>\n<x>10</x>\n<y>25</y>\n<dy>5</dy>\n</area>\n<area>\n<x>30</x>\n"
        "</area>\n</bottom>\n<left>\n<area>\n<y>15</y>\n<dx>3</dx>\n</area>\n</left>\n</resizePolicy>\n"
        "<playbackArea>\n<playArea>\n<x>4</x>\n<y>4</y>\n<dx>4</dx>\n<dy>8</dy>\n</playArea>\n<logo>b</logo>\n"
        "<backColor>\n<b>80</b>\n</backColor>\n</playbackArea>\n" +
            layer + "</window>\n",
        "<window>\n<size>\n<x>1</x>\n<y>1</y>\n</size>\n<playbackArea>\n<playArea>\n<x>-2147483648</x>\n"
        "<dx>2147483647</dx>\n</playArea>\n</playbackArea>\n" +
            layer + "</window>\n",
    };
    // A window of many widgets, as a real skin's main window has.
    std::string buttons;
    // The seed in skinWindow() grows sevenfold per widget, and 7 to the power 12 is past 32 bits,
    // so 24 buttons are enough to make it wrap.
    for (int i = 0; i < 24; ++i) {
        buttons += "<button>\n<properties>\n<x>" + std::to_string(i) + "</x>\n<dx>3</dx>\n<dy>3</dy>\n</properties>\n"
                   "<state>\n<normalArea>\n<bitmap>b</bitmap>\n</normalArea>\n<action>PLAY</action>\n</state>\n"
                   "</button>\n";
    }
    corpus["window"].push_back("<window>\n<size>\n<x>40</x>\n<y>30</y>\n</size>\n<layer>\n<layerArea>\n<dx>40</dx>\n"
                               "<dy>30</dy>\n<bitmap>a</bitmap>\n</layerArea>\n" +
                               buttons + "</layer>\n</window>\n");

    // Whole skins: two windows with widgets, scripts between them and a
    // playback area with its hotspot; and one of every top-level element.
    const std::string scripts = "<events>\n<onEnter>windows.SIDE.layers.l.slideVertical(-9)</onEnter>\n"
                                "<onClick>layers.l.x.pictures.p.hide()</onClick>\n</events>\n";
    // The scripts reach window SIDE, layer l and picture p by name, so renaming one of these in
    // the first skin cuts its script off. The second skin places its window at the ends of the int
    // range.
    corpus["skin"] = {
        "<skin>\n<bitmap>\n<name>a</name>\n<file>a.bmp</file>\n</bitmap>\n<bitmap>\n<name>b</name>\n"
        "<file>b.png</file>\n</bitmap>\n<window>\n<name>MAIN</name>\n<size>\n<x>40</x>\n<y>30</y>\n</size>\n"
        "<playbackArea>\n<playArea>\n<x>20</x>\n</playArea>\n<logo>b</logo>\n<hotspot>\n<dx>2</dx>\n<dy>1</dy>\n"
        "</hotspot>\n</playbackArea>\n<resizePolicy>\n<top>\n<area>\n<x>5</x>\n<dy>3</dy>\n</area>\n</top>\n"
        "</resizePolicy>\n<layer>\n<name>l</name>\n<position>\n</position>\n<layerArea>\n<dx>40</dx>\n<dy>30</dy>\n"
        "<bitmap>a</bitmap>\n</layerArea>\n<button>\n<properties>\n<x>1</x>\n<dx>5</dx>\n<dy>4</dy>\n</properties>\n"
        "<state>\n<action>RESIZE</action>\n" + scripts + "</state>\n<state>\n<action>PLAY</action>\n</state>\n"
        "</button>\n<scrollbar>\n<properties>\n<y>20</y>\n<dx>30</dx>\n<dy>4</dy>\n</properties>\n"
        "<action>PROGRESS</action>\n<cursorArea>\n<dx>2</dx>\n<dy>3</dy>\n<bitmap>b</bitmap>\n</cursorArea>\n"
        "</scrollbar>\n<picture>\n<properties>\n<name>p</name>\n</properties>\n</picture>\n</layer>\n</window>\n"
        "<window>\n<name>SIDE</name>\n<position>\n<x>40</x>\n</position>\n<size>\n<x>10</x>\n<y>10</y>\n</size>\n"
        "<layer>\n<name>l</name>\n<position>\n</position>\n</layer>\n</window>\n</skin>\n",
        "<skin>\n<properties>\n<skinName>s</skinName>\n</properties>\n<bitmaps>\n<range>[1-3]</range>\n"
        "<files>a[nnn].bmp</files>\n<names>n[nnn]</names>\n</bitmaps>\n<cursor>\n<name>c</name>\n<file>b.png</file>\n"
        "</cursor>\n<sequence>\n<name>q</name>\n</sequence>\n<bitmapfont>\n<name>f</name>\n<bitmap>a</bitmap>\n"
        "<charwidth>3</charwidth>\n</bitmapfont>\n<window>\n<position>\n<x>2147483647</x>\n<y>-2147483648</y>\n"
        "</position>\n<size>\n<x>3</x>\n<y>3</y>\n</size>\n</window>\n</skin>\n",
    };
    return corpus;
}

}  // namespace skin_fuzz
