// Pixel buffers, areas and the blend: the clipping and blending cases of
// the drawing code, with bitmaps built in memory from small BMP files.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ImageWriters.h"
#include "SkinTestSupport.h"
#include "players/skin/Area.h"
#include "players/skin/Bitmap.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/PixelBuffer.h"
#include "players/skin/SkinPath.h"

namespace {

// A pixel word from its four bytes as they lie in memory.
uint32_t word(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    // Each byte is widened before its shift, so an alpha of 128 or more does not land in the sign
    // bit of an int. For example, word(1, 2, 3, 4) is 0x04030201, which lies in memory as 1, 2, 3,
    // 4 on a little-endian machine.
    return uint32_t{b} | uint32_t{g} << 8 | uint32_t{r} << 16 | uint32_t{a} << 24;
}

// A drawing target whose buffer writes straight into the vector, so tests can read results from
// pixels. The vector must not be resized, and a copied Canvas would still draw into the first
// one's pixels. The default fill marks pixels that nothing has drawn.
struct Canvas {
    std::vector<uint32_t> pixels;
    PixelBuffer buffer;
    Canvas(int width, int height, uint32_t fill = 0xDEADBEEF) : pixels(size_t(width) * height, fill) {
        buffer.setWidth(width);
        buffer.setHeight(height);
        buffer.setDepth(32);
        buffer.setData(pixels.data());
    }
    // Rows follow each other without padding, and x and y are not checked, so callers must stay
    // inside the canvas.
    uint32_t at(int x, int y) const { return pixels[size_t(y) * buffer.getWidth() + x]; }
};

// A bitmap whose pixel (x, y) is 0x00YYXX00 + 1 (never 0), loaded from a
// 32-bit BMP so that it is drawn by copying.
std::unique_ptr<Bitmap> numberedBitmap(TempFolder& folder, int width, int height) {
    skin_test::BmpWriter bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.bits = 32;
    bmp.pixel = [](int x, int y) {
        // The fourth byte is 0, so no pixel of this bitmap can equal the 0xDEADBEEF marker.
        // Coordinates are cut to a byte and would repeat from 256 on.
        return std::vector<uint8_t>{1, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0};
    };
    auto bitmap = std::make_unique<Bitmap>();
    EXPECT_TRUE(bitmap->load(folder.write("numbered.bmp", bmp.bytes())));
    return bitmap;
}

// The word expected for source pixel (x, y); (2, 1), for instance, gives 0x00010201.
uint32_t numbered(int x, int y) {
    return word(1, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0);
}

TEST(AlphaBlend, EachByteFollowsTheFormula) {
    struct BlendCase {
        uint32_t source;
        uint32_t destination;
        uint32_t expected;
    };
    // The source is added to what its alpha leaves of the destination. With alpha 128, a
    // destination byte of 200 falls to 100, and the alpha byte becomes 128 + 100 = 228. In the
    // last row 255 falls to 127, and 64 + 127 gives 191. Alpha 255 leaves nothing of the
    // destination, alpha 0 all of it.
    const BlendCase cases[] = {
        {word(10, 20, 30, 255), word(200, 200, 200, 200), word(10, 20, 30, 255)},
        {word(0, 0, 0, 0), word(1, 2, 3, 4), word(1, 2, 3, 4)},
        {word(0, 0, 0, 128), word(200, 200, 200, 200), word(100, 100, 100, 228)},
        // A source that is not premultiplied saturates instead of wrapping.
        {word(255, 255, 255, 0), word(255, 255, 255, 255), word(255, 255, 255, 255)},
        {word(64, 0, 128, 128), word(255, 0, 0, 0), word(191, 0, 128, 128)},
    };
    for (const BlendCase& c : cases) {
        uint32_t destination = c.destination;
        Area::alphaBlend(&c.source, &destination, 1, 1, 0, 0);
        EXPECT_EQ(destination, c.expected) << std::hex << c.source << " over " << c.destination;
        // The blend works in place, so the destination is set back before the second form runs.
        destination = c.destination;
        Area::alphaBlendPortable(&c.source, &destination, 1, 1, 0, 0);
        EXPECT_EQ(destination, c.expected) << std::hex << c.source << " over " << c.destination;
    }
}

TEST(AlphaBlend, TheVectorFormEqualsThePortableFormOnEveryWidthAndSkip) {
    // The fixed seed repeats the same 200 rounds on every run, so a failing width and height can
    // be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        // Widths from 1 to 19 give rows shorter than a vector step as well as full steps with
        // pixels left over, and each row may be followed by 0 to 2 pixels to skip.
        const int width = 1 + int(random() % 19);
        const int height = 1 + int(random() % 4);
        const int sourceStride = width + int(random() % 3);
        const int targetStride = width + int(random() % 3);
        std::vector<uint32_t> source(size_t(sourceStride) * height);
        std::vector<uint32_t> target(size_t(targetStride) * height);
        for (uint32_t& p : source) {
            p = random();
            // Extremes as often as anything else.
            if (random() % 3 == 0) p |= 0xFF000000;
            // Clearing comes last and wins when both conditions hold, so about a third of the
            // pixels get alpha 0 and about two ninths alpha 255. Cleared pixels keep their colour
            // bytes, which also exercises saturation.
            if (random() % 3 == 0) p &= 0x00FFFFFF;
        }
        for (uint32_t& p : target) p = random() % 5 == 0 ? 0xFFFFFFFF : random();
        // Both forms must start from the same target, so the copy is taken before the first blend
        // changes it.
        std::vector<uint32_t> portable = target;
        // The skips are given in bytes from the end of one row to the start of the next, hence the
        // factor 4 on a distance in pixels.
        Area::alphaBlend(source.data(), target.data(), width, height, (sourceStride - width) * 4,
                         (targetStride - width) * 4);
        Area::alphaBlendPortable(source.data(), portable.data(), width, height, (sourceStride - width) * 4,
                                 (targetStride - width) * 4);
        // Whole buffers are compared, including the skipped columns, so a write past the end of a
        // row fails too.
        ASSERT_EQ(target, portable) << "width " << width << " height " << height;
    }
}

TEST(AreaDrawing, ClipsToTheTargetAndToTheBitmap) {
    TempFolder folder;
    const std::unique_ptr<Bitmap> bitmap = numberedBitmap(folder, 20, 12);
    // The area covers columns 2 to 11 and rows 1 to 10 of the 20 by 12 bitmap, so it lies fully
    // inside and the next cases clip at the target alone.
    Area area;
    area.setX(2);
    area.setY(1);
    area.setDx(10);
    area.setDy(10);

    // Only 5 of the 10 columns fit into the target; the area keeps its size.
    Canvas narrow(100, 20);
    ASSERT_TRUE(area.drawBitmap(&narrow.buffer, 95, 0, bitmap.get()));
    EXPECT_EQ(narrow.at(95, 0), numbered(2, 1));
    // Target columns 95 to 99 take source columns 2 to 6, and row 9 takes source row 10.
    EXPECT_EQ(narrow.at(99, 9), numbered(6, 10));
    EXPECT_EQ(narrow.at(94, 0), 0xDEADBEEFu);
    EXPECT_EQ(narrow.at(95, 10), 0xDEADBEEFu);
    EXPECT_EQ(area.getDx(), 10);
    // Drawing the same area on a wider target shows that the earlier clipping was not stored:
    // column 104 now receives source column 11.
    Canvas wide(200, 20);
    ASSERT_TRUE(area.drawBitmap(&wide.buffer, 95, 0, bitmap.get()));
    EXPECT_EQ(wide.at(104, 0), numbered(11, 1));

    // Left of the target: the source corner moves right as far.
    Canvas left(30, 20);
    // Three columns fall off the left edge. Source column 2 + 3 = 5 lands on column 0, and the 7
    // columns left over end at column 6.
    ASSERT_TRUE(area.drawBitmap(&left.buffer, -3, 0, bitmap.get()));
    EXPECT_EQ(left.at(0, 0), numbered(5, 1));
    EXPECT_EQ(left.at(6, 0), numbered(11, 1));
    EXPECT_EQ(left.at(7, 0), 0xDEADBEEFu);

    // Outside the target: nothing is touched.
    Canvas untouched(30, 20);
    // These are the first positions with no overlap: 30 and 20 equal the target's width and
    // height, and an area 10 wide at -10 ends just before column 0.
    EXPECT_FALSE(area.drawBitmap(&untouched.buffer, 30, 0, bitmap.get()));
    EXPECT_FALSE(area.drawBitmap(&untouched.buffer, 0, 20, bitmap.get()));
    EXPECT_FALSE(area.drawBitmap(&untouched.buffer, -10, 0, bitmap.get()));
    EXPECT_FALSE(area.drawBitmap(&untouched.buffer, 0, 0, nullptr));
    EXPECT_FALSE(area.drawBitmap(nullptr, 0, 0, bitmap.get()));
    EXPECT_EQ(untouched.pixels, std::vector<uint32_t>(30 * 20, 0xDEADBEEF));

    // An area reaching past its bitmap draws only what the bitmap holds; a
    // corner left of or above the bitmap moves the drawing right or down.
    struct Outside {
        int x, y, dx, dy;
        bool drawn;
        int left, top, width, height;  // of what was drawn, at (10, 10)
    };
    // Columns 15 to 19 leave a width of 5. The corner (-2, -1) loses two columns and one row, so 4
    // by 4 becomes 2 by 3 and starts at (12, 11). The sizes and corners near the int limits would
    // overflow if position and size were simply added in 32 bits.
    for (const Outside& o : {Outside{15, 0, 10, 3, true, 10, 10, 5, 3}, Outside{-2, -1, 4, 4, true, 12, 11, 2, 3},
                             Outside{20, 0, 5, 5, false, 0, 0, 0, 0},
                             Outside{0, 0, 0x7FFFFFFF, 0x7FFFFFFF, true, 10, 10, 20, 12},
                             Outside{0, 0, -5, 5, false, 0, 0, 0, 0}, Outside{-0x7FFFFFFF, 0, 3, 3, false, 0, 0, 0, 0}}) {
        Area beyond;
        beyond.setX(o.x);
        beyond.setY(o.y);
        beyond.setDx(o.dx);
        beyond.setDy(o.dy);
        Canvas canvas(40, 40);
        EXPECT_EQ(beyond.drawBitmap(&canvas.buffer, 10, 10, bitmap.get()), o.drawn) << o.x << "," << o.y;
        // The bounding box starts out inverted, so right is still -1 if no pixel was changed.
        int left = 40, top = 40, right = -1, bottom = -1;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                if (canvas.at(x, y) == 0xDEADBEEF) continue;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
        if (!o.drawn) {
            EXPECT_EQ(right, -1) << o.x << "," << o.y;
            continue;
        }
        EXPECT_EQ(left, o.left) << o.x << "," << o.y;
        EXPECT_EQ(top, o.top) << o.x << "," << o.y;
        EXPECT_EQ(right - left + 1, o.width) << o.x << "," << o.y;
        EXPECT_EQ(bottom - top + 1, o.height) << o.x << "," << o.y;
        // The first drawn pixel must be the source corner with negative coordinates raised to 0,
        // which catches a drawing that has the right size but is shifted.
        EXPECT_EQ(canvas.at(left, top), numbered(std::max(o.x, 0), std::max(o.y, 0)));
    }
}

TEST(AreaDrawing, DrawLooksTheBitmapUpByName) {
    TempFolder folder;
    ObjectRegistry registry;
    std::unique_ptr<Bitmap> bitmap = numberedBitmap(folder, 4, 4);
    bitmap->setName("controls");
    registry.addBitmap(std::move(bitmap));
    Area area;
    area.setDx(2);
    area.setDy(2);
    Canvas canvas(4, 4);
    // Without a bitmap name there is nothing to look up, and the next name differs only in case;
    // both must fail instead of drawing.
    EXPECT_FALSE(area.draw(&canvas.buffer, 0, 0, &registry));
    area.setBitmapName("Controls");
    EXPECT_FALSE(area.draw(&canvas.buffer, 0, 0, &registry));
    area.setBitmapName("controls");
    EXPECT_TRUE(area.draw(&canvas.buffer, 1, 1, &registry));
    // Drawing starts at (1, 1), so target pixel (2, 2) is one step into the area and shows source
    // pixel (1, 1).
    EXPECT_EQ(canvas.at(2, 2), numbered(1, 1));
    EXPECT_FALSE(area.draw(&canvas.buffer, 0, 0, nullptr));
}

TEST(AreaDrawing, BitmapsWithAlphaAreBlendedOthersReplaceWholePixels) {
    TempFolder folder;
    // The PNG is made by an external command, so the test fails at once where convert is not
    // installed.
    ASSERT_TRUE(skin_test::haveCommand("convert"));
    // Half-transparent red over the target: blended.
    ASSERT_TRUE(skin_test::run("convert -size 2x1 xc:'rgba(255,0,0,0.50196)' " + folder.file("alpha.png")));
    Bitmap alpha;
    ASSERT_TRUE(alpha.load(folder.file("alpha.png")));
    ASSERT_EQ(alpha.getBytesPerPixel(), 4);
    Area area;
    area.setDx(2);
    area.setDy(1);
    Canvas canvas(2, 1, word(200, 200, 200, 200));
    ASSERT_TRUE(area.drawBitmap(&canvas.buffer, 0, 0, &alpha));
    // An alpha of 0.50196 is 128 of 255, and the loaded red must already be scaled to 128. The
    // target's 200 falls to 100, giving 228 for red; an unscaled 255 would have saturated.
    EXPECT_EQ(canvas.at(0, 0), word(100, 100, 100 + 128, 228));

    // A 32-bit BMP copies its fourth byte over the target's.
    skin_test::BmpWriter bmp;
    bmp.bits = 32;
    bmp.pixel = [](int, int) { return std::vector<uint8_t>{1, 2, 3, 4}; };
    Bitmap copied;
    ASSERT_TRUE(copied.load(folder.write("c.bmp", bmp.bytes())));
    // The area shrinks to one column, so this copy touches only column 1, next to the blended
    // pixel.
    area.setDx(1);
    ASSERT_TRUE(area.drawBitmap(&canvas.buffer, 1, 0, &copied));
    EXPECT_EQ(canvas.at(1, 0), word(1, 2, 3, 4));
}

TEST(PixelBufferFill, FillsExactlyTheRectangleOrNothing) {
    struct FillCase {
        int x, y, w, h;
        int filled;
    };
    // A rectangle that sticks out is refused as a whole, not clipped: starting at row 1 with
    // height 6 would need row 6 of a buffer that ends at row 5. The 0x7FFFFFFF case has an x and a
    // width whose sum does not fit into an int.
    const FillCase cases[] = {
        {0, 0, 8, 6, 48}, {2, 1, 3, 2, 6}, {0, 1, 8, 6, 0}, {5, 0, 4, 1, 0}, {0, 0, 0, 6, 0},
        {0, 0, 8, -1, 0}, {-1, 0, 2, 2, 0}, {0x7FFFFFFF, 0, 0x7FFFFFFF, 1, 0}, {7, 5, 1, 1, 1},
    };
    for (const FillCase& c : cases) {
        // The canvas starts at all ones and is filled with 0, so the zero words counted below are
        // exactly the filled ones.
        Canvas canvas(8, 6, 0xFFFFFFFF);
        canvas.buffer.fillRect(c.x, c.y, c.w, c.h, 0);
        int filled = 0;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                if (canvas.at(x, y) != 0) continue;
                ++filled;
                // The order of the tests matters for the 0x7FFFFFFF case: x >= c.x is false first,
                // so the overflowing sum c.x + c.w is not computed.
                EXPECT_TRUE(x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h);
            }
        }
        EXPECT_EQ(filled, c.filled) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    // A buffer that was given neither size nor data must accept an empty fill without touching
    // memory.
    PixelBuffer empty;
    empty.fillRect(0, 0, 0, 0, 1);
}

TEST(SkinPaths, NamesStayInsideTheSkinFolder) {
    // Two dots count only as a whole path component, so "a..b.bmp" stays while "images/.." is
    // refused, although it would resolve to the skin folder itself.
    const std::pair<const char*, bool> cases[] = {
        {"main.bmp", true},        {"images/main.bmp", true}, {"a..b.bmp", true},      {".hidden.png", true},
        {"../main.bmp", false},    {"images/../../x", false}, {"/etc/passwd", false}, {"", false},
        {"..", false},             {"images/..", false},
    };
    for (const auto& [name, stays] : cases) EXPECT_EQ(SkinPath::staysInFolder(name), stays) << name;
    // The explicit length of 10 keeps the zero byte and what follows it in the string; a check
    // that stopped at the zero would see only "a".
    EXPECT_FALSE(SkinPath::staysInFolder(std::string("a\0/../../b", 10)));
    EXPECT_EQ(SkinPath::join("/skins/x.vsk", "a.png"), "/skins/x.vsk/a.png");
    // A name that leaves the folder joins to an empty path, so callers must treat an empty result
    // as a refusal.
    EXPECT_EQ(SkinPath::join("/skins/x.vsk", "../a.png"), "");
}

}  // namespace
