// The Default skin the build draws: a flat archive that loads and passes
// validation without a message, holds what the player and the skin browser
// need (the MAIN, COMPACT and FULLSCREEN windows with their buttons, labels
// and bars, a font of every glyph, properties and a preview, BMP and PNG
// pictures), and looks right at its own size, stretched and with its
// drawer out.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "SkinTestSupport.h"
#include "support/ModalDialogRecorder.h"
#include "support/QtTestApplication.h"
#include "players/skin/Area.h"
#include "players/skin/Bitmap.h"
#include "players/skin/BitmapFont.h"
#include "players/skin/Button.h"
#include "players/skin/Color.h"
#include "players/skin/DrawQueue.h"
#include "players/skin/Label.h"
#include "players/skin/Layer.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/PlaybackArea.h"
#include "players/skin/Point.h"
#include "players/skin/ResizePolicy.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/Skin.h"
#include "players/skin/SkinActionCode.h"
#include "players/skin/SkinLoader.h"
#include "players/skin/SkinProperties.h"
#include "players/skin/UIWindow.h"
#include "players/skin/ZipArchive.h"

using skin_test::SkinFolder;

namespace {

// The path is fixed at compile time by ZEMB_BINARY_DIR, so the archive has to be built there
// before these tests run. If it cannot be opened, each DefaultSkin reports a failure that names
// this path.
const std::string archivePath = std::string(ZEMB_BINARY_DIR) + "/Skins/Default.vsk";
// The colour that marks cut-away pixels once a window is composed. It has no top byte, so compare
// it only with values masked by 0xFFFFFF, as pixelAt returns them.
constexpr uint32_t magenta = 0xFF00FF;

// The Default skin, unpacked into a private folder, loaded and validated
// the way the player does it, with any skin error dialog recorded.
struct DefaultSkin {
    // Declared first, so it is already in place when the constructor body loads the skin, and it
    // is destroyed after the other members.
    ModalDialogRecorder recorder;
    std::string folder;
    std::unique_ptr<Skin> skin;
    bool valid = false;

    // A failed step returns early and leaves skin null or valid false, without throwing. A
    // constructor cannot stop the test with ASSERT, so each test checks d.skin or d.valid before
    // it uses the skin. A true valid implies a non-null skin.
    DefaultSkin() {
        qtTestApplication();
        ZipArchive archive;
        // Both calls answer 0 on success. The || keeps unpacking from running on an archive that
        // did not open, and folder then stays empty for the destructor to see.
        if (archive.open(archivePath) != 0 || archive.unpackToPrivateFolder(folder) != 0) {
            ADD_FAILURE() << archivePath << ": " << archive.getError();
            return;
        }
        SkinLoader loader;
        skin = loader.load(SkinFolder(folder));
        if (skin == nullptr) return;
        valid = skin->validate();
        // The resize zones are computed only for a skin that passed validation, so tests that
        // stretch or click assert valid first, not just a non-null skin.
        if (valid) skin->computeResizeZones();
    }
    // The skin is released by hand because members are otherwise destroyed only after this body,
    // which would be after its folder had been removed. An empty folder name means nothing was
    // unpacked and nothing is deleted.
    ~DefaultSkin() {
        skin.reset();
        if (!folder.empty()) ZipArchive::removePrivateFolder(folder);
    }

    // Takes the UIWindow predicate as a member pointer and returns the first window in registry
    // order that satisfies it, or null when none does. It dereferences skin, so the skin must have
    // loaded.
    UIWindow* window(bool (UIWindow::*is)() const) const {
        const ObjectRegistry& registry = *skin->getObjectRegistry();
        for (int i = 0; i < registry.getWindowCount(); ++i) {
            if ((registry.getWindow(i)->*is)()) return registry.getWindow(i);
        }
        return nullptr;
    }
    UIWindow* main() const { return window(&UIWindow::isMainWindow); }

    // Searches the layers from the lowest index up and returns the first button whose name matches
    // exactly, or null. If two layers held the same name, the lower index would win.
    static Button* button(UIWindow* window, const std::string& name) {
        for (int l = 0; l < window->getLayerCount(); ++l) {
            for (int b = 0; b < window->getLayer(l)->getButtonCount(); ++b) {
                if (window->getLayer(l)->getButton(b)->getName() == name) return window->getLayer(l)->getButton(b);
            }
        }
        return nullptr;
    }

    // Builds one event and hands its ownership to the skin. The coordinates are window pixels
    // narrowed to 16 bits, so they must stay within 32767. The result is null when the event leads
    // to no action.
    std::unique_ptr<SkinAction> pointer(UIWindow* window, int32_t kind, int x, int y) const {
        auto event = std::make_unique<PointerEvent>();
        event->window = window;
        event->kind = kind;
        event->x = static_cast<int16_t>(x);
        event->y = static_cast<int16_t>(y);
        return skin->handlePointerEvent(std::move(event));
    }
    // A press and a release at the middle of the button; the action answered.
    int32_t click(UIWindow* window, const Button* b) const {
        // Button coordinates are those of the unstretched skin, and the offset carries them to
        // where the button stands now. A button at x 300, 20 wide, that moved 90 to the right is
        // clicked at 300 + 90 + 10 = 400.
        const Point offset = window->getObjectOffset(b);
        const int x = b->getX() + offset.getX() + b->getDx() / 2;
        const int y = b->getY() + offset.getY() + b->getDy() / 2;
        // The answer to the press is dropped; only the release at the same point supplies the
        // action that is returned.
        pointer(window, PointerKind::POINTER_PRESS, x, y);
        std::unique_ptr<SkinAction> action = pointer(window, PointerKind::POINTER_RELEASE, x, y);
        // -1 stands for a release without an action, so a caller's comparison with an expected
        // code fails instead of a null pointer being read.
        return action != nullptr ? action->action : -1;
    }
};

// Pixels lie row by row at the window's current width: in a window 500 wide, (2, 1) is element
// 502. The top byte is dropped so that only colour is compared. Call compose() after any change of
// size or state, before reading.
uint32_t pixelAt(const UIWindow& window, int x, int y) {
    return window.getPixels()[size_t(y) * window.getSize()->getX() + x] & 0xFFFFFF;
}

TEST(DefaultSkin, IsAFlatArchiveOfBmpAndPngPicturesThatLoadsWithoutAMessage) {
    DefaultSkin d;
    ASSERT_NE(d.skin, nullptr);
    EXPECT_TRUE(d.valid);
    EXPECT_TRUE(d.recorder.dialogs.empty()) << "a skin error dialog was shown";
    // The listing does not descend into subfolders, so the three file checks below see the top
    // level only. The later check for an empty directory list is what proves the archive flat.
    const QStringList files = QDir(QString::fromStdString(d.folder)).entryList(QDir::Files | QDir::NoDotAndDotDot);
    EXPECT_TRUE(files.contains("skin.zeml"));
    EXPECT_FALSE(files.filter(QRegularExpression("\\.bmp$")).isEmpty());
    EXPECT_FALSE(files.filter(QRegularExpression("\\.png$")).isEmpty());
    EXPECT_TRUE(QDir(QString::fromStdString(d.folder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // Both readers serve the skin's own pictures.
    std::set<std::string> kinds;
    const ObjectRegistry& registry = *d.skin->getObjectRegistry();
    for (const char* name : {"mainBody", "mainControls", "mainDrawer", "logo", "buttons", "font"}) {
        const Bitmap* bitmap = registry.findBitmap(name);
        ASSERT_NE(bitmap, nullptr) << name;
        // Four bytes per pixel counts as a PNG and any other depth as a BMP. The set records that
        // both kinds occur among the six pictures, not which picture is which.
        kinds.insert(bitmap->getBytesPerPixel() == 4 ? "png" : "bmp");
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"bmp", "png"}));
}

TEST(DefaultSkin, PropertiesAndPreviewForTheSkinBrowser) {
    DefaultSkin d;
    ASSERT_NE(d.skin, nullptr);
    const SkinProperties* properties = d.skin->getProperties();
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->getSkinName(), "Zemb Default");
    EXPECT_EQ(properties->getVersion(), "1.0");
    EXPECT_EQ(properties->getComment(), "Default skin for the Zemb Player 2.0");
    EXPECT_FALSE(properties->getAuthor().empty());
    Bitmap preview;
    // The screenshot property is a file name relative to the unpacked folder, so the folder is put
    // in front of it before loading.
    ASSERT_TRUE(preview.load(d.folder + "/" + properties->getScreenshot())) << properties->getScreenshot();
    EXPECT_EQ(preview.getWidth(), 360);
    EXPECT_EQ(preview.getHeight(), 255);
    // The browser reads only the properties, the same ones.
    SkinLoader loader;
    std::unique_ptr<SkinProperties> read = loader.loadProperties(d.folder);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getSkinName(), "Zemb Default");
}

TEST(DefaultSkin, WindowsButtonsLabelsAndBars) {
    DefaultSkin d;
    ASSERT_TRUE(d.valid);
    const ObjectRegistry& registry = *d.skin->getObjectRegistry();
    UIWindow* main = d.main();
    UIWindow* compact = d.window(&UIWindow::isCompactWindow);
    UIWindow* controls = d.window(&UIWindow::isFullscreenControl);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(compact, nullptr);
    ASSERT_NE(controls, nullptr);
    // MAIN and COMPACT share one title, which is why windows are looked up here by predicate and
    // not by name.
    EXPECT_EQ(main->getName(), "Zemb Player");
    EXPECT_EQ(compact->getName(), "Zemb Player");
    EXPECT_EQ(controls->getName(), "Zemb Fullscreen Control Window");
    // MAIN is the last window other than COMPACT with a playback area.
    UIWindow* video = nullptr;
    for (int i = 0; i < registry.getWindowCount(); ++i) {
        UIWindow* w = registry.getWindow(i);
        if (w->getPlaybackArea() != nullptr && !w->isCompactWindow()) video = w;
    }
    EXPECT_EQ(video, main);
    EXPECT_NE(compact->getPlaybackArea(), nullptr);
    EXPECT_EQ(controls->getPlaybackArea(), nullptr);

    ASSERT_NE(main->getMaskColor(), nullptr);
    // The stretching and drawer tests recognise cut-away pixels by this same constant, so a new
    // mask colour in the skin means changing the constant too.
    EXPECT_EQ(main->getMaskColor()->getValue(), magenta);
    const ResizePolicy* policy = main->getResizePolicy();
    ASSERT_NE(policy, nullptr);
    for (int edge : {ResizeZone::TOP, ResizeZone::LEFT, ResizeZone::RIGHT, ResizeZone::BOTTOM}) {
        EXPECT_GE(policy->getAreaCount(edge), 1) << edge;
    }
    const PlaybackArea* playback = main->getPlaybackArea();
    EXPECT_NE(registry.findBitmap(playback->getLogo()), nullptr);
    ASSERT_NE(playback->getHotspot(), nullptr);
    EXPECT_GT(playback->getHotspot()->getDx(), 0);

    // Every button and bar of MAIN stands on its last layer, the one that
    // takes the pointer in a window with a resize policy.
    const std::map<std::string, int32_t> expected = {
        {"CLOSE", SkinActionCode::CLOSE},     {"MINIMIZE", SkinActionCode::MINIMIZE},
        {"MENU", SkinActionCode::MENU},       {"LOAD", SkinActionCode::LOAD},
        {"REWIND", SkinActionCode::REWIND},   {"STOP", SkinActionCode::STOP},
        {"FASTFORWARD", SkinActionCode::FASTFORWARD}, {"FULLSCREEN", SkinActionCode::FULLSCREEN},
        {"COMPACT", SkinActionCode::COMPACT}, {"RESIZE", SkinActionCode::RESIZE},
        {"PLAY_PAUSE", SkinActionCode::PLAY}, {"DRAWER", SkinActionCode::TRIGGER}};
    const Layer* top = main->getLayer(main->getLayerCount() - 1);
    std::map<std::string, int32_t> found;
    for (int l = 0; l < main->getLayerCount(); ++l) {
        const Layer* layer = main->getLayer(l);
        if (layer != top) {
            EXPECT_EQ(layer->getButtonCount() + layer->getScrollBarCount(), 0) << layer->getName();
            continue;
        }
        for (int b = 0; b < layer->getButtonCount(); ++b) {
            const Button* button = layer->getButton(b);
            // The map is keyed by name and compared whole after the loop, so both a missing button
            // and an extra one fail. PLAY_PAUSE is listed under PLAY, the action of its first
            // state.
            found[button->getName()] = button->getAction();
            for (const ButtonState* state : button->getStates()) {
                for (int32_t visual : {ButtonVisual::NORMAL, ButtonVisual::OVER, ButtonVisual::CLICKED}) {
                    EXPECT_NE(state->getArea(visual), nullptr) << button->getName() << " visual " << visual;
                }
            }
            // The pointer finds each button at its middle.
            const std::optional<HitRecord> hit =
                d.skin->hitTest(main, int16_t(button->getX() + button->getDx() / 2),
                                int16_t(button->getY() + button->getDy() / 2));
            // The window still has its skin size here, so the plain button coordinates are used
            // without the offset that click() adds.
            ASSERT_TRUE(hit.has_value());
            // Comparing the button itself, not just the presence of a hit, also catches another
            // object lying over its middle.
            EXPECT_EQ(hit->button, button) << button->getName();
        }
    }
    EXPECT_EQ(found, expected);
    const Button* playPause = DefaultSkin::button(main, "PLAY_PAUSE");
    ASSERT_EQ(playPause->getStateCount(), 2);
    EXPECT_EQ(playPause->getStates()[0]->getAction(), SkinActionCode::PLAY);
    EXPECT_EQ(playPause->getStates()[1]->getAction(), SkinActionCode::PAUSE);

    // Filled by position from the braces below, so the order of the fields matters: {0, 6, NORMAL}
    // means a minimum of 0, a maximum of 6 and a plain bar.
    struct Bar {
        int32_t min, max, type;
    };
    const std::map<int32_t, Bar> bars = {{SkinActionCode::PROGRESS, {0, 100, ScrollBarType::FILLED}},
                                         {SkinActionCode::VOLUME, {0, 100, ScrollBarType::NORMAL}},
                                         {SkinActionCode::QUALITY, {0, 6, ScrollBarType::NORMAL}}};
    ASSERT_EQ(top->getScrollBarCount(), 3);
    for (int i = 0; i < top->getScrollBarCount(); ++i) {
        const ScrollBar* bar = top->getScrollBar(i);
        // Checked with ASSERT before the lookup, because at() throws for an action that is not in
        // the table.
        ASSERT_EQ(bars.count(bar->getAction()), 1u) << bar->getAction();
        const Bar& want = bars.at(bar->getAction());
        EXPECT_EQ(bar->getMinValue(), want.min);
        EXPECT_EQ(bar->getMaxValue(), want.max);
        EXPECT_EQ(bar->getType(), want.type);
    }
    std::set<std::string> labels;
    // Collected into a set so that the order of the labels on the layer does not matter.
    for (int i = 0; i < top->getLabelCount(); ++i) labels.insert(top->getLabel(i)->getName());
    EXPECT_EQ(labels, (std::set<std::string>{"FILENAME", "TIME", "TOTALTIME"}));

    // The compact and full-screen windows carry the transport too.
    for (UIWindow* w : {compact, controls}) {
        EXPECT_NE(DefaultSkin::button(w, "PLAY_PAUSE"), nullptr);
        EXPECT_NE(DefaultSkin::button(w, "FULLSCREEN"), nullptr);
    }
    EXPECT_NE(DefaultSkin::button(compact, "COMPACT"), nullptr);
}

// The logo's glow fades out inside the picture: its border is the video
// area's back colour all round, so nothing is cut straight.
TEST(DefaultSkin, TheLogoStandsWholeInItsPicture) {
    DefaultSkin d;
    ASSERT_NE(d.skin, nullptr);
    const Bitmap* logo = d.skin->getObjectRegistry()->findBitmap("logo");
    ASSERT_NE(logo, nullptr);
    // The top left pixel is the reference for all four borders. Its top byte is masked off, so a
    // difference in alpha alone is ignored.
    const uint32_t back = logo->getPixel(0, 0) & 0xFFFFFF;
    const int w = logo->getWidth();
    const int h = logo->getHeight();
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(logo->getPixel(x, 0) & 0xFFFFFF, back) << "top, x " << x;
        EXPECT_EQ(logo->getPixel(x, h - 1) & 0xFFFFFF, back) << "bottom, x " << x;
    }
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(logo->getPixel(0, y) & 0xFFFFFF, back) << "left, y " << y;
        EXPECT_EQ(logo->getPixel(w - 1, y) & 0xFFFFFF, back) << "right, y " << y;
    }
    // Two rows below the border the middle column must already differ, so a logo of one flat
    // colour cannot pass the border checks above.
    EXPECT_NE(logo->getPixel(w / 2, 2) & 0xFFFFFF, back) << "the glow reaches near the top";
}

TEST(DefaultSkin, TheLabelFontHasEveryGlyph) {
    DefaultSkin d;
    ASSERT_NE(d.skin, nullptr);
    const ObjectRegistry& registry = *d.skin->getObjectRegistry();
    const Layer* top = d.main()->getLayer(d.main()->getLayerCount() - 1);
    // The strip is reached in two steps by name: the label names its font, and the font names its
    // bitmap.
    const BitmapFont* font = registry.findBitmapFont(top->getLabel(0)->getFont());
    ASSERT_NE(font, nullptr);
    const Bitmap* strip = registry.findBitmap(font->getBitmapName());
    ASSERT_NE(strip, nullptr);
    // The loop finds a glyph by multiplying its index by one width, which holds only for a
    // fixed-width font.
    ASSERT_TRUE(font->isFixedWidth());
    const int width = font->getCharWidth();
    // Glyph 92 is the last one: at a width of 8 it covers columns 736 to 743, so the strip must be
    // at least 93 * 8 = 744 wide.
    ASSERT_GE(strip->getWidth(), 93 * width);
    ASSERT_EQ(BitmapFont::characterOrder.size(), 93u);
    for (int glyph = 0; glyph < 93; ++glyph) {
        int lit = 0;
        for (int y = 0; y < font->getCharHeight(); ++y) {
            // A pixel counts as lit when its top byte, the alpha, is not zero; the comparison adds
            // 1 or 0.
            for (int x = 0; x < width; ++x) lit += (strip->getPixel(glyph * width + x, y) >> 24) != 0;
        }
        // The space is the one character that must be blank; any other cell needs at least one lit
        // pixel.
        if (BitmapFont::characterOrder[glyph] == ' ') {
            EXPECT_EQ(lit, 0);
        } else {
            EXPECT_GT(lit, 0) << "glyph " << glyph << " '" << BitmapFont::characterOrder[glyph] << "'";
        }
    }
}

TEST(DefaultSkin, StretchedTheEdgesKeepTheirLookAndTheMiddleShowsTheVideoArea) {
    DefaultSkin d;
    ASSERT_TRUE(d.valid);
    UIWindow* main = d.main();
    const int w = main->getSkinSize()->getX();
    const int h = main->getSkinSize()->getY();
    VideoAreaState stopped;
    ASSERT_TRUE(main->compose(&stopped));
    // Kept as a copy, because the same window is resized and composed again below and its own
    // pixels then change.
    const std::vector<uint32_t> atSkinSize = main->getPixels();
    const int growX = 220;
    const int growY = 130;
    ASSERT_TRUE(main->setWindowSize(w + growX, h + growY));
    ASSERT_TRUE(main->compose(&stopped));
    // Indexes the saved copy by the old width w, while pixelAt uses the current one. With w at
    // 400, point (5, 2) is element 805 in the copy but 1245 in the window grown to 620.
    auto before = [&](int x, int y) { return atSkinSize[size_t(y) * w + x] & 0xFFFFFF; };
    // The corners: the title's left end and the deck's right end keep their
    // pixels, moved by the growth.
    for (int y = 0; y < 28; ++y) {
        // ASSERT stops at the first differing pixel, where EXPECT could print thousands of
        // messages.
        for (int x = 0; x < 200; ++x) ASSERT_EQ(pixelAt(*main, x, y), before(x, y)) << x << "," << y;
    }
    // The deck starts where the video area ends: 28 rows of title plus 240 of video make 268. A
    // change to either height in the skin moves this number and the logo sample below.
    for (int y = 268; y < h; ++y) {
        for (int x = 300; x < w; ++x) {
            ASSERT_EQ(pixelAt(*main, x + growX, y + growY), before(x, y)) << x << "," << y;
        }
    }
    // No cut-out inside the grown outline but for its corners and the
    // closed drawer's strip.
    for (int y = 12; y < h + growY - 36 - 12; ++y) {
        // The margin of 12 leaves out the rounded-off corners, and the loop also stops 36 rows
        // short of the bottom, the distance the drawer slides.
        for (int x = 12; x < w + growX - 12; ++x) ASSERT_NE(pixelAt(*main, x, y), magenta) << x << "," << y;
    }
    // The video area is the back colour with the logo in its middle.
    const uint32_t back = main->getPlaybackArea()->getBackColor()->getValue();
    EXPECT_EQ(pixelAt(*main, 20, 40), back);
    EXPECT_EQ(pixelAt(*main, w + growX - 20, h + growY - 130), back);
    // The video area is 240 + 130 = 370 rows high after the growth, so its middle is row 28 + 185
    // = 213, and the sample is taken at row 193.
    EXPECT_NE(pixelAt(*main, (w + growX) / 2, 28 + (240 + growY) / 2 - 20), back) << "the logo";
    // The title's right-hand buttons and the deck's right-hand controls
    // moved with the growth.
    EXPECT_EQ(main->getObjectOffset(DefaultSkin::button(main, "CLOSE")).getX(), growX);
    EXPECT_EQ(main->getObjectOffset(DefaultSkin::button(main, "CLOSE")).getY(), 0);
    EXPECT_EQ(main->getObjectOffset(DefaultSkin::button(main, "RESIZE")).getX(), growX);
    EXPECT_EQ(main->getObjectOffset(DefaultSkin::button(main, "RESIZE")).getY(), growY);
    EXPECT_EQ(main->getObjectOffset(DefaultSkin::button(main, "PLAY_PAUSE")).getX(), 0);
}

TEST(DefaultSkin, TheDrawerSlidesOutOnItsTriggerAndBackAtTheNextClick) {
    DefaultSkin d;
    ASSERT_TRUE(d.valid);
    // Both rounds use the same skin, so the second relies on the first having left the drawer
    // closed, which its last checks confirm.
    for (bool stretched : {false, true}) {
        UIWindow* main = d.main();
        if (stretched) {
            ASSERT_TRUE(main->setWindowSize(main->getSkinSize()->getX() + 90, main->getSkinSize()->getY() + 50));
        }
        // This is the current size, not the skin size, so the sample points below follow the
        // stretched outline in the second round.
        const int w = main->getSize()->getX();
        const int h = main->getSize()->getY();
        Layer* drawer = main->findLayer("drawer");
        ASSERT_NE(drawer, nullptr);
        Button* handle = DefaultSkin::button(main, "DRAWER");
        VideoAreaState stopped;
        ASSERT_TRUE(main->compose(&stopped));
        EXPECT_EQ(pixelAt(*main, w / 2, h - 10), magenta) << "closed, the strip is cut away";

        EXPECT_EQ(d.click(main, handle), SkinActionCode::TRIGGER);
        DrawQueue* queue = main->getDrawQueue();
        // The click only queues the slide. The loop that follows steps the queue until it is
        // empty, and only then is the drawer's final position read.
        EXPECT_EQ(queue->count(), 1);
        while (queue->count() > 0) queue->stepCallbacks();
        // The position is measured from the closed place at 0, so 36 means the drawer is fully out
        // over the strip.
        EXPECT_EQ(drawer->getPosition()->getY(), 36);
        ASSERT_TRUE(main->compose(&stopped));
        EXPECT_NE(pixelAt(*main, w / 2, h - 10), magenta) << "open, the drawer fills the strip";
        EXPECT_EQ(pixelAt(*main, 2, h - 2), magenta) << "beside the drawer the strip stays cut away";

        // The same handle toggles the drawer and answers TRIGGER both times; click() works out its
        // position afresh on each call.
        EXPECT_EQ(d.click(main, handle), SkinActionCode::TRIGGER);
        while (queue->count() > 0) queue->stepCallbacks();
        EXPECT_EQ(drawer->getPosition()->getY(), 0);
        ASSERT_TRUE(main->compose(&stopped));
        EXPECT_EQ(pixelAt(*main, w / 2, h - 10), magenta) << "closed again";
    }
}

}  // namespace
