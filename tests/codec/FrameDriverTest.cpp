// The frame driver and the planar display: repeat frames, output formats 3,
// 13 and 12, macroblocks cut by the picture edge, and the re-parse of a
// stream whose video object layer header is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "BitWriter.h"
#include "ClipDecoding.h"
#include "CodecTestSupport.h"
#include "StreamBuilder.h"
#include "TestMedia.h"
#include "codec/macroblock_display.h"
#include "codec/output_format.h"

using namespace codec_test;

namespace {

// Decodes real clips and hand-made planes and compares the pixels that come out. Clip frames go
// through decodeInto, which wraps the data and an output buffer into a TavlonFrame and sends it to
// TAVLON_DECODE; the edge test calls MacroblockOutput directly on planes it has filled itself.
// What a call shows depends on the calls before it, because the instance keeps its references and,
// for packed frames, a second picture, so the order of calls within a test matters. IntraFrame
// carries a clip's first frame together with the picture size needed to open an instance.
struct IntraFrame {
    std::vector<uint8_t> data;
    int width = 0;
    int height = 0;
};

// Fatal assertions need a function that returns void, so a missing or unreadable clip is recorded
// with ADD_FAILURE and an empty frame of size 0 x 0 is returned. The caller carries on with that
// value, and the test is already marked as failed.
IntraFrame firstFrameOf(const std::string& clip)
{
    IntraFrame f;
    const std::string path = clipPath(clip);
    AviVideo video;
    ProbeInfo probe;
    if (path.empty() || !readAviVideo(path, &video) || !probeVideo(path, &probe)) {
        ADD_FAILURE() << "no clip " << clip;
        return f;
    }
    f.data = video.frames[0];
    f.width = probe.width;
    f.height = probe.height;
    return f;
}

// The output must hold a whole picture in the instance's format, since only its address is passed
// on. With render at 0 the frame is processed and the output stays untouched.
int32_t decodeInto(uint32_t handle, const std::vector<uint8_t>& data, std::vector<uint8_t>* output, int32_t render)
{
    TavlonFrame f = frameOf(data, output->data(), render);
    return tavlon(handle, TAVLON_DECODE, &f, nullptr);
}

// A full luma plane and two chroma planes of a quarter each: 176 x 144 gives 25344 * 3 / 2 = 38016
// bytes. The cast comes first so that the product is computed in size_t.
size_t pictureBytes(int width, int height)
{
    return static_cast<size_t>(width) * height * 3 / 2;
}

}  // namespace

TEST(FrameDriver, RepeatFrameShowsTheNewestReferenceAgain)
{
    const IntraFrame intra = firstFrameOf("mpeg4-intra.avi");
    ScopedInstance inst(90, intra.width, intra.height, 500, TAVLON_FORMAT_PLANAR_UV);
    std::vector<uint8_t> decoded(pictureBytes(intra.width, intra.height), 0);
    ASSERT_EQ(decodeInto(90, intra.data, &decoded, 1), TAVLON_OK);

    // The buffer is filled with 0xAA so that a picture written by the repeat frame can be told
    // from a call that writes nothing. The result is TAVLON_NO_PICTURE in both cases, so only the
    // bytes show the difference.
    std::vector<uint8_t> output(decoded.size(), 0xAA);
    EXPECT_EQ(decodeInto(90, {0x7F}, &output, 1), TAVLON_NO_PICTURE);
    EXPECT_TRUE(output == decoded);

    std::fill(output.begin(), output.end(), 0xAA);
    EXPECT_EQ(decodeInto(90, {0x7F}, &output, 0), TAVLON_NO_PICTURE);
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](uint8_t b) { return b == 0xAA; }));

    EXPECT_EQ(decodeInto(90, {0x7F, 0x00}, &output, 1), TAVLON_NO_PICTURE);
    EXPECT_TRUE(output == decoded);

    std::fill(output.begin(), output.end(), 0xAA);
    // Three bytes are no longer a repeat frame, even though they start with 0x7F: nothing is
    // drawn, and the buffer keeps its fill.
    EXPECT_EQ(decodeInto(90, {0x7F, 0x00, 0x00}, &output, 1), TAVLON_NO_PICTURE);
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](uint8_t b) { return b == 0xAA; }));
}

TEST(FrameDriver, PlanarFormatsOrderTheChromaPlanesAndUserPlanesPointIntoTheDecoder)
{
    const IntraFrame intra = firstFrameOf("mpeg4-intra.avi");
    const int w = intra.width;
    const int h = intra.height;
    ScopedInstance inst(91, w, h, 500, TAVLON_FORMAT_PLANAR_UV);
    std::vector<uint8_t> uFirst(pictureBytes(w, h));
    ASSERT_EQ(decodeInto(91, intra.data, &uFirst, 1), TAVLON_OK);

    // The format is changed on the live instance and the same intra frame is decoded again. An
    // intra picture does not depend on earlier ones, so the two outputs may differ in plane order
    // alone.
    TavlonInitParams format = initParams(w, h, 500, TAVLON_FORMAT_PLANAR_VU);
    ASSERT_EQ(tavlon(91, TAVLON_SET_OUTPUT_FORMAT, &format, nullptr), TAVLON_OK);
    std::vector<uint8_t> vFirst(pictureBytes(w, h));
    ASSERT_EQ(decodeInto(91, intra.data, &vFirst, 1), TAVLON_OK);
    const size_t luma = static_cast<size_t>(w) * h;
    const size_t chroma = luma / 4;
    EXPECT_TRUE(std::equal(uFirst.begin(), uFirst.begin() + luma, vFirst.begin()));
    // The quarter that follows the luma in the first output must be the last quarter of the
    // second, and the other way round.
    EXPECT_TRUE(std::equal(uFirst.begin() + luma, uFirst.begin() + luma + chroma, vFirst.begin() + luma + chroma));
    EXPECT_TRUE(std::equal(uFirst.begin() + luma + chroma, uFirst.end(), vFirst.begin() + luma));

    format.output_format = TAVLON_FORMAT_USER_PLANES;
    ASSERT_EQ(tavlon(91, TAVLON_SET_OUTPUT_FORMAT, &format, nullptr), TAVLON_OK);
    // For this format the output argument is a structure that receives plane pointers and strides,
    // not a pixel buffer.
    TavlonUserPlanes planes{};
    TavlonFrame f = frameOf(intra.data, &planes, 1);
    ASSERT_EQ(tavlon(91, TAVLON_DECODE, &f, nullptr), TAVLON_OK);
    ASSERT_NE(planes.y, nullptr);
    EXPECT_EQ(planes.y_stride, inst.state()->luma_stride);
    EXPECT_EQ(planes.uv_stride, inst.state()->chroma_stride);
    for (int y = 0; y < h; ++y) {
        // The planes are the decoder's own, with borders beside each row, so the stride is wider
        // than the picture and the comparison goes row by row.
        ASSERT_EQ(std::memcmp(planes.y + static_cast<ptrdiff_t>(y) * planes.y_stride, &uFirst[static_cast<size_t>(y) * w],
                              static_cast<size_t>(w)),
                  0)
            << "row " << y;
    }
    EXPECT_EQ(planes.u[0], uFirst[luma]);
    EXPECT_EQ(planes.v[0], uFirst[luma + chroma]);
}

TEST(MacroblockOutput, WritesOnlyThePartOfEdgeMacroblocksInsideThePicture)
{
    for (int32_t code : {TAVLON_FORMAT_PLANAR_UV, TAVLON_FORMAT_PLANAR_VU}) {
        // 40 x 24 needs 3 x 2 macroblocks, which cover 48 x 32. The last column has 40 - 32 = 8
        // columns inside the picture and the last row 24 - 16 = 8 lines; the rest must not be
        // written.
        const int w = 40;
        const int h = 24;
        ScopedInstance inst(92, w, h, 500, code);
        decoder_instance* d = inst.get();
        mp4_state* st = d->state;
        const frame_planes& p = d->interior[2];
        // The whole macroblock area is filled, including the part outside the picture. The values
        // change with both x and y and stay below 256 (at most 47 + 3 * 31 = 140), so a shifted
        // row or column is noticed.
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 48; ++x) {
                p.y[y * st->luma_stride + x] = static_cast<uint8_t>(x + 3 * y);
            }
        }
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 24; ++x) {
                p.u[y * st->chroma_stride + x] = static_cast<uint8_t>(100 + x + 2 * y);
                p.v[y * st->chroma_stride + x] = static_cast<uint8_t>(200 - x - y);
            }
        }
        // No decode call runs here to bring a render flag along, so the test sets it itself.
        st->render = 1;
        std::vector<uint8_t> out(pictureBytes(w, h), 0);  // exactly the picture: the sanitizer sees any overrun
        for (int my = 0; my < st->mb_height; ++my) {
            for (int mx = 0; mx < st->mb_width; ++mx) {
                MacroblockOutput(d, &p, out.data(), w, mx, my);
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(out[y * w + x], static_cast<uint8_t>(x + 3 * y)) << x << "," << y;
            }
        }
        // The luma takes 40 * 24 = 960 bytes and each chroma plane 240, so the two planes start at
        // 960 and 1200. The format code decides which of them is U.
        const uint8_t* first = &out[w * h];
        const uint8_t* second = first + w * h / 4;
        const uint8_t* u = code == TAVLON_FORMAT_PLANAR_UV ? first : second;
        const uint8_t* v = code == TAVLON_FORMAT_PLANAR_UV ? second : first;
        for (int y = 0; y < h / 2; ++y) {
            for (int x = 0; x < w / 2; ++x) {
                ASSERT_EQ(u[y * w / 2 + x], static_cast<uint8_t>(100 + x + 2 * y)) << x << "," << y;
                ASSERT_EQ(v[y * w / 2 + x], static_cast<uint8_t>(200 - x - y)) << x << "," << y;
            }
        }
    }
}

TEST(FrameDriver, MissingVideoObjectLayerIsReparsedWithWiderIncrements)
{
    // The NTSC clip counts time in 1/30000 s: 15-bit increments, where the
    // init value 15 guesses 4 bits.
    const std::string path = clipPath("mpeg4-ntsc.avi");
    ASSERT_FALSE(path.empty());
    AviVideo video;
    ASSERT_TRUE(readAviVideo(path, &video));
    std::vector<uint8_t> frame = video.frames[0];
    const uint8_t vop[] = {0, 0, 1, 0xB6};
    const auto at = std::search(frame.begin(), frame.end(), std::begin(vop), std::end(vop));
    // Everything before the picture's start code is cut off next, which removes the layer header.
    // Without this check a frame with no such code would be emptied instead.
    ASSERT_NE(at, frame.end());
    frame.erase(frame.begin(), at);

    const IntraFrame size = firstFrameOf("mpeg4-ntsc.avi");
    ScopedInstance inst(93, size.width, size.height, 500, TAVLON_FORMAT_PLANAR_UV);
    std::vector<uint8_t> output(pictureBytes(size.width, size.height));
    ASSERT_EQ(decodeInto(93, frame, &output, 1), TAVLON_OK);
    // The true 30000 cannot be known without the header. What the parser needs is the width of the
    // increment: 30000 lies between 2^14 = 16384 and 2^15 = 32768, so 15 bits fit, and the stored
    // resolution is 32768.
    EXPECT_EQ(inst.state()->vop_time_increment_resolution, 1 << 15);

    Pictures reference;
    ASSERT_TRUE(referencePictures(path, size.width, size.height, &reference));
    // The comparison allows small differences between two decoders; a wrong increment width would
    // misplace all the bits that follow it.
    EXPECT_GE(psnrY(output, reference[0], size.width, size.height), 40.0);
}

TEST(FrameDriver, PackedFrameKeepsItsSecondPictureForTheNextCall)
{
    const std::string path = clipPath("mpeg4-176x144.avi");
    ASSERT_FALSE(path.empty());
    AviVideo video;
    ProbeInfo probe;
    ASSERT_TRUE(readAviVideo(path, &video) && probeVideo(path, &probe));
    Pictures reference;
    ASSERT_TRUE(referencePictures(path, probe.width, probe.height, &reference));

    // User data that announces packed frames after the video object layer
    // (before the group of pictures), and the P picture that follows the I
    // picture in the same frame.
    std::vector<uint8_t> packed = video.frames[0];
    const uint8_t gov[] = {0, 0, 1, 0xB3};
    const uint8_t vop[] = {0, 0, 1, 0xB6};
    auto at = std::search(packed.begin(), packed.end(), std::begin(gov), std::end(gov));
    if (at == packed.end()) {
        at = std::search(packed.begin(), packed.end(), std::begin(vop), std::end(vop));
    }
    ASSERT_NE(at, packed.end());
    const std::string marker = "Zemb500p";
    std::vector<uint8_t> userData = {0, 0, 1, 0xB2};
    userData.insert(userData.end(), marker.begin(), marker.end());
    // The insertion makes the iterator invalid, so the P picture is added afterwards through a
    // fresh end().
    packed.insert(at, userData.begin(), userData.end());
    packed.insert(packed.end(), video.frames[1].begin(), video.frames[1].end());

    TavlonInitParams init = initParams(probe.width, probe.height, 500, TAVLON_FORMAT_PLANAR_UV);
    // The instance is opened by hand because this field has to be set before init, and it is
    // therefore released by hand at the end.
    init.bframe_buffering = 1;
    ASSERT_EQ(tavlon(94, TAVLON_INIT, &init, nullptr), TAVLON_OK);
    std::vector<uint8_t> output(pictureBytes(probe.width, probe.height));

    // The I picture is shown; the P picture waits.
    ASSERT_EQ(decodeInto(94, packed, &output, 1), TAVLON_OK);
    EXPECT_GE(psnrY(output, reference[0], probe.width, probe.height), 40.0);

    // The next call decodes the kept P picture in place of its own and shows
    // the I picture once more.
    BitWriter w;
    // This P picture is marked as not coded and carries no image. It stands for the placeholder
    // that follows a packed frame in a stream.
    VopFields notCoded;
    notCoded.type = 1;
    notCoded.coded = false;
    notCoded.resolution = 25;
    writeVop(w, notCoded);
    ASSERT_EQ(decodeInto(94, w.data(), &output, 1), TAVLON_OK);
    EXPECT_GE(psnrY(output, reference[0], probe.width, probe.height), 40.0);

    // The P picture is now the newest reference.
    EXPECT_EQ(decodeInto(94, {0x7F}, &output, 1), TAVLON_NO_PICTURE);
    EXPECT_GE(psnrY(output, reference[1], probe.width, probe.height), 40.0);
    EXPECT_LT(psnrY(reference[0], reference[1], probe.width, probe.height), 40.0);
    tavlon(94, TAVLON_RELEASE, nullptr, nullptr);
}
