// Generated clips with B pictures decode to ffmpeg's pictures in display
// order: from the start and after a reset at any key picture each picture
// comes once, in order, at most one call late, without the B pictures that
// predict from before the reset; without delay when the frames are packed (a
// reference with the first B picture after it in one frame, a not-coded
// picture in place of the reference later), or one call late again with the
// switch that keeps the packed B picture for the next call. Portable and SIMD
// kernels give the same bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include "BitWriter.h"
#include "ClipDecoding.h"
#include "CodecTestSupport.h"
#include "KernelHarness.h"
#include "StreamBuilder.h"
#include "TestMedia.h"
#include "codec/bit_reader.h"
#include "codec/cpu_dispatch.h"
#include "codec/headers.h"
#include "codec/macroblock_layer.h"

using namespace codec_test;

namespace {

constexpr double MIN_PSNR = 40.0;
constexpr double SOURCE_TOLERANCE = 0.2;

using Frames = std::vector<std::vector<uint8_t>>;

long pictureStart(const std::vector<uint8_t>& frame)
{
    return startCode(frame, 0xB6);
}

// The coding type of each frame's picture: 0 I, 1 P, 2 B, 3 S.
std::vector<int> pictureTypes(const Frames& frames)
{
    std::vector<int> types;
    for (const auto& f : frames) {
        const long at = pictureStart(f);
        types.push_back(at < 0 ? -1 : f[static_cast<size_t>(at) + 4] >> 6);
    }
    return types;
}

// Display position of each coded picture: B pictures come out as they are
// decoded, a reference waits for the next reference.
std::vector<int> displayPositions(const std::vector<int>& types)
{
    std::vector<int> position(types.size());
    int next = 0;
    int waiting = -1;
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i] == B_VOP) {
            position[i] = next++;
            continue;
        }
        if (waiting >= 0) {
            position[static_cast<size_t>(waiting)] = next++;
        }
        waiting = static_cast<int>(i);
    }
    if (waiting >= 0) {
        position[static_cast<size_t>(waiting)] = next;
    }
    return position;
}

struct BClip {
    const char* name;
};

void PrintTo(const BClip& c, std::ostream* os)
{
    *os << c.name;
}

const BClip bClips[] = {
    {"mpeg4-320x240-bframes.avi"}, {"mpeg4-qpel.avi"},          {"mpeg4-bframes-qpel.avi"},
    {"mpeg4-bframes-4mv.avi"},     {"mpeg4-bframes-qpel-4mv.avi"}, {"mpeg4-bframes-dp.avi"},
    // Several groups: open (the B pictures after a key picture predict from
    // the reference before it) and closed, in AVI and as elementary streams,
    // and references that are all I pictures.
    {"mpeg4-bframes-gop.avi"},     {"mpeg4-bframes-cgop.avi"},  {"mpeg4-bframes-gop.m4v"},
    {"mpeg4-bframes-cgop.m4v"},    {"mpeg4-bframes-irefs.avi"},
};

class BClipTest : public ::testing::TestWithParam<BClip> {
protected:
    void SetUp() override
    {
        if (!motion_compensation_available()) {
            GTEST_SKIP() << "motion compensation is not built into this core";
        }
        path_ = clipPath(GetParam().name);
        ASSERT_FALSE(path_.empty());
        ASSERT_TRUE(readClipVideo(path_, &video_));
        ASSERT_TRUE(probeVideo(path_, &probe_));
    }
    std::string path_;
    AviVideo video_;
    ProbeInfo probe_;
};

double meanPsnr(const Pictures& ours, const Pictures& theirs, int width, int height)
{
    double sum = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        sum += psnrY(ours[i], theirs[i], width, height);
    }
    return ours.empty() ? 0 : sum / static_cast<double>(ours.size());
}

struct Match {
    int position = -1;
    double psnr = 0;
};

// The display position of ffmpeg's picture that a shown picture is.
Match bestMatch(const std::vector<uint8_t>& picture, const Pictures& reference, int width, int height)
{
    Match best;
    for (size_t p = 0; p < reference.size(); ++p) {
        const double psnr = psnrY(picture, reference[p], width, height);
        if (psnr > best.psnr) {
            best = {static_cast<int>(p), psnr};
        }
    }
    return best;
}

// Inserts user data after the stream headers of an I frame (before its group
// of pictures header or its picture), where the decoder reads it last.
std::vector<uint8_t> withUserData(const std::vector<uint8_t>& frame, const std::string& text)
{
    const long group = startCode(frame, 0xB3);
    const long at = group >= 0 ? group : pictureStart(frame);
    std::vector<uint8_t> out(frame.begin(), frame.begin() + at);
    BitWriter w;
    writeUserData(w, text);
    const std::vector<uint8_t> data = w.data();
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), frame.begin() + at, frame.end());
    return out;
}

// A not-coded P picture with the time of the reference picture in frame.
std::vector<uint8_t> notCodedCopy(const std::vector<uint8_t>& frame, int resolution)
{
    const long at = pictureStart(frame);
    bit_reader br{};
    br_init(&br, frame.data() + at, static_cast<uint32_t>(frame.size() - static_cast<size_t>(at)));
    br_flush(&br, 34);  // start code and type
    BitWriter w;
    w.put(VOP_START_CODE, 32).put(1, 2);
    while (br_get1(&br)) {
        w.put(1, 1);
    }
    w.put(0, 1);
    br_flush(&br, 1);
    const int bits = time_increment_bits(resolution);
    w.marker().put(br_get(&br, bits), bits).marker();
    w.put(0, 1).stuffing();  // vop_coded 0
    return w.data();
}

// Packs the frames as a packed-frame writer does: each reference travels with
// the first B picture after it, later B pictures alone, and where the
// reference would be shown a not-coded picture repeats it. User data with the
// packed marker rides in every I frame.
Frames packFrames(const Frames& frames, const std::vector<int>& types, int resolution)
{
    Frames packed;
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<uint8_t> frame = types[i] == I_VOP ? withUserData(frames[i], "Zemb501b1393p") : frames[i];
        if (types[i] == B_VOP) {
            packed.push_back(frame);
            continue;
        }
        size_t end = i + 1;
        if (end < frames.size() && types[end] == B_VOP) {
            frame.insert(frame.end(), frames[end].begin(), frames[end].end());
            ++end;
        }
        packed.push_back(frame);
        for (; end < frames.size() && types[end] == B_VOP; ++end) {
            packed.push_back(frames[end]);
        }
        if (end > i + 1) {
            packed.push_back(notCodedCopy(frames[i], resolution));
        }
        i = end - 1;
    }
    return packed;
}

int streamResolution(const std::vector<uint8_t>& first)
{
    TavlonFrame frame = frameOf(first);
    TavlonStreamInfo info{};
    EXPECT_EQ(tavlon(32770, TAVLON_PARSE_HEADERS, &frame, &info), TAVLON_OK);
    return info.time_increment_resolution;
}

}  // namespace

TEST_P(BClipTest, EveryPictureComesOnceInDisplayOrderFromTheStartAndAfterEachReset)
{
    const std::vector<int> types = pictureTypes(video_.frames);
    ASSERT_NE(std::count(types.begin(), types.end(), B_VOP), 0);
    const std::vector<int> position = displayPositions(types);
    const int count = static_cast<int>(types.size());
    Pictures reference;
    ASSERT_TRUE(referencePictures(path_, probe_.width, probe_.height, &reference));
    ASSERT_EQ(reference.size(), video_.frames.size());

    std::vector<size_t> starts{0};
    for (size_t i = 1; i < types.size(); ++i) {
        if (types[i] == I_VOP) {
            starts.push_back(i);
        }
    }
    for (size_t start : starts) {
        SCOPED_TRACE("decoded from frame " + std::to_string(start));
        DecodedClip clip;
        ASSERT_TRUE(decodeFrames(video_.frames, probe_.width, probe_.height, false, &clip, true, false, start));
        EXPECT_EQ(clip.refusedFrames, 0);
        // The last reference waits for the repeat frame at the end, unless
        // it is the key picture, which shows itself.
        const long references = std::count_if(types.begin() + static_cast<long>(start), types.end(),
                                               [](int type) { return type != B_VOP; });
        EXPECT_EQ(clip.referenceHeldAtEnd, references > 1);
        ASSERT_EQ(clip.pictures.size(), video_.frames.size() - start + 1);
        // The key picture comes first; the B pictures that follow it but
        // come before it in display order predict from a picture that was not
        // decoded, and are not shown.
        const int key = position[start];
        int dropped = 0;
        for (size_t i = start; i < types.size(); ++i) {
            dropped += types[i] == B_VOP && position[i] < key ? 1 : 0;
        }
        std::vector<int> shown;
        for (size_t k = 0; k < clip.pictures.size(); ++k) {
            const Match match = bestMatch(clip.pictures[k], reference, clip.width, clip.height);
            EXPECT_GE(match.psnr, MIN_PSNR) << "call " << k << " shows no picture of the clip";
            EXPECT_GE(match.position, shown.empty() ? key : shown.back()) << "call " << k << " steps back";
            shown.push_back(match.position);
        }
        EXPECT_EQ(shown.front(), key);
        for (int p = key; p < count; ++p) {
            EXPECT_NE(std::find(shown.begin(), shown.end(), p), shown.end()) << "picture " << p << " never shown";
        }
        // One call more than pictures while the order is learnt, and the key
        // picture in the places of the pictures dropped.
        const long distinct = std::unique(shown.begin(), shown.end()) - shown.begin();
        EXPECT_EQ(static_cast<long>(clip.pictures.size()) - distinct, 1 + dropped);
    }
}

TEST_P(BClipTest, ShownPicturesAreAsCloseToTheSourceAsFfmpegs)
{
    DecodedClip clip;
    ASSERT_TRUE(decodeFrames(video_.frames, probe_.width, probe_.height, false, &clip, true));
    Pictures reference;
    ASSERT_TRUE(referencePictures(path_, clip.width, clip.height, &reference));
    Pictures source;
    ASSERT_TRUE(sourcePictures(path_, clip.width, clip.height, static_cast<int>(reference.size()), &source));
    Pictures expected;
    Pictures expectedSource;
    for (const std::vector<uint8_t>& picture : clip.pictures) {
        const Match match = bestMatch(picture, reference, clip.width, clip.height);
        ASSERT_GE(match.position, 0);
        expected.push_back(reference[static_cast<size_t>(match.position)]);
        expectedSource.push_back(source[static_cast<size_t>(match.position)]);
    }
    EXPECT_NEAR(meanPsnr(clip.pictures, expectedSource, clip.width, clip.height),
                meanPsnr(expected, expectedSource, clip.width, clip.height), SOURCE_TOLERANCE);
}

namespace {

// Turns the low delay flag of the first video object layer header on (the
// stream then no longer says it has B pictures); false when the header has
// no such flag.
bool sayLowDelay(std::vector<uint8_t>* frame)
{
    const long at = startCode(*frame, 0x20);
    if (at < 0) {
        return false;
    }
    const uint8_t* bits = frame->data() + at + 4;
    size_t bit = 0;
    auto read = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            v = (v << 1) | ((bits[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return v;
    };
    read(9);  // random_accessible_vol, video_object_type_indication
    if (read(1)) {
        read(7);
    }
    if (read(4) == 15) {
        read(16);
    }
    if (!read(1)) {
        return false;  // no vol_control_parameters
    }
    read(2);  // chroma_format
    (*frame)[static_cast<size_t>(at) + 4 + bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    return true;
}

}  // namespace

// A stream that does not say it has B pictures is learnt from its first B
// picture: the B pictures before a reference already shown are left out
// instead of stepping back, and after a reset the order is known from the
// key picture on.
TEST(LearntBClip, AStreamThatDoesNotSayItHasBPicturesNeverStepsBack)
{
    const std::string path = clipPath("mpeg4-bframes-gop.avi");
    AviVideo video;
    ProbeInfo probe;
    ASSERT_TRUE(!path.empty() && readAviVideo(path, &video) && probeVideo(path, &probe));
    ASSERT_TRUE(sayLowDelay(&video.frames[0]));
    const std::vector<int> types = pictureTypes(video.frames);
    const std::vector<int> position = displayPositions(types);
    Pictures reference;
    ASSERT_TRUE(referencePictures(path, probe.width, probe.height, &reference));
    const size_t secondKey =
        static_cast<size_t>(std::find(types.begin() + 1, types.end(), I_VOP) - types.begin());
    ASSERT_LT(secondKey, types.size());
    for (size_t start : {size_t{0}, secondKey}) {
        SCOPED_TRACE("decoded from frame " + std::to_string(start));
        DecodedClip clip;
        ASSERT_TRUE(decodeFrames(video.frames, probe.width, probe.height, false, &clip, true, false, start));
        std::vector<int> shown;
        for (size_t k = 0; k < clip.pictures.size(); ++k) {
            const Match match = bestMatch(clip.pictures[k], reference, clip.width, clip.height);
            EXPECT_GE(match.psnr, MIN_PSNR) << "call " << k << " shows no picture of the clip";
            EXPECT_GE(match.position, shown.empty() ? 0 : shown.back()) << "call " << k << " steps back";
            shown.push_back(match.position);
        }
        if (start > 0) {
            for (int p = position[start]; p < static_cast<int>(types.size()); ++p) {
                EXPECT_NE(std::find(shown.begin(), shown.end(), p), shown.end()) << "picture " << p << " never shown";
            }
        }
    }
}

TEST_P(BClipTest, PortableAndSimdFormsGiveTheSamePictures)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    DecodedClip portable;
    ASSERT_TRUE(decodeFrames(video_.frames, probe_.width, probe_.height, true, &portable));
    DecodedClip simd;
    ASSERT_TRUE(decodeFrames(video_.frames, probe_.width, probe_.height, false, &simd));
    if (!use_simd_forms(CpuFeatureDetect(), std::getenv("ZEMB_CPU"))) {
        GTEST_SKIP() << "this process runs the portable forms";
    }
    ASSERT_EQ(portable.pictures.size(), simd.pictures.size());
    for (size_t i = 0; i < simd.pictures.size(); ++i) {
        EXPECT_TRUE(portable.pictures[i] == simd.pictures[i]) << "picture " << i;
    }
}

TEST_P(BClipTest, PackedFramesComeInDisplayOrderWithoutDelay)
{
    const std::vector<int> types = pictureTypes(video_.frames);
    const Frames packed = packFrames(video_.frames, types, streamResolution(video_.frames[0]));
    DecodedClip clip;
    ASSERT_TRUE(decodeFrames(packed, probe_.width, probe_.height, false, &clip));
    EXPECT_EQ(clip.refusedFrames, 0);
    // The not-coded picture after the last reference has shown it.
    EXPECT_FALSE(clip.referenceHeldAtEnd);
    Pictures reference;
    ASSERT_TRUE(referencePictures(path_, clip.width, clip.height, &reference));
    ASSERT_EQ(clip.pictures.size(), reference.size());
    for (size_t k = 0; k < reference.size(); ++k) {
        EXPECT_GE(psnrY(clip.pictures[k], reference[k], clip.width, clip.height), MIN_PSNR) << "picture " << k;
    }
}

TEST(PackedBClip, TheBufferingSwitchShowsPackedPicturesOneCallLate)
{
    // One B picture between references: each reference travels with the B
    // picture before it, a not-coded picture follows. With the switch on, a
    // packed frame shows the newest reference and keeps its B picture, which
    // the next call shows in place of its own picture.
    const std::string path = clipPath("mpeg4-qpel.avi");
    AviVideo video;
    ProbeInfo probe;
    ASSERT_TRUE(!path.empty() && readAviVideo(path, &video) && probeVideo(path, &probe));
    const std::vector<int> types = pictureTypes(video.frames);
    for (size_t i = 1; i + 1 < types.size(); i += 2) {
        ASSERT_NE(types[i], B_VOP);
        ASSERT_EQ(types[i + 1], B_VOP);
    }
    const Frames packed = packFrames(video.frames, types, streamResolution(video.frames[0]));
    DecodedClip clip;
    ASSERT_TRUE(decodeFrames(packed, probe.width, probe.height, false, &clip, false, true));
    Pictures reference;
    ASSERT_TRUE(referencePictures(path, clip.width, clip.height, &reference));
    ASSERT_EQ(clip.pictures.size(), packed.size());
    for (size_t k = 0; k < clip.pictures.size(); ++k) {
        const size_t display = k == 0 ? 0 : k - 1;
        EXPECT_GE(psnrY(clip.pictures[k], reference[display], clip.width, clip.height), MIN_PSNR) << "call " << k;
    }
}

TEST(PackedBClip, CallsWithoutRenderingNeverDrawIntoAnOutputTheyCouldNotHold)
{
    // With the buffering switch on, a packed reference frame shows the newest
    // reference even on a call that does not render. An output whose stride
    // is below the picture width would be written past its end: such a call
    // decodes without drawing, and a rendering call with it is refused.
    const std::string path = clipPath("mpeg4-qpel.avi");
    AviVideo video;
    ProbeInfo probe;
    ASSERT_TRUE(!path.empty() && readAviVideo(path, &video) && probeVideo(path, &probe));
    const Frames packed = packFrames(video.frames, pictureTypes(video.frames), streamResolution(video.frames[0]));
    constexpr uint32_t HANDLE = 7701;
    TavlonInitParams init = initParams(probe.width, probe.height, 500, TAVLON_FORMAT_PLANAR_UV);
    init.bframe_buffering = 1;
    ASSERT_EQ(tavlon(HANDLE, TAVLON_INIT, &init, nullptr), TAVLON_OK);
    constexpr uint8_t UNTOUCHED = 0xA5;
    std::vector<uint8_t> output(static_cast<size_t>(probe.width) * probe.height * 3 / 2, UNTOUCHED);
    for (const std::vector<uint8_t>& frame : packed) {
        TavlonFrame f{};
        f.output = output.data();
        f.bitstream = frame.data();
        f.length = static_cast<int32_t>(frame.size());
        f.stride = 8;
        EXPECT_NE(tavlon(HANDLE, TAVLON_DECODE, &f, nullptr), TAVLON_REFUSED);
    }
    TavlonFrameStatus status{};
    tavlon(HANDLE, TAVLON_FRAME_INFO, nullptr, &status);
    EXPECT_GT(status.pictures_decoded, 2);
    EXPECT_EQ(std::count(output.begin(), output.end(), UNTOUCHED), static_cast<long>(output.size()));
    TavlonFrame f{};
    f.output = output.data();
    f.bitstream = packed[1].data();
    f.length = static_cast<int32_t>(packed[1].size());
    f.stride = 8;
    f.render = 1;
    EXPECT_EQ(tavlon(HANDLE, TAVLON_DECODE, &f, nullptr), TAVLON_REFUSED);
    tavlon(HANDLE, TAVLON_RELEASE, nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(GeneratedClips, BClipTest, ::testing::ValuesIn(bClips),
                         [](const ::testing::TestParamInfo<BClip>& info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

TEST(InterlacedClip, EveryPictureIsRefusedWithResultThree)
{
    const std::string path = clipPath("mpeg4-interlaced.avi");
    ASSERT_FALSE(path.empty());
    AviVideo video;
    ASSERT_TRUE(readAviVideo(path, &video));
    ScopedInstance inst(32771, 176, 144);
    std::vector<uint8_t> output(176 * 144 * 3 / 2, 7);
    for (const auto& frame : video.frames) {
        TavlonFrame f = frameOf(frame, output.data(), 1);
        EXPECT_EQ(tavlon(32771, TAVLON_DECODE, &f, nullptr), TAVLON_NO_PICTURE);
    }
    EXPECT_EQ(inst.state()->interlaced, 1);
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](uint8_t v) { return v == 7; }));
}
