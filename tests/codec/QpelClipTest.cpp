// Movies with quarter-sample vectors from both of ffmpeg's MPEG-4 part 2
// encoders decode to ffmpeg's pictures in every plane: the chroma of
// macroblocks with one and with four vectors, of B pictures (direct mode
// included) and of the plain macroblocks of GMC S pictures, every plane of
// every picture within 45 dB, and each plane as close to the source as
// ffmpeg's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>

#include "ClipDecoding.h"
#include "TestMedia.h"

using namespace codec_test;

namespace {

constexpr double MIN_PSNR = 45.0;
constexpr double SOURCE_TOLERANCE = 0.2;

struct QpelCase {
    const char* clip;
    bool bPictures;  // shown one call late, the last reference with a repeat frame
};

void PrintTo(const QpelCase& c, std::ostream* os)
{
    *os << c.clip;
}

const QpelCase clips[] = {
    {"asp-qpel-4mv.avi", false},
    {"asp-qpel-gmc.avi", false},
    {"asp-qpel-bframes.avi", true},
    {"mpeg4-qpel-ip.avi", false},
    {"mpeg4-qpel.avi", true},
    {"mpeg4-bframes-qpel.avi", true},
    {"mpeg4-bframes-qpel-4mv.avi", true},
};

std::string testName(std::string name)
{
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

double meanPlanePsnr(const Pictures& a, const Pictures& b, int width, int height, int plane)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sum += planePsnr(a[i], b[i], width, height, plane);
    }
    return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

class QpelClip : public ::testing::TestWithParam<QpelCase> {};

}  // namespace

TEST_P(QpelClip, EveryPlaneMatchesTheReferenceDecoderAndTheSource)
{
    const std::string path = clipPath(GetParam().clip);
    ASSERT_FALSE(path.empty());
    AviVideo video;
    ASSERT_TRUE(readAviVideo(path, &video));
    ProbeInfo probe;
    ASSERT_TRUE(probeVideo(path, &probe));
    const int width = probe.width;
    const int height = probe.height;

    // The muxer writes empty chunks where the B-picture encoder held
    // pictures back at the start; ffmpeg shows no picture for them.
    std::vector<std::vector<uint8_t>> frames;
    std::copy_if(video.frames.begin(), video.frames.end(), std::back_inserter(frames),
                 [](const std::vector<uint8_t>& f) { return !f.empty(); });
    DecodedClip clip;
    ASSERT_TRUE(decodeFrames(frames, width, height, false, &clip, GetParam().bPictures));
    EXPECT_EQ(clip.refusedFrames, 0);
    Pictures ours = clip.pictures;
    if (GetParam().bPictures && !ours.empty()) {
        // The key picture shows again while the first P picture waits.
        ours.erase(ours.begin());
    }
    Pictures reference;
    ASSERT_TRUE(referencePictures(path, width, height, &reference));
    ASSERT_EQ(ours.size(), reference.size());
    RecordProperty("lowest_psnr_db",
                   std::to_string(lowestPlanePsnr(ours, reference, width, height, MIN_PSNR, GetParam().clip)));

    Pictures source;
    ASSERT_TRUE(sourcePictures(path, width, height, static_cast<int>(reference.size()), &source));
    ASSERT_EQ(source.size(), reference.size());
    const char* names[] = {"y", "u", "v"};
    for (int plane = 0; plane < 3; ++plane) {
        const double mine = meanPlanePsnr(ours, source, width, height, plane);
        const double theirs = meanPlanePsnr(reference, source, width, height, plane);
        RecordProperty(std::string("source_psnr_db_") + names[plane], std::to_string(mine));
        EXPECT_NEAR(mine, theirs, SOURCE_TOLERANCE) << "plane " << names[plane];
    }
}

INSTANTIATE_TEST_SUITE_P(GeneratedClips, QpelClip, ::testing::ValuesIn(clips),
                         [](const ::testing::TestParamInfo<QpelCase>& info) { return testName(info.param.clip); });
