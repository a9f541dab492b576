// Drawing checked pixel by pixel against numbered bitmaps (each pixel tells
// the column it came from): labels cut with three dots, stretched scroll
// bars and layer backgrounds, single widgets redrawn into their own buffer,
// and the window's shape mask.
#include <gtest/gtest.h>

#include <QBitmap>
#include <QImage>

#include "TestSkin.h"
#include "players/skin/Area.h"
#include "players/skin/Button.h"
#include "players/skin/Color.h"
#include "players/skin/Label.h"
#include "players/skin/Layer.h"
#include "players/skin/PixelBuffer.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/ShapeMask.h"

using skin_test::lines;
using skin_test::TestSkin;

namespace {

// Pixel (x, y) of a numbered bitmap: y in the red byte, x below it.
uint32_t numbered(int x, int y) {
    return uint32_t(y) << 16 | uint32_t(x);
}

uint32_t pixel(const UIWindow& window, int x, int y) {
    return window.getPixels()[size_t(y) * size_t(window.getSize()->getX()) + size_t(x)] & 0xFFFFFF;
}

// A fixed-width font whose glyph i is a 10x4 cell of colour 0x100 + i.
void addCellFont(TestSkin& skin) {
    skin.addBitmap("cells", 930, 4, [](int x, int) { return 0x100 + x / 10; });
    skin.addFont(lines({"<bitmapfont>", "<name>cells</name>", "<bitmap>cells</bitmap>", "<charwidth>10</charwidth>",
                        "<charheight>4</charheight>", "</bitmapfont>"}));
}

UIWindow* labelWindow(TestSkin& skin, const std::string& caption, int dx, const std::string& font = "cells") {
    return skin.addWindow(lines({"<window>", "<size>", "<x>120</x>", "<y>10</y>", "</size>", "<layer>",
                                 "<position>", "</position>", "<layerArea>", "</layerArea>", "<label>", "<properties>", "<x>2</x>", "<y>3</y>",
                                 "<dx>" + std::to_string(dx) + "</dx>", "</properties>",
                                 "<caption>" + caption + "</caption>", "<font>" + font + "</font>", "</label>",
                                 "</layer>", "</window>"}));
}

// The glyph index drawn at each column of row 3 (-1 where nothing is).
std::vector<int> glyphsAlongRow(const UIWindow& window) {
    std::vector<int> glyphs;
    for (int x = 0; x < window.getSize()->getX(); ++x) {
        const uint32_t p = pixel(window, x, 3);
        glyphs.push_back(p == 0 ? -1 : int(p) - 0x100);
    }
    return glyphs;
}

std::vector<int> expectedGlyphs(std::initializer_list<std::pair<int, int>> runs, int width) {
    std::vector<int> glyphs(size_t(width), -1);
    int x = 2;
    for (const auto& run : runs) {
        for (int i = 0; i < run.second; ++i) glyphs[size_t(x++)] = run.first;
    }
    return glyphs;
}

TEST(LabelDrawing, GlyphsInOrderAndThreeDotsWhereTheWidthEnds) {
    const int A = 11, B = 13, C = 15, D = 17, dot = 67, space = 66, colon = 10, a = 12;
    struct LabelCase {
        const char* caption;
        int dx;
        std::vector<int> glyphs;
    };
    const LabelCase cases[] = {
        // The fifth glyph would end exactly at 50: that already counts as too wide.
        {"ABCDEFG", 50, expectedGlyphs({{A, 10}, {B, 10}, {C, 10}, {D, 10}, {dot, 30}}, 120)},
        {"ABCD", 50, expectedGlyphs({{A, 10}, {B, 10}, {C, 10}, {D, 10}}, 120)},
        {"ABCDEFGHIJK", 0, expectedGlyphs({{A, 10}, {B, 10}, {C, 10}, {D, 10}, {19, 10}, {21, 10}, {23, 10},
                                           {25, 10}, {27, 10}, {29, 10}, {31, 10}}, 120)},
        // Characters without a glyph take no room; case matters.
        {"A\tb\xc3\xa9:a A", 0, expectedGlyphs({{A, 10}, {14, 10}, {colon, 10}, {a, 10}, {space, 10}, {A, 10}}, 120)},
        {"ABC", 5, expectedGlyphs({{dot, 30}}, 120)},
    };
    for (const LabelCase& c : cases) {
        TestSkin skin;
        addCellFont(skin);
        UIWindow* window = labelWindow(skin, c.caption, c.dx);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->compose(nullptr));
        EXPECT_EQ(glyphsAlongRow(*window), c.glyphs) << c.caption;
        // The glyph row starts at the label's y; the font is 4 rows high.
        EXPECT_EQ(pixel(*window, 2, 2), 0u);
        EXPECT_NE(pixel(*window, 2, 6), 0u);
        EXPECT_EQ(pixel(*window, 2, 7), 0u);
    }
}

TEST(LabelDrawing, ProportionalFontsAndFontsThatAreMissing) {
    TestSkin skin;
    skin.addBitmap("narrow", 40, 4, [](int x, int) { return 0x200 + x; });
    // Glyph 0 is columns 0-2, glyph 1 columns 3-7, glyph 2 columns 8-8;
    // there is no right edge for glyph 3 and no full stop.
    skin.addFont(lines({"<bitmapfont>", "<name>narrow</name>", "<bitmap>narrow</bitmap>", "<charheight>4</charheight>",
                        "<offsets>0,3,8,9</offsets>", "</bitmapfont>"}));
    UIWindow* window = labelWindow(skin, "0123102", 0, "narrow");
    ASSERT_TRUE(window->compose(nullptr));
    std::vector<uint32_t> row;
    for (int x = 2; x < 20; ++x) row.push_back(pixel(*window, x, 3));
    const std::vector<uint32_t> expected = {0x200, 0x201, 0x202, 0x203, 0x204, 0x205, 0x206, 0x207, 0x208,
                                            0x203, 0x204, 0x205, 0x206, 0x207, 0x200, 0x201, 0x202, 0x208};
    EXPECT_EQ(row, expected);
    EXPECT_EQ(pixel(*window, 20, 3), 0u);

    // Too wide and no full stop to draw: the text just ends.
    TestSkin cut;
    cut.addBitmap("narrow", 40, 4, [](int x, int) { return 0x200 + x; });
    cut.addFont(lines({"<bitmapfont>", "<name>narrow</name>", "<bitmap>narrow</bitmap>", "<charheight>4</charheight>",
                       "<offsets>0,3,8,9</offsets>", "</bitmapfont>"}));
    UIWindow* narrow = labelWindow(cut, "1111", 12, "narrow");
    ASSERT_TRUE(narrow->compose(nullptr));
    EXPECT_EQ(pixel(*narrow, 11, 3), 0x207u);
    EXPECT_EQ(pixel(*narrow, 12, 3), 0u);

    TestSkin none;
    UIWindow* fontless = labelWindow(none, "ABC", 0, "absent");
    ASSERT_TRUE(fontless->compose(nullptr));
    for (uint32_t p : fontless->getPixels()) ASSERT_EQ(p, 0u);
}

TEST(ScrollBarDrawing, AStretchedTrackRepeatsTheColumnAtItsResizeArea) {
    TestSkin skin;
    skin.addBitmap("track", 200, 4, numbered);
    UIWindow* window = skin.addWindow(lines(
        {"<window>", "<size>", "<x>140</x>", "<y>10</y>", "</size>", "<resizePolicy>", "<bottom>", "<area>",
         "<x>50</x>", "<dx>3</dx>", "<dy>4</dy>", "</area>", "</bottom>", "</resizePolicy>", "<layer>", "<position>",
         "</position>", "<layerArea>", "</layerArea>", "<scrollbar>", "<properties>", "<x>10</x>", "<y>2</y>", "<dx>100</dx>", "<dy>4</dy>",
         "</properties>", "<scrollBarArea>", "<x>10</x>", "<dx>100</dx>", "<dy>4</dy>", "<bitmap>track</bitmap>",
         "</scrollBarArea>", "</scrollbar>", "</layer>", "</window>"}));
    ASSERT_NE(window, nullptr);
    ScrollBar* bar = window->getLayer(0)->getScrollBar(0);
    bar->setResizeZone(ResizeZone::BOTTOM);
    bar->setResizeSpan(1);
    ASSERT_TRUE(window->compose(nullptr));
    for (int x = 0; x < 140; ++x) {
        const uint32_t expected = x >= 10 && x < 110 ? numbered(x, 0) : 0;
        ASSERT_EQ(pixel(*window, x, 2), expected) << "unstretched column " << x;
    }
    // 20 pixels wider; the bar moves down with the bottom edge.
    ASSERT_TRUE(window->setWindowSize(160, 10));
    EXPECT_EQ(bar->getDx(), 120);
    ASSERT_TRUE(window->compose(nullptr));
    for (int x = 0; x < 160; ++x) {
        uint32_t expected = 0;
        if (x >= 10 && x < 50) expected = numbered(x, 0);
        if (x >= 50 && x < 70) expected = numbered(50, 0);
        if (x >= 70 && x < 130) expected = numbered(x - 20, 0);
        ASSERT_EQ(pixel(*window, x, 2), expected) << "stretched column " << x;
    }
}

TEST(ScrollBarDrawing, FilledTracksAndTheCursorPictures) {
    struct FillCase {
        const char* fill;
        int filledColumns;
    };
    const FillCase cases[] = {{"0", 0}, {"100", 40}, {"50", 20}, {"150", 40}, {"-20", 0}};
    for (const FillCase& c : cases) {
        TestSkin skin;
        skin.addBitmap("bar", 100, 12, numbered);
        UIWindow* window = skin.addWindow(lines(
            {"<window>", "<size>", "<x>60</x>", "<y>10</y>", "</size>", "<layer>", "<position>", "<x>5</x>",
             "</position>", "<layerArea>", "</layerArea>", "<scrollbar>", "<type>FILLED</type>",
             std::string("<initialFillValue>") + c.fill + "</initialFillValue>", "<initialValue>50</initialValue>",
             "<properties>", "<dx>40</dx>", "<dy>4</dy>", "</properties>", "<scrollBarArea>", "<x>0</x>",
             "<bitmap>bar</bitmap>", "</scrollBarArea>", "<scrollBarFilledArea>", "<x>50</x>", "<y>4</y>",
             "<bitmap>bar</bitmap>", "</scrollBarFilledArea>", "<cursorArea>", "<x>90</x>", "<y>8</y>",
             "<dx>4</dx>", "<dy>2</dy>", "<bitmap>bar</bitmap>", "</cursorArea>", "<clickedCursorArea>",
             "<x>94</x>", "<y>8</y>", "<dx>4</dx>", "<dy>2</dy>", "<bitmap>bar</bitmap>", "</clickedCursorArea>",
             "<cursorOffset>2</cursorOffset>", "</scrollbar>", "</layer>", "</window>"}));
        ASSERT_NE(window, nullptr);
        ScrollBar* bar = window->getLayer(0)->getScrollBar(0);
        for (const bool held : {false, true}) {
            bar->setHeld(held);
            ASSERT_TRUE(window->compose(nullptr));
            for (int x = 0; x < 40; ++x) {
                const uint32_t expected = x < c.filledColumns ? numbered(50 + x, 4) : numbered(x, 0);
                ASSERT_EQ(pixel(*window, 5 + x, 0), expected) << "fill " << c.fill << " column " << x;
            }
            // Value 50 of 0..100 over a travel of 36: the cursor at 18.
            EXPECT_EQ(pixel(*window, 5 + 18, 2), numbered(held ? 94 : 90, 8));
            EXPECT_EQ(pixel(*window, 5 + 21, 3), numbered(held ? 97 : 93, 9));
        }
    }
}

TEST(LayerDrawing, TheBackgroundStretchesEdgeByEdge) {
    TestSkin skin;
    skin.addBitmap("back", 100, 60, numbered);
    UIWindow* window = skin.addWindow(lines(
        {"<window>", "<size>", "<x>100</x>", "<y>60</y>", "</size>", "<resizePolicy>", "<top>", "<area>",
         "<x>50</x>", "<y>0</y>", "<dx>2</dx>", "<dy>10</dy>", "</area>", "</top>", "<left>", "<area>", "<x>0</x>",
         "<y>30</y>", "<dx>8</dx>", "<dy>2</dy>", "</area>", "</left>", "<right>", "<area>", "<x>92</x>",
         "<y>30</y>", "<dx>8</dx>", "<dy>2</dy>", "</area>", "</right>", "<bottom>", "<area>", "<x>20</x>",
         "<y>50</y>", "<dx>2</dx>", "<dy>10</dy>", "</area>", "<area>", "<x>40</x>", "<y>50</y>", "<dx>2</dx>",
         "<dy>10</dy>", "</area>", "<area>", "<x>60</x>", "<y>50</y>", "<dx>2</dx>", "<dy>10</dy>", "</area>",
         "</bottom>", "</resizePolicy>", "<layer>", "<position>", "</position>", "<layerArea>", "<dx>100</dx>",
         "<dy>60</dy>", "<bitmap>back</bitmap>", "</layerArea>", "</layer>", "</window>"}));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->compose(nullptr));
    EXPECT_EQ(pixel(*window, 99, 59), numbered(99, 59));
    ASSERT_TRUE(window->setWindowSize(120, 70));
    ASSERT_TRUE(window->compose(nullptr));
    // Top band: columns 0-49, twenty copies of column 50, then 50-99.
    for (int x = 0; x < 120; ++x) {
        const int source = x < 50 ? x : x < 70 ? 50 : x - 20;
        ASSERT_EQ(pixel(*window, x, 4), numbered(source, 4)) << "top column " << x;
    }
    // Left and right bands below the top: rows 10-29, ten copies of row 30,
    // then rows 30-59 (of which the bottom band covers the last ten).
    for (int y = 10; y < 60; ++y) {
        const int source = y < 30 ? y : y < 40 ? 30 : y - 10;
        ASSERT_EQ(pixel(*window, 3, y), numbered(3, source)) << "left row " << y;
        ASSERT_EQ(pixel(*window, 115, y), numbered(95, source)) << "right row " << y;
    }
    // Bottom band at row 50 + 10: three areas share 20 columns as 6, 6 and 8.
    for (int x = 0; x < 120; ++x) {
        int source = x;
        if (x >= 20) source = x < 26 ? 20 : x - 6;
        if (x >= 46) source = x < 52 ? 40 : x - 12;
        if (x >= 72) source = x < 80 ? 60 : x - 20;
        ASSERT_EQ(pixel(*window, x, 65), numbered(source, 55)) << "bottom column " << x;
    }
    // The middle shows what the window puts there: nothing of the layer.
    EXPECT_EQ(pixel(*window, 60, 35), 0u);
}

TEST(LayerDrawing, AStretchedBackgroundMovesWithItsLayer) {
    // A layer that slid 7 rows down draws its bands 7 rows down too, as it
    // draws its whole background at the skin size.
    TestSkin skin;
    skin.addBitmap("back", 100, 60, numbered);
    UIWindow* window = skin.addWindow(lines(
        {"<window>", "<size>", "<x>100</x>", "<y>60</y>", "</size>", "<resizePolicy>", "<top>", "<area>",
         "<x>50</x>", "<y>0</y>", "<dx>1</dx>", "<dy>10</dy>", "</area>", "</top>", "<left>", "<area>", "<x>0</x>",
         "<y>30</y>", "<dx>8</dx>", "<dy>1</dy>", "</area>", "</left>", "<right>", "<area>", "<x>92</x>",
         "<y>30</y>", "<dx>8</dx>", "<dy>1</dy>", "</area>", "</right>", "<bottom>", "<area>", "<x>20</x>",
         "<y>50</y>", "<dx>1</dx>", "<dy>10</dy>", "</area>", "</bottom>", "</resizePolicy>", "<layer>",
         "<position>", "<x>0</x>", "<y>7</y>", "</position>", "<layerArea>", "<dx>100</dx>", "<dy>60</dy>",
         "<bitmap>back</bitmap>", "</layerArea>", "</layer>", "</window>"}));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->compose(nullptr));
    EXPECT_EQ(pixel(*window, 30, 7), numbered(30, 0));
    EXPECT_EQ(pixel(*window, 30, 6), 0u);
    ASSERT_TRUE(window->setWindowSize(120, 80));
    ASSERT_TRUE(window->compose(nullptr));
    for (int x = 0; x < 120; ++x) {
        const int source = x < 50 ? x : x < 70 ? 50 : x - 20;
        ASSERT_EQ(pixel(*window, x, 4 + 7), numbered(source, 4)) << "top column " << x;
        ASSERT_EQ(pixel(*window, x, 6), 0u) << "above the layer, column " << x;
    }
    // The bottom band: source row 50 lands at 50 + 20 of growth + 7.
    EXPECT_EQ(pixel(*window, 10, 77), numbered(10, 50));
    // The right band: rows 10-29 at 17-36, then twenty copies of row 30.
    EXPECT_EQ(pixel(*window, 115, 36), numbered(95, 29));
    EXPECT_EQ(pixel(*window, 115, 40), numbered(95, 30));
}

TEST(LayerDrawing, OneWidgetRedrawnIntoItsOwnBuffer) {
    TestSkin skin;
    skin.addBitmap("back", 60, 40, numbered);
    skin.addBitmap("faces", 30, 10, [](int x, int) { return 0xAA0000 + x; });
    UIWindow* window = skin.addWindow(lines(
        {"<window>", "<size>", "<x>60</x>", "<y>40</y>", "</size>", "<layer>", "<position>", "<x>2</x>",
         "<y>1</y>", "</position>", "<layerArea>", "<dx>60</dx>", "<dy>40</dy>", "<bitmap>back</bitmap>",
         "</layerArea>", "<button>", "<properties>", "<x>10</x>", "<y>5</y>", "<dx>6</dx>", "<dy>4</dy>",
         "</properties>", "<state>", "<normalArea>", "<x>3</x>", "<bitmap>faces</bitmap>", "</normalArea>",
         "</state>", "</button>", "<picture>", "<properties>", "<x>20</x>", "<y>20</y>", "<dx>4</dx>", "<dy>4</dy>",
         "</properties>", "</picture>", "</layer>", "</window>"}));
    ASSERT_NE(window, nullptr);
    Layer* layer = window->getLayer(0);
    Button* button = layer->getButton(0);
    std::vector<uint32_t> scratch(24, 0x12345678);
    PixelBuffer buffer;
    buffer.setWidth(6);
    buffer.setHeight(4);
    buffer.setDepth(32);
    buffer.setData(scratch.data());
    ASSERT_TRUE(layer->drawObject(&buffer, window, button, &skin.registry));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) EXPECT_EQ(scratch[size_t(y) * 6 + x] & 0xFFFFFF, 0xAA0003u + x) << x << "," << y;
    }
    // Without a picture for its visual the button leaves its background,
    // cut from the layer bitmap at the widget's own rectangle.
    button->setVisual(ButtonVisual::OVER);
    ASSERT_TRUE(layer->drawObject(&buffer, window, button, &skin.registry));
    EXPECT_EQ(scratch[0] & 0xFFFFFF, numbered(10, 5));
    EXPECT_EQ(scratch[23] & 0xFFFFFF, numbered(15, 8));
    // A widget of another layer gets only the background.
    Button stranger;
    stranger.setX(1);
    stranger.setY(1);
    stranger.setDx(6);
    stranger.setDy(4);
    ASSERT_TRUE(layer->drawObject(&buffer, window, &stranger, &skin.registry));
    EXPECT_EQ(scratch[0] & 0xFFFFFF, numbered(1, 1));
    Layer empty;
    EXPECT_FALSE(empty.drawObject(&buffer, window, button, &skin.registry));
    EXPECT_FALSE(empty.draw(&buffer, window, &skin.registry));
}

TEST(ShapeMask, MaskColourPixelsBecomeHoles) {
    qtTestApplication();
    // A 10x3 buffer: magenta in column 9 of row 1 (with an alpha byte),
    // pure red at (0, 0), pure blue at (1, 0).
    std::vector<uint32_t> pixels(30, 0x00123456);
    pixels[19] = 0x7FFF00FF;
    pixels[0] = 0x00FF0000;
    pixels[1] = 0x000000FF;
    PixelBuffer buffer;
    buffer.setWidth(10);
    buffer.setHeight(3);
    buffer.setData(pixels.data());
    ShapeMask mask;
    const Color magenta(0xFF00FF);
    std::unique_ptr<QBitmap> shape = mask.build(&buffer, &magenta);
    ASSERT_NE(shape, nullptr);
    // Two bytes a row; pixel 9 of row 1 is bit 6 of byte 3.
    ASSERT_EQ(mask.getBits().size(), 6u);
    EXPECT_EQ(mask.getBits()[3], 0x80);
    EXPECT_EQ(mask.getBits()[2], 0xFF);
    const QImage image = shape->toImage().convertToFormat(QImage::Format_Mono);
    EXPECT_EQ(image.size(), QSize(10, 3));
    EXPECT_EQ(QColor(image.pixel(9, 1)), QColor(Qt::white)) << "the magenta pixel is a hole";
    EXPECT_EQ(QColor(image.pixel(8, 1)), QColor(Qt::black));
    mask.release();
    EXPECT_TRUE(mask.getBits().empty());

    // The mask colour's red and blue change places against the pixels.
    const Color blue(0x0000FF);
    ASSERT_NE(mask.build(&buffer, &blue), nullptr);
    EXPECT_EQ(mask.getBits()[0], 0x7F);
    const Color red(0xFF0000);
    ASSERT_NE(mask.build(&buffer, &red), nullptr);
    EXPECT_EQ(mask.getBits()[0], 0xBF);
    // No colour matches: an opaque rectangle.
    const Color grey(0x808080);
    ASSERT_NE(mask.build(&buffer, &grey), nullptr);
    for (uint8_t b : mask.getBits()) EXPECT_NE(b, 0);
    EXPECT_EQ(mask.build(&buffer, nullptr), nullptr);
    EXPECT_EQ(mask.build(nullptr, &grey), nullptr);
}

}  // namespace
