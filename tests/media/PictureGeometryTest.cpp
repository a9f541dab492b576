// Fitting pictures into windows at the user's aspect: the heights and widths
// at an aspect, and the picture and bar rectangles of letterboxed and
// pillarboxed pictures, also while no picture size is known; and what a
// picture put elsewhere no longer covers.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "players/media/PictureGeometry.h"

void PrintTo(const PictureRect& rect, std::ostream* out) {
    *out << "{" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << "}";
}

namespace {

struct AspectCase {
    int32_t w, h, ax, ay;
    int32_t height, width;
};

// A picture shown at its own size: at the corner of a rectangle that holds
// it, centred on one it is larger than, never before the window's corner.
TEST(PictureGeometry, AnUnscaledPictureInItsDisplayRectangle) {
    struct Case {
        int32_t w, h;
        PictureRect display, picture;
        const char* what;
    };
    const Case cases[] = {
        {320, 240, {72, 20, 320, 240}, {72, 20, 320, 240}, "normal size"},
        {320, 240, {0, 0, 640, 480}, {0, 0, 320, 240}, "double size: at the corner"},
        {320, 240, {152, 80, 160, 120}, {72, 20, 320, 240}, "half size, centred in a 464 x 280 area"},
        {320, 240, {72, 50, 320, 180}, {72, 20, 320, 240}, "an aspect that makes it lower"},
        {640, 480, {72, 20, 320, 240}, {0, 0, 640, 480}, "larger than the area: from the window's corner"},
        {321, 241, {100, 100, 160, 120}, {20, 40, 321, 241}, "odd sizes"},
    };
    for (const Case& c : cases) EXPECT_EQ(unscaledPictureRect(c.w, c.h, c.display), c.picture) << c.what;
}

TEST(PictureGeometry, HeightAndWidthAtAnAspect) {
    const AspectCase cases[] = {
        {640, 480, 16, 9, 360, 853},   // 480 * 16 / 9 = 853.3
        {640, 480, 4, 3, 480, 640},
        {640, 480, 0, 0, 480, 640},    // the movie's own aspect
        {640, 480, -1, -1, 480, 640},  // free
        {641, 481, 4, 3, 480, 641},    // 641 * 3 / 4 = 480.75
        {640, 480, 0, 9, 480, 0},      // aspect x 0 keeps the height; y 9 gives 0 * 480 / 9
        {640, 480, 16, 0, 0, 640},     // aspect y 0 keeps the width
        // Products beyond 32 bits come back in range.
        {2000000000, 10, 10000, 1, 200000, 100000},
        {100000, 100000, 1, 100000, 2147483647, 1},
    };
    for (const AspectCase& c : cases) {
        EXPECT_EQ(heightForAspect(c.w, c.h, c.ax, c.ay), c.height) << c.w << "x" << c.h << " " << c.ax << ":" << c.ay;
        EXPECT_EQ(widthForAspect(c.w, c.h, c.ax, c.ay), c.width) << c.w << "x" << c.h << " " << c.ax << ":" << c.ay;
    }
}

struct RectCase {
    const char* what;
    int32_t pw, ph, ww, wh, ax, ay;
    PictureRect picture, leading, trailing;
};

TEST(PictureGeometry, PictureAndBarsInAWindow) {
    const RectCase cases[] = {
        {"4:3 on 5:4 letterboxes", 640, 480, 1280, 1024, 0, 0, {0, 32, 1280, 960}, {0, 0, 1280, 32}, {0, 992, 1280, 32}},
        {"4:3 on 16:9 pillarboxes", 640, 480, 1280, 720, 0, 0, {160, 0, 960, 720}, {0, 0, 160, 720}, {1120, 0, 160, 720}},
        {"16:9 chosen for a 4:3 movie", 640, 480, 1280, 1024, 16, 9, {0, 152, 1280, 720}, {0, 0, 1280, 152},
         {0, 872, 1280, 152}},
        {"exact fit has empty bars", 320, 240, 640, 480, 0, 0, {0, 0, 640, 480}, {0, 0, 640, 0}, {0, 480, 640, 0}},
        // An odd remainder goes to neither bar: 1023 - 960 = 63 gives two bars of 31.
        {"odd remainder", 640, 480, 1280, 1023, 0, 0, {0, 31, 1280, 960}, {0, 0, 1280, 31}, {0, 992, 1280, 31}},
        {"no picture width", 0, 480, 1280, 1024, 0, 0, {0, 0, -1, -1}, {0, 0, 1280, 1024}, {0, 0, -1, -1}},
        {"no picture height", 640, 0, 1280, 1024, 0, 0, {0, 0, -1, -1}, {0, 0, 1280, 1024}, {0, 0, -1, -1}},
        {"aspect that gives no height", 640, 480, 1280, 1024, 16, 0, {0, 0, -1, -1}, {0, 0, 1280, 1024},
         {0, 0, -1, -1}},
    };
    for (const RectCase& c : cases) {
        EXPECT_EQ(centeredPictureRect(c.pw, c.ph, c.ww, c.wh, c.ax, c.ay), c.picture) << c.what;
        EXPECT_EQ(leadingBorderRect(c.pw, c.ph, c.ww, c.wh, c.ax, c.ay), c.leading) << c.what;
        EXPECT_EQ(trailingBorderRect(c.pw, c.ph, c.ww, c.wh, c.ax, c.ay), c.trailing) << c.what;
    }
}

TEST(PictureGeometry, BarsAndPictureCoverTheWindow) {
    // Whatever the sizes, the three rectangles tile the window along the
    // barred axis, up to the one pixel an odd remainder leaves.
    for (int32_t ww : {1, 799, 1280, 1920}) {
        for (int32_t wh : {1, 600, 1023, 1080}) {
            for (auto [ax, ay] : {std::pair{0, 0}, std::pair{4, 3}, std::pair{16, 9}, std::pair{-1, -1}, std::pair{1, 7}}) {
                const PictureRect p = centeredPictureRect(352, 288, ww, wh, ax, ay);
                const PictureRect a = leadingBorderRect(352, 288, ww, wh, ax, ay);
                const PictureRect b = trailingBorderRect(352, 288, ww, wh, ax, ay);
                if (a.width == ww && a.y == 0 && p.x == 0) {
                    EXPECT_EQ(p.y, a.height);
                    EXPECT_EQ(b.y, wh - a.height);
                    EXPECT_LE(wh - (a.height + p.height + b.height), 1);
                    EXPECT_GE(wh - (a.height + p.height + b.height), 0);
                } else {
                    EXPECT_EQ(p.x, a.width);
                    EXPECT_EQ(b.x, ww - a.width);
                    EXPECT_LE(ww - (a.width + p.width + b.width), 1);
                    EXPECT_GE(ww - (a.width + p.width + b.width), 0);
                }
                EXPECT_GE(p.width, 0);
                EXPECT_GE(p.height, 0);
            }
        }
    }
}

struct UncoveredCase {
    const char* what;
    PictureRect before, after;
    std::vector<PictureRect> parts;
};

TEST(PictureGeometry, WhatAMovedPictureNoLongerCovers) {
    const UncoveredCase cases[] = {
        {"the same place", {72, 0, 320, 240}, {72, 0, 320, 240}, {}},
        {"a larger picture over it", {72, 0, 320, 240}, {0, 0, 464, 240}, {}},
        {"moved right and down", {72, 0, 320, 240}, {152, 60, 320, 240}, {{72, 0, 320, 60}, {72, 60, 80, 180}}},
        {"a smaller one inside", {0, 0, 100, 100}, {25, 30, 50, 40},
         {{0, 0, 100, 30}, {0, 70, 100, 30}, {0, 30, 25, 40}, {75, 30, 25, 40}}},
        {"moved left and up", {10, 10, 20, 20}, {0, 0, 20, 20}, {{10, 20, 20, 10}, {20, 10, 10, 10}}},
        {"elsewhere", {0, 0, 10, 10}, {10, 0, 10, 10}, {{0, 0, 10, 10}}},
        {"no picture now", {5, 5, 10, 10}, {0, 0, -1, -1}, {{5, 5, 10, 10}}},
        {"no picture before", {0, 0, -1, -1}, {0, 0, 10, 10}, {}},
    };
    for (const UncoveredCase& c : cases) EXPECT_EQ(uncoveredRects(c.before, c.after), c.parts) << c.what;
}

TEST(PictureGeometry, TheUncoveredPartsAreExactlyTheOldPictureLessTheNew) {
    // Every pixel of the old picture lies in one part when the new picture
    // leaves it, in none when the new one covers it; no part reaches out.
    const PictureRect before{4, 3, 7, 6};
    for (int32_t x = 0; x < 14; x += 3) {
        for (int32_t y = 0; y < 12; y += 3) {
            for (int32_t w : {1, 4, 12}) {
                for (int32_t h : {2, 5, 11}) {
                    const PictureRect after{x, y, w, h};
                    const std::vector<PictureRect> parts = uncoveredRects(before, after);
                    auto inside = [](const PictureRect& r, int px, int py) {
                        return px >= r.x && py >= r.y && px < r.x + r.width && py < r.y + r.height;
                    };
                    for (int py = 0; py < 16; ++py) {
                        for (int px = 0; px < 16; ++px) {
                            int count = 0;
                            for (const PictureRect& part : parts) count += inside(part, px, py) ? 1 : 0;
                            const int expected = inside(before, px, py) && !inside(after, px, py) ? 1 : 0;
                            ASSERT_EQ(count, expected) << px << "," << py << " with " << x << "," << y << " " << w
                                                       << "x" << h;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
