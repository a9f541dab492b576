// Deblocking: the edge filters on the worked examples, in both forms, and
// which edges of a macroblock the mask and the picture borders let through.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KernelForms.h"
#include "codec/cpu_dispatch.h"
#include "codec/postprocess.h"

namespace {

struct Forms {
    const char* name;
    deblock_edge_fn horiz_edge;
    deblock_edge_fn vert_edge;
    deblock_edge_fn horiz_default;
    postprocess_fn postprocess;
};

std::vector<Forms> forms()
{
    std::vector<Forms> f = {{"portable", deblock_horiz_edge_generic, deblock_vert_edge_generic,
                             deblock_horiz_default_filter_generic, postprocess_generic}};
    const Forms simd[] = {
        {"sse2", deblock_horiz_edge_sse2, deblock_vert_edge_sse2, deblock_horiz_default_filter_sse2, postprocess_sse2},
        {"ssse3", deblock_horiz_edge_ssse3, deblock_vert_edge_ssse3, deblock_horiz_default_filter_ssse3,
         postprocess_ssse3},
        {"avx2", deblock_horiz_edge_avx2, deblock_vert_edge_avx2, deblock_horiz_default_filter_avx2, postprocess_avx2},
    };
    for (const codec_test::KernelForm& form : codec_test::kernelForms()) {
        for (const Forms& candidate : simd) {
            if (form.name == candidate.name) {
                f.push_back(candidate);
            }
        }
    }
    return f;
}

using Line = std::vector<int>;

// Four rows of one line across a vertical edge, filtered.
std::vector<Line> acrossVerticalEdge(deblock_edge_fn f, const Line& line, int qp)
{
    const int stride = 13;
    std::vector<uint8_t> rows(4 * stride, 0xEE);
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 10; ++k) {
            rows[static_cast<size_t>(j * stride + k)] = static_cast<uint8_t>(line[static_cast<size_t>(k)]);
        }
    }
    f(rows.data(), stride, qp);
    std::vector<Line> out(4);
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 10; ++k) {
            out[static_cast<size_t>(j)].push_back(rows[static_cast<size_t>(j * stride + k)]);
        }
        EXPECT_EQ(rows[static_cast<size_t>(j * stride + 10)], 0xEE);
    }
    return out;
}

// Eight columns, each the same line, across a horizontal edge.
std::vector<Line> acrossHorizontalEdge(deblock_edge_fn f, const Line& line, int qp)
{
    const int stride = 11;
    std::vector<uint8_t> rows(10 * stride, 0xEE);
    for (int k = 0; k < 10; ++k) {
        for (int j = 0; j < 8; ++j) {
            rows[static_cast<size_t>(k * stride + j)] = static_cast<uint8_t>(line[static_cast<size_t>(k)]);
        }
    }
    f(rows.data(), stride, qp);
    std::vector<Line> out(8);
    for (int j = 0; j < 8; ++j) {
        for (int k = 0; k < 10; ++k) {
            out[static_cast<size_t>(j)].push_back(rows[static_cast<size_t>(k * stride + j)]);
        }
    }
    return out;
}

}  // namespace

TEST(Deblocking, WorkedEdgeExamples)
{
    struct Case {
        const char* what;
        bool vertical_edge;  // filter across a vertical edge (four rows)
        bool default_only;
        Line in;
        int qp;
        Line out;
    } cases[] = {
        {"flat step", true, false, {10, 10, 10, 10, 10, 20, 20, 20, 20, 20}, 10, {10, 11, 11, 13, 14, 16, 18, 19, 19, 20}},
        {"default filter", true, true, {60, 62, 58, 61, 59, 79, 81, 78, 80, 82}, 8, {60, 62, 58, 61, 62, 76, 81, 78, 80, 82}},
        {"default filter, edge too strong", true, true, {60, 62, 58, 61, 59, 79, 81, 78, 80, 82}, 4,
         {60, 62, 58, 61, 59, 79, 81, 78, 80, 82}},
        {"flat ramp out of range", true, false, {20, 22, 24, 26, 28, 40, 42, 44, 46, 48}, 8,
         {20, 22, 24, 26, 28, 40, 42, 44, 46, 48}},
        {"flat ramp in range", true, false, {20, 22, 24, 26, 28, 40, 42, 44, 46, 48}, 16,
         {20, 24, 26, 29, 32, 36, 39, 42, 45, 48}},
        {"horizontal edge, left end value s1", false, false, {40, 30, 30, 30, 30, 50, 50, 50, 50, 50}, 10,
         {40, 31, 33, 35, 38, 43, 45, 48, 49, 50}},
    };
    for (const Forms& f : forms()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.what);
            const std::vector<Line> out =
                c.vertical_edge ? acrossVerticalEdge(c.default_only ? f.horiz_default : f.horiz_edge, c.in, c.qp)
                                : acrossHorizontalEdge(f.vert_edge, c.in, c.qp);
            for (const Line& line : out) {
                EXPECT_EQ(line, c.out);
            }
        }
    }
}

TEST(Deblocking, RangeTestOfAVerticalEdgeLooksAtItsFirstRowOnly)
{
    for (const Forms& f : forms()) {
        const int stride = 10;
        // Flat rows; the first is within 2 QP across, the others are not.
        std::vector<uint8_t> rows(40);
        const Line first = {10, 10, 10, 10, 10, 20, 20, 20, 20, 20};
        const Line other = {10, 10, 10, 10, 10, 60, 60, 60, 60, 60};
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 10; ++k) {
                rows[static_cast<size_t>(j * stride + k)] = static_cast<uint8_t>((j ? other : first)[static_cast<size_t>(k)]);
            }
        }
        f.horiz_edge(rows.data(), stride, 10);
        EXPECT_EQ(rows[4], 14) << f.name;
        EXPECT_NE(rows[stride + 4], 10) << f.name;  // every row of the group is smoothed
    }
}

namespace {

// A 48 x 40 picture (3 x 3 macroblocks, the last row 8 picture rows) in
// planes with a 16-pixel margin right and below, as the display buffer has.
struct Picture {
    static constexpr int W = 48;
    static constexpr int H = 40;
    static constexpr int stride = 80;
    static constexpr int rows = 64;
    std::vector<uint8_t> y = std::vector<uint8_t>(stride * rows);
    std::vector<uint8_t> u = std::vector<uint8_t>(stride / 2 * rows / 2);
    std::vector<uint8_t> v = std::vector<uint8_t>(stride / 2 * rows / 2);
    frame_planes planes() { return {y.data(), u.data(), v.data()}; }
};

// Luma blocks of 8 x 8 at levels that step by 6 from block to block: each
// edge is flat on both sides and within range for QP 4.
Picture blockyPicture()
{
    Picture p;
    for (int r = 0; r < Picture::rows; ++r) {
        for (int c = 0; c < Picture::stride; ++c) {
            p.y[static_cast<size_t>(r * Picture::stride + c)] = static_cast<uint8_t>(100 + 6 * ((r / 8 + c / 8) % 2));
        }
    }
    for (int r = 0; r < Picture::rows / 2; ++r) {
        for (int c = 0; c < Picture::stride / 2; ++c) {
            const uint8_t level = static_cast<uint8_t>(120 + 6 * ((r / 8 + c / 8) % 2));
            p.u[static_cast<size_t>(r * Picture::stride / 2 + c)] = level;
            p.v[static_cast<size_t>(r * Picture::stride / 2 + c)] = level;
        }
    }
    return p;
}

void runPicture(postprocess_fn f, Picture& src, Picture& dst, int mask, int render = 1, int height = Picture::H,
                const std::vector<int32_t>& store = std::vector<int32_t>(5 * 4, 4))
{
    mp4_state* state = new mp4_state();
    state->render = render;
    const frame_planes s = src.planes();
    const frame_planes d = dst.planes();
    for (int my = 0; my < 3; ++my) {
        for (int mx = 0; mx < 3; ++mx) {
            f(&s, Picture::stride, &d, Picture::stride, Picture::W, height, store.data(), 5, mask, state, mx, my);
        }
    }
    delete state;
}

// The deblocking walk of one macroblock written out plainly, on the portable
// edge filters: luma row groups up to the picture's last row, both chroma
// row groups always.
void modelMacroblock(Picture& src, Picture& dst, int height, const std::vector<int32_t>& store, int mask, int mx,
                     int my)
{
    const int qp = store[static_cast<size_t>(my * 5 + mx)];
    const int ls = Picture::stride;
    for (int y = 16 * my; y < 16 * my + 16 && y < height; y += 4) {
        for (int r = y; r < y + 4; ++r) {
            const size_t at = static_cast<size_t>(r * ls + 16 * mx);
            std::memcpy(&dst.y[at], &src.y[at], 16);
        }
        if ((mask & 2) && y > 4 && y % 8 != 0) {
            for (int column : {2 * mx, 2 * mx + 1}) {
                deblock_vert_edge_generic(&dst.y[static_cast<size_t>((y - 9) * ls + 8 * column)], ls, qp);
            }
        }
        if (mask & 1) {
            if (mx > 0) {
                deblock_horiz_edge_generic(&dst.y[static_cast<size_t>(y * ls + 16 * mx - 5)], ls, qp);
            }
            deblock_horiz_edge_generic(&dst.y[static_cast<size_t>(y * ls + 16 * mx + 3)], ls, qp);
        }
    }
    const int cs = ls / 2;
    for (auto plane : {&Picture::u, &Picture::v}) {
        std::vector<uint8_t>& from = src.*plane;
        std::vector<uint8_t>& to = dst.*plane;
        for (int y = 8 * my; y < 8 * my + 8; y += 4) {
            for (int r = y; r < y + 4; ++r) {
                const size_t at = static_cast<size_t>(r * cs + 8 * mx);
                std::memcpy(&to[at], &from[at], 8);
            }
            if ((mask & 4) && mx > 0) {
                deblock_horiz_edge_generic(&to[static_cast<size_t>(y * cs + 8 * mx - 5)], cs, qp);
            }
            if ((mask & 8) && y > 4 && y % 8 != 0) {
                deblock_vert_edge_generic(&to[static_cast<size_t>((y - 9) * cs + 8 * mx)], cs, qp);
            }
        }
    }
}

// Contents that take every filter path: blocks whose levels step a little
// (flat, within range) with a third of the blocks textured (default filter).
Picture mixedPicture()
{
    Picture p = blockyPicture();
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, static_cast<int>((seed >> 16) % 41) - 20; };
    auto texture = [&](std::vector<uint8_t>& plane, int stride, int rows) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < stride; ++c) {
                if ((r / 8 * 7 + c / 8) % 3 == 0) {
                    uint8_t& v = plane[static_cast<size_t>(r * stride + c)];
                    v = static_cast<uint8_t>(v + next());
                }
            }
        }
    };
    texture(p.y, Picture::stride, Picture::rows);
    texture(p.u, Picture::stride / 2, Picture::rows / 2);
    texture(p.v, Picture::stride / 2, Picture::rows / 2);
    return p;
}

}  // namespace

TEST(Deblocking, MacroblockWalkFiltersTheEdgesTheMaskSelects)
{
    for (const Forms& f : forms()) {
        SCOPED_TRACE(f.name);
        Picture src = blockyPicture();
        {
            // Mask 0 copies every picture row and nothing more.
            Picture dst;
            std::memset(dst.y.data(), 0xEE, dst.y.size());
            runPicture(f.postprocess, src, dst, 0);
            for (int r = 0; r < Picture::rows; ++r) {
                for (int c = 0; c < Picture::W; ++c) {
                    const size_t i = static_cast<size_t>(r * Picture::stride + c);
                    ASSERT_EQ(dst.y[i], r < Picture::H ? src.y[i] : 0xEE) << r << "," << c;
                }
            }
        }
        Picture dst;
        runPicture(f.postprocess, src, dst, 1 | 2);
        auto at = [&](int x, int y) { return dst.y[static_cast<size_t>(y * Picture::stride + x)]; };
        // The picture's own left and top borders stay: rows 0..3 of column 0..3 and so on.
        EXPECT_EQ(at(3, 2), 100);
        EXPECT_EQ(at(2, 3), 100);
        // Vertical edges inside a macroblock (x = 8) and between macroblocks (x = 16) are smoothed.
        EXPECT_NE(at(7, 2), 100);
        EXPECT_NE(at(8, 2), 106);
        EXPECT_NE(at(15, 2), 106);
        EXPECT_NE(at(16, 2), 100);
        // Horizontal edges at y = 8 (inside) and y = 16 (between) as well.
        EXPECT_NE(at(3, 7), 100);
        EXPECT_NE(at(3, 15), 106);
        EXPECT_NE(at(3, 16), 100);
        // Luma only: the chroma planes are plain copies.
        EXPECT_EQ(dst.u[8], 126);
        Picture chroma;
        runPicture(f.postprocess, src, chroma, 4 | 8);
        EXPECT_NE(chroma.u[7], 120);
        EXPECT_NE(chroma.u[8 * Picture::stride / 2 + 2], 126);
        EXPECT_EQ(chroma.y[7], 100);
    }
}

TEST(Deblocking, RowsBelowThePictureAndUnrenderedPicturesAreLeftAlone)
{
    for (const Forms& f : forms()) {
        Picture src = blockyPicture();
        Picture dst;
        std::memset(dst.y.data(), 0xEE, dst.y.size());
        std::memset(dst.u.data(), 0xEE, dst.u.size());
        runPicture(f.postprocess, src, dst, 63);
        // H = 40: the last macroblock row copies and filters luma rows 32..39
        // only; chroma takes both row groups, rows 16..23.
        for (int c = 0; c < Picture::W; ++c) {
            EXPECT_EQ(dst.y[static_cast<size_t>(40 * Picture::stride + c)], 0xEE) << f.name;
            EXPECT_NE(dst.y[static_cast<size_t>(39 * Picture::stride + c)], 0xEE) << f.name;
            EXPECT_NE(dst.u[static_cast<size_t>(23 * Picture::stride / 2 + c / 2)], 0xEE) << f.name;
            EXPECT_EQ(dst.u[static_cast<size_t>(24 * Picture::stride / 2 + c / 2)], 0xEE) << f.name;
        }
        Picture untouched;
        std::memset(untouched.y.data(), 0xEE, untouched.y.size());
        runPicture(f.postprocess, src, untouched, 63, 0);
        EXPECT_EQ(untouched.y, std::vector<uint8_t>(untouched.y.size(), 0xEE)) << f.name;
    }
}

// The macroblock walk of both forms against the plain model, over heights
// whose last macroblock row is full, half filled (the chroma edge at the top
// of that row is filtered with the group below the picture) or cut elsewhere.
TEST(Deblocking, MacroblockWalkFollowsThePlainModel)
{
    const Picture src0 = mixedPicture();
    std::vector<int32_t> store(5 * 4);
    for (size_t i = 0; i < store.size(); ++i) {
        store[i] = static_cast<int32_t>(2 + 5 * i % 29);
    }
    for (const Forms& f : forms()) {
        for (int height : {40, 36, 33, 41, 44, 48}) {
            for (int mask : {1, 2, 3, 4, 8, 12, 15, 63}) {
                SCOPED_TRACE(std::string(f.name) + " H " + std::to_string(height) + " mask " + std::to_string(mask));
                Picture src = src0;
                Picture got;
                Picture want;
                for (Picture* p : {&got, &want}) {
                    std::memset(p->y.data(), 0xEE, p->y.size());
                    std::memset(p->u.data(), 0xEE, p->u.size());
                    std::memset(p->v.data(), 0xEE, p->v.size());
                }
                runPicture(f.postprocess, src, got, mask, 1, height, store);
                for (int my = 0; my < 3; ++my) {
                    for (int mx = 0; mx < 3; ++mx) {
                        modelMacroblock(src, want, height, store, mask, mx, my);
                    }
                }
                EXPECT_TRUE(got.y == want.y);
                EXPECT_TRUE(got.u == want.u);
                EXPECT_TRUE(got.v == want.v);
            }
        }
    }
}

TEST(Deblocking, TheChromaEdgeAtTheTopOfAHalfFilledMacroblockRowIsSmoothed)
{
    // H = 40: chroma rows 16..19 are the picture's last; the edge at row 16
    // lies between two levels and is flat and within range.
    for (const Forms& f : forms()) {
        Picture src = blockyPicture();
        Picture dst;
        runPicture(f.postprocess, src, dst, 8);
        const int cs = Picture::stride / 2;
        EXPECT_EQ(src.u[static_cast<size_t>(15 * cs + 2)], 126) << f.name;
        EXPECT_EQ(src.u[static_cast<size_t>(16 * cs + 2)], 120) << f.name;
        EXPECT_NE(dst.u[static_cast<size_t>(15 * cs + 2)], 126) << f.name;
        EXPECT_NE(dst.u[static_cast<size_t>(16 * cs + 2)], 120) << f.name;
        EXPECT_NE(dst.v[static_cast<size_t>(16 * cs + 2)], 120) << f.name;
    }
}
