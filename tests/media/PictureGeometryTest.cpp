// Fitting pictures into windows at the user's aspect: the heights and widths
// at an aspect, and the picture and bar rectangles of letterboxed and
// pillarboxed pictures, also while no picture size is known.
#include <gtest/gtest.h>

#include "players/media/PictureGeometry.h"

namespace {

struct AspectCase {
    int32_t w, h, ax, ay;
    int32_t height, width;
};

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

}  // namespace
