// Short-header pictures written by hand: every source format with its GOB
// layout, GOB headers and their quantiser, prediction across GOBs, not-coded
// macroblocks, stuffing, and damaged GOB layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "BitWriter.h"
#include "CodecTestSupport.h"
#include "codec/short_header.h"

using namespace codec_test;

namespace {

constexpr uint32_t kHandle = 0x263;

struct Format {
    int code, width, height, perGob, gobs;
};

const Format formats[] = {
    {1, 128, 96, 8, 6}, {2, 176, 144, 11, 9}, {3, 352, 288, 22, 18}, {4, 704, 576, 88, 18}, {5, 1408, 1152, 352, 18},
};

// The luma DC (8-bit intra DC, 1..254 without 128) of macroblock n.
int dcOf(int n)
{
    const int v = 20 + (n * 37) % 200;
    return v == 128 ? 129 : v;
}

// Picture header: marker, temporal reference, type bits, source format,
// coding type, four zero bits, quantiser, CPM 0, no PEI.
void writePictureHeader(BitWriter& w, int sourceFormat, bool predicted, int quant, int tr = 0)
{
    w.put(0x20, 22).put(static_cast<uint32_t>(tr), 8).put(1, 1).put(0, 1).put(0, 3);
    w.put(static_cast<uint32_t>(sourceFormat), 3).put(predicted ? 1 : 0, 1).put(0, 4);
    w.put(static_cast<uint32_t>(quant), 5).put(0, 1).put(0, 1);
}

// GOB header: zero stuffing to the byte boundary, marker, number, frame id, quantiser.
void writeGobHeader(BitWriter& w, int number, int quant)
{
    w.align();
    w.put(1, 17).put(static_cast<uint32_t>(number), 5).put(0, 2).put(static_cast<uint32_t>(quant), 5);
}

// An intra macroblock of an I picture without coefficients: MCBPC type 3,
// CBPY 0, then the six DC values.
void writeFlatIntra(BitWriter& w, int luma, int chroma)
{
    w.bits("1").bits("0011");
    for (int b = 0; b < 6; ++b) {
        w.put(static_cast<uint32_t>(b < 4 ? luma : chroma), 8);
    }
}

// An inter macroblock without coefficients and with a vector difference of
// motion codes (x, y): COD 0, MCBPC type 0, CBPY 0 (coded as intra 15).
void writeInter(BitWriter& w, const char* mvdX, const char* mvdY)
{
    w.bits("0").bits("1").bits("11").bits(mvdX).bits(mvdY);
}

// The I picture of a source format: flat macroblocks of dcOf(n).
std::vector<uint8_t> flatIntraPicture(const Format& f)
{
    BitWriter w;
    writePictureHeader(w, f.code, false, 8);
    for (int n = 0; n < f.perGob * f.gobs; ++n) {
        writeFlatIntra(w, dcOf(n), 100);
    }
    w.align();
    return w.data();
}

// A P picture of a source format with every macroblock not coded.
std::vector<uint8_t> notCodedPicture(const Format& f, int tr)
{
    BitWriter w;
    writePictureHeader(w, f.code, true, 8, tr);
    for (int n = 0; n < f.perGob * f.gobs; ++n) {
        w.put(1, 1);
    }
    w.align();
    return w.data();
}

class ShortHeader : public ::testing::Test {
protected:
    void open(int width, int height)
    {
        instance_.reset(new ScopedInstance(kHandle, width, height, 500, TAVLON_FORMAT_PLANAR_UV));
        width_ = width;
        height_ = height;
        output_.assign(static_cast<size_t>(width) * height * 3 / 2, 7);
    }
    int decode(const std::vector<uint8_t>& frame)
    {
        TavlonFrame f = frameOf(frame, output_.data(), 1);
        return tavlon(kHandle, TAVLON_DECODE, &f, nullptr);
    }
    int luma(int x, int y) const { return output_[static_cast<size_t>(y) * width_ + x]; }
    mp4_state* state() const { return instance_->state(); }

    // Every luma sample of macroblock n of a picture is `value(n)`.
    void expectFlatMacroblocks(const std::function<int(int)>& value)
    {
        const int mbw = width_ / 16;
        for (int n = 0; n < mbw * (height_ / 16); ++n) {
            const int x0 = 16 * (n % mbw);
            const int y0 = 16 * (n / mbw);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(luma(x0 + x, y0 + y), value(n)) << "macroblock " << n << " at " << x << "," << y;
        }
    }

    std::unique_ptr<ScopedInstance> instance_;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> output_;
};

}  // namespace

TEST_F(ShortHeader, EverySourceFormatPlacesItsGobs)
{
    for (const Format& f : formats) {
        SCOPED_TRACE(f.code);
        open(f.width, f.height);
        ASSERT_EQ(decode(flatIntraPicture(f)), TAVLON_OK);
        EXPECT_EQ(state()->codec_version, 263);
        EXPECT_EQ(state()->num_mb_in_gob, f.perGob);
        EXPECT_EQ(state()->num_gobs_in_vop, f.gobs);
        EXPECT_EQ(state()->mb_num, f.perGob * f.gobs);
        expectFlatMacroblocks(dcOf);
        // A picture whose macroblocks are all not coded shows the same picture.
        ASSERT_EQ(decode(notCodedPicture(f, 1)), TAVLON_OK);
        expectFlatMacroblocks(dcOf);
    }
}

TEST_F(ShortHeader, ASourceFormatOfAnotherSizeIsRefused)
{
    open(176, 144);
    for (const Format& f : formats) {
        if (f.code == 2) {
            continue;
        }
        EXPECT_EQ(decode(flatIntraPicture(f)), TAVLON_NO_PICTURE) << f.code;
    }
    EXPECT_TRUE(std::all_of(output_.begin(), output_.end(), [](uint8_t v) { return v == 7; }));
    // Source formats 0, 6 and 7 hold no picture of this decoder.
    for (int code : {0, 6, 7}) {
        Format f = formats[1];
        f.code = code;
        EXPECT_EQ(decode(flatIntraPicture(f)), TAVLON_NO_PICTURE) << code;
    }
    // The right size still decodes.
    EXPECT_EQ(decode(flatIntraPicture(formats[1])), TAVLON_OK);
}

TEST_F(ShortHeader, NotCodedMacroblocksAreCopiedIntoEveryNewPicture)
{
    // The references alternate between two buffers: a macroblock that a P
    // picture changed must be copied again by every not-coded picture after
    // it, or it shows the older picture.
    const Format& f = formats[1];
    open(f.width, f.height);
    ASSERT_EQ(decode(flatIntraPicture(f)), TAVLON_OK);
    auto changed = [](int n) { return n % 3 == 0 ? 255 - dcOf(n) : dcOf(n); };
    BitWriter w;
    writePictureHeader(w, f.code, true, 8, 1);
    for (int n = 0; n < f.perGob * f.gobs; ++n) {
        if (n % 3 == 0) {
            // COD 0, MCBPC type 3 (intra) of P pictures, CBPY 0, six DC values.
            w.bits("0").bits("00011").bits("0011");
            for (int b = 0; b < 6; ++b) {
                w.put(static_cast<uint32_t>(b < 4 ? changed(n) : 100), 8);
            }
        } else {
            w.put(1, 1);
        }
    }
    w.align();
    ASSERT_EQ(decode(w.data()), TAVLON_OK);
    expectFlatMacroblocks(changed);
    for (int tr = 2; tr <= 4; ++tr) {
        ASSERT_EQ(decode(notCodedPicture(f, tr)), TAVLON_OK);
        expectFlatMacroblocks(changed);
    }
}

TEST_F(ShortHeader, GobHeadersSetTheQuantiserAndAGobWithoutOneKeepsIt)
{
    const Format& f = formats[1];
    open(f.width, f.height);
    ASSERT_EQ(decode(flatIntraPicture(f)), TAVLON_OK);
    BitWriter w;
    writePictureHeader(w, f.code, true, 4, 1);
    for (int gob = 0; gob < f.gobs; ++gob) {
        // GOBs 1..8 carry headers with quantiser 10 + gob, except GOB 5.
        if (gob > 0 && gob != 5) {
            writeGobHeader(w, gob, 10 + gob);
        }
        for (int i = 0; i < f.perGob; ++i) {
            if (gob == 7 && i == 3) {
                // MCBPC type 1 (inter with DQUANT), CBPY 0, DQUANT +2, vector (0, 0).
                w.bits("0").bits("011").bits("11").bits("11").bits("1").bits("1");
            } else {
                writeInter(w, "1", "1");
            }
        }
    }
    w.align();
    ASSERT_EQ(decode(w.data()), TAVLON_OK);
    mp4_state* st = state();
    for (int gob = 0; gob < f.gobs; ++gob) {
        for (int i = 0; i < f.perGob; ++i) {
            int expected = gob == 0 ? 4 : (gob == 5 ? 14 : 10 + gob);
            if (gob == 7 && i >= 3) {
                expected = 19;
            }
            EXPECT_EQ(st->quant_store[mb_index(st, i, gob)], expected) << "GOB " << gob << ", macroblock " << i;
        }
    }
    expectFlatMacroblocks(dcOf);
}

TEST_F(ShortHeader, VectorsPredictAcrossGobsWithoutHeadersOnly)
{
    const Format& f = formats[1];
    open(f.width, f.height);
    ASSERT_EQ(decode(flatIntraPicture(f)), TAVLON_OK);
    for (bool headers : {false, true}) {
        SCOPED_TRACE(headers);
        BitWriter w;
        writePictureHeader(w, f.code, true, 4, headers ? 2 : 1);
        for (int gob = 0; gob < f.gobs; ++gob) {
            if (headers && gob > 0) {
                writeGobHeader(w, gob, 4);
            }
            for (int i = 0; i < f.perGob; ++i) {
                // The first macroblock of the picture moves by (2, 0); every other
                // one codes a zero difference to its prediction.
                writeInter(w, gob == 0 && i == 0 ? "0010" : "1", "1");
            }
        }
        w.align();
        ASSERT_EQ(decode(w.data()), TAVLON_OK);
        mp4_state* st = state();
        // Row 0 inherits (2, 0) from the left; row 1 predicts from row 0
        // (median of 0, 2, 2) unless a GOB header stands between them.
        EXPECT_EQ(st->mv_x[0][mode_index(st, 5, 0)], 2);
        EXPECT_EQ(st->mv_x[0][mode_index(st, 0, 1)], headers ? 0 : 2);
        EXPECT_EQ(st->mv_x[0][mode_index(st, 10, 8)], headers ? 0 : 2);
    }
}

TEST_F(ShortHeader, IntraStuffingIsSkippedAndDamagedGobsStayInPlace)
{
    const Format& f = formats[0];
    open(f.width, f.height);
    BitWriter w;
    writePictureHeader(w, f.code, false, 8);
    for (int gob = 0; gob < f.gobs; ++gob) {
        if (gob == 2) {
            // A header that names GOB 3 (GOB 2 lost on the way) with
            // quantiser 0, which keeps the running one.
            writeGobHeader(w, 3, 0);
            continue;
        }
        for (int i = 0; i < f.perGob; ++i) {
            if (i == 2) {
                w.bits("000000001");  // macroblock stuffing
            }
            if (gob == 5 && i == 5) {
                w.bits("000000");  // an invalid MCBPC ends the last GOB
                break;
            }
            writeFlatIntra(w, dcOf(gob * f.perGob + i), 100);
        }
    }
    w.align();
    ASSERT_EQ(decode(w.data()), TAVLON_OK);
    EXPECT_EQ(state()->quantizer, 8);
    const int mbw = f.width / 16;
    for (int n = 0; n < mbw * (f.height / 16); ++n) {
        const int gob = n / f.perGob;
        const int i = n % f.perGob;
        if (gob == 2 || (gob == 5 && i >= 5)) {
            continue;  // not decoded: whatever the target held
        }
        EXPECT_EQ(luma(16 * (n % mbw), 16 * (n / mbw)), dcOf(n)) << "macroblock " << n;
    }
}
