// Movies with quarter-sample vectors from both of ffmpeg's MPEG-4 part 2
// encoders decode to ffmpeg's pictures in every plane: the chroma of
// macroblocks with one and with four vectors, of B pictures (direct mode
// included) and of the plain macroblocks of GMC S pictures, every plane of
// every picture within 45 dB, and each plane as close to the source as
// ffmpeg's. The same movies signed with the decoder's own marker keep the
// chroma rule of the decoder's own streams.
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

// A clip's coded frames and picture size. The muxer writes empty chunks
// where the B-picture encoder held pictures back at the start; ffmpeg shows
// no picture for them, so they are left out.
struct ClipFrames {
    std::vector<std::vector<uint8_t>> frames;
    int width = 0;
    int height = 0;
};

bool loadClip(const std::string& path, ClipFrames* out)
{
    AviVideo video;
    ProbeInfo probe;
    if (path.empty() || !readAviVideo(path, &video) || !probeVideo(path, &probe)) {
        return false;
    }
    std::copy_if(video.frames.begin(), video.frames.end(), std::back_inserter(out->frames),
                 [](const std::vector<uint8_t>& f) { return !f.empty(); });
    out->width = probe.width;
    out->height = probe.height;
    return true;
}

// The pictures shown for the frames, as ffmpeg counts them: with B pictures
// the key picture shows again while the first P picture waits.
Pictures shownPictures(const DecodedClip& clip, bool bPictures)
{
    Pictures shown = clip.pictures;
    if (bPictures && !shown.empty()) {
        shown.erase(shown.begin());
    }
    return shown;
}

}  // namespace

TEST_P(QpelClip, EveryPlaneMatchesTheReferenceDecoderAndTheSource)
{
    const std::string path = clipPath(GetParam().clip);
    ClipFrames loaded;
    ASSERT_TRUE(loadClip(path, &loaded));
    const int width = loaded.width;
    const int height = loaded.height;
    DecodedClip clip;
    ASSERT_TRUE(decodeFrames(loaded.frames, width, height, false, &clip, GetParam().bPictures));
    EXPECT_EQ(clip.refusedFrames, 0);
    const Pictures ours = shownPictures(clip, GetParam().bPictures);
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

namespace {

struct MarkedCase {
    const char* clip;
    const char* text;  // the user data the decoder's own encoder signs with
    bool bPictures;
    double bound;      // the lowest PSNR of any plane against ffmpeg's decode with the rule
};

void PrintTo(const MarkedCase& c, std::ostream* os)
{
    *os << c.clip << " " << c.text;
}

// Movies of one vector per macroblock, where ffmpeg shows the rule: 60 dB
// and more in I and P pictures (by the other rule: 28-38 dB). In B pictures
// ffmpeg applies it only in part: 45-48 dB (by the other rule: 31-38 dB).
const MarkedCase markedClips[] = {
    {"mpeg4-qpel-ip.avi", "Zemb503b1393", false, MIN_PSNR},
    {"mpeg4-bframes-qpel.avi", "Zemb412", true, 42.0},
};

class QpelMarkedClip : public ::testing::TestWithParam<MarkedCase> {};

}  // namespace

// The same movies signed with the decoder's own marker keep the chroma rule
// their encoder wrote them with (the quarter-sample vectors through the
// half-sample rule, halved again), which ffmpeg shows for one-vector
// macroblocks when asked to (-bug qpel_chroma); the luma stays as it was.
TEST_P(QpelMarkedClip, ChromaFollowsTheRuleOfTheDecodersOwnStreams)
{
    const std::string path = clipPath(GetParam().clip);
    ClipFrames loaded;
    ASSERT_TRUE(loadClip(path, &loaded));
    const int width = loaded.width;
    const int height = loaded.height;
    const std::vector<std::vector<uint8_t>>& frames = loaded.frames;
    std::vector<std::vector<uint8_t>> marked;
    for (const auto& frame : frames) {
        marked.push_back(withLayerUserData(frame, GetParam().text));
    }
    ASSERT_GT(marked[0].size(), frames[0].size());
    DecodedClip clip;
    ASSERT_TRUE(decodeFrames(marked, width, height, false, &clip, GetParam().bPictures));
    EXPECT_EQ(clip.refusedFrames, 0);
    const Pictures ours = shownPictures(clip, GetParam().bPictures);
    Pictures reference;
    ASSERT_TRUE(referencePictures(path, width, height, &reference, "mpeg4", "qpel_chroma"));
    ASSERT_EQ(ours.size(), reference.size());
    RecordProperty("lowest_psnr_db", std::to_string(lowestPlanePsnr(ours, reference, width, height,
                                                                    GetParam().bound, GetParam().clip)));

    // The marker changes the chroma only.
    DecodedClip unmarked;
    ASSERT_TRUE(decodeFrames(frames, width, height, false, &unmarked, GetParam().bPictures));
    ASSERT_EQ(unmarked.pictures.size(), clip.pictures.size());
    bool chromaDiffers = false;
    const size_t luma = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < clip.pictures.size(); ++i) {
        ASSERT_TRUE(std::equal(clip.pictures[i].begin(), clip.pictures[i].begin() + static_cast<long>(luma),
                               unmarked.pictures[i].begin()))
            << "luma of picture " << i;
        chromaDiffers = chromaDiffers || clip.pictures[i] != unmarked.pictures[i];
    }
    EXPECT_TRUE(chromaDiffers);
}

INSTANTIATE_TEST_SUITE_P(GeneratedClips, QpelMarkedClip, ::testing::ValuesIn(markedClips),
                         [](const ::testing::TestParamInfo<MarkedCase>& info) { return testName(info.param.clip); });
