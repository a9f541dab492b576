// Movies with GMC S pictures from ffmpeg's other MPEG-4 part 2 encoder decode
// to the pictures of ffmpeg's decoder, and so does the zooming one with its
// headers rewritten to fewer warping points or to trajectories that move far
// beyond the vector range: every plane of every picture within 45 dB. One
// warping point translates alike at every accuracy, and the portable and SIMD
// kernels give the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "BitReader.h"
#include "BitWriter.h"
#include "ClipDecoding.h"
#include "KernelHarness.h"
#include "SpriteStream.h"
#include "StreamBuilder.h"
#include "TestMedia.h"
#include "codec/cpu_dispatch.h"

using namespace codec_test;

namespace {

constexpr double MIN_PSNR = 45.0;
constexpr double SOURCE_TOLERANCE = 0.2;

bool isLayer(const std::vector<uint8_t>& segment)
{
    return segment.size() > 4 && segment[0] == 0 && segment[1] == 0 && segment[2] == 1 && segment[3] >= 0x20 &&
           segment[3] <= 0x2F;
}

bool isPicture(const std::vector<uint8_t>& segment)
{
    return segment.size() > 4 && segment[0] == 0 && segment[1] == 0 && segment[2] == 1 && segment[3] == 0xB6;
}

// What a rewritten movie declares and moves.
struct Rewrite {
    const char* name;
    int points;        // declared warping points, at most the encoder's
    int accuracy;      // sprite_warping_accuracy
    int addDu0 = 0;    // added to the first trajectory (half samples)
    int addDv0 = 0;
};

// The layer fields the picture headers need, and where the sprite fields are.
struct Layer {
    int verid = 1;
    int resolution = 1;
    int points = 0;
    size_t spriteFieldsBit = 0;  // no_of_sprite_warping_points in the segment
};

Layer readLayer(const std::vector<uint8_t>& segment)
{
    BitReader in(segment, 4);
    Layer layer;
    in.get(1);   // random_accessible_vol
    in.get(8);   // video_object_type_indication
    if (in.get(1)) {
        layer.verid = static_cast<int>(in.get(4));
        in.get(3);
    }
    if (in.get(4) == 15) {
        in.get(16);
    }
    if (in.get(1)) {  // vol_control_parameters
        in.get(3);
        if (in.get(1)) {
            in.get(79);
        }
    }
    if (in.get(2) != 0) {
        throw std::runtime_error("not a rectangular layer");
    }
    in.get(1);
    layer.resolution = static_cast<int>(in.get(16));
    in.get(1);
    if (in.get(1)) {
        in.get(time_increment_bits(layer.resolution));
    }
    in.get(1 + 13 + 1 + 13 + 1);  // marker, width, marker, height, marker
    if (in.get(1)) {
        throw std::runtime_error("interlaced layer");
    }
    in.get(1);  // obmc_disable
    if ((layer.verid == 1 ? in.get(1) : in.get(2)) != 2) {
        throw std::runtime_error("not a GMC layer");
    }
    layer.spriteFieldsBit = in.position();
    layer.points = static_cast<int>(in.get(6));
    if (layer.points > 3) {
        throw std::runtime_error("more than three warping points");
    }
    in.get(2);  // sprite_warping_accuracy
    if (in.get(1)) {
        throw std::runtime_error("brightness change");
    }
    if (in.get(1)) {
        throw std::runtime_error("not 8 bits");
    }
    return layer;
}

// The header of a coded S picture with its trajectory, and where the
// macroblocks after the header begin.
struct SPicture {
    bool present = false;  // false for other pictures
    VopFields header;
    int du[3] = {};
    int dv[3] = {};
    size_t end = 0;
};

SPicture readSPicture(const std::vector<uint8_t>& picture, const Layer& layer)
{
    BitReader in(picture, 4);
    SPicture p;
    p.header.type = static_cast<int>(in.get(2));
    while (in.get(1)) {
        ++p.header.moduloOnes;
    }
    p.header.resolution = layer.resolution;
    in.get(1);
    p.header.increment = static_cast<int>(in.get(time_increment_bits(layer.resolution)));
    in.get(1);
    if (p.header.type != 3 || !in.get(1)) {
        return p;
    }
    p.present = true;
    p.header.rounding = static_cast<int>(in.get(1));
    p.header.intraDcVlcThr = static_cast<int>(in.get(3));
    for (int i = 0; i < layer.points; ++i) {
        p.du[i] = readTrajectoryCode(in);
        in.get(1);
        p.dv[i] = readTrajectoryCode(in);
        in.get(1);
    }
    p.header.quant = static_cast<int>(in.get(p.header.quantPrecision));
    p.header.fcodeForward = static_cast<int>(in.get(3));
    p.end = in.position();
    return p;
}

// The layer header with the rewrite's point count and accuracy (the same
// number of bits: the segment keeps its length).
std::vector<uint8_t> rewriteLayer(const std::vector<uint8_t>& segment, const Layer& layer, const Rewrite& r)
{
    BitReader in(segment);
    BitWriter out;
    in.copyTo(out, layer.spriteFieldsBit);
    out.put(static_cast<uint32_t>(r.points), 6).put(static_cast<uint32_t>(r.accuracy), 2);
    in.seek(layer.spriteFieldsBit + 8);
    in.copyTo(out, in.bitCount());
    return out.data();
}

// An S picture with the rewrite's trajectory; the macroblocks follow, with
// the stuffing to the byte boundary made anew.
std::vector<uint8_t> rewritePicture(const std::vector<uint8_t>& segment, const SPicture& p, const Rewrite& r)
{
    VopFields header = p.header;
    header.trajectory.clear();
    for (int i = 0; i < r.points; ++i) {
        const int du = p.du[i] + (i == 0 ? r.addDu0 : 0);
        const int dv = p.dv[i] + (i == 0 ? r.addDv0 : 0);
        header.trajectory += trajectoryCode(du) + "1" + trajectoryCode(dv) + "1";
    }
    BitWriter out;
    writeVop(out, header);
    // The picture's stuffing: its last 0 bit and the ones after it.
    BitReader in(segment);
    size_t stuffing = in.bitCount();
    do {
        in.seek(--stuffing);
    } while (stuffing > p.end && in.get(1) == 1);
    in.seek(p.end);
    in.copyTo(out, stuffing);
    out.stuffing();
    return out.data();
}

// Every frame of the clip with its layer and S-picture headers rewritten;
// the number of S pictures.
int rewriteClip(const AviVideo& video, const Rewrite& r, std::vector<std::vector<uint8_t>>* frames)
{
    frames->clear();
    Layer layer;
    int sPictures = 0;
    for (const std::vector<uint8_t>& frame : video.frames) {
        std::vector<uint8_t> out;
        for (std::vector<uint8_t>& segment : startCodeSegments(frame)) {
            if (isLayer(segment)) {
                layer = readLayer(segment);
                if (r.points > layer.points) {
                    throw std::runtime_error("more points than the encoder wrote");
                }
                segment = rewriteLayer(segment, layer, r);
            } else if (isPicture(segment)) {
                const SPicture p = readSPicture(segment, layer);
                if (p.present) {
                    ++sPictures;
                    segment = rewritePicture(segment, p, r);
                }
            }
            out.insert(out.end(), segment.begin(), segment.end());
        }
        frames->push_back(std::move(out));
    }
    return sPictures;
}

// Counts the S pictures of a clip by the effective points of their
// trajectory: the declared ones without the trailing ones that do not move.
void countSPictures(const AviVideo& video, int byEffectivePoints[4])
{
    Layer layer;
    for (const std::vector<uint8_t>& frame : video.frames) {
        for (const std::vector<uint8_t>& segment : startCodeSegments(frame)) {
            if (isLayer(segment)) {
                layer = readLayer(segment);
                continue;
            }
            const SPicture p = isPicture(segment) ? readSPicture(segment, layer) : SPicture();
            if (p.present) {
                int effective = layer.points;
                while (effective > 0 && p.du[effective - 1] == 0 && p.dv[effective - 1] == 0) {
                    --effective;
                }
                ++byEffectivePoints[effective];
            }
        }
    }
}

struct ClipCase {
    const char* clip;
    bool testPattern;  // the plain test pattern, whose source pictures can be compared
};

void PrintTo(const ClipCase& c, std::ostream* os)
{
    *os << c.clip;
}

const ClipCase clips[] = {{"asp-gmc-320x240.avi", true}, {"asp-gmc-zoom.avi", false}};

std::string testName(std::string name)
{
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

}  // namespace

// A generated movie's video chunks and size.
class GmcMovie {
protected:
    void load(const char* clip)
    {
        path_ = clipPath(clip);
        ASSERT_FALSE(path_.empty());
        ASSERT_TRUE(readAviVideo(path_, &video_));
        ProbeInfo probe;
        ASSERT_TRUE(probeVideo(path_, &probe));
        width_ = probe.width;
        height_ = probe.height;
    }
    std::string path_;
    AviVideo video_;
    int width_ = 0;
    int height_ = 0;
};

class GmcClip : public GmcMovie, public ::testing::TestWithParam<ClipCase> {
protected:
    void SetUp() override { load(GetParam().clip); }
};

// The zooming movie, whose S pictures are many and move most, rewritten.
class GmcRewrittenClip : public GmcMovie, public ::testing::Test {
protected:
    void SetUp() override { load("asp-gmc-zoom.avi"); }
};

TEST_P(GmcClip, EveryPictureMatchesTheReferenceDecoder)
{
    // The encoder declares three points at 1/16 sample; the clips hold S
    // pictures with two and three points that move.
    int byPoints[4] = {};
    countSPictures(video_, byPoints);
    EXPECT_GT(byPoints[2], 0);
    EXPECT_GT(byPoints[3], 0);
    RecordProperty("s_pictures_by_points",
                   std::to_string(byPoints[0]) + " " + std::to_string(byPoints[1]) + " " +
                       std::to_string(byPoints[2]) + " " + std::to_string(byPoints[3]));

    DecodedClip clip;
    ASSERT_TRUE(decodeFrames(video_.frames, width_, height_, false, &clip));
    EXPECT_EQ(clip.refusedFrames, 0);
    Pictures reference;
    ASSERT_TRUE(referencePictures(path_, width_, height_, &reference));
    ASSERT_EQ(clip.pictures.size(), reference.size());
    RecordProperty("lowest_psnr_db", std::to_string(lowestPlanePsnr(clip.pictures, reference, width_, height_, MIN_PSNR, "")));

    if (GetParam().testPattern) {
        Pictures source;
        ASSERT_TRUE(sourcePictures(path_, width_, height_, static_cast<int>(reference.size()), &source));
        ASSERT_EQ(source.size(), reference.size());
        double ours = 0;
        double theirs = 0;
        for (size_t i = 0; i < source.size(); ++i) {
            ours += psnrY(clip.pictures[i], source[i], width_, height_) / static_cast<double>(source.size());
            theirs += psnrY(reference[i], source[i], width_, height_) / static_cast<double>(source.size());
        }
        RecordProperty("source_psnr_db", std::to_string(ours));
        RecordProperty("ffmpeg_source_psnr_db", std::to_string(theirs));
        EXPECT_NEAR(ours, theirs, SOURCE_TOLERANCE);
    }
}

TEST_F(GmcRewrittenClip, WarpsMatchTheReferenceDecoder)
{
    // At the encoder's accuracy: ffmpeg's decoder follows the warping
    // equations there (below it, it departs from them).
    const Rewrite rewrites[] = {
        {"no points", 0, 3},
        {"one point", 1, 3},
        {"two points", 2, 3},
        // Global vectors beyond the range of the pictures' fcode, warps that
        // read far outside the reference.
        {"one point far away", 1, 3, 90, -70},
        {"three points far away", 3, 3, -120, 75},
    };
    for (const Rewrite& r : rewrites) {
        SCOPED_TRACE(r.name);
        std::vector<std::vector<uint8_t>> frames;
        ASSERT_GT(rewriteClip(video_, r, &frames), 0);
        const std::string stream = path_ + "." + testName(r.name) + ".m4v";
        {
            std::ofstream out(stream, std::ios::binary | std::ios::trunc);
            for (const std::vector<uint8_t>& f : frames) {
                out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
            }
            ASSERT_TRUE(out.good());
        }
        // The reference pictures are cached beside the stream: a stream
        // written anew needs them anew.
        std::remove((stream + ".ffmpeg.yuv").c_str());
        DecodedClip clip;
        ASSERT_TRUE(decodeFrames(frames, width_, height_, false, &clip));
        EXPECT_EQ(clip.refusedFrames, 0);
        Pictures reference;
        ASSERT_TRUE(referencePictures(stream, width_, height_, &reference));
        ASSERT_EQ(clip.pictures.size(), reference.size());
        RecordProperty(std::string("lowest_psnr_db_") + testName(r.name),
                       std::to_string(lowestPlanePsnr(clip.pictures, reference, width_, height_, MIN_PSNR, r.name)));
    }
}

TEST_F(GmcRewrittenClip, OnePointTranslatesAlikeAtEveryAccuracy)
{
    // A trajectory in half samples is a translation every accuracy holds
    // exactly: the luma is the same at every accuracy, and so is the chroma
    // down to quarter samples (at half samples the chroma translation is
    // rounded toward the odd neighbour).
    DecodedClip finest;
    std::vector<std::vector<uint8_t>> frames;
    ASSERT_GT(rewriteClip(video_, Rewrite{"accuracy 3", 1, 3}, &frames), 0);
    ASSERT_TRUE(decodeFrames(frames, width_, height_, false, &finest));
    const size_t luma = static_cast<size_t>(width_) * height_;
    for (int accuracy = 0; accuracy < 3; ++accuracy) {
        SCOPED_TRACE("accuracy " + std::to_string(accuracy));
        ASSERT_GT(rewriteClip(video_, Rewrite{"coarser", 1, accuracy}, &frames), 0);
        DecodedClip clip;
        ASSERT_TRUE(decodeFrames(frames, width_, height_, false, &clip));
        ASSERT_EQ(clip.pictures.size(), finest.pictures.size());
        for (size_t i = 0; i < clip.pictures.size(); ++i) {
            const std::vector<uint8_t>& a = clip.pictures[i];
            const std::vector<uint8_t>& b = finest.pictures[i];
            EXPECT_TRUE(std::equal(a.begin(), a.begin() + static_cast<long>(luma), b.begin())) << "picture " << i;
            if (accuracy > 0) {
                EXPECT_TRUE(a == b) << "picture " << i;
            }
        }
    }
}

TEST_P(GmcClip, PortableAndSimdFormsGiveTheSamePictures)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    DecodedClip portable;
    ASSERT_TRUE(decodeFrames(video_.frames, width_, height_, true, &portable));
    DecodedClip simd;
    ASSERT_TRUE(decodeFrames(video_.frames, width_, height_, false, &simd));
    if (!use_simd_forms(CpuFeatureDetect(), std::getenv("ZEMB_CPU"))) {
        GTEST_SKIP() << "this process runs the portable forms";
    }
    ASSERT_EQ(portable.pictures.size(), simd.pictures.size());
    for (size_t i = 0; i < simd.pictures.size(); ++i) {
        EXPECT_TRUE(portable.pictures[i] == simd.pictures[i]) << "picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(GeneratedClips, GmcClip, ::testing::ValuesIn(clips),
                         [](const ::testing::TestParamInfo<ClipCase>& info) { return testName(info.param.clip); });
