// Whole windows composed into their pixel memory and compared with small
// golden images (tests/skin/golden): every widget kind in each of its
// states, layers over layers, a window stretched beyond its skin size and
// the video area in each play state. The skins are drawn here: a shaded
// background, button faces in five colours, a scroll bar track, a 3x5
// pixel font with alpha, a logo.
//
// To remake the images run the skin tests with ZEMB_REMAKE_GOLDEN=1 and
// look at each changed image before committing it (see TestSkin.h).
#include <gtest/gtest.h>

#include <map>

#include "TestSkin.h"
#include "players/skin/Button.h"
#include "players/skin/Label.h"
#include "players/skin/Layer.h"
#include "players/skin/ScrollBar.h"

using skin_test::lines;
using skin_test::TestSkin;

namespace {

// The description text is built from strings alone, so callers can join the results with + in the
// order the elements should be read. Several scenes pass 0 for dx and dy where the widget's own
// properties already carry the size, and an empty bitmap name for a play area, which has no
// picture.
std::string area(const std::string& tag, int x, int y, int dx, int dy, const std::string& bitmap) {
    return lines({"<" + tag + ">", "<x>" + std::to_string(x) + "</x>", "<y>" + std::to_string(y) + "</y>",
                  "<dx>" + std::to_string(dx) + "</dx>", "<dy>" + std::to_string(dy) + "</dy>",
                  "<bitmap>" + bitmap + "</bitmap>", "</" + tag + ">"});
}

// Without a name the element is still written, with nothing between its tags; widgets that a scene
// reaches by index or leaves alone use that.
std::string properties(int x, int y, int dx, int dy, const std::string& name = "") {
    return lines({"<properties>", "<x>" + std::to_string(x) + "</x>", "<y>" + std::to_string(y) + "</y>",
                  "<dx>" + std::to_string(dx) + "</dx>", "<dy>" + std::to_string(dy) + "</dy>",
                  "<name>" + name + "</name>", "</properties>"});
}

// The content goes in after the size and before the closing tag, so a scene puts its resize policy
// and playback area in front of its layers there.
std::string windowOf(int w, int h, const std::string& content) {
    return lines({"<window>", "<name>MAIN</name>", "<size>", "<x>" + std::to_string(w) + "</x>",
                  "<y>" + std::to_string(h) + "</y>", "</size>"}) +
           content + "</window>\n";
}

// The background is a finished layerArea element and is written before the widgets. Several layers
// are made by joining several results; their order is the order of the layers in the window.
std::string layerOf(int x, int y, const std::string& background, const std::string& content) {
    return lines({"<layer>", "<position>", "<x>" + std::to_string(x) + "</x>", "<y>" + std::to_string(y) + "</y>",
                  "</position>"}) +
           background + content + "</layer>\n";
}

// The glyphs the scenes use, 3x5 pixels in 4-pixel cells.
const std::map<char, std::vector<std::string>>& glyphShapes() {
    // Built once and kept, because the font drawing below looks a shape up for each of its 372 x 5
    // pixels. Every shape needs five rows of three characters: the drawing indexes them without
    // checking.
    static const std::map<char, std::vector<std::string>> shapes = {
        {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
        {'2', {"###", "..#", "###", "#..", "###"}}, {'3', {"###", "..#", "###", "..#", "###"}},
        {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "###", "..#", "###"}},
        {'6', {"###", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", "..#", "..#", "..#"}},
        {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "###"}},
        {':', {"...", ".#.", "...", ".#.", "..."}}, {'.', {"...", "...", "...", "...", ".#."}},
        {'A', {"###", "#.#", "###", "#.#", "#.#"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}},
        {'C', {"###", "#..", "#..", "#..", "###"}}, {'E', {"###", "#..", "##.", "#..", "###"}},
        {'L', {"#..", "#..", "#..", "#..", "###"}}, {'P', {"###", "#.#", "###", "#..", "#.."}},
        {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}},
    };
    return shapes;
}

// The common pictures: "back" (shaded, with a light frame), "controls"
// (five button faces of 12x8: green, blue, yellow, grey, red), "bar" (track,
// filled track, cursor, clicked cursor), "vbar" (an upright track and its
// cursor), "font" and "tiny" (the same glyphs as a fixed and a proportional
// font), "logo".
void addPictures(TestSkin& skin) {
    // Red rises with x and green with y, so a piece taken from the wrong place changes colour.
    // Pixel (10, 20) is 0x20 + 5, 0x28 + 20 and 0x60, that is 0x253C60. The largest values, 0x5F
    // and 0x86, stay within their own bytes.
    skin.addBitmap("back", 128, 96, [](int x, int y) -> uint32_t {
        if (x == 0 || y == 0 || x == 127 || y == 95) return 0x90A8C0;
        return uint32_t(0x20 + x / 2) << 16 | uint32_t(0x28 + y) << 8 | 0x60;
    });
    // The order must match the x offsets in fullButton: 0 normal, 12 active, 24 over, 36 disabled,
    // 48 clicked.
    const uint32_t faces[] = {0x30A030, 0x3060D0, 0xE0C020, 0x808080, 0xD03030};
    skin.addBitmap("controls", 60, 8, [&faces](int x, int y) -> uint32_t {
        // The remainder is the column inside one face and x / 12 picks the face: x = 30 is column
        // 6 of face 2, the yellow one. Each face gets a dark border and a white 2x2 dot in its
        // middle.
        const int cx = x % 12;
        if (cx == 0 || cx == 11 || y == 0 || y == 7) return 0x101010;
        if (cx >= 5 && cx <= 6 && y >= 3 && y <= 4) return 0xFFFFFF;
        return faces[x / 12];
    });
    skin.addBitmap("bar", 40, 20, [](int x, int y) -> uint32_t {
        // Rows 0 to 3 are the track. It darkens by one step every four columns, so x = 20 is five
        // steps down, 0xACACAC, and a shifted or cut copy can be told from a whole one.
        if (y < 4) return x == 0 || x == 39 ? 0x606060 : 0xC0C0C0 - uint32_t(x / 4) * 0x040404;
        // Only green falls here, by 8 a step. After the last step, nine, it is 0x38, so nothing is
        // borrowed from red.
        if (y < 8) return 0xF08020 - uint32_t(x / 4) * 0x000800;
        // The cursor and its clicked form lie side by side, each 4 wide and 6 high; the scroll bar
        // scene names them at (0, 8) and (4, 8).
        if (y < 14) return x < 4 ? 0xFFFFFF : x < 8 ? 0x00E0E0 : 0x000000;
        return 0x000000;
    });
    skin.addBitmap("vbar", 10, 28, [](int x, int y) -> uint32_t {
        // The upright track takes the left four columns and its cursor the 6x4 block beside it,
        // which is why the cursor area starts at x = 4.
        if (x < 4) return y == 0 || y == 27 ? 0x606060 : 0xC0C0C0 - uint32_t(y / 3) * 0x040404;
        return y < 4 ? 0xFFFFFF : 0x000000;
    });
    skin.addAlphaBitmap("glyphs", 93 * 4, 5, [](int x, int y) -> uint32_t {
        // Each character of the font's order owns a 4-pixel cell: x = 9 is column 1 of the third
        // character. The order must hold at least 93 characters, one for each cell.
        const char c = BitmapFont::characterOrder[size_t(x / 4)];
        const auto shape = glyphShapes().find(c);
        // A character without a shape leaves its cell transparent, so captions may use it and show
        // a gap. The fourth column is the space between glyphs. The test for end() has to come
        // before the shape is read.
        if (shape == glyphShapes().end() || x % 4 == 3) return 0;
        return shape->second[size_t(y)][size_t(x % 4)] == '#' ? 0xFFF0F0F0 : 0;
    });
    skin.addFont(lines({"<bitmapfont>", "<name>font</name>", "<bitmap>glyphs</bitmap>", "<charwidth>4</charwidth>",
                        "<charheight>5</charheight>", "</bitmapfont>"}));
    std::string offsets;
    // This makes 94 numbers for 93 glyphs, from 0 to 372; the last one is the right edge of the
    // strip, which closes the last glyph.
    for (int i = 0; i <= 93; ++i) offsets += (i ? "," : "") + std::to_string(i * 4);
    skin.addFont(lines({"<bitmapfont>", "<name>tiny</name>", "<bitmap>glyphs</bitmap>", "<charheight>5</charheight>",
                        "<offsets>" + offsets + "</offsets>", "</bitmapfont>"}));
    skin.addAlphaBitmap("logo", 16, 8, [](int x, int y) -> uint32_t {
        // Despite the name the shape is a filled ellipse: on row 4 it runs from x = 2 to 14, in
        // column 8 from y = 1 to 7. Opaque and three-quarter opaque pixels alternate like a
        // chessboard. The colours are given unmultiplied: 0xC0FF8000 has more red than alpha.
        const bool ring = (x - 8) * (x - 8) + (y - 4) * (y - 4) * 4 <= 40;
        return ring ? ((x + y) % 2 ? 0xFFFFD040 : 0xC0FF8000) : 0x00000000;
    });
}

// Cut from the top left corner of "back", which is larger than every scene using it, so the light
// frame shows at the top and left only.
std::string backgroundArea(int w, int h) {
    return area("layerArea", 0, 0, w, h, "back");
}

// A button with all five pictures in one state.
std::string fullButton(int x, int y, const std::string& name) {
    // All five areas come from the same picture, 12 columns apart, and leave their size at 0; the
    // 12x8 in the properties equals the size of one face.
    return "<button>\n" + properties(x, y, 12, 8, name) + "<state>\n<action>PLAY</action>\n" +
           area("normalArea", 0, 0, 0, 0, "controls") + area("activeArea", 12, 0, 0, 0, "controls") +
           area("overArea", 24, 0, 0, 0, "controls") + area("disabledArea", 36, 0, 0, 0, "controls") +
           area("clickedArea", 48, 0, 0, 0, "controls") + "</state>\n</button>\n";
}

TEST(SkinGolden, ButtonsInEveryVisual) {
    TestSkin skin;
    addPictures(skin);
    std::string buttons;
    // A step of 14 leaves two columns of background between the 12-wide buttons; the last one
    // starts at 59 and ends before 71, inside the window's 75.
    for (int i = 0; i < 5; ++i) buttons += fullButton(3 + i * 14, 3, "b" + std::to_string(i));
    // Only a normal picture: over it, the button shows nothing.
    buttons += "<button>\n" + properties(3, 14, 12, 8) + "<state>\n" + area("normalArea", 0, 0, 0, 0, "controls") +
               "</state>\n</button>\n";
    // This is button 6. The test never sets its visual, so the image also holds a full button in
    // the state it was loaded with.
    buttons += fullButton(17, 14, "second");
    UIWindow* window = skin.addWindow(windowOf(75, 25, layerOf(0, 0, backgroundArea(75, 25), buttons)));
    // The message is only evaluated when the assertion fails, so reading the last error relies on
    // a refused window having left one.
    ASSERT_NE(window, nullptr) << skin.errors.back();
    Layer* layer = window->getLayer(0);
    const int32_t visuals[] = {ButtonVisual::NORMAL, ButtonVisual::ACTIVE, ButtonVisual::OVER,
                               ButtonVisual::DISABLED, ButtonVisual::CLICKED};
    // Buttons are counted in the order of the description, so i is both the place in the row and
    // the visual.
    for (int i = 0; i < 5; ++i) layer->getButton(i)->setVisual(visuals[i]);
    layer->getButton(5)->setVisual(ButtonVisual::OVER);
    ASSERT_TRUE(window->compose(nullptr));
    skin_test::expectGolden("buttons", *window);
}

TEST(SkinGolden, LabelsInFixedAndProportionalFonts) {
    TestSkin skin;
    addPictures(skin);
    // The height of 6 leaves one row beyond the 5-pixel glyphs. A dx of 0 gives no width of its
    // own, while the file name's 30 is less than the 48 pixels its 12 characters take.
    auto label = [](int x, int y, int dx, const std::string& name, const std::string& caption,
                    const std::string& font, bool hidden = false) {
        return "<label>\n" + properties(x, y, dx, 6, name) + "<caption>" + caption + "</caption>\n<font>" + font +
               "</font>\n" + (hidden ? "<dontShowWhenNoVideoLoaded>TRUE</dontShowWhenNoVideoLoaded>\n" : "") +
               "</label>\n";
    };
    // The captions reach for the odd cases: a text too long for its label, characters without a
    // shape, a label marked to be hidden without a video, and a font name that addPictures does
    // not define.
    const std::string labels = label(3, 3, 0, "TIME", "99:99:99", "font") +
                               label(3, 11, 30, "FILENAME", "PLAYABLE.AVI", "font") +
                               label(3, 19, 0, "", "CAB 1.5", "tiny") + label(40, 19, 0, "", "HIDDEN", "font", true) +
                               label(40, 3, 0, "TOTALTIME", "1:2", "font") + label(40, 11, 0, "", "12", "nofont");
    UIWindow* window = skin.addWindow(windowOf(76, 28, layerOf(0, 0, backgroundArea(76, 28), labels)));
    ASSERT_NE(window, nullptr) << skin.errors.back();
    // Label 4 is TOTALTIME. Its caption grows after loading from three characters to eight, 32
    // pixels from x = 40, which still ends inside the 76-wide window.
    window->getLayer(0)->getLabel(4)->setCaption("01:23:45");
    ASSERT_TRUE(window->compose(nullptr));
    skin_test::expectGolden("labels", *window);
}

TEST(SkinGolden, ScrollBarsNormalFilledHeldAndVertical) {
    TestSkin skin;
    addPictures(skin);
    // The cursor is 6 high over a track of 4, and the offset of -1 is half that difference.
    auto bar = [](int x, int y, int dx, int dy, const std::string& settings) {
        return "<scrollbar>\n" + properties(x, y, dx, dy) + settings + area("scrollBarArea", 0, 0, 40, 4, "bar") +
               area("scrollBarFilledArea", 0, 4, 40, 4, "bar") + area("cursorArea", 0, 8, 4, 6, "bar") +
               area("clickedCursorArea", 4, 8, 4, 6, "bar") + "<cursorOffset>-1</cursorOffset>\n</scrollbar>\n";
    };
    // Index 0 is plain, 1 and 2 are filled to 60 and 100, and 3 is upright. The third bar names
    // its fill before its value, the other way round from the second.
    const std::string bars =
        bar(4, 4, 40, 4, "<initialValue>37</initialValue>\n") +
        bar(4, 14, 40, 4, "<type>FILLED</type>\n<initialValue>60</initialValue>\n<initialFillValue>60</initialFillValue>\n") +
        bar(4, 24, 40, 4, "<type>FILLED</type>\n<initialFillValue>100</initialFillValue>\n<initialValue>100</initialValue>\n") +
        "<scrollbar>\n" + properties(54, 4, 4, 28) + "<orientation>VERTICAL</orientation>\n" +
        area("scrollBarArea", 0, 0, 4, 28, "vbar") + area("cursorArea", 4, 0, 6, 4, "vbar") +
        "<initialValue>50</initialValue>\n<cursorOffset>-1</cursorOffset>\n</scrollbar>\n";
    UIWindow* window = skin.addWindow(windowOf(64, 36, layerOf(0, 0, backgroundArea(64, 36), bars)));
    ASSERT_NE(window, nullptr) << skin.errors.back();
    // Holding is set on the loaded bar, with no pointer involved; bar 1 is the one whose image
    // should show the clicked cursor.
    window->getLayer(0)->getScrollBar(1)->setHeld(true);
    ASSERT_TRUE(window->compose(nullptr));
    skin_test::expectGolden("scrollbars", *window);
}

TEST(SkinGolden, LayersPicturesAndBlending) {
    TestSkin skin;
    addPictures(skin);
    // A frosted panel: white at half alpha with an opaque edge.
    skin.addAlphaBitmap("panel", 30, 20, [](int x, int y) -> uint32_t {
        if (x == 0 || y == 0 || x == 29 || y == 19) return 0xFF202020;
        return 0x80FFFFFF;
    });
    // Both pictures use the same logo and differ in the enabled setting, so the image tells a
    // shown picture from a disabled one.
    const std::string pictures = "<picture>\n" + properties(40, 30, 16, 8, "shown") + area("area", 0, 0, 0, 0, "logo") +
                                 "</picture>\n<picture>\n" + properties(4, 30, 16, 8, "gone") +
                                 area("area", 0, 0, 0, 0, "logo") + "<enabled>FALSE</enabled>\n</picture>\n";
    // Three layers in order: the opaque background, the translucent panel with its widgets, and a
    // layer whose background names a bitmap that was never added. The window must still load with
    // that last one.
    const std::string content =
        layerOf(0, 0, backgroundArea(64, 44), "") +
        layerOf(12, 6, area("layerArea", 0, 0, 30, 20, "panel"), fullButton(9, 6, "onPanel") + pictures) +
        layerOf(50, 2, area("layerArea", 0, 0, 10, 10, "missing"), fullButton(0, 0, "noBackground"));
    UIWindow* window = skin.addWindow(windowOf(64, 44, content));
    ASSERT_NE(window, nullptr) << skin.errors.back();
    ASSERT_TRUE(window->compose(nullptr));
    skin_test::expectGolden("layers", *window);
}

TEST(SkinGolden, AStretchedWindow) {
    TestSkin skin;
    addPictures(skin);
    // A 64x44 frame: a light edge, stripes across the top and bottom bands
    // and along the side bands, so that every repeated column or row shows.
    skin.addBitmap("frame", 64, 44, [](int x, int y) -> uint32_t {
        // The bands are 10 rows at the top and 6 at the bottom, and 6 columns at each side, the
        // same sizes the resize areas below are cut to.
        if (x == 0 || y == 0 || x == 63 || y == 43) return 0xB0C8E0;
        if (y < 10 || y >= 38) return x % 4 == 0 ? 0x304870 : 0x406090;
        return y % 4 == 0 ? 0x304870 : 0x406090;
    });
    // Top column 30 falls between the stripes, while bottom columns 20 and 44 and side row 20 lie
    // on one, so the repeated parts differ in shade. Two areas at the bottom make the stretch
    // there split in two places.
    const std::string policy =
        "<resizePolicy>\n<top>\n" + area("area", 30, 0, 1, 10, "frame") + "</top>\n<left>\n" +
        area("area", 0, 20, 6, 1, "frame") + "</left>\n<right>\n" + area("area", 58, 20, 6, 1, "frame") +
        "</right>\n<bottom>\n" + area("area", 20, 38, 1, 6, "frame") + area("area", 44, 38, 1, 6, "frame") +
        "</bottom>\n</resizePolicy>\n";
    // The four numbers of the play area equal the frame's bands: 6 left, 10 top, 6 right, 6
    // bottom.
    const std::string playback = "<playbackArea>\n" + area("playArea", 6, 10, 6, 6, "") +
                                 "<backColor>\n<r>8</r>\n<g>8</g>\n<b>24</b>\n</backColor>\n</playbackArea>\n";
    const std::string widgets =
        fullButton(48, 1, "close") + "<scrollbar>\n" + properties(6, 39, 40, 4) +
        area("scrollBarArea", 0, 0, 40, 4, "bar") + area("cursorArea", 0, 8, 4, 6, "bar") +
        "<initialValue>50</initialValue>\n<cursorOffset>-1</cursorOffset>\n</scrollbar>\n<label>\n" +
        properties(4, 3, 0, 6) + "<caption>12:34</caption>\n<font>font</font>\n</label>\n";
    UIWindow* window = skin.addWindow(
        windowOf(64, 44, policy + playback + layerOf(0, 0, area("layerArea", 0, 0, 64, 44, "frame"), widgets)));
    ASSERT_NE(window, nullptr) << skin.errors.back();
    // The zones that the skin's resize pass gives them.
    Layer* layer = window->getLayer(0);
    // The button starts at x = 48, right of the top's only resize area at 30, hence the area
    // number 1. The label at x = 4 lies left of it and keeps its number as loaded.
    layer->getButton(0)->setResizeZone(ResizeZone::TOP);
    layer->getButton(0)->setResizeAreaNumber(1);
    ScrollBar* bar = layer->getScrollBar(0);
    bar->setResizeZone(ResizeZone::BOTTOM);
    // The bar covers columns 6 to 45 and so both bottom areas, at 20 and 44.
    bar->setResizeSpan(2);
    layer->getLabel(0)->setResizeZone(ResizeZone::TOP);
    const VideoAreaState stopped;
    // Composed first at the skin's own size, so a difference caused by the zones alone is told
    // apart from one caused by stretching.
    ASSERT_TRUE(window->compose(&stopped));
    skin_test::expectGolden("stretched-skin-size", *window);
    // This adds 21 columns and 12 rows. 21 is odd, so the two bottom areas cannot take equal
    // shares. The window has to be composed again before the second comparison.
    ASSERT_TRUE(window->setWindowSize(85, 56));
    ASSERT_TRUE(window->compose(&stopped));
    skin_test::expectGolden("stretched", *window);
}

TEST(SkinGolden, TheVideoAreaInEachPlayState) {
    struct VideoCase {
        // Also the name of the golden image, so it must differ between cases.
        const char* name;
        bool withState;
        // By the cases below, the first number is 0 stopped, 1 paused, 2 playing; the second is
        // the key colour, with -1 for none. It is ignored when withState is false.
        VideoAreaState state;
        bool backColour;
    };
    const VideoCase cases[] = {
        {"video-stopped", true, {0, 0x00FF00FF}, true},
        {"video-playing-key", true, {2, 0x00FF00FF}, true},
        {"video-paused-no-key", true, {1, -1}, true},
        {"video-stopped-no-back-colour", true, {0, -1}, false},
        {"video-no-view-state", false, {}, true},
    };
    for (const VideoCase& c : cases) {
        // A new skin for each case, so no window or picture of one case reaches the next.
        TestSkin skin;
        addPictures(skin);
        const std::string playback = "<playbackArea>\n" + area("playArea", 6, 5, 6, 11, "") +
                                     (c.backColour ? "<backColor>\n<r>16</r>\n<g>24</g>\n<b>64</b>\n</backColor>\n"
                                                   : "") +
                                     "<logo>logo</logo>\n</playbackArea>\n";
        UIWindow* window = skin.addWindow(windowOf(48, 36, playback + layerOf(0, 0, backgroundArea(48, 36), "")));
        ASSERT_NE(window, nullptr) << skin.errors.back();
        // Without a state the window gets a null pointer, which is not the same case as a stopped
        // video.
        ASSERT_TRUE(window->compose(c.withState ? &c.state : nullptr));
        skin_test::expectGolden(c.name, *window);
    }
}

}  // namespace
