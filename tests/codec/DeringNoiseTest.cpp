// Deringing (activity, ages that follow motion, the filter) and the noise
// adder (generators, levels, the grain rule), in both forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "KernelForms.h"
#include "codec/cpu_dispatch.h"
#include "codec/dering.h"
#include "codec/noise.h"

using namespace codec_test;

namespace {

struct DeringForms {
    std::string name;
    dering_prepare_fn prepare;
    dering_fn dering;
};

// The deringing of every kernel level this processor runs.
std::vector<DeringForms> deringForms()
{
    std::vector<DeringForms> f;
    for (const KernelForm& form : kernelForms()) {
        f.push_back({form.name, form.table.dering_prepare, form.table.dering});
    }
    return f;
}

// A 64 x 48 luma plane (8 x 6 blocks) with its maps.
struct DeringPlane {
    static constexpr int W = 64;
    static constexpr int H = 48;
    static constexpr int stride = 96;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(stride * 64, 0);
    std::vector<uint32_t> luma = std::vector<uint32_t>(10 * 8);
    std::vector<uint32_t> u = std::vector<uint32_t>(10 * 8);
    std::vector<uint32_t> v = std::vector<uint32_t>(10 * 8);
    std::vector<uint8_t> ageA = std::vector<uint8_t>(10 * 8);
    std::vector<uint8_t> ageB = std::vector<uint8_t>(10 * 8);
    dering_maps maps{luma.data(), u.data(), v.data(), ageA.data(), ageB.data(), 80, 80};

    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y * stride + x)]; }
    void fillBlock(int bx, int by, uint8_t value)
    {
        for (int r = 0; r < 8; ++r) {
            std::memset(&at(8 * bx, 8 * by + r), value, 8);
        }
    }
    uint8_t age(int bx, int by) const { return maps.age_current[by * 8 + bx]; }
    void nextPicture() { std::swap(maps.age_current, maps.age_previous); }
};

// Activity 640 exactly: 10 pixels of 64 above 100 and 10 below... spread so
// that the mean stays 100: 20 pixels at 132 and 20 at 68 give 40 * 32 = 1280;
// 10 at 132 and 10 at 68: 640.
void activity640(DeringPlane& p, int bx, int by)
{
    p.fillBlock(bx, by, 100);
    for (int i = 0; i < 10; ++i) {
        p.at(8 * bx + i % 8, 8 * by + i / 8) = 132;
        p.at(8 * bx + i % 8, 8 * by + 4 + i / 8) = 68;
    }
}

}  // namespace

TEST(Dering, WorkedBlockExample)
{
    for (const DeringForms& f : deringForms()) {
        SCOPED_TRACE(f.name);
        DeringPlane p;
        // Left of x = 20 is 60, right 200; block (2, 2) spans x 16..23, so its
        // left four columns are 60 and right four 200.
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < DeringPlane::stride; ++x) {
                p.at(x, y) = x < 20 ? 60 : 200;
            }
        }
        p.at(17, 19) = 66;
        const std::vector<uint8_t> before = p.pixels;
        f.prepare(&p.maps, p.pixels.data(), DeringPlane::W, DeringPlane::H, DeringPlane::stride, 4, 2, 2, 0);
        EXPECT_EQ(p.luma[2 * 8 + 2], 4474u);
        f.dering(&p.maps, p.pixels.data(), DeringPlane::W, DeringPlane::H, DeringPlane::stride, 4, 2, 2, 0, 1, 0, 0, 1);
        EXPECT_EQ(p.at(17, 19), 62);
        p.at(17, 19) = 66;
        EXPECT_EQ(p.pixels, before);
        // Intra block with activity 4474 and QP 4: age 4474 * 4 / 640.
        EXPECT_EQ(p.age(2, 2), 27);
    }
}

TEST(Dering, AgesFollowMotionAndRunDown)
{
    for (const DeringForms& f : deringForms()) {
        SCOPED_TRACE(f.name);
        DeringPlane p;
        activity640(p, 3, 2);
        auto prepare = [&](int bx, int by) {
            f.prepare(&p.maps, p.pixels.data(), DeringPlane::W, DeringPlane::H, DeringPlane::stride, 5, bx, by, 0);
        };
        auto dering = [&](int bx, int by, int intra, int mvx, int mvy, int render = 1) {
            f.dering(&p.maps, p.pixels.data(), DeringPlane::W, DeringPlane::H, DeringPlane::stride, 5, bx, by, 0,
                     intra, mvx, mvy, render);
        };
        prepare(3, 2);
        EXPECT_EQ(p.luma[2 * 8 + 3], 640u);
        dering(3, 2, 0, 0, 0);
        EXPECT_EQ(p.age(3, 2), 5);
        // The next pictures: a flat block whose vector (0, 0) points at it.
        p.fillBlock(3, 2, 90);
        const int expected[] = {4, 3, 2, 1, 0, 0};
        for (int e : expected) {
            p.nextPicture();
            prepare(3, 2);
            dering(3, 2, 0, 0, 0);
            EXPECT_EQ(p.age(3, 2), e);
            EXPECT_EQ(p.at(25, 17), 90);  // a flat block keeps its pixels even when filtered
        }

        // Vectors in half pixels point at the nearest block, toward zero.
        struct Case {
            int mvx, mvy, intra;
            int source_bx;  // block whose previous age is inherited, -1 none
        } cases[] = {{8, 0, 0, 4}, {7, 0, 0, 3}, {-9, 0, 0, 3}, {-24, 0, 0, 2}, {0, 0, 1, -1}, {-200, 0, 0, -1}};
        for (const Case& c : cases) {
            std::memset(p.maps.age_previous, 0, 80);
            p.maps.age_previous[2 * 8 + 2] = 20;
            p.maps.age_previous[2 * 8 + 3] = 30;
            p.maps.age_previous[2 * 8 + 4] = 40;
            dering(3, 2, c.intra, c.mvx, c.mvy);
            EXPECT_EQ(p.age(3, 2), c.source_bx < 0 ? 0 : 10 * c.source_bx - 1) << c.mvx;
        }
        // Without rendering the age still moves on and no pixel changes.
        activity640(p, 3, 2);
        const std::vector<uint8_t> before = p.pixels;
        prepare(3, 2);
        dering(3, 2, 1, 0, 0, 0);
        EXPECT_EQ(p.age(3, 2), 5);
        EXPECT_EQ(p.pixels, before);
    }
}

TEST(Dering, ChromaThresholdAndStrongAges)
{
    for (const DeringForms& f : deringForms()) {
        SCOPED_TRACE(f.name);
        DeringPlane p;
        for (uint32_t activity : {639u, 640u}) {
            // A block with a dark corner and a small ripple; its activity is set directly.
            for (int y = 6; y < 18; ++y) {
                std::memset(&p.at(6, y), 100, 12);
            }
            p.at(8, 8) = 40;
            p.at(12, 12) = 104;
            const std::vector<uint8_t> before = p.pixels;
            p.u[1 * 4 + 1] = activity;
            f.dering(&p.maps, p.pixels.data(), 32, 24, DeringPlane::stride, 6, 1, 1, 1, 0, 0, 0, 1);
            EXPECT_EQ(p.pixels != before, activity >= 640) << activity;
        }
        // activity * QP / 640 above 255 keeps the longest age a byte holds.
        p.luma[1 * 8 + 1] = 16000;
        f.dering(&p.maps, p.pixels.data(), DeringPlane::W, DeringPlane::H, DeringPlane::stride, 31, 1, 1, 0, 1, 0, 0, 0);
        EXPECT_EQ(p.age(1, 1), 255);
        // Blocks outside the maps are left alone.
        f.dering(&p.maps, p.pixels.data(), DeringPlane::W, DeringPlane::H, DeringPlane::stride, 31, 8, 0, 0, 1, 0, 0, 1);
        f.prepare(&p.maps, p.pixels.data(), DeringPlane::W, DeringPlane::H, DeringPlane::stride, 31, 0, 6, 0);
    }
}

TEST(Dering, NoPixelMovesMoreThanQpAndEdgesStay)
{
    std::mt19937 rng(7);
    for (const DeringForms& f : deringForms()) {
        SCOPED_TRACE(f.name);
        for (int round = 0; round < 20; ++round) {
            DeringPlane p;
            std::uniform_int_distribution<int> any(0, 255);
            for (uint8_t& b : p.pixels) {
                b = static_cast<uint8_t>(round % 2 ? any(rng) : 100 + any(rng) % 12);
            }
            const std::vector<uint8_t> before = p.pixels;
            const int qp = 1 + round;
            f.prepare(&p.maps, p.pixels.data(), DeringPlane::W, DeringPlane::H, DeringPlane::stride, qp, 3, 3, 0);
            p.maps.age_previous[3 * 8 + 3] = 9;
            f.dering(&p.maps, p.pixels.data(), DeringPlane::W, DeringPlane::H, DeringPlane::stride, qp, 3, 3, 0, 0, 0,
                     0, 1);
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < DeringPlane::stride; ++x) {
                    const size_t i = static_cast<size_t>(y * DeringPlane::stride + x);
                    const bool inBlock = x >= 24 && x < 32 && y >= 24 && y < 32;
                    ASSERT_LE(std::abs(p.pixels[i] - before[i]), inBlock ? qp : 0) << x << "," << y;
                }
            }
        }
    }
}

// ---- noise --------------------------------------------------------------------

namespace {

struct NoiseForms {
    const char* name;
    noise_go_fn go;
};

std::vector<NoiseForms> noiseForms()
{
    std::vector<NoiseForms> f = {{"portable", noise_adder_generic_go}};
    function_table simd;
    if (fill_sse2_functions(&simd)) {
        f.push_back({"sse2", simd.noise_adder_go});
    }
    return f;
}

noise_adder_state* newNoise(int stride, int level)
{
    noise_adder_state* n = new noise_adder_state();
    n->stride = stride;
    n->area_width = 16;
    n->area_height = 16;
    noise_adder_generic_set(n, level);
    return n;
}

// The grain rule written out on its own: generators as plain byte arrays.
struct NoiseModel {
    uint8_t b[16][32];
    int pos = 0;
    int rowMemory[16] = {};
    int columnMemory[64] = {};
    bool prime = true;

    explicit NoiseModel(int level)
    {
        for (int k = 0; k < 16; ++k) {
            for (int j = 0; j < 32; ++j) {
                b[k][j] = static_cast<uint8_t>(noise_seed_row(k)[j] & (255 >> level));
            }
        }
    }
    int next(int k, int& i)
    {
        const int n = b[k][(i + 22) % 32] ^ b[k][(i + 2) % 32] ^ b[k][(i + 1) % 32] ^ b[k][i];
        b[k][i] = static_cast<uint8_t>(n);
        return n;
    }
    int positions[16] = {};
    int step(int k)
    {
        const int n = next(k, positions[k]);
        positions[k] = (positions[k] + 1) % 32;
        return n;
    }
    void go(uint8_t* pixels, int stride, int x)
    {
        if (prime) {
            for (int r = 0; r < 16; ++r) {
                for (int k = 0; k < 16; ++k) {
                    const int g = step(k);
                    if (k == 15) {
                        rowMemory[r] = g;
                    }
                }
            }
            prime = false;
        }
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 16; ++c) {
                uint8_t& p = pixels[r * stride + c];
                const int n = (rowMemory[r] + columnMemory[x + c]) / 2;
                const int v = std::min(p + n, 255);
                const int g = step((x + c) % 16);
                columnMemory[x + c] = rowMemory[r] = g;
                p = static_cast<uint8_t>(std::max(v - g, 0));
            }
        }
    }
};

}  // namespace

TEST(Noise, GeneratorsFromTheSeeds)
{
    noise_adder_state* n = newNoise(64, 4);
    const int expected[] = {4, 15, 1, 10, 10, 13, 0, 12};
    for (int e : expected) {
        EXPECT_EQ(noise_adder_next(n, 0), e);
    }
    EXPECT_EQ(n->positions[0], 8);
    EXPECT_EQ(n->positions[1], 0);
    // Every seed row has bytes that survive the mask of level 4.
    for (int k = 0; k < 16; ++k) {
        int any = 0;
        for (int j = 0; j < 32; ++j) {
            any |= noise_seed_row(k)[j] & 15;
        }
        EXPECT_NE(any, 0) << k;
    }
    delete n;
}

TEST(Noise, GrainFollowsTheRuleAcrossAreasAndPictures)
{
    for (const NoiseForms& f : noiseForms()) {
        SCOPED_TRACE(f.name);
        for (int level : {1, 4, 7}) {
            const int stride = 64;
            std::vector<uint8_t> picture(static_cast<size_t>(stride * 16));
            for (size_t i = 0; i < picture.size(); ++i) {
                picture[i] = static_cast<uint8_t>(i * 37);
            }
            std::vector<uint8_t> expected = picture;
            noise_adder_state* n = newNoise(stride, level);
            NoiseModel model(level);
            // Two pictures of one macroblock row of four areas.
            for (int pass = 0; pass < 2; ++pass) {
                for (int x = 0; x < 64; x += 16) {
                    f.go(n, picture.data() + x, x, 0);
                    model.go(expected.data() + x, stride, x);
                }
            }
            EXPECT_EQ(picture, expected) << "level " << level;
            delete n;
        }
    }
}

TEST(Noise, LevelsEdgeValuesAndRestart)
{
    for (const NoiseForms& f : noiseForms()) {
        SCOPED_TRACE(f.name);
        // Level 8 and above (and levels past the shift's range): no grain.
        for (int level : {8, 20, 31, 40}) {
            noise_adder_state* n = newNoise(16, level);
            std::vector<uint8_t> area(256, 77);
            f.go(n, area.data(), 0, 0);
            EXPECT_EQ(area, std::vector<uint8_t>(256, 77)) << level;
            delete n;
        }
        // Level 0 is taken as 1: values stay below 128.
        noise_adder_state* zero = newNoise(16, 0);
        EXPECT_EQ(zero->level, 1);
        delete zero;

        // 250 with both memories 15 and a fresh value 0 becomes 255; 3 with
        // both memories 0 and a fresh value 10 becomes 0.
        noise_adder_state* n = newNoise(16, 4);
        n->prime = 0;
        for (int j = 0; j < 32; ++j) {
            n->generator_bytes[j][0] = 0;
            n->generator_bytes[j][1] = static_cast<uint8_t>(j == 0 ? 10 : 0);
        }
        for (int k = 0; k < 16; ++k) {
            n->positions[k] = 0;
        }
        n->row_memory[0] = 15;
        n->column_memory[0] = 15;
        n->column_memory[1] = 0;
        n->area_height = 1;
        n->area_width = 2;
        uint8_t pixels[2] = {250, 3};
        // Pixel 1 sees row memory 0 (the fresh value of pixel 0).
        f.go(n, pixels, 0, 0);
        EXPECT_EQ(pixels[0], 255);
        EXPECT_EQ(pixels[1], 0);
        delete n;
    }
}

TEST(Noise, OpcodeEighteenRestartsTheSameGrain)
{
    ScopedInstance inst(3, 32, 32);
    mp4_state* st = inst.state();
    EXPECT_EQ(tavlon(3, TAVLON_SET_NOISE, reinterpret_cast<void*>(intptr_t{3}), reinterpret_cast<void*>(intptr_t{1})),
              TAVLON_OK);
    std::vector<uint8_t> a(16 * 16, 128);
    std::vector<uint8_t> b(16 * 16, 128);
    st->noise.stride = 16;
    funcs.noise_adder_go(&st->noise, a.data(), 0, 0);
    // Off keeps the state; on again reseeds it.
    EXPECT_EQ(tavlon(3, TAVLON_SET_NOISE, reinterpret_cast<void*>(intptr_t{3}), nullptr), TAVLON_OK);
    EXPECT_EQ(st->noise_on, 0);
    EXPECT_EQ(tavlon(3, TAVLON_SET_NOISE, reinterpret_cast<void*>(intptr_t{3}), reinterpret_cast<void*>(intptr_t{1})),
              TAVLON_OK);
    st->noise.stride = 16;
    funcs.noise_adder_go(&st->noise, b.data(), 0, 0);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, std::vector<uint8_t>(16 * 16, 128));
}
