// The macroblock display into the caller's output: placement of every
// format, the write delays of the deblocking and deringing variants, and,
// on decoded clips, that post-processing never reaches the reference
// pictures and that RGB32 output matches a reference conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ClipDecoding.h"
#include "KernelHarness.h"
#include "CodecTestSupport.h"
#include "TestMedia.h"
#include "codec/colour_convert.h"
#include "codec/cpu_dispatch.h"
#include "codec/macroblock_display.h"
#include "codec/output_format.h"

using namespace codec_test;

namespace {

// Buffers are filled with this byte before a picture is shown. A converter may legitimately write
// the same value, so a single matching byte does not prove that nothing was written.
constexpr uint8_t UNTOUCHED = 0xEE;

// An instance whose frame 1 holds a synthetic picture, set up as the frame
// driver leaves it before the first macroblock of a rendered picture.
class DisplayFixture {
public:
    // The stride counts pixels, not bytes, and 0 stands for the picture width. A stride above the
    // width leaves padding at the end of each output row.
    DisplayFixture(int width, int height, int32_t format, int32_t stride = 0)
        : inst_(77, width, height, 500, format), stride_(stride ? stride : width)
    {
        decoder_instance* d = inst_.get();
        st_ = d->state;
        const frame_planes& p = d->interior[1];
        // Smooth ramps with a little texture, over the whole macroblock-aligned area.
        for (int y = 0; y < 16 * st_->mb_height; ++y) {
            for (int x = 0; x < 16 * st_->mb_width; ++x) {
                // The value stays below 256 for the sizes used here: at 48 x 48 the largest is at
                // most 40 + 94 + 47 + 4 = 185, so the ramp never wraps into an artificial edge.
                p.y[y * st_->luma_stride + x] = static_cast<uint8_t>(40 + 2 * x + y + ((x * 7 + y * 3) % 5));
            }
        }
        for (int y = 0; y < 8 * st_->mb_height; ++y) {
            for (int x = 0; x < 8 * st_->mb_width; ++x) {
                p.u[y * st_->chroma_stride + x] = static_cast<uint8_t>(90 + 3 * x - y);
                p.v[y * st_->chroma_stride + x] = static_cast<uint8_t>(170 - 2 * x + y);
            }
        }
        for (int my = 0; my < st_->mb_height; ++my) {
            for (int mx = 0; mx < st_->mb_width; ++mx) {
                // Every macroblock gets the same entries, so differences between macroblocks in
                // the output come from their pixels and position, not from this side data.
                st_->quant_store[mb_index(st_, mx, my)] = 6;
                st_->mode_map[mode_index(st_, mx, my)] = 3;
            }
        }
        // This index must match the interior[1] planes filled above, which source() also returns
        // as the expected input.
        st_->display_source = 1;
        st_->render = 1;
        const int64_t bytes = output_buffer_bytes(st_, stride_);
        EXPECT_GT(bytes, 0);
        // EXPECT_GT does not leave the constructor, so a size that is zero or negative is turned
        // into an empty buffer here; cast directly, a negative one would become a huge allocation.
        output_.assign(static_cast<size_t>(bytes > 0 ? bytes : 0), UNTOUCHED);
        // The state keeps a raw pointer into the vector, so output_ must not be resized while the
        // fixture is in use.
        st_->output = output_.data();
        st_->output_stride = stride_;
    }

    decoder_instance* instance() { return inst_.get(); }
    mp4_state* state() { return st_; }
    std::vector<uint8_t>& output() { return output_; }
    const frame_planes& source() { return inst_.get()->interior[1]; }

    // Call this before the first step, and again after the output format is selected anew. The
    // mask and its flag are stored first because the display functions are chosen from the state.
    void setMask(int32_t mask)
    {
        st_->postproc_mask = mask;
        st_->postproc_on = mask ? 1 : 0;
        choose_display_functions(st_);
    }
    void step(int mx, int my) { st_->mb_display(inst_.get(), mx, my); }
    void finish() { st_->mb_display_finish(inst_.get(), output_.data(), stride_); }
    // Steps run in raster order because the filtering variants write a macroblock only once a
    // later neighbour has been handled; finish() then writes whatever is still held back.
    void showPicture()
    {
        for (int my = 0; my < st_->mb_height; ++my) {
            for (int mx = 0; mx < st_->mb_width; ++mx) {
                step(mx, my);
            }
        }
        finish();
    }

    // Whether any byte of macroblock (mx, my) in packed output was written.
    bool written(int mx, int my)
    {
        const output_selection& o = st_->output_format;
        // Rows and columns are clipped to the visible picture, so macroblocks cut by the right or
        // bottom edge are judged by their visible part only.
        const int rows = std::min(16, st_->height - 16 * my);
        const int cols = std::min(16, st_->width - 16 * mx);
        const int64_t pitch = converter_row_bytes(o.kind, stride_);
        for (int r = 0; r < rows; ++r) {
            const int y = 16 * my + r;
            // Bottom-up formats store picture row 0 last: with a height of 40, y = 0 lands in
            // output row 39 and y = 39 in row 0.
            const int64_t row = o.row_direction < 0 ? st_->height - 1 - y : y;
            // The format's kind serves as the number of bytes per pixel here, so this lookup suits
            // packed output and not planar output.
            const uint8_t* p = output_.data() + row * pitch + 16 * mx * o.kind;
            for (int i = 0; i < cols * o.kind; ++i) {
                // One changed byte is enough, which tolerates converted pixels that happen to
                // equal the fill value. A partly written macroblock therefore counts as written.
                if (p[i] != UNTOUCHED) {
                    return true;
                }
            }
        }
        return false;
    }
    int writtenCount()
    {
        int n = 0;
        for (int my = 0; my < st_->mb_height; ++my) {
            for (int mx = 0; mx < st_->mb_width; ++mx) {
                n += written(mx, my) ? 1 : 0;
            }
        }
        return n;
    }

private:
    ScopedInstance inst_;
    mp4_state* st_;
    int32_t stride_;
    std::vector<uint8_t> output_;
};

}  // namespace

TEST(MacroblockDisplay, PackedFormatsMatchTheWholePictureConversion)
{
    // Macroblock by macroblock, edge macroblocks by the edge converter, rows
    // upward for the bottom-up formats: the same bytes as one conversion of
    // the whole picture, and nothing outside the picture's rows.
    const int32_t formats[] = {1, 2, 4, 5, 6, 7, 14};
    // The sizes cover whole macroblocks, cut right and bottom edges, odd dimensions and padded
    // rows. 18 x 34 leaves a last column 2 pixels wide and a last row 2 pixels high, with 3 pixels
    // of padding at stride 21.
    struct Size {
        int width, height, stride;
    } sizes[] = {{48, 32, 48}, {40, 40, 43}, {41, 37, 41}, {18, 34, 21}};
    for (const Size& size : sizes) {
        for (int32_t code : formats) {
            SCOPED_TRACE("format " + std::to_string(code) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            DisplayFixture f(size.width, size.height, code, size.stride);
            f.setMask(0);
            f.showPicture();
            const output_selection& o = f.state()->output_format;
            // Both buffers start with the same fill, so a stray write into the padding by only one
            // of the two paths also makes the comparison fail.
            std::vector<uint8_t> whole(f.output().size(), UNTOUCHED);
            const frame_planes& p = f.source();
            // The sign of the height carries the row direction: a bottom-up picture 37 rows high
            // is passed as -37.
            o.whole_picture(p.y, f.state()->luma_stride, p.u, p.v, f.state()->chroma_stride, whole.data(),
                            size.width, size.height * o.row_direction, size.stride, &f.state()->adjust);
            EXPECT_TRUE(f.output() == whole);
        }
    }
}

// A picture in a 16-bit format converted macroblock by macroblock: each
// macroblock in its own converter call, in raster order, the macroblock
// converter unless the right picture edge cuts the macroblock.
std::vector<uint8_t> perMacroblockConversion(DisplayFixture& f, picture_adjust adjust)
{
    const mp4_state* st = f.state();
    const output_selection& o = st->output_format;
    const frame_planes& p = f.source();
    // The adjust parameter is a private copy shared by all the calls below. Whatever a converter
    // stores in it carries over to the next macroblock, while the instance's own state is left
    // alone.
    std::vector<uint8_t> out(f.output().size(), UNTOUCHED);
    const int32_t stride = st->output_stride;
    for (int my = 0; my < st->mb_height; ++my) {
        for (int mx = 0; mx < st->mb_width; ++mx) {
            const int r = std::min(16, st->height - 16 * my);
            const int n = std::min(16, st->width - 16 * mx);
            // The first test accepts every column but the last, even where the bottom edge cuts
            // the macroblock. The last column must be full in both directions: at 48 x 40,
            // macroblock (1, 2) takes the macroblock converter and (2, 2), with r = 8, the edge
            // converter.
            const bool whole = 16 * mx + 16 < st->width || (n >= 16 && r >= 16);
            // For bottom-up output this is the lowest output row the macroblock covers. With a
            // height of 40, row 0 starts at 40 - 0 - 16 = 24 and the 8-row last row at 40 - 32 - 8
            // = 0; the negated height in the call then flips the rows.
            const int row = o.row_direction < 0 ? st->height - 16 * my - r : 16 * my;
            uint8_t* at = out.data() + row * converter_row_bytes(o.kind, stride) + 16 * mx * o.kind;
            // Chroma has half the luma resolution in both directions, so a macroblock advances 8
            // samples and 8 rows, and one offset serves both planes.
            const int chroma = 8 * my * st->chroma_stride + 8 * mx;
            (whole ? o.macroblock : o.edge)(p.y + 16 * my * st->luma_stride + 16 * mx, st->luma_stride,
                                            p.u + chroma, p.v + chroma, st->chroma_stride, at, n,
                                            r * o.row_direction, stride, &adjust);
        }
    }
    return out;
}

TEST(MacroblockDisplay, DitheredFormatsTakeAFreshOffsetForEveryMacroblock)
{
    struct Size {
        int width, height, stride;
        // A grey picture is constant in all three planes, so any variation between its output
        // pixels comes from the conversion and not from the picture.
        bool grey;
    } sizes[] = {{48, 16, 48, true}, {48, 32, 48, false}, {40, 40, 43, false}, {41, 37, 41, false}};
    for (const char* form : {"portable", "sse2"}) {
        for (const Size& size : sizes) {
            for (int32_t code : {TAVLON_FORMAT_RGB555, TAVLON_FORMAT_RGB555_BOTTOM_UP, TAVLON_FORMAT_RGB565,
                                 TAVLON_FORMAT_RGB565_BOTTOM_UP}) {
                SCOPED_TRACE(std::string(form) + " format " + std::to_string(code) + " " +
                             std::to_string(size.width) + "x" + std::to_string(size.height));
                DisplayFixture f(size.width, size.height, code, size.stride);
                if (std::string(form) == "portable") {
                    fill_portable_functions(&funcs);
                } else if (!fill_sse2_functions(&funcs)) {
                    // A build or processor without these functions skips the form instead of
                    // failing.
                    continue;
                }
                // The fixture selected its converters when it was built, before the function table
                // was replaced. Without a new selection the test would still run the earlier form.
                select_output_format(f.state(), code);
                if (size.grey) {
                    const frame_planes& p = f.source();
                    mp4_state* st = f.state();
                    for (int y = 0; y < 16 * st->mb_height; ++y) {
                        // Only the macroblock-aligned width is filled, not the whole stride, so
                        // the memory between rows keeps its contents.
                        std::memset(p.y + y * st->luma_stride, 128, static_cast<size_t>(16 * st->mb_width));
                    }
                    for (int y = 0; y < 8 * st->mb_height; ++y) {
                        std::memset(p.u + y * st->chroma_stride, 128, static_cast<size_t>(8 * st->mb_width));
                        std::memset(p.v + y * st->chroma_stride, 128, static_cast<size_t>(8 * st->mb_width));
                    }
                }
                // Displaying the picture may advance the dither state held here. The expected
                // conversion has to start from the same values, so they are copied first.
                const picture_adjust before = f.state()->adjust;
                f.setMask(0);
                f.showPicture();
                const std::vector<uint8_t> expected = perMacroblockConversion(f, before);
                size_t differing = 0;
                // Two bytes make one 16-bit pixel. Row padding is compared as well and included in
                // the reported total.
                for (size_t i = 0; i < expected.size(); i += 2) {
                    differing += std::memcmp(&expected[i], &f.output()[i], 2) != 0;
                }
                EXPECT_EQ(differing, 0u) << "pixels of " << expected.size() / 2;
                int32_t simd = 0;
                int32_t threeDNow = 0;
                // The function table is global, so the normal choice is put back before the next
                // format or form builds its fixture.
                InstallCpuVariants(&simd, &threeDNow);
            }
        }
    }
}

TEST(MacroblockDisplay, BottomUpRowsMirrorTheMacroblockRows)
{
    // H = 40: macroblock row 0 fills output rows 24..39, row 1 rows 8..23, row 2 rows 0..7.
    DisplayFixture f(32, 40, TAVLON_FORMAT_RGB32_BOTTOM_UP);
    f.setMask(0);
    const int pitch = 32 * 4;
    // Only the first byte of the row is looked at, so this reports on macroblock column 0 and
    // needs that byte to differ from the fill value.
    auto rowWritten = [&](int row) { return f.output()[static_cast<size_t>(row * pitch)] != UNTOUCHED; };
    const int expectedFirst[] = {24, 8, 0};
    const int expectedLast[] = {39, 23, 7};
    for (int my = 0; my < 3; ++my) {
        f.step(0, my);
        f.step(1, my);
        for (int row = 0; row < 40; ++row) {
            // Output grows from the bottom of the buffer upward: after macroblock row 1, rows 8 to
            // 39 are written and rows 0 to 7 must still be untouched.
            EXPECT_EQ(rowWritten(row), row >= expectedFirst[my]) << "after row " << my << ", output row " << row;
        }
        EXPECT_TRUE(rowWritten(expectedLast[my]));
    }
}

TEST(MacroblockDisplay, DeblockingWritesWithItsDelay)
{
    {
        // Mask 3: a macroblock reaches the output when the one below it is filtered.
        DisplayFixture f(48, 48, TAVLON_FORMAT_RGB32);
        f.setMask(3);
        for (int mx = 0; mx < 3; ++mx) {
            f.step(mx, 0);
        }
        // Row 0 has been stepped completely, but no row below has been filtered yet, so all three
        // macroblocks are held back.
        EXPECT_EQ(f.writtenCount(), 0);
        f.step(0, 1);
        EXPECT_TRUE(f.written(0, 0));
        EXPECT_FALSE(f.written(1, 0));
        f.step(1, 1);
        f.step(2, 1);
        f.step(0, 2);
        f.step(1, 2);
        f.step(2, 2);
        // Rows 0 and 1 are out, which makes 2 x 3 = 6. Row 2 has nothing below it to release it
        // and waits for the finishing step.
        EXPECT_EQ(f.writtenCount(), 6);
        f.finish();
        EXPECT_EQ(f.writtenCount(), 9);
    }
    {
        // Mask 1: the macroblock to the left is final; the last column at once.
        DisplayFixture f(48, 32, TAVLON_FORMAT_RGB32);
        f.setMask(1);
        f.step(0, 0);
        EXPECT_EQ(f.writtenCount(), 0);
        f.step(1, 0);
        EXPECT_TRUE(f.written(0, 0));
        f.step(2, 0);
        EXPECT_TRUE(f.written(1, 0));
        // The last column has no right neighbour to wait for, so this one step writes both
        // macroblock 1 and macroblock 2.
        EXPECT_TRUE(f.written(2, 0));
        f.step(0, 1);
        f.step(1, 1);
        f.step(2, 1);
        EXPECT_EQ(f.writtenCount(), 6);
        const std::vector<uint8_t> before = f.output();
        f.finish();
        // With this mask the steps have already written everything, so finishing must leave the
        // output byte for byte as it was.
        EXPECT_TRUE(f.output() == before);
    }
    {
        // Mask 1 on a picture one macroblock wide: each macroblock in its own step.
        DisplayFixture f(16, 48, TAVLON_FORMAT_RGB32);
        f.setMask(1);
        for (int my = 0; my < 3; ++my) {
            f.step(0, my);
            // Column 0 is also the last column here, so the rule for the right edge applies to
            // every step and the count rises by one each time.
            EXPECT_EQ(f.writtenCount(), my + 1);
        }
    }
    {
        // Mask 3 on one macroblock row: everything in the finishing step.
        DisplayFixture f(48, 16, TAVLON_FORMAT_RGB32);
        f.setMask(3);
        for (int mx = 0; mx < 3; ++mx) {
            f.step(mx, 0);
        }
        EXPECT_EQ(f.writtenCount(), 0);
        f.finish();
        EXPECT_EQ(f.writtenCount(), 3);
    }
    {
        // A picture that is not rendered writes nothing.
        DisplayFixture f(48, 48, TAVLON_FORMAT_RGB32);
        f.setMask(63);
        f.state()->render = 0;
        for (int my = 0; my < 3; ++my) {
            for (int mx = 0; mx < 3; ++mx) {
                f.step(mx, my);
            }
        }
        EXPECT_EQ(f.writtenCount(), 0);
    }
}

namespace {

// A luma and chroma picture that rings: a strong vertical edge with small
// bumps on its flat sides, in every macroblock.
void ringingPicture(DisplayFixture& f)
{
    mp4_state* st = f.state();
    const frame_planes& p = f.source();
    for (int y = 0; y < 16 * st->mb_height; ++y) {
        for (int x = 0; x < 16 * st->mb_width; ++x) {
            // Luma jumps from 60 to 200 at column 10 of each macroblock. The bumps at columns 3
            // and 13, on rows 3 and 11, raise the flat sides to 66 and 206, small enough beside
            // the edge to look like ringing.
            const int c = x % 16;
            uint8_t v = c < 10 ? 60 : 200;
            if ((c == 3 || c == 13) && y % 8 == 3) {
                v = static_cast<uint8_t>(v + 6);
            }
            p.y[y * st->luma_stride + x] = v;
        }
    }
    for (int y = 0; y < 8 * st->mb_height; ++y) {
        for (int x = 0; x < 8 * st->mb_width; ++x) {
            // Chroma has its edge at column 5 and a single bump of 76 on the 70 side. The v plane
            // is the complement, so its edge falls from 185 to 65.
            const int c = x % 8;
            uint8_t v = c < 5 ? 70 : 190;
            if (c == 1 && y % 8 == 3) {
                v = 76;
            }
            p.u[y * st->chroma_stride + x] = v;
            p.v[y * st->chroma_stride + x] = static_cast<uint8_t>(255 - v);
        }
    }
}

// Shows the ringing picture under the given mask and returns a copy of the output, since the
// fixture ends with the call. With stepsOnly the finishing step is left out, which exposes what
// the steps alone have written.
std::vector<uint8_t> planarOutput(int width, int height, int32_t mask, bool stepsOnly = false)
{
    DisplayFixture f(width, height, TAVLON_FORMAT_PLANAR_UV);
    ringingPicture(f);
    f.setMask(mask);
    for (int my = 0; my < f.state()->mb_height; ++my) {
        for (int mx = 0; mx < f.state()->mb_width; ++mx) {
            f.step(mx, my);
        }
    }
    if (!stepsOnly) {
        f.finish();
    }
    return f.output();
}

}  // namespace

TEST(MacroblockDisplay, DeringingWritesInTheFinishingStepAndMasksChooseThePlanes)
{
    // Four macroblocks each way leave a 2 x 2 interior inside the outermost ring, the smallest
    // square picture in which deringing can have an effect.
    const int w = 64;
    const int h = 64;
    // The first 64 * 64 = 4096 bytes are luma; the remaining 2048 hold the two chroma planes.
    const size_t luma = static_cast<size_t>(w * h);
    // The display steps write nothing.
    const std::vector<uint8_t> steps = planarOutput(w, h, 63, true);
    EXPECT_TRUE(std::all_of(steps.begin(), steps.end(), [](uint8_t b) { return b == UNTOUCHED; }));

    // Each mask adds one bit to the one before: 31 is 15 + 16 and may change luma only, 63 is 31 +
    // 32 and may change chroma only. The four comparisons below check both the change and the
    // absence of one.
    const std::vector<uint8_t> deblocked = planarOutput(w, h, 15);
    const std::vector<uint8_t> lumaOnly = planarOutput(w, h, 31);
    const std::vector<uint8_t> both = planarOutput(w, h, 63);
    EXPECT_FALSE(std::equal(deblocked.begin(), deblocked.begin() + luma, lumaOnly.begin()));
    EXPECT_TRUE(std::equal(deblocked.begin() + luma, deblocked.end(), lumaOnly.begin() + luma));
    EXPECT_TRUE(std::equal(lumaOnly.begin(), lumaOnly.begin() + luma, both.begin()));
    EXPECT_FALSE(std::equal(deblocked.begin() + luma, deblocked.end(), both.begin() + luma));

    // The outermost ring of macroblocks is never deringed: with two
    // macroblock columns nothing is, and every macroblock is still written.
    const std::vector<uint8_t> narrowDeblocked = planarOutput(32, h, 15);
    const std::vector<uint8_t> narrowDeringed = planarOutput(32, h, 63);
    EXPECT_TRUE(narrowDeblocked == narrowDeringed);
    EXPECT_TRUE(std::none_of(narrowDeringed.begin(), narrowDeringed.end(), [](uint8_t b) { return b == UNTOUCHED; }));
    // And in a wider picture the ring's pixels are those of deblocking alone.
    for (int y = 0; y < 16; ++y) {
        // The first 16 luma rows are the top macroblock row, which lies entirely in the ring.
        EXPECT_TRUE(std::equal(deblocked.begin() + y * w, deblocked.begin() + (y + 1) * w, both.begin() + y * w));
    }
}

TEST(MacroblockDisplay, UserPlanesAreTheDisplayBufferWhenFiltering)
{
    for (int32_t mask : {0, 3, 63}) {
        DisplayFixture f(48, 48, TAVLON_FORMAT_USER_PLANES);
        f.setMask(mask);
        f.showPicture();
        TavlonUserPlanes planes;
        // For this format the output buffer receives a structure of plane pointers and strides
        // instead of pixels. It is copied out because a byte buffer should not be read through a
        // pointer to the structure type.
        std::memcpy(&planes, f.output().data(), sizeof planes);
        // Without filtering the caller is given the source picture itself; any filtering mask must
        // lead to the separate display buffer, which keeps the reference picture unmodified.
        const frame_planes& expected = mask ? f.instance()->display : f.source();
        EXPECT_EQ(planes.y, expected.y) << mask;
        EXPECT_EQ(planes.u, expected.u) << mask;
        EXPECT_EQ(planes.v, expected.v) << mask;
        EXPECT_EQ(planes.y_stride, f.state()->luma_stride);
        EXPECT_EQ(planes.uv_stride, f.state()->luma_stride / 2);
    }
}

// ---- decoded clips --------------------------------------------------------------

namespace {

// Holds the picture size and the still encoded frames in decoding order. After a failed load the
// frame list is empty, so callers assert that it is not before they use the rest.
struct ClipFrames {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> frames;
};

ClipFrames clipFrames(const std::string& name)
{
    ClipFrames c;
    const std::string path = clipPath(name);
    AviVideo video;
    ProbeInfo probe;
    if (path.empty() || !readAviVideo(path, &video) || !probeVideo(path, &probe)) {
        // The function returns a value, so a fatal googletest assertion cannot be used here. The
        // failure is recorded and the empty result stops the caller.
        ADD_FAILURE() << "no clip " << name;
        return c;
    }
    c.width = probe.width;
    c.height = probe.height;
    c.frames = video.frames;
    return c;
}

void setLevel(uint32_t handle, int32_t level)
{
    tavlon(handle, TAVLON_SET_POSTPROCESSING, &level, nullptr);
}

// Copies the visible part of frame 1 row by row, without stride padding, so pictures of two
// instances can be compared directly. Rows of u and v alternate in the result, which is harmless
// as long as both sides come from this function.
std::vector<uint8_t> newestReference(decoder_instance* inst)
{
    const mp4_state* st = inst->state;
    std::vector<uint8_t> planes;
    const frame_planes& p = inst->interior[1];
    for (int y = 0; y < st->height; ++y) {
        planes.insert(planes.end(), p.y + y * st->luma_stride, p.y + y * st->luma_stride + st->width);
    }
    for (int y = 0; y < st->height / 2; ++y) {
        planes.insert(planes.end(), p.u + y * st->chroma_stride, p.u + y * st->chroma_stride + st->width / 2);
        planes.insert(planes.end(), p.v + y * st->chroma_stride, p.v + y * st->chroma_stride + st->width / 2);
    }
    return planes;
}

}  // namespace

TEST(DisplayClip, PostprocessingNeverChangesTheReferencePictures)
{
    const ClipFrames clip = clipFrames("mpeg4-176x144.avi");
    ASSERT_FALSE(clip.frames.empty());
    const size_t bytes = static_cast<size_t>(clip.width * clip.height * 4);
    // A at level 0 throughout, B at level 63 throughout, C at 63 until the
    // last frame, which it shows at level 0.
    ScopedInstance a(801, clip.width, clip.height, 500, TAVLON_FORMAT_RGB32);
    ScopedInstance b(802, clip.width, clip.height, 500, TAVLON_FORMAT_RGB32);
    ScopedInstance c(803, clip.width, clip.height, 500, TAVLON_FORMAT_RGB32);
    setLevel(801, 0);
    setLevel(802, 63);
    setLevel(803, 63);
    std::vector<uint8_t> outA(bytes), outB(bytes), outC(bytes);
    bool filteredDiffers = false;
    for (size_t n = 0; n < clip.frames.size(); ++n) {
        if (n + 1 == clip.frames.size()) {
            // The level changes before the last frame is decoded. C can then match A only if
            // filtering the earlier pictures left nothing behind in the references this frame is
            // predicted from.
            setLevel(803, 0);
        }
        TavlonFrame fa = frameOf(clip.frames[n], outA.data(), 1);
        TavlonFrame fb = frameOf(clip.frames[n], outB.data(), 1);
        TavlonFrame fc = frameOf(clip.frames[n], outC.data(), 1);
        ASSERT_EQ(tavlon(801, TAVLON_DECODE, &fa, nullptr), TAVLON_OK);
        ASSERT_EQ(tavlon(802, TAVLON_DECODE, &fb, nullptr), TAVLON_OK);
        ASSERT_EQ(tavlon(803, TAVLON_DECODE, &fc, nullptr), TAVLON_OK);
        EXPECT_TRUE(newestReference(a.get()) == newestReference(b.get())) << "frame " << n;
        // Remembers whether filtering ever changed the shown picture; without this the test would
        // also pass if the level had no effect at all.
        filteredDiffers = filteredDiffers || outA != outB;
    }
    EXPECT_TRUE(filteredDiffers);
    // The buffers are reused for every frame, so this compares the last picture only.
    EXPECT_TRUE(outA == outC);
}

TEST(DisplayClip, Rgb32IsFfmpegsConversionOfTheSameDecodeWithinTwoLevels)
{
    // 200 x 120: the last macroblock column goes through the edge converter.
    const ClipFrames clip = clipFrames("mpeg4-200x120.avi");
    ASSERT_FALSE(clip.frames.empty());
    const int w = clip.width;
    const int h = clip.height;
    // Both instances decode the same data, one to planar output and one to RGB32, so what differs
    // from ffmpeg's result is the colour conversion and not the decoding.
    ScopedInstance planar(811, w, h, 500, TAVLON_FORMAT_PLANAR_UV);
    ScopedInstance rgb(812, w, h, 500, TAVLON_FORMAT_RGB32);
    std::string yuvFile = std::string(ZEMB_BINARY_DIR) + "/test-media/codec/display-200x120.yuv";
    std::FILE* out = std::fopen(yuvFile.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::vector<uint8_t> yuv(static_cast<size_t>(w * h * 3 / 2));
    std::vector<uint8_t> ours;
    for (const std::vector<uint8_t>& data : clip.frames) {
        std::vector<uint8_t> pixels(static_cast<size_t>(w * h * 4));
        TavlonFrame fp = frameOf(data, yuv.data(), 1);
        TavlonFrame fr = frameOf(data, pixels.data(), 1);
        ASSERT_EQ(tavlon(811, TAVLON_DECODE, &fp, nullptr), TAVLON_OK);
        ASSERT_EQ(tavlon(812, TAVLON_DECODE, &fr, nullptr), TAVLON_OK);
        // The pictures are appended without headers, each w * h * 3 / 2 bytes, or 36000 at 200 x
        // 120. That is why ffmpeg has to be told the size and pixel format.
        ASSERT_EQ(std::fwrite(yuv.data(), 1, yuv.size(), out), yuv.size());
        ours.insert(ours.end(), pixels.begin(), pixels.end());
    }
    // Closing flushes the buffered data, so it must come before ffmpeg opens the file.
    std::fclose(out);
    std::string theirs;
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    ASSERT_EQ(runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-f", "rawvideo", "-pix_fmt",
                          "yuv420p", "-s", size, "-i", yuvFile, "-f", "rawvideo", "-pix_fmt", "bgra", "-"},
                         &theirs),
              0);
    std::remove(yuvFile.c_str());
    // Equal lengths make the shared index below valid and show that ffmpeg returned every picture.
    ASSERT_EQ(theirs.size(), ours.size());
    int largest = 0;
    long exact = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        // Every fourth byte is alpha in bgra and is left out; only the three colour samples are
        // compared.
        if (i % 4 != 3) {
            // The captured output is a string whose char may be signed, so the cast is needed: a
            // sample of 200 could otherwise be read as -56.
            const int d = std::abs(ours[i] - static_cast<uint8_t>(theirs[i]));
            largest = std::max(largest, d);
            exact += d == 0 ? 1 : 0;
        }
    }
    std::printf("RGB32 display of %zu pictures against ffmpeg's bgra: %.1f%% of samples equal, largest difference %d\n",
                clip.frames.size(), 100.0 * exact / (static_cast<double>(ours.size()) * 3 / 4), largest);
    EXPECT_LE(largest, 2);
}

TEST(DisplayClip, PortableAndSse2FormsShowTheSameBytes)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    const ClipFrames clip = clipFrames("mpeg4-200x120.avi");
    ASSERT_FALSE(clip.frames.empty());
    for (int32_t format : {TAVLON_FORMAT_RGB32_BOTTOM_UP, TAVLON_FORMAT_RGB565, TAVLON_FORMAT_YUY2}) {
        for (int32_t level : {0, 30, 60}) {
            // Index 0 collects the output of the installed functions and index 1 that of the
            // portable ones, with all pictures joined so that a difference in any frame is found.
            std::vector<uint8_t> shown[2];
            for (int portable = 0; portable < 2; ++portable) {
                ScopedInstance inst(821, clip.width, clip.height, 500, format);
                if (portable) {
                    fill_portable_functions(&funcs);
                    // The instance was created with the functions installed at that time. Setting
                    // the same output format again makes it pick its converters from the replaced
                    // table.
                    TavlonInitParams p = initParams(clip.width, clip.height, 500, format);
                    tavlon(821, TAVLON_SET_OUTPUT_FORMAT, &p, nullptr);
                }
                // Both arguments are small integers passed in the pointer itself, not addresses.
                // The second is 1 only at level 60, so both of its settings are covered.
                tavlon(821, TAVLON_SET_NOISE, reinterpret_cast<void*>(intptr_t{3}),
                       reinterpret_cast<void*>(intptr_t{level == 60}));
                setLevel(821, level);
                // The size is asked from the library because the three formats differ in bytes per
                // pixel.
                const int64_t bytes = output_buffer_bytes(inst.state(), 0);
                std::vector<uint8_t> out(static_cast<size_t>(bytes));
                for (const std::vector<uint8_t>& data : clip.frames) {
                    TavlonFrame f = frameOf(data, out.data(), 1);
                    ASSERT_EQ(tavlon(821, TAVLON_DECODE, &f, nullptr), TAVLON_OK);
                    shown[portable].insert(shown[portable].end(), out.begin(), out.end());
                }
                int32_t simd = 0;
                int32_t threeDNow = 0;
                // Puts the normal functions back into the global table, so the next pass starts
                // with an instance built on them.
                InstallCpuVariants(&simd, &threeDNow);
            }
            EXPECT_TRUE(shown[0] == shown[1]) << "format " << format << " level " << level;
        }
    }
}
