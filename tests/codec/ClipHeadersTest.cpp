// Headers of the clips that ffmpeg's encoders write, read through the entry.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "TestMedia.h"
#include "codec/frame_driver.h"

using namespace codec_test;

namespace {

// Checks what the decoder reads from the first frame of each clip that ffmpeg's encoders made. The
// parameterised test parses headers without an instance and compares the result with ffprobe's.
// The other tests load a clip, create an instance of a chosen size and version, and read its state
// or tables after a call through the entry. An instance lasts for its scope, so no decoder state
// passes from one case to the next.
struct Clip {
    const char* name;
    const char* fourcc;
    bool shortHeader;
};

const Clip clips[] = {
    {"mpeg4-176x144.avi", "ZB50", false}, {"mpeg4-200x120.avi", "ZB50", false},
    {"mpeg4-320x240-bframes.avi", "ZB50", false}, {"mpeg4-qpel.avi", "ZB50", false},
    {"mpeg4-4mv.avi", "ZB50", false}, {"mpeg4-dp.avi", "ZB50", false},
    {"mpeg4-mpegquant.avi", "ZB50", false}, {"mpeg4-ntsc.avi", "ZB50", false},
    {"h263-176x144.avi", "ZB50", true},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Clip;
// failures then show the clip's name instead of its raw bytes.
void PrintTo(const Clip& clip, std::ostream* os)
{
    *os << clip.name;
}

bool loadClip(const std::string& name, AviVideo* video)
{
    // An empty path fails the load before any read, and the callers' ASSERT_TRUE then ends the
    // test.
    const std::string path = clipPath(name);
    return !path.empty() && readAviVideo(path, video);
}

}  // namespace

class ClipHeaders : public ::testing::TestWithParam<Clip> {
};

TEST_P(ClipHeaders, ParseHeadersReportsWhatFfprobeReports)
{
    const Clip clip = GetParam();
    AviVideo video;
    ASSERT_TRUE(loadClip(clip.name, &video));
    EXPECT_EQ(video.fourcc, clip.fourcc);
    ProbeInfo probe;
    ASSERT_TRUE(probeVideo(clipPath(clip.name), &probe));

    // The frame only points into video, which therefore has to outlive the call.
    TavlonFrame frame = frameOf(video.frames[0]);
    TavlonStreamInfo info{};
    ASSERT_EQ(tavlon(32768, TAVLON_PARSE_HEADERS, &frame, &info), TAVLON_OK);
    EXPECT_EQ(info.width, probe.width);
    EXPECT_EQ(info.height, probe.height);
    if (clip.shortHeader) {
        // The short video header carries no time resolution.
        EXPECT_EQ(info.time_increment_resolution, 0);
        EXPECT_EQ(info.codec_version, 263);
    } else {
        // ffmpeg writes the frame rate's numerator as vop_time_increment_resolution.
        EXPECT_EQ(info.time_increment_resolution, probe.rateNumerator);
        EXPECT_EQ(info.codec_version, 0);
    }
    EXPECT_EQ(info.packed, 0);
}

INSTANTIATE_TEST_SUITE_P(GeneratedClips, ClipHeaders, ::testing::ValuesIn(clips),
                         [](const ::testing::TestParamInfo<Clip>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // names must be unique: mpeg4-qpel.avi becomes mpeg4_qpel_avi.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // Without the cast a negative char would be undefined behaviour
                                 // in isalnum.
                                 if (!isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

TEST(ClipHeaders, EncoderFeaturesReachTheState)
{
    struct Feature {
        const char* clip;
        int32_t width, height;
        // A pointer to member lets one loop check a different state field per row; it fits int32_t
        // fields only.
        int32_t mp4_state::*field;
        int32_t value;
    } features[] = {
        {"mpeg4-qpel.avi", 176, 144, &mp4_state::quarter_sample, 1},
        {"mpeg4-176x144.avi", 176, 144, &mp4_state::quarter_sample, 0},
        {"mpeg4-dp.avi", 320, 240, &mp4_state::data_partitioned, 1},
        {"mpeg4-dp.avi", 320, 240, &mp4_state::resync_marker_disable, 0},
        {"mpeg4-mpegquant.avi", 176, 144, &mp4_state::quant_type, 1},
        {"h263-176x144.avi", 176, 144, &mp4_state::short_video_header, 1},
        {"mpeg4-200x120.avi", 200, 120, &mp4_state::video_object_layer_width, 200},
    };
    for (const Feature& f : features) {
        AviVideo video;
        ASSERT_TRUE(loadClip(f.clip, &video));
        // A fresh instance per row, made at the clip's own size, keeps a value set by an earlier
        // row from satisfying this one.
        ScopedInstance inst(32769, f.width, f.height, 500);
        TavlonFrame frame = frameOf(video.frames[0]);
        ASSERT_EQ(tavlon(32768, TAVLON_DECODE_HEADERS, &frame, nullptr), TAVLON_OK) << f.clip;
        EXPECT_EQ(inst.state()->*f.field, f.value) << f.clip;
    }
}

TEST(ClipHeaders, CustomQuantisationMatricesReadBack)
{
    AviVideo video;
    ASSERT_TRUE(loadClip("mpeg4-mpegquant.avi", &video));
    ScopedInstance inst(32769, 176, 144, 500);
    TavlonFrame frame = frameOf(video.frames[0]);
    ASSERT_EQ(tavlon(32769, TAVLON_DECODE_HEADERS, &frame, nullptr), TAVLON_OK);
    const decoder_tables* t = inst.get()->tables;
    // make-video.sh: intra weight 8 + n, non-intra 16 + (3 n) mod 50 at natural position n.
    for (int n = 0; n < 64; ++n) {
        // Natural order matters: were the weights left in zigzag scan order, index 2 would hold
        // the weight of position 8, which is 16, instead of 10.
        EXPECT_EQ(t->intra_quant_matrix[n], 8 + n) << n;
        // The ramp wraps: n = 16 gives 16 + 48 = 64, n = 17 gives 16 + 1 = 17.
        EXPECT_EQ(t->nonintra_quant_matrix[n], 16 + (3 * n) % 50) << n;
    }
}

TEST(ClipHeaders, CodecVersion311FramesCarryNoStreamHeaders)
{
    AviVideo video;
    ASSERT_TRUE(loadClip("v311-320x240.avi", &video));
    EXPECT_EQ(video.fourcc, "ZEM3");
    TavlonFrame frame = frameOf(video.frames[0]);
    TavlonStreamInfo info{};
    // The parse succeeds even though it finds no size, so TAVLON_OK alone does not mean that width
    // and height are usable.
    ASSERT_EQ(tavlon(32768, TAVLON_PARSE_HEADERS, &frame, &info), TAVLON_OK);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0);
    // An instance of version 311 takes the frame through its own driver,
    // which decodes it for opcode 12 as for opcode 5.
    ScopedInstance inst(32769, 320, 240, 311);
    EXPECT_EQ(tavlon(32769, TAVLON_DECODE_HEADERS, &frame, nullptr), TAVLON_OK);
    // The counter shows that a picture was really decoded, not just its headers read.
    EXPECT_EQ(inst.state()->picture_counter, 1);
}

TEST(ClipHeaders, PicturesOfAnotherSizeAreRefused)
{
    AviVideo video;
    ASSERT_TRUE(loadClip("mpeg4-200x120.avi", &video));
    // The instance is deliberately 176 x 144 while the stream says 200 x 120.
    ScopedInstance inst(32769, 176, 144, 500);
    TavlonFrame frame = frameOf(video.frames[0]);
    EXPECT_EQ(tavlon(32769, TAVLON_DECODE, &frame, nullptr), TAVLON_NO_PICTURE);
    // The state still shows the mismatch after the refusal, which ties the missing picture to the
    // size.
    EXPECT_FALSE(stream_size_matches(inst.state()));
}
