// The skinned window's geometry: the video area inside its margins, sizes
// held at the skin size, the offsets of stretched widgets and the scroll
// bars that grow with the window.
#include <gtest/gtest.h>

#include "TestSkin.h"
#include "players/skin/Layer.h"
#include "players/skin/Point.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/UIObject.h"

using skin_test::lines;
using skin_test::TestSkin;

namespace {

// The size is written as x and y child elements, x for the width and y for the height.
std::string sizeElement(int w, int h) {
    return lines({"<size>", "<x>" + std::to_string(w) + "</x>", "<y>" + std::to_string(h) + "</y>", "</size>"});
}

// The dx and dy given here are the right and bottom margins, not a width and height. With 10, 20,
// 10, 30 in a 300x200 window the video area is 300 - 10 - 10 = 280 by 200 - 20 - 30 = 150.
std::string margins(int left, int top, int right, int bottom) {
    return lines({"<playbackArea>", "<playArea>", "<x>" + std::to_string(left) + "</x>",
                  "<y>" + std::to_string(top) + "</y>", "<dx>" + std::to_string(right) + "</dx>",
                  "<dy>" + std::to_string(bottom) + "</dy>", "</playArea>", "</playbackArea>"});
}

// The fatal check on null needs a void function and leaves only this helper, so the calling test
// goes on after such a failure. The label tells calls apart, since a failure is reported at the
// line in here.
void expectPoint(const Point* p, int x, int y, const char* what) {
    ASSERT_NE(p, nullptr) << what;
    EXPECT_EQ(p->getX(), x) << what;
    EXPECT_EQ(p->getY(), y) << what;
}

TEST(WindowGeometry, VideoSizeGrowsTheWindowOrIsHeldAtTheSkinSize) {
    TestSkin skin;
    UIWindow* window = skin.addWindow("<window>\n" + sizeElement(300, 200) + margins(10, 20, 10, 30) + "</window>\n");
    ASSERT_NE(window, nullptr);
    // The smart pointer returned is a temporary that lives until the end of this statement, so its
    // raw pointer must not be kept beyond the call.
    expectPoint(window->getVideoSize().get(), 280, 150, "at skin size");

    // Cleared first, so that the flag found set below can only come from the growth.
    window->setMaskDirty(false);
    EXPECT_TRUE(window->setVideoSize(320, 240));
    // The margins are added to the video size: 320 + 10 + 10 = 340 and 240 + 20 + 30 = 290.
    expectPoint(window->getSize(), 340, 290, "grown");
    expectPoint(window->getSkinSize(), 300, 200, "skin size kept");
    EXPECT_EQ(window->getPixels().size(), 340u * 290u);
    EXPECT_TRUE(window->isMaskDirty());
    EXPECT_EQ(window->size(), QSize(340, 290));
    EXPECT_FALSE(window->isVideoSizeHeld());
    expectPoint(window->getVideoSize().get(), 320, 240, "not held");

    // 100x100 would need a window of 120x150, below the skin's 300x200 on both sides. False here
    // means held, yet the window did change, back from 340x290.
    EXPECT_FALSE(window->setVideoSize(100, 100));
    expectPoint(window->getSize(), 300, 200, "held at skin size");
    EXPECT_TRUE(window->isVideoSizeHeld());
    expectPoint(window->getVideoSize().get(), 100, 100, "held");
    const Point position = window->getVideoPosition(100, 100);
    // The small video is centred in the free 280x150: 10 + (280 - 100) / 2 = 100 across and 20 +
    // (150 - 100) / 2 = 45 down.
    EXPECT_EQ(position.getX(), 100);
    EXPECT_EQ(position.getY(), 45);
    // A video as large as the free area, or larger, stands at the margins.
    const Point large = window->getVideoPosition(500, 150);
    EXPECT_EQ(large.getX(), 10);
    EXPECT_EQ(large.getY(), 20);

    // Only one side too small: that side is raised, the size still held.
    EXPECT_FALSE(window->setVideoSize(400, 100));
    // The width follows the video, 400 + 20 = 420, while the height needed, 100 + 50 = 150, is
    // raised to 200.
    expectPoint(window->getSize(), 420, 200, "one side raised");

    // Nothing changes for a window beyond the limits.
    EXPECT_FALSE(window->setVideoSize(20000, 100));
    expectPoint(window->getSize(), 420, 200, "too large");
    // Adding the margins to these values would not fit in 32 bits; the request has to be refused
    // like any other that is too large.
    EXPECT_FALSE(window->setVideoSize(INT32_MAX, INT32_MAX));
    expectPoint(window->getSize(), 420, 200, "too large");

    UIWindow* plain = skin.addWindow("<window>\n" + sizeElement(30, 20) + "</window>\n");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getVideoSize(), nullptr);
    EXPECT_FALSE(plain->setVideoSize(320, 240));
    expectPoint(plain->getSize(), 30, 20, "no playback area");
}

TEST(WindowGeometry, WindowSizeIsNeverBelowTheSkinSizeNorBeyondTheLimits) {
    TestSkin skin;
    UIWindow* window = skin.addWindow("<window>\n" + sizeElement(60, 40) + "</window>\n");
    ASSERT_NE(window, nullptr);
    struct SizeCase {
        int32_t w;
        int32_t h;
        bool done;
        int32_t becomesW;
        int32_t becomesH;
    };
    // The cases run in order on one window, so a refused one must leave the size of the case
    // before it. One side may reach 16384 but not 16385, and 8192x8192 is refused although each
    // side alone is within that bound.
    const SizeCase cases[] = {
        {80, 50, true, 80, 50},   {10, 45, true, 60, 45},           {-5, -5, true, 60, 40},
        {16384, 40, true, 16384, 40}, {16385, 40, false, 16384, 40}, {8192, 8192, false, 16384, 40},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(window->setWindowSize(c.w, c.h), c.done) << c.w << "x" << c.h;
        expectPoint(window->getSize(), c.becomesW, c.becomesH, "size");
        // Checked after refusals too: the pixel buffer must keep matching the size that stayed.
        EXPECT_EQ(window->getPixels().size(), size_t(c.becomesW) * size_t(c.becomesH));
    }
}

TEST(WindowGeometry, StretchedWidgetsMoveByTheirZone) {
    TestSkin skin;
    UIWindow* window = skin.addWindow(
        "<window>\n" + sizeElement(100, 80) +
        lines({"<resizePolicy>", "<top>", "<area>", "<x>30</x>", "</area>", "<area>", "<x>60</x>", "</area>",
               "</top>", "<right>", "<area>", "<y>40</y>", "</area>", "</right>", "</resizePolicy>", "</window>"}));
    ASSERT_NE(window, nullptr);
    struct OffsetCase {
        int32_t zone;
        int32_t number;
        int32_t x;
        int32_t y;
    };
    auto check = [&](const OffsetCase& c, const char* what) {
        UIObject widget;
        widget.setResizeZone(c.zone);
        widget.setResizeAreaNumber(c.number);
        const Point offset = window->getObjectOffset(&widget);
        EXPECT_EQ(offset.getX(), c.x) << what << " zone " << c.zone << " number " << c.number;
        EXPECT_EQ(offset.getY(), c.y) << what << " zone " << c.zone << " number " << c.number;
    };
    // Before any growth even a widget in a stretching zone has offset 0.
    check({ResizeZone::TOP, 1, 0, 0}, "at skin size");
    ASSERT_TRUE(window->setWindowSize(131, 90));
    // 31 wider with two TOP areas: 15 per area; 10 higher with one RIGHT area
    // and no LEFT one.
    const OffsetCase cases[] = {
        {ResizeZone::NONE, 3, 0, 0},      {ResizeZone::TOP, 0, 0, 0},     {ResizeZone::TOP, 1, 15, 0},
        {ResizeZone::TOP, 2, 30, 0},      {ResizeZone::BOTTOM, 1, 0, 10}, {ResizeZone::RIGHT, 1, 31, 10},
        {ResizeZone::LEFT, 1, 0, 0},      {ResizeZone::CENTER, 0, 15, 5}, {7, 1, 0, 0},
    };
    // The share is a whole-number division, 31 / 2 = 15, then times the area number, so TOP 2
    // gives 30 and the odd pixel is lost. RIGHT moves across by the full 31, BOTTOM down by the
    // full 10, and CENTER by half of each, 15 and 5. The unknown zone 7 stays put.
    for (const OffsetCase& c : cases) check(c, "stretched");
    UIWindow* rigid = skin.addWindow("<window>\n" + sizeElement(100, 80) + "</window>\n");
    ASSERT_TRUE(rigid->setWindowSize(200, 200));
    UIObject right;
    right.setResizeZone(ResizeZone::RIGHT);
    // The window grew by 100 but has no resize policy, so the widget does not move across.
    EXPECT_EQ(rigid->getObjectOffset(&right).getX(), 0);
    // This window is still 31 wider, so the 0 comes from the null widget and not from a lack of
    // growth.
    EXPECT_EQ(window->getObjectOffset(nullptr).getX(), 0);
}

TEST(WindowGeometry, ScrollBarsFollowTheWindowsWidth) {
    TestSkin skin;
    UIWindow* window = skin.addWindow(
        "<window>\n" + sizeElement(200, 50) +
        lines({"<resizePolicy>", "<bottom>", "<area>", "<x>50</x>", "</area>", "</bottom>", "</resizePolicy>",
               "<layer>", "<scrollbar>", "<properties>", "<x>10</x>", "<dx>100</dx>", "<dy>8</dy>",
               "</properties>", "</scrollbar>", "<scrollbar>", "<orientation>VERTICAL</orientation>",
               "<properties>", "<dx>8</dx>", "<dy>30</dy>", "</properties>", "</scrollbar>", "</layer>",
               "</window>"}));
    ASSERT_NE(window, nullptr);
    ScrollBar* bar = window->getLayer(0)->getScrollBar(0);
    ScrollBar* vertical = window->getLayer(0)->getScrollBar(1);
    // Zone and span are set before the resize because the new length is checked only after it: one
    // BOTTOM area takes all 20 extra pixels, and a span of 1 makes 100 + 20 = 120.
    bar->setResizeZone(ResizeZone::BOTTOM);
    bar->setResizeSpan(1);
    // A zone without stretch areas keeps the skin length.
    vertical->setResizeZone(ResizeZone::LEFT);
    vertical->setResizeSpan(1);
    ASSERT_TRUE(window->setWindowSize(220, 70));
    EXPECT_EQ(bar->getDx(), 120);
    EXPECT_EQ(vertical->getDy(), 30);
    // With a span of 0 the next resize goes back to 100, not on from 120: the length is worked out
    // from the skin's own length each time, so growth does not add up.
    bar->setResizeSpan(0);
    ASSERT_TRUE(window->setWindowSize(230, 50));
    EXPECT_EQ(bar->getDx(), 100);
    // The span is 1 again, but at the skin width there is nothing to share out.
    bar->setResizeSpan(1);
    ASSERT_TRUE(window->setWindowSize(200, 50));
    EXPECT_EQ(bar->getDx(), 100);
}

TEST(WindowGeometry, PositionPlacesTheWindowsInside) {
    TestSkin skin;
    UIWindow* window = skin.addWindow(
        "<window>\n" + sizeElement(40, 30) + lines({"<position>", "<x>120</x>", "<y>80</y>", "</position>"}) +
        "</window>\n");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->pos(), QPoint(120, 80));
    EXPECT_EQ(window->size(), QSize(40, 30));
    // Without mouse tracking Qt sends a widget move events only while a button is pressed.
    EXPECT_TRUE(window->hasMouseTracking());
    // Negative places are valid, as a window may stand partly off the screen; both the stored
    // position and the widget's own must follow.
    EXPECT_TRUE(window->setPosition(-15, 7));
    expectPoint(window->getPosition(), -15, 7, "moved");
    EXPECT_EQ(window->pos(), QPoint(-15, 7));
}

}  // namespace
