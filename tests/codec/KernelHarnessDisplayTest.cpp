// The display kernels of the function table (colour converters, deblocking,
// deringing, noise): their SIMD forms against their portable forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "KernelHarness.h"
#include "codec/colour_convert.h"
#include "codec/decoder_state.h"
#include "codec/dering.h"
#include "codec/noise.h"
#include "codec/output_format.h"

using namespace codec_test;

namespace {

// Names a converter by its table member, so one case can call it from the portable and from a SIMD
// table. bytesPerPixel sizes the output buffer and must match the format the converter writes.
struct ConverterSlot {
    const char* name;
    yuv_converter_fn function_table::*slot;
    int bytesPerPixel;
};

const ConverterSlot converterSlots[] = {
    {"YV12toRGB32", &function_table::YV12toRGB32, 4},     {"YV12toRGB32_mb", &function_table::YV12toRGB32_mb, 4},
    {"YV12toARGB", &function_table::YV12toARGB, 4},       {"YV12toRGB24", &function_table::YV12toRGB24, 3},
    {"YV12toRGB24_mb", &function_table::YV12toRGB24_mb, 3}, {"YV12toRGB555", &function_table::YV12toRGB555, 2},
    {"YV12toRGB565", &function_table::YV12toRGB565, 2},   {"YV12toYUY2", &function_table::YV12toYUY2, 2},
    {"YV12toYUY2_mb", &function_table::YV12toYUY2_mb, 2}, {"YV12toUYVY", &function_table::YV12toUYVY, 2},
};

// Settings: neutral, and the extremes each way.
picture_adjust settingsCase(int which)
{
    picture_adjust a{};
    picture_adjust_init(&a);
    const int values[3][3] = {{0, 0, 0}, {-127, 127, -128}, {127, -128, 127}};
    for (int s = 0; s < 3; ++s) {
        picture_adjust_set(&a, s, values[which][s]);
    }
    // The dither generator starts from a fixed value per case (1, 1001 or 2001), so both forms
    // draw the same sequence.
    a.random_state = 1 + which * 1000;
    return a;
}

}  // namespace

TEST(KernelHarness, ColourConverters)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    // The areas mix widths that are and are not multiples of 8 or 16, strides equal to and larger
    // than the width, and odd row counts. A negative height is passed to the converter unchanged,
    // while its magnitude gives the number of rows.
    struct Area {
        int width, height, yStride, uvStride, outStride;
    } areas[] = {{16, 16, 48, 24, 16}, {16, -16, 48, 24, 33}, {40, 9, 40, 20, 45}, {41, -9, 41, 21, 41},
                 {7, 3, 9, 5, 7},      {720, 2, 720, 360, 720}, {33, -1, 33, 17, 35}};
    for (const ConverterSlot& slot : converterSlots) {
        for (const Area& area : areas) {
            for (int settings = 0; settings < 3; ++settings) {
                const int rows = area.height < 0 ? -area.height : area.height;
                const size_t lumaBytes = static_cast<size_t>((rows - 1) * area.yStride + area.width);
                // Chroma has half the rows and columns, rounded up. For 7x3 with strides 9 and 5,
                // luma takes 2 * 9 + 7 = 25 bytes and each chroma plane takes (2 - 1) * 5 + 4 = 9.
                // The last rows stop at the width, not at the stride.
                const size_t chromaBytes = static_cast<size_t>(((rows + 1) / 2 - 1) * area.uvStride + (area.width + 1) / 2);
                const int64_t pitch = converter_row_bytes(slot.bytesPerPixel, area.outStride);
                // Here too the last row holds only its pixels. The buffer's start is passed for
                // negative heights as well, so the converter has to keep within this range
                // whichever sign the height has.
                const size_t outBytes = static_cast<size_t>((rows - 1) * pitch + area.width * slot.bytesPerPixel);
                KernelCase c;
                c.name = std::string(slot.name) + " " + std::to_string(area.width) + "x" +
                         std::to_string(area.height) + " settings " + std::to_string(settings);
                c.buffers = {{lumaBytes}, {chromaBytes}, {chromaBytes}, {outBytes}};
                c.run = [slot, area, settings](const function_table& t, const std::vector<void*>& b) {
                    yuv_converter_fn f = t.*slot.slot;
                    // A table may leave a macroblock slot null. The final branch catches any slot
                    // other than the two RGB ones, so a further optional slot needs a branch of
                    // its own here.
                    if (!f) {
                        // No macroblock form: the display takes the whole-picture converter.
                        f = slot.slot == &function_table::YV12toRGB32_mb   ? t.YV12toRGB32
                            : slot.slot == &function_table::YV12toRGB24_mb ? t.YV12toRGB24
                                                                            : t.YV12toYUY2;
                    }
                    // Built inside run, so each form begins with its own fresh settings and
                    // generator state. Were it captured and shared, the second form would continue
                    // where the first had stopped.
                    picture_adjust a = settingsCase(settings);
                    // Two calls: the second continues the dither generator.
                    for (int call = 0; call < 2; ++call) {
                        f(static_cast<const uint8_t*>(b[0]), area.yStride, static_cast<const uint8_t*>(b[1]),
                          static_cast<const uint8_t*>(b[2]), area.uvStride, static_cast<uint8_t*>(b[3]), area.width,
                          area.height, area.outStride, &a);
                    }
                };
                // Ten converters, seven areas and three settings make 210 cases. Each runs 4
                // random rounds and the 3 fixed patterns per SIMD form.
                expectFormsAgree(c, 4);
            }
        }
    }
}

TEST(KernelHarness, Deblocking)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    // A 48 x 40 picture in planes of stride 80 with 56 rows; quantisers 1..31
    // (and 0 and 40, which the filters limit) for its 3 x 3 macroblocks.
    const int stride = 80;
    // The picture's 40 rows are two and a half macroblocks, but the third macroblock row reaches
    // row 47, so the planes hold more rows than the picture. The chroma planes have half the
    // stride and half the rows, hence a quarter of the size.
    const size_t luma = static_cast<size_t>(stride * 56);
    const size_t chroma = luma / 4;
    // Wide contents mostly take the default filter, narrow ones the flat filter.
    for (const auto& domain : {std::pair<int, int>{0, 255}, {100, 104}, {60, 90}}) {
        for (int mask : {1, 2, 3, 7, 15, 63, 4, 8}) {
            KernelBuffer plane{luma, KernelBuffer::U8, domain.first, domain.second};
            KernelBuffer chromaPlane{chroma, KernelBuffer::U8, domain.first, domain.second};
            KernelCase c;
            c.name = "postprocess mask " + std::to_string(mask) + " contents " + std::to_string(domain.first) + ".." +
                     std::to_string(domain.second);
            // The three destination planes also start with patterned contents. Both forms get the
            // same bytes there, so a byte that only one form writes can show up as a difference,
            // and one that neither writes compares equal.
            c.buffers = {plane, chromaPlane, chromaPlane, {luma}, {chroma}, {chroma}, {9, KernelBuffer::U8, 0, 40}};
            c.run = [mask, stride](const function_table& t, const std::vector<void*>& b) {
                // Created on the first call and kept for all later ones, across forms, masks and
                // contents. Only render is set again each time, so whatever postprocess keeps in
                // the state carries over to the next run.
                static mp4_state* state = new mp4_state();
                state->render = 1;
                const frame_planes src{static_cast<uint8_t*>(b[0]), static_cast<uint8_t*>(b[1]),
                                       static_cast<uint8_t*>(b[2])};
                const frame_planes dst{static_cast<uint8_t*>(b[3]), static_cast<uint8_t*>(b[4]),
                                       static_cast<uint8_t*>(b[5])};
                int32_t store[3 * 5] = {};
                for (int i = 0; i < 9; ++i) {
                    // The quantiser store has 5 entries per row for 3 macroblocks, so a mix-up of
                    // row pitch and macroblock width would read wrong entries. Input 4, the centre
                    // macroblock, goes to entry 1 * 5 + 1 = 6, and the two spare columns stay 0.
                    store[(i / 3) * 5 + i % 3] = static_cast<const uint8_t*>(b[6])[i];
                }
                // Macroblocks go row by row, left to right, and write into one destination
                // picture. The comparison sees only the state after the ninth.
                for (int my = 0; my < 3; ++my) {
                    for (int mx = 0; mx < 3; ++mx) {
                        t.postprocess(&src, stride, &dst, stride, 48, 40, store, 5, mask, state, mx, my);
                    }
                }
            };
            expectFormsAgree(c, 6);
        }
        for (int qp : {1, 4, 8, 16, 31}) {
            // The filter works in place on a single buffer, so its input and its result are the
            // same bytes. The size covers four rows at pitch 17, of which the last has 10 bytes.
            KernelCase c{"deblock_horiz_default_filter qp " + std::to_string(qp),
                         {{3 * 17 + 10, KernelBuffer::U8, domain.first, domain.second}},
                         [qp](const function_table& t, const std::vector<void*>& b) {
                             t.deblock_horiz_default_filter(static_cast<uint8_t*>(b[0]), 17, qp);
                         }};
            expectFormsAgree(c);
        }
    }
}

TEST(KernelHarness, DeringingAndNoise)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    // Deringing of a 64 x 48 luma plane (stride 80) and its 32 x 24 chroma
    // plane: activities of every block, then the decision and the filter for
    // the interior blocks with quantisers, vectors and previous ages from
    // the inputs. The maps are copied out for comparison.
    const int stride = 80;
    for (const auto& domain : {std::pair<int, int>{0, 255}, {90, 140}, {100, 103}, {-1, 255}}) {
        KernelCase c;
        // Domain -1: plateaus of 64 levels with a little noise, so that many
        // pixels lie in flat neighbourhoods next to strong edges.
        const bool plateaus = domain.first < 0;
        c.name = "dering contents " + std::to_string(domain.first) + ".." + std::to_string(domain.second);
        const int low = plateaus ? 0 : domain.first;
        // The first two buffers are filtered in place. The last two have a domain of 0..0, so they
        // start at zero under every pattern, and what they hold afterwards was copied out by run.
        c.buffers = {{static_cast<size_t>(stride * 56), KernelBuffer::U8, low, domain.second},
                     {static_cast<size_t>(stride / 2 * 28), KernelBuffer::U8, low, domain.second},
                     {48, KernelBuffer::U8, 0, 12},    // previous ages
                     {48, KernelBuffer::U8, 0, 255},   // quantiser, intra flag and vector of each block
                     {48 + 12, KernelBuffer::S16, 0, 0},  // activities out (luma, chroma)
                     {48, KernelBuffer::U8, 0, 0}};    // ages out
        c.run = [stride, plateaus](const function_table& t, const std::vector<void*>& b) {
            uint8_t* luma = static_cast<uint8_t*>(b[0]);
            uint8_t* chroma = static_cast<uint8_t*>(b[1]);
            if (plateaus) {
                for (int i = 0; i < stride * 56; ++i) {
                    const int block = (i % stride) / 5 + (i / stride) / 7;
                    // Neighbouring cells, 5 pixels wide and 7 high, differ by one in block, which
                    // moves the level by 64 modulo 256: cells 0 to 4 give 0, 64, 128, 192 and 0.
                    // The low two bits of the random input remain as noise of 0..3.
                    luma[i] = static_cast<uint8_t>(((block * 73) & 0xC0) | (luma[i] & 3));
                }
                for (int i = 0; i < stride / 2 * 28; ++i) {
                    // The index runs on across rows, and 40 is not a multiple of 11, so the bars
                    // of 5 and 6 pixels shift from one row to the next.
                    chroma[i] = static_cast<uint8_t>(((i % 11) < 5 ? 64 : 192) | (chroma[i] & 3));
                }
            }
            const uint8_t* previous = static_cast<const uint8_t*>(b[2]);
            const uint8_t* params = static_cast<const uint8_t*>(b[3]);
            int16_t* activities = static_cast<int16_t*>(b[4]);
            uint8_t* ages = static_cast<uint8_t*>(b[5]);
            std::vector<uint32_t> lumaMap(8 * 7), uMap(4 * 4), vMap(4 * 4);
            std::vector<uint8_t> current(8 * 7), past(previous, previous + 48);
            // The input holds ages for the 8 x 6 blocks of the picture. The maps have 56 entries,
            // and the resize fills the last 8 with 0.
            past.resize(8 * 7);
            dering_maps maps{lumaMap.data(), uMap.data(), vMap.data(), current.data(), past.data(), 56, 16};
            // The activities of the whole plane come before any filtering, because dering changes
            // the pixels in place and a later measurement would see filtered ones.
            for (int by = 0; by < 6; ++by) {
                for (int bx = 0; bx < 8; ++bx) {
                    t.dering_prepare(&maps, luma, 64, 48, stride, 5, bx, by, 0);
                }
            }
            for (int by = 0; by < 3; ++by) {
                for (int bx = 0; bx < 4; ++bx) {
                    t.dering_prepare(&maps, chroma, 32, 24, stride / 2, 5, bx, by, 1);
                }
            }
            for (int by = 2; by < 4; ++by) {
                for (int bx = 2; bx < 6; ++bx) {
                    // One random byte supplies the parameters of a block. The quantiser lands in
                    // 1..31 and the vector in -32..31 by -15..16. For p = 200 these are 1 + 200 %
                    // 31 = 15, 72 / 4 = 18 and -72 / 8 = -9, with the intra flag 0. The last
                    // argument is 0 only for p = 7.
                    const uint8_t p = params[by * 8 + bx];
                    const int qp = 1 + p % 31;
                    const int mv = static_cast<int>(p) - 128;
                    t.dering(&maps, luma, 64, 48, stride, qp, bx, by, 0, p & 1, mv / 4, -mv / 8, p != 7);
                }
            }
            t.dering(&maps, chroma, 32, 24, stride / 2, 9, 1, 1, 1, 0, 0, 0, 1);
            t.dering(&maps, chroma, 32, 24, stride / 2, 9, 2, 1, 1, 0, 0, 0, 1);
            for (int i = 0; i < 48; ++i) {
                // The 32-bit activities are narrowed to their low 16 bits here. The
                // dering_prepare_mb cases further down compare all four bytes of each entry.
                activities[i] = static_cast<int16_t>(lumaMap[static_cast<size_t>(i)]);
                ages[i] = current[static_cast<size_t>(i)];
            }
            for (int i = 0; i < 12; ++i) {
                activities[48 + i] = static_cast<int16_t>(uMap[static_cast<size_t>(i)]);
            }
        };
        expectFormsAgree(c, 6);
    }

    // Every block of a 42 x 42 plane whose stride is its width, in a buffer
    // of exactly its size, filtered in the finishing step's order: the rings
    // of the right and bottom blocks end at the buffer's last column and row,
    // and each block reads the pixels its left and upper neighbours changed.
    for (const auto& domain : {std::pair<int, int>{0, 255}, {120, 136}}) {
        KernelCase c;
        c.name = "dering at the plane's edges " + std::to_string(domain.first) + ".." + std::to_string(domain.second);
        constexpr int side = 42;
        c.buffers = {{side * side, KernelBuffer::U8, domain.first, domain.second}, {side * side}};
        c.run = [](const function_table& t, const std::vector<void*>& b) {
            // No activities are measured for this case: every block gets 5000. One vector serves
            // as both chroma maps.
            std::vector<uint32_t> luma(36, 5000), chroma(36, 5000);
            std::vector<uint8_t> ages(36), past(36);
            dering_maps maps{luma.data(), chroma.data(), chroma.data(), ages.data(), past.data(), 36, 36};
            for (int plane = 0; plane < 2; ++plane) {
                uint8_t* pixels = static_cast<uint8_t*>(b[static_cast<size_t>(plane)]);
                for (int by = 0; by < 6; ++by) {
                    for (int bx = 0; bx < 6; ++bx) {
                        // The quantiser differs for each block, from 3 at (0, 0) to 3 + 45 + 5 =
                        // 53 at (5, 5), so a form that used a neighbour's value could give
                        // different pixels.
                        t.dering(&maps, pixels, side, side, side, 3 + 9 * bx + by, bx, by, plane, 1, 0, 0, 1);
                    }
                }
            }
        };
        expectFormsAgree(c, 6);
    }

    // The activities of every macroblock of a 56 x 40 picture (luma stride
    // 80): its right and bottom blocks fall outside the maps and are left out.
    for (const auto& domain : {std::pair<int, int>{0, 255}, {100, 103}}) {
        KernelCase c;
        c.name = "dering_prepare_mb contents " + std::to_string(domain.first) + ".." + std::to_string(domain.second);
        constexpr int lumaEntries = 7 * 5;
        constexpr int chromaEntries = 4 * 3;
        // Four by three macroblocks cover 64 x 48 luma pixels, more than the 56 x 40 picture, so
        // the planes have 48 and 24 rows.
        c.buffers = {{80 * 48, KernelBuffer::U8, domain.first, domain.second},
                     {40 * 24, KernelBuffer::U8, domain.first, domain.second},
                     {40 * 24, KernelBuffer::U8, domain.first, domain.second},
                     {4 * (lumaEntries + 2 * chromaEntries), KernelBuffer::U8, 0, 0}};
        c.run = [](const function_table& t, const std::vector<void*>& b) {
            std::vector<uint32_t> luma(lumaEntries), u(chromaEntries), v(chromaEntries);
            std::vector<uint8_t> ages(lumaEntries), past(lumaEntries);
            dering_maps maps{luma.data(), u.data(), v.data(), ages.data(), past.data(), lumaEntries, chromaEntries};
            const frame_planes planes{static_cast<uint8_t*>(b[0]), static_cast<uint8_t*>(b[1]),
                                      static_cast<uint8_t*>(b[2])};
            for (int my = 0; my < 3; ++my) {
                for (int mx = 0; mx < 4; ++mx) {
                    t.dering_prepare_mb(&maps, &planes, 80, 56, 40, mx, my);
                }
            }
            uint8_t* out = static_cast<uint8_t*>(b[3]);
            // The maps are compared as raw bytes, luma first, then u from byte 140 and v from byte
            // 188. An element number in a failure report is therefore a byte offset: within a map,
            // four bytes make one entry.
            std::memcpy(out, luma.data(), 4 * lumaEntries);
            std::memcpy(out + 4 * lumaEntries, u.data(), 4 * chromaEntries);
            std::memcpy(out + 4 * (lumaEntries + chromaEntries), v.data(), 4 * chromaEntries);
        };
        expectFormsAgree(c, 6);
    }

    // Noise over four areas of a 64-pixel row of macroblocks, two pictures,
    // at levels 1..8; then areas that are not at a multiple of 16.
    for (int level = 1; level <= 8; ++level) {
        KernelCase c;
        c.name = "noise level " + std::to_string(level);
        c.buffers = {{64 * 15 + 64}, {16}};
        c.run = [level](const function_table& t, const std::vector<void*>& b) {
            // A new object for each run, so both forms start from the same state. It is deleted at
            // the end, after the row memory has been copied out.
            noise_adder_state* n = new noise_adder_state();
            n->stride = 64;
            n->area_width = 16;
            n->area_height = 16;
            t.noise_adder_set(n, level);
            uint8_t* picture = static_cast<uint8_t*>(b[0]);
            // The state is kept between the two passes, so the second one also checks what the
            // first left behind. Noise is added in place, on top of the first pass.
            for (int pass = 0; pass < 2; ++pass) {
                for (int x = 0; x < 64; x += 16) {
                    t.noise_adder_go(n, picture + x, x, 0);
                }
            }
            t.noise_adder_go(n, picture + 5, 5, 0);
            // The row memory is internal state, not picture content. Copying it into the second
            // buffer lets the harness compare it as well.
            std::memcpy(b[1], n->row_memory, 16);
            delete n;
        };
        expectFormsAgree(c);
    }
}
