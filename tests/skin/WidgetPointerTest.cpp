// What pointer positions mean to the widgets: scroll bar values and cursor
// hits, button clicks stepping states and their mask, the logo hotspot,
// layers letting the pointer through, and the resize tracker of a drag.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "TestSkin.h"
#include "players/skin/Area.h"
#include "players/skin/Button.h"
#include "players/skin/Layer.h"
#include "players/skin/PixelBuffer.h"
#include "players/skin/PlaybackArea.h"
#include "players/skin/Point.h"
#include "players/skin/ResizeTracker.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/SkinActionCode.h"

using skin_test::lines;
using skin_test::TestSkin;

namespace {

// A window with one scroll bar at x 20, y 10 in a layer at (0, 0).
ScrollBar* barIn(TestSkin& skin, const std::string& settings, int dx = 110, int cursor = 10) {
    UIWindow* window = skin.addWindow(lines({"<window>", "<size>", "<x>300</x>", "<y>300</y>", "</size>",
                                             "<layer>", "<scrollbar>", "<properties>", "<x>20</x>", "<y>10</y>",
                                             "<dx>" + std::to_string(dx) + "</dx>",
                                             "<dy>" + std::to_string(dx) + "</dy>", "</properties>",
                                             "<cursorArea>", "<dx>" + std::to_string(cursor) + "</dx>",
                                             "<dy>" + std::to_string(cursor) + "</dy>", "</cursorArea>"}) +
                                      settings + lines({"</scrollbar>", "</layer>", "</window>"}));
    EXPECT_NE(window, nullptr) << (skin.errors.empty() ? "" : skin.errors.back());
    return window != nullptr ? window->getLayer(0)->getScrollBar(0) : nullptr;
}

TEST(ScrollBarPointer, ValueFromThePointerAlongTheTravel) {
    struct ValueCase {
        const char* settings;
        int32_t x;
        int32_t value;
    };
    // Travel 100 pixels from x 20 (cursor 10 wide); value 0 to 100 unless set.
    const ValueCase cases[] = {
        {"", 57, 37},
        {"", 19, 0},
        {"", 20, 0},
        {"", 120, 100},
        {"", 121, 100},
        {"", 500, 100},
        {"", -500, 0},
        {"<maxValue>3</maxValue>\n", 70, 1},
        {"<minValue>-50</minValue>\n<maxValue>50</maxValue>\n", 70, 0},
        // A margin of 5 at each end: travel 90 from x 25.
        {"<pixelStart>5</pixelStart>\n", 24, 0},
        {"<pixelStart>5</pixelStart>\n", 70, 50},
        {"<pixelStart>5</pixelStart>\n", 115, 100},
        // An empty range never divides by zero.
        {"<minValue>7</minValue>\n<maxValue>7</maxValue>\n", 57, 7},
    };
    for (const ValueCase& c : cases) {
        TestSkin skin;
        ScrollBar* bar = barIn(skin, c.settings);
        ASSERT_NE(bar, nullptr);
        bar->setValueFromPointer(skin.registry.getWindow(0), c.x, 0);
        EXPECT_EQ(bar->getValue(), c.value) << c.settings << " at " << c.x;
    }

    // A travel of 0: the cursor as long as the bar.
    TestSkin skin;
    ScrollBar* full = barIn(skin, "", 20, 20);
    for (int32_t x : {19, 20, 21, 40, 41}) {
        full->setValueFromPointer(skin.registry.getWindow(0), x, 0);
        EXPECT_EQ(full->getValue(), x <= 20 ? 0 : 100) << x;
    }
}

TEST(ScrollBarPointer, TheCursorIsHitAtItsDrawnPlaceBothEndsIncluded) {
    TestSkin skin;
    ScrollBar* bar = barIn(skin, "");
    const Point origin(0, 0);
    bar->setValue(37);
    EXPECT_EQ(bar->getCursorPosition(37), 37);
    struct HitCase {
        int32_t x;
        bool onCursor;
    };
    const HitCase hits[] = {{56, false}, {57, true}, {62, true}, {67, true}, {68, false}};
    for (const HitCase& h : hits) EXPECT_EQ(bar->isOnCursor(&origin, h.x, 12), h.onCursor) << h.x;
    const Point shifted(5, 0);
    EXPECT_TRUE(bar->isOnCursor(&shifted, 62, 0));
    EXPECT_FALSE(bar->isOnCursor(&shifted, 57, 0));
    EXPECT_FALSE(bar->isOnCursor(nullptr, 57, 0));
    // Beyond the range the cursor stands beyond the track's end.
    bar->setValue(150);
    EXPECT_EQ(bar->getCursorPosition(150), 150);

    // A press away from the cursor moves the value there; every move while
    // held follows the pointer; the release keeps the last value.
    struct Event {
        const char* what;
        int32_t x;
        int32_t value;
        bool held;
    };
    bar->setValue(0);
    const Event drag[] = {{"press", 90, 70, true}, {"move", 95, 75, true}, {"move", 95, 75, true},
                          {"move", 400, 100, true}, {"move", 30, 10, true}, {"release", 30, 10, false}};
    for (const Event& e : drag) {
        const bool press = std::string(e.what) == "press";
        if (press && !bar->isOnCursor(&origin, e.x, 12)) bar->setValueFromPointer(skin.registry.getWindow(0), e.x, 12);
        if (std::string(e.what) == "move") bar->setValueFromPointer(skin.registry.getWindow(0), e.x, 12);
        bar->setHeld(e.held);
        EXPECT_EQ(bar->getValue(), e.value) << e.what << " at " << e.x;
        EXPECT_EQ(bar->isHeld(), e.held);
    }
}

TEST(ScrollBarPointer, AVerticalBarCountsFromItsTop) {
    TestSkin skin;
    ScrollBar* bar = barIn(skin, "<orientation>VERTICAL</orientation>\n");
    bar->setValueFromPointer(skin.registry.getWindow(0), 0, 10 + 37);
    EXPECT_EQ(bar->getValue(), 37);
    const Point origin(0, 0);
    EXPECT_TRUE(bar->isOnCursor(&origin, 999, 47));
    EXPECT_TRUE(bar->isOnCursor(&origin, 999, 57));
    EXPECT_FALSE(bar->isOnCursor(&origin, 57, 58));
}

// Skins and the view may give any 32-bit numbers: a bar whose travel and
// range make the cursor's place run past 64 bits keeps every sum in range
// (UBSan), and a cursor that far away is hit nowhere near the bar.
TEST(ScrollBarPointer, ExtremeNumbersKeepTheCursorArithmeticInRange) {
    constexpr int32_t low = std::numeric_limits<int32_t>::min();
    constexpr int32_t high = std::numeric_limits<int32_t>::max();
    struct Case {
        std::string settings;
        int cursor;
        int32_t value;
    };
    const Case cases[] = {
        // A cursor of negative width makes a travel of 2^31 pixels.
        {"<pixelStart>1</pixelStart>\n<minValue>-2147483648</minValue>\n<maxValue>-2147483647</maxValue>\n", low,
         high},
        {"<pixelStart>-2147483648</pixelStart>\n<minValue>2147483647</minValue>\n<maxValue>2147483646</maxValue>\n",
         low, low},
        {"<pixelStart>2147483647</pixelStart>\n<minValue>-2147483648</minValue>\n<maxValue>2147483647</maxValue>\n",
         high, high},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        TestSkin skin;
        ScrollBar* bar = barIn(skin, c.settings, 110, c.cursor);
        ASSERT_NE(bar, nullptr);
        UIWindow* window = skin.registry.getWindow(0);
        bar->setValue(c.value);
        for (const Point& origin : {Point(0, 0), Point(high, high), Point(low, low)}) {
            for (int32_t x : {low, 0, 57, high}) bar->isOnCursor(&origin, x, x);
        }
        const Point origin(0, 0);
        EXPECT_FALSE(bar->isOnCursor(&origin, 57, 12));
        std::vector<uint32_t> pixels(64 * 64);
        PixelBuffer buffer;
        buffer.setDepth(32);
        buffer.setData(pixels.data());
        buffer.setWidth(64);
        buffer.setHeight(64);
        for (int32_t shift : {low, 0, high}) EXPECT_TRUE(bar->drawAt(&buffer, window, &skin.registry, shift, shift));
        for (int32_t x : {low, 0, 57, high}) bar->setValueFromPointer(window, x, x);
    }
}

TEST(ButtonPointer, ClicksReportTheCurrentStateAndStepToTheNext) {
    TestSkin skin;
    UIWindow* window = skin.addWindow(lines({"<window>", "<size>", "<x>40</x>", "<y>40</y>", "</size>", "<layer>",
                                             "<button>", "<state>", "<action>PLAY</action>", "</state>",
                                             "<state>", "<action>PAUSE</action>", "</state>", "</button>",
                                             "<button>", "<properties>", "<name>PLAY_PAUSE</name>",
                                             "</properties>", "<state>", "<action>PLAY</action>", "</state>",
                                             "<state>", "<action>PAUSE</action>", "</state>", "</button>",
                                             "</layer>", "</window>"}));
    ASSERT_NE(window, nullptr);
    Button* toggle = window->getLayer(0)->getButton(0);
    Button* playPause = window->getLayer(0)->getButton(1);
    // A completed click reports the code of the state current at the click;
    // every button but PLAY_PAUSE then steps on, wrapping after the last.
    auto click = [](Button* b) {
        b->setVisual(ButtonVisual::CLICKED);
        const int32_t action = b->getAction();
        b->setVisual(ButtonVisual::OVER);
        if (b->getName() != "PLAY_PAUSE") b->nextState();
        return action;
    };
    const int32_t expected[] = {SkinActionCode::PLAY, SkinActionCode::PAUSE, SkinActionCode::PLAY};
    for (int32_t code : expected) EXPECT_EQ(click(toggle), code);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(click(playPause), SkinActionCode::PLAY);
    playPause->setState(1);
    EXPECT_EQ(click(playPause), SkinActionCode::PAUSE);
    EXPECT_EQ(toggle->getCurrentState(), 1u);
}

TEST(ButtonPointer, TheMaskCutsHolesIntoTheRectangle) {
    TestSkin skin;
    // A 4x4 mask: white, black, black with full alpha, and a dim grey.
    skin.addAlphaBitmap("mask", 4, 4, [](int x, int) {
        const uint32_t colours[] = {0xFFFFFFFF, 0x00000000, 0xFF000000, 0x40101010};
        return colours[x];
    });
    Button masked;
    SkinReader reader;
    skin.openOn(reader, lines({"<button>", "<properties>", "<x>2</x>", "<y>3</y>", "<dx>5</dx>", "<dy>5</dy>",
                               "</properties>", "<maskArea>", "<x>0</x>", "<y>0</y>", "<bitmap>mask</bitmap>",
                               "</maskArea>", "</button>"}));
    ASSERT_TRUE(masked.parse(&reader));
    const Point origin(10, 20);
    struct HitCase {
        int32_t x;
        int32_t y;
        bool inside;
    };
    const HitCase hits[] = {
        {12, 23, true},   // mask column 0: white
        {13, 23, false},  // black, transparent
        {14, 24, false},  // black with alpha: still a hole
        {15, 26, true},   // dim grey
        {16, 23, false},  // beyond the 4-pixel mask
        {11, 23, false},  // left of the rectangle
        {17, 28, false},  // the far corner, beyond the mask
    };
    for (const HitCase& h : hits) EXPECT_EQ(masked.isInsideMask(&skin.registry, &origin, h.x, h.y), h.inside) << h.x;

    Button plain;
    plain.setX(2);
    plain.setY(3);
    plain.setDx(5);
    plain.setDy(5);
    EXPECT_TRUE(plain.isInsideMask(&skin.registry, &origin, 17, 28));
    EXPECT_FALSE(plain.isInsideMask(&skin.registry, &origin, 18, 28));
    EXPECT_FALSE(plain.isInsideMask(&skin.registry, nullptr, 12, 23));
    // A mask the registry lacks is never hit.
    ObjectRegistry empty;
    EXPECT_FALSE(masked.isInsideMask(&empty, &origin, 12, 23));
}

TEST(HotspotPointer, TheSpotLiesOverTheLogoAsItIsDrawn) {
    TestSkin skin;
    const Bitmap* logo = skin.addBitmap("logo", 20, 10, [](int, int) { return 0xFFFFFF; });
    UIWindow* window = skin.addWindow(
        lines({"<window>", "<size>", "<x>100</x>", "<y>80</y>", "</size>", "<playbackArea>", "<playArea>",
               "<x>10</x>", "<y>5</y>", "<dx>10</dx>", "<dy>15</dy>", "</playArea>", "<logo>logo</logo>",
               "<hotspot>", "<x>2</x>", "<y>3</y>", "<dx>5</dx>", "<dy>4</dy>", "</hotspot>", "</playbackArea>",
               "</window>"}));
    ASSERT_NE(window, nullptr);
    const Hotspot* spot = window->getPlaybackArea()->getHotspot();
    // Video area 80x60 at (10, 5): the logo's corner at (40, 30).
    const Point corner = window->getLogoPosition(*logo);
    EXPECT_EQ(corner.getX(), 40);
    EXPECT_EQ(corner.getY(), 30);
    struct HitCase {
        int32_t x;
        int32_t y;
        bool hit;
    };
    const HitCase hits[] = {{42, 33, true},  {47, 37, true},  {41, 33, false},
                            {48, 37, false}, {45, 32, false}, {45, 38, false}};
    for (const HitCase& h : hits) EXPECT_EQ(spot->contains(corner, h.x, h.y), h.hit) << h.x << "," << h.y;
    // A window held at its skin size for a small video still draws the logo
    // in the middle of its whole video area, and the spot goes with it.
    window->setVideoSize(20, 20);
    EXPECT_TRUE(window->isVideoSizeHeld());
    EXPECT_EQ(window->getLogoPosition(*logo).getX(), 40);
    ASSERT_TRUE(window->setWindowSize(140, 80));
    EXPECT_EQ(window->getLogoPosition(*logo).getX(), 60);
}

TEST(LayerPointer, WhereTheLayerLetsThePointerThrough) {
    TestSkin skin;
    skin.addBitmap("solid", 20, 10, [](int, int) { return 0x336699; });
    skin.addAlphaBitmap("holes", 20, 10, [](int x, int) { return x < 10 ? 0x00000000u : 0x80FF0000u; });
    skin.addAlphaBitmap("small", 5, 5, [](int, int) { return 0xFF00FF00u; });
    struct PassCase {
        const char* bitmap;
        const char* mode;
        int32_t x;
        int32_t y;
        bool through;
    };
    // Layers at (100, 50) with a 20x10 area.
    const PassCase cases[] = {
        {"solid", "NORMAL", 100, 50, false},      {"solid", "NORMAL", 119, 59, false},
        {"solid", "NORMAL", 120, 55, true},       {"solid", "NORMAL", 110, 60, true},
        {"solid", "NORMAL", 99, 55, true},        {"solid", "TRANSPARENT", 110, 55, true},
        {"holes", "NORMAL", 105, 55, true},       {"holes", "NORMAL", 115, 55, false},
        {"small", "NORMAL", 104, 54, false},      {"small", "NORMAL", 105, 54, true},
        {"missing", "NORMAL", 105, 55, false},
    };
    for (const PassCase& c : cases) {
        SkinReader reader;
        skin.openOn(reader, lines({"<layer>", std::string("<mode>") + c.mode + "</mode>", "<position>",
                                   "<x>100</x>", "<y>50</y>", "</position>", "<layerArea>", "<dx>20</dx>",
                                   "<dy>10</dy>", std::string("<bitmap>") + c.bitmap + "</bitmap>",
                                   "</layerArea>", "</layer>"}));
        Layer layer;
        ASSERT_TRUE(layer.parse(&reader));
        EXPECT_EQ(layer.letsPointerThrough(c.x, c.y, &skin.registry), c.through)
            << c.bitmap << " " << c.mode << " at " << c.x << "," << c.y;
    }
}

TEST(ResizeTracking, ADragGrowsTheWindowByThePointersTravel) {
    TestSkin skin;
    UIWindow* window = skin.addWindow(lines({"<window>", "<size>", "<x>340</x>", "<y>290</y>", "</size>",
                                             "<playbackArea>", "<playArea>", "<x>10</x>", "<y>20</y>",
                                             "<dx>10</dx>", "<dy>30</dy>", "</playArea>", "</playbackArea>",
                                             "</window>"}));
    ASSERT_NE(window, nullptr);
    ResizeTracker tracker;
    EXPECT_EQ(tracker.getSizeChange().getX(), 0);
    EXPECT_EQ(tracker.getSizeChange().getY(), 0);
    EXPECT_EQ(tracker.getLast().getX(), -1);

    struct Move {
        int32_t x;
        int32_t y;
        int32_t changeX;
        int32_t changeY;
    };
    const Point press(330, 280);
    tracker.setAspectRatio(-1, -1);
    tracker.begin(window, &press);
    EXPECT_TRUE(tracker.isActive());
    EXPECT_EQ(tracker.getSizeChange().getX(), 0);
    const Move free[] = {{340, 285, 10, 5}, {300, 300, -30, 20}, {330, 280, 0, 0}};
    for (const Move& m : free) {
        tracker.track(window, m.x, m.y);
        EXPECT_EQ(tracker.getSizeChange().getX(), m.changeX) << m.x;
        EXPECT_EQ(tracker.getSizeChange().getY(), m.changeY) << m.y;
    }
    tracker.end();
    EXPECT_FALSE(tracker.isActive());
    // Moves after the end are not recorded.
    tracker.track(window, 500, 500);
    EXPECT_EQ(tracker.getSizeChange().getX(), 0);

    // With 4:3 the video area (320x240) keeps its ratio; the width leads.
    tracker.setAspectRatio(4, 3);
    tracker.begin(window, &press);
    const Move kept[] = {{370, 999, 40, 30}, {330, 0, 0, 0}, {250, 280, -80, -60}, {331, 280, 1, 0}};
    for (const Move& m : kept) {
        tracker.track(window, m.x, m.y);
        EXPECT_EQ(tracker.getSizeChange().getX(), m.changeX) << m.x;
        EXPECT_EQ(tracker.getSizeChange().getY(), m.changeY) << m.x;
    }
    tracker.end();
    EXPECT_EQ(tracker.getAspectNumerator(), 4);
}

}  // namespace
