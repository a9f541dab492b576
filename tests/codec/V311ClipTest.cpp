// Codec version 311 clips made by ffmpeg's msmpeg4 encoder decode close to
// ffmpeg's own decode of the same files, and the portable and SSE2 kernel
// forms give the same pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "TestMedia.h"
#include "codec/cpu_dispatch.h"
#include "codec/macroblock_display.h"

using namespace codec_test;

namespace {

// The size has to match the file, because it sets the size of the output buffer and the places
// where ffmpeg's raw output is cut into pictures.
struct Clip {
    const char* name;
    int width;
    int height;
};

// GoogleTest finds this through the namespace of Clip and prints the clip name for a test
// parameter instead of the raw bytes of the struct.
void PrintTo(const Clip& clip, std::ostream* os)
{
    *os << clip.name;
}

// 200x120 and 18x34 are not multiples of 16, so their last macroblocks reach beyond the picture.
// 18x34 also has chroma planes of the odd size 9x17.
const Clip clips[] = {
    {"v311-320x240.avi", 320, 240},        {"v311-176x144-q2.avi", 176, 144}, {"v311-200x120-q31.avi", 200, 120},
    {"v311-352x288-intra.avi", 352, 288}, {"v311-144x112-long.avi", 144, 112}, {"v311-18x34.avi", 18, 34},
};

// One picture in yuv420p layout: W x H luma, then the two chroma planes of
// (W + 1) / 2 x (H + 1) / 2.
using Picture = std::vector<uint8_t>;

// For 18x34 this is 612 luma bytes plus twice 9 * 17 = 153, together 918. Rounding the halves up
// keeps the last chroma column and row of odd sizes.
size_t pictureSize(int w, int h)
{
    return static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
}

// The source advances by its stride and the target by the width, so the bytes between the rows of
// a reference picture are dropped and the copy can be compared byte by byte.
void copyPlane(const uint8_t* src, int stride, int w, int h, uint8_t* dst)
{
    for (int y = 0; y < h; ++y) {
        std::memcpy(dst + static_cast<size_t>(y) * w, src + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(w));
    }
}

// The newest reference picture of an instance.
Picture newestPicture(const decoder_instance* inst)
{
    const mp4_state* st = inst->state;
    const int w = st->width;
    const int h = st->height;
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    Picture p(pictureSize(w, h));
    // The planes are packed without gaps in the order Y, U, V. For 18x34 U starts at byte 612 and
    // V at 612 + 153 = 765.
    copyPlane(inst->interior[1].y, st->luma_stride, w, h, p.data());
    copyPlane(inst->interior[1].u, st->chroma_stride, cw, ch, p.data() + static_cast<size_t>(w) * h);
    copyPlane(inst->interior[1].v, st->chroma_stride, cw, ch, p.data() + static_cast<size_t>(w) * h + cw * ch);
    return p;
}

// Decodes every frame of a clip through the entry, rendered into planar
// output, and collects the newest reference pictures. Every rendered picture
// must be the picture just decoded; with post-processing (level pp) the
// output is filtered and the reference is not.
std::vector<Picture> decodeClip(const AviVideo& video, int w, int h, bool portable, int pp = 0)
{
    std::vector<Picture> pictures;
    ScopedInstance inst(7311, w, h, 311, TAVLON_FORMAT_PLANAR_UV);
    if (portable) {
        // This overwrites the global table `funcs` and not something inside the instance, so the
        // change lasts until InstallCpuVariants() is called at the end.
        fill_portable_functions(&funcs);
    }
    if (pp) {
        // Whatever the call prints is captured and dropped, which keeps it out of the test log.
        // Each CaptureStdout() needs its GetCapturedStdout() before the next capture starts.
        testing::internal::CaptureStdout();
        tavlon(inst.handle(), TAVLON_SET_POSTPROCESSING, &pp, nullptr);
        testing::internal::GetCapturedStdout();
    }
    Picture output(pictureSize(w, h));
    int differing = 0;
    for (const std::vector<uint8_t>& data : video.frames) {
        TavlonFrame frame = frameOf(data, output.data(), 1);
        EXPECT_EQ(tavlon(inst.handle(), TAVLON_DECODE, &frame, nullptr), TAVLON_OK);
        // The reference is copied right after its frame is decoded, since the next frame brings a
        // new newest picture.
        pictures.push_back(newestPicture(inst.get()));
        if (!pp) {
            EXPECT_TRUE(output == pictures.back()) << "frame " << pictures.size() - 1;
        } else if (output != pictures.back()) {
            // A filter may leave a single picture unchanged, so differing frames are only counted
            // here. The check after the loop asks for at least one in the whole clip.
            ++differing;
        }
    }
    // Once a filtering display variant exists, the output differs somewhere.
    if (pp && display_variant_for_mask(inst.state()->postproc_mask).step != MacroblockDisplay_nopostproc) {
        EXPECT_GT(differing, 0);
    }
    // Puts the CPU's own kernel forms back into the global table, so that a portable run does not
    // carry over into the next decode. The two flags are needed for the call and not read
    // afterwards.
    int32_t simd = 0;
    int32_t three_d_now = 0;
    InstallCpuVariants(&simd, &three_d_now);
    return pictures;
}

// ffmpeg writes the decoded pictures to its standard output one after another without headers.
// They are cut at multiples of the picture size, and an incomplete picture at the end is dropped,
// which then shows as a different frame count in the test.
std::vector<Picture> ffmpegPictures(const std::string& path, int w, int h)
{
    std::string raw;
    const int status = runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1",
                                   "-c:v", "msmpeg4v3", "-i", path, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"},
                                  &raw);
    EXPECT_EQ(status, 0);
    std::vector<Picture> pictures;
    const size_t size = pictureSize(w, h);
    for (size_t pos = 0; pos + size <= raw.size(); pos += size) {
        pictures.emplace_back(raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + size));
    }
    return pictures;
}

double lumaPsnr(const Picture& a, const Picture& b, int w, int h)
{
    double sum = 0;
    const size_t n = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    if (sum == 0) {
        return 99.0;
    }
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

// Both chroma planes count as one run of samples from byte w * h to the end, so the result is a
// joint value for U and V.
double chromaPsnr(const Picture& a, const Picture& b, int w, int h)
{
    double sum = 0;
    const size_t start = static_cast<size_t>(w) * h;
    for (size_t i = start; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    if (sum == 0) {
        return 99.0;
    }
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size() - start) / sum);
}

}  // namespace

class V311Clip : public ::testing::TestWithParam<Clip> {
};

// Decodes each clip twice. The first run has to come close to ffmpeg's pictures, and the second,
// with the portable kernels, has to equal the first byte for byte. The frame counts are asserted
// before each comparison because the loops index both lists.
TEST_P(V311Clip, MatchesFfmpegAndFormsAgree)
{
    const Clip clip = GetParam();
    const std::string path = clipPath(clip.name);
    AviVideo video;
    ASSERT_TRUE(!path.empty() && readAviVideo(path, &video));
    ASSERT_EQ(video.fourcc, "ZEM3");

    const std::vector<Picture> ours = decodeClip(video, clip.width, clip.height, false);
    const std::vector<Picture> reference = ffmpegPictures(path, clip.width, clip.height);
    ASSERT_EQ(ours.size(), reference.size());
    double lowestY = 99.0;
    double lowestC = 99.0;
    for (size_t f = 0; f < ours.size(); ++f) {
        const double y = lumaPsnr(ours[f], reference[f], clip.width, clip.height);
        const double c = chromaPsnr(ours[f], reference[f], clip.width, clip.height);
        // 40 dB allows a mean squared error of about 6.5 per frame, since 65025 / 10^4 = 6.5. The
        // limit holds for each frame, so an error that builds up through prediction is caught even
        // when the average is good.
        EXPECT_GE(y, 40.0) << "frame " << f;
        EXPECT_GE(c, 40.0) << "frame " << f;
        lowestY = std::min(lowestY, y);
        lowestC = std::min(lowestC, c);
    }
    std::printf("%s: %zu frames, lowest PSNR Y %.2f dB, chroma %.2f dB\n", clip.name, ours.size(), lowestY, lowestC);

    const std::vector<Picture> portable = decodeClip(video, clip.width, clip.height, true);
    ASSERT_EQ(portable.size(), ours.size());
    for (size_t f = 0; f < ours.size(); ++f) {
        EXPECT_TRUE(portable[f] == ours[f]) << "frame " << f;
    }
}

// Post-processing filters what the caller sees, never the pictures that later
// pictures predict from.
TEST(V311ClipPostprocessing, LeavesTheReferencesAlone)
{
    const std::string path = clipPath("v311-200x120-q31.avi");
    AviVideo video;
    ASSERT_TRUE(!path.empty() && readAviVideo(path, &video));
    const std::vector<Picture> plain = decodeClip(video, 200, 120, false);
    // Compares references and not output. Later pictures are predicted from earlier ones, so a
    // filter that touched a reference would show in that frame and could spread to the following
    // ones. That the filter does act on the output is checked inside decodeClip().
    const std::vector<Picture> filtered = decodeClip(video, 200, 120, false, 60);
    ASSERT_EQ(plain.size(), filtered.size());
    for (size_t f = 0; f < plain.size(); ++f) {
        EXPECT_TRUE(plain[f] == filtered[f]) << "frame " << f;
    }
}

// Makes one test for each entry of `clips`, so a new clip needs just a line there and a name the
// script knows.
INSTANTIATE_TEST_SUITE_P(Clips, V311Clip, ::testing::ValuesIn(clips));

