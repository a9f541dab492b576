// Generated clips decode to the pictures of ffmpeg's own decoder: every
// picture within 40 dB (luma), the fidelity to the encoder's source within
// 0.2 dB of ffmpeg's, and the portable and SIMD kernels give the same bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include "ClipDecoding.h"
#include "KernelHarness.h"
#include "TestMedia.h"
#include "codec/cpu_dispatch.h"
#include "codec/macroblock_layer.h"

using namespace codec_test;

namespace {

constexpr double MIN_PSNR = 40.0;
constexpr double SOURCE_TOLERANCE = 0.2;

struct ClipCase {
    const char* name;
    bool predicted;                    // holds P pictures
    const char* reference = "mpeg4";   // ffmpeg's decoder of the reference pictures
};

void PrintTo(const ClipCase& c, std::ostream* os)
{
    *os << c.name;
}

const ClipCase clips[] = {
    {"mpeg4-intra.avi", false},     {"mpeg4-176x144.avi", true}, {"mpeg4-200x120.avi", true},
    {"mpeg4-4mv.avi", true},        {"mpeg4-qpel-ip.avi", true}, {"mpeg4-dp.avi", true},
    {"mpeg4-packets.avi", true},    {"mpeg4-mpegquant.avi", true}, {"mpeg4-q2.avi", true},
    {"mpeg4-q31.avi", true},        {"mpeg4-ntsc.avi", true},    {"mpeg4-1280x720.avi", true},
    // Short video header at source formats 1, 2 and 3, and with GOB headers.
    {"h263-128x96.avi", true, "h263"}, {"h263-176x144.avi", true, "h263"}, {"h263-352x288.avi", true, "h263"},
    {"h263-176x144-gobs.avi", true, "h263"},
};

class IpClip : public ::testing::TestWithParam<ClipCase> {
protected:
    void SetUp() override
    {
        if (GetParam().predicted && !motion_compensation_available()) {
            GTEST_SKIP() << "motion compensation is not built into this core";
        }
        path_ = clipPath(GetParam().name);
        ASSERT_FALSE(path_.empty());
    }
    std::string path_;
};

double meanPsnr(const Pictures& a, const Pictures& b, int width, int height)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sum += psnrY(a[i], b[i], width, height);
    }
    return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

}  // namespace

TEST_P(IpClip, EveryPictureMatchesTheReferenceDecoder)
{
    DecodedClip clip;
    ASSERT_TRUE(decodeClip(path_, false, &clip));
    EXPECT_EQ(clip.refusedFrames, 0);
    // Every picture was shown as it came: nothing waits for the end.
    EXPECT_FALSE(clip.referenceHeldAtEnd);
    Pictures reference;
    ASSERT_TRUE(referencePictures(path_, clip.width, clip.height, &reference, GetParam().reference));
    ASSERT_EQ(clip.pictures.size(), reference.size());
    double lowest = 99;
    for (size_t i = 0; i < reference.size(); ++i) {
        const double psnr = psnrY(clip.pictures[i], reference[i], clip.width, clip.height);
        lowest = std::min(lowest, psnr);
        EXPECT_GE(psnr, MIN_PSNR) << "picture " << i;
    }
    RecordProperty("lowest_psnr_db", std::to_string(lowest));

    Pictures source;
    ASSERT_TRUE(sourcePictures(path_, clip.width, clip.height, static_cast<int>(reference.size()), &source));
    ASSERT_EQ(source.size(), reference.size());
    const double ours = meanPsnr(clip.pictures, source, clip.width, clip.height);
    const double theirs = meanPsnr(reference, source, clip.width, clip.height);
    RecordProperty("source_psnr_db", std::to_string(ours));
    RecordProperty("ffmpeg_source_psnr_db", std::to_string(theirs));
    EXPECT_NEAR(ours, theirs, SOURCE_TOLERANCE);
}

TEST_P(IpClip, PortableAndSimdFormsGiveTheSamePictures)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    DecodedClip portable;
    ASSERT_TRUE(decodeClip(path_, true, &portable));
    DecodedClip simd;
    ASSERT_TRUE(decodeClip(path_, false, &simd));
    if (!use_simd_forms(CpuFeatureDetect(), std::getenv("ZEMB_CPU"))) {
        GTEST_SKIP() << "this process runs the portable forms";
    }
    ASSERT_EQ(portable.pictures.size(), simd.pictures.size());
    for (size_t i = 0; i < simd.pictures.size(); ++i) {
        EXPECT_TRUE(portable.pictures[i] == simd.pictures[i]) << "picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(GeneratedClips, IpClip, ::testing::ValuesIn(clips),
                         [](const ::testing::TestParamInfo<ClipCase>& info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });
