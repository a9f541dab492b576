// Movies from ffmpeg's other MPEG-4 encoder, which packs each reference with
// the B picture before it into one AVI chunk, writes an almost empty
// not-coded picture where the reference is shown and an empty chunk for each
// picture of its delay: every picture comes once, in display order, as
// ffmpeg decodes them, whatever the user data says (that encoder's own words,
// the decoder's marker, versions the decoder does not know); each call says
// how many calls late its picture is, so that the times of the chunks put
// the pictures one slot apart; a seek and fast forward start at the key
// picture and never show a B picture predicted from a picture of another
// time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ClipDecoding.h"
#include "CodecTestSupport.h"
#include "ReferencePictures.h"
#include "TestMedia.h"

using namespace codec_test;
using test_support::closestPicture;
using test_support::psnr;

namespace {

constexpr uint32_t HANDLE = 6501;
// The core's pictures and ffmpeg's of these movies agree to 56 dB or more;
// neighbouring pictures differ by far more than this allows.
constexpr double SAME_PICTURE = 45.0;

using Frames = std::vector<std::vector<uint8_t>>;

// What one call showed: the luma plane and how many calls late it is.
struct Shown {
    std::string luma;
    size_t call = 0;
    int late = 0;
};

class Decoder {
public:
    Decoder(int width, int height) : width_(width), height_(height)
    {
        TavlonInitParams init = initParams(width, height, 500, TAVLON_FORMAT_PLANAR_UV);
        ok_ = tavlon(HANDLE, TAVLON_INIT, &init, nullptr) == TAVLON_OK;
        output_.resize(static_cast<size_t>(width) * height * 3 / 2);
    }
    ~Decoder()
    {
        if (ok_) {
            tavlon(HANDLE, TAVLON_RELEASE, nullptr, nullptr);
        }
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool ok() const { return ok_; }
    // As the player opens a movie whose stream headers open its first frame.
    void headers(const std::vector<uint8_t>& first)
    {
        TavlonFrame f = frameOf(first);
        tavlon(HANDLE, TAVLON_DECODE_HEADERS, &f, nullptr);
    }
    void reset() { tavlon(HANDLE, TAVLON_RESET, nullptr, nullptr); }
    // Decodes one frame (an empty one shows nothing, as in the player); a
    // shown picture goes to `shown`, and a picture that waits behind it
    // after it, shown by a repeat frame as the player has it shown.
    void decode(const std::vector<uint8_t>& frame, size_t call, std::vector<Shown>* shown)
    {
        if (frame.empty()) {
            return;
        }
        TavlonFrame f = frameOf(frame, output_.data(), 1);
        const int32_t result = tavlon(HANDLE, TAVLON_DECODE, &f, nullptr);
        ASSERT_NE(result, TAVLON_REFUSED) << "call " << call;
        if (result == TAVLON_OK) {
            shown->push_back({luma(), call, status().shown_late});
        }
        if (status().picture_waiting != 0) {
            repeat();
            shown->push_back({luma(), call, status().shown_late});
        }
    }
    // At the end: the reference still held, as the player has it shown.
    void finish(size_t call, std::vector<Shown>* shown)
    {
        if (status().reference_held == 0) {
            return;
        }
        repeat();
        shown->push_back({luma(), call, 0});
    }

private:
    void repeat()
    {
        const std::vector<uint8_t> frame = {0x7F};
        TavlonFrame f = frameOf(frame, output_.data(), 1);
        tavlon(HANDLE, TAVLON_DECODE, &f, nullptr);
    }
    TavlonFrameStatus status() const
    {
        TavlonFrameStatus s{};
        tavlon(HANDLE, TAVLON_FRAME_INFO, nullptr, &s);
        return s;
    }
    std::string luma() const
    {
        return std::string(output_.begin(), output_.begin() + static_cast<long>(width_) * height_);
    }

    int width_;
    int height_;
    bool ok_ = false;
    std::vector<uint8_t> output_;
};

// A stream whose layer header says it reorders shows its first picture
// again with its second reference, at the same place: the player replaces it
// with itself at once. Only the last picture shown at a place counts.
std::vector<Shown> withoutRepeats(const std::vector<Shown>& shown)
{
    std::vector<Shown> kept;
    for (const Shown& s : shown) {
        const auto place = [](const Shown& p) { return static_cast<long>(p.call) - p.late; };
        if (!kept.empty() && place(kept.back()) == place(s) && kept.back().luma == s.luma) {
            kept.back() = s;
            continue;
        }
        kept.push_back(s);
    }
    return kept;
}

// Every frame from the first on, as the player plays the movie.
std::vector<Shown> playAll(const Frames& frames, int width, int height)
{
    Decoder decoder(width, height);
    std::vector<Shown> shown;
    EXPECT_TRUE(decoder.ok());
    for (size_t i = 0; i < frames.size(); ++i) {
        decoder.decode(frames[i], i, &shown);
    }
    decoder.finish(frames.size() - 1, &shown);
    return withoutRepeats(shown);
}

// The pictures shown that are not ffmpeg's next picture (their indices in
// `shown`); `matched` receives how many of ffmpeg's pictures came, in order.
std::vector<size_t> unmatched(const std::vector<Shown>& shown, const std::vector<std::string>& reference,
                              size_t* matched)
{
    std::vector<size_t> extra;
    size_t next = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (next < reference.size() && psnr(shown[i].luma, reference[next]) >= SAME_PICTURE) {
            ++next;
        } else {
            extra.push_back(i);
        }
    }
    *matched = next;
    return extra;
}

// Every picture of ffmpeg's decode once, in its order. ffmpeg leaves out
// the B picture packed with the last reference when the stream ends before
// that reference's placeholder; the decoder shows it, before the reference.
void expectEveryPictureInOrder(const std::vector<Shown>& shown, const std::vector<std::string>& reference)
{
    ASSERT_FALSE(reference.empty());
    size_t matched = 0;
    const std::vector<size_t> extra = unmatched(shown, reference, &matched);
    EXPECT_EQ(matched, reference.size()) << shown.size() << " pictures shown";
    ASSERT_LE(extra.size(), 1u) << "first picture that is not ffmpeg's next: " << extra[0];
    if (!extra.empty()) {
        EXPECT_EQ(extra[0] + 2, shown.size());
    }
}

struct PackedClip {
    const char* name;
    int mostLate;  // the most calls a picture is late: the most B pictures between references, one more
                   // for a reference held when the stream turns out to pack its frames
};

void PrintTo(const PackedClip& c, std::ostream* os)
{
    *os << c.name;
}

const PackedClip packedClips[] = {
    {"mpeg4-packed-1b.avi", 1},
    {"mpeg4-packed-2b.avi", 2},
    {"mpeg4-packed-mixed.avi", 2},
    {"mpeg4-packed-late.avi", 2},
};

// A frame that begins with a coded I picture (the placeholder of a packed
// key picture is a not-coded I picture of a handful of bytes).
bool keyFrame(const std::vector<uint8_t>& frame)
{
    constexpr size_t PLACEHOLDER_BYTES = 16;
    const long at = startCode(frame, 0xB6);
    return at >= 0 && frame.size() > PLACEHOLDER_BYTES && (frame[static_cast<size_t>(at) + 4] >> 6) == I_VOP;
}

// A generated clip's frames, its size as ffprobe tells it and ffmpeg's
// pictures of it.
struct LoadedClip {
    AviVideo video;
    ProbeInfo probe;
    std::vector<std::string> reference;
};

// Loads the clip into `clip`; a failure fails the test.
void loadClip(const char* name, LoadedClip* clip)
{
    const std::string path = clipPath(name);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(readAviVideo(path, &clip->video));
    ASSERT_TRUE(probeVideo(path, &clip->probe));
    clip->reference = test_support::ffmpegLuma(path, clip->probe.width, clip->probe.height);
    ASSERT_FALSE(clip->reference.empty());
}

class PackedClipTest : public ::testing::TestWithParam<PackedClip> {
protected:
    void SetUp() override
    {
        path_ = clipPath(GetParam().name);
        ASSERT_FALSE(path_.empty());
        ASSERT_TRUE(readAviVideo(path_, &video_));
        ASSERT_TRUE(probeVideo(path_, &probe_));
        reference_ = test_support::ffmpegLuma(path_, probe_.width, probe_.height);
        ASSERT_FALSE(reference_.empty());
    }
    std::string path_;
    AviVideo video_;
    ProbeInfo probe_;
    std::vector<std::string> reference_;
};

}  // namespace

// Every packed B picture was lost and the picture before it shown twice (a
// third of the pictures of a movie with one B picture between references).
TEST_P(PackedClipTest, EveryPictureComesOnceInDisplayOrder)
{
    expectEveryPictureInOrder(playAll(video_.frames, probe_.width, probe_.height), reference_);
}

// Shown as late as each call says, every picture takes the place of the
// chunk so many calls before: one place after the picture before it, across
// the empty chunks of the encoder's delay (which grows within the mixed
// movie) and the placeholders.
TEST_P(PackedClipTest, EachPictureTakesThePlaceAfterThePictureBefore)
{
    std::vector<Shown> shown = playAll(video_.frames, probe_.width, probe_.height);
    ASSERT_GT(shown.size(), 2u);
    // The reference held at the end takes the last chunk's place (its
    // own when the B pictures before it came in the same chunk).
    shown.pop_back();
    int largest = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const long place = static_cast<long>(shown[i].call) - shown[i].late;
        EXPECT_EQ(place, static_cast<long>(i)) << "call " << shown[i].call << " shows its picture "
                                               << shown[i].late << " calls late";
        largest = std::max(largest, shown[i].late);
    }
    EXPECT_EQ(largest, GetParam().mostLate);
}

// The packing is announced by the decoder's own marker (after which the
// encoder's name in a second user data cleared it), with versions below 500
// (whose B pictures were dropped) and versions outside 400..501, which
// refused every frame after the first: the pictures are the same.
TEST_P(PackedClipTest, UserDataOfAnyVersionGivesTheSamePictures)
{
    for (const char* text : {"Zemb500b1393p", "Zemb412b1393p", "Zemb503b1393p", "Zemb600", "Zemb311", "Zemb0"}) {
        SCOPED_TRACE(text);
        Frames frames = video_.frames;
        frames[0] = withUserDataText(frames[0], text);
        ASSERT_FALSE(frames[0].empty());
        expectEveryPictureInOrder(playAll(frames, probe_.width, probe_.height), reference_);
    }
}

// After a seek to a key frame the key picture comes first and every picture
// after it follows in order; fast forward (the key frames alone, after the
// movie was played, as a user fast-forwards it) shows each key picture,
// never the B picture packed with it, which predicts from a reference that
// fast forward skipped.
TEST_P(PackedClipTest, SeeksAndFastForwardShowTheKeyPictures)
{
    const Frames& frames = video_.frames;
    std::vector<size_t> keys;
    for (size_t i = 1; i < frames.size(); ++i) {
        if (keyFrame(frames[i])) {
            keys.push_back(i);
        }
    }
    ASSERT_FALSE(keys.empty());
    std::vector<std::string> keyPictures;
    for (size_t key : keys) {
        SCOPED_TRACE("seek to frame " + std::to_string(key));
        Decoder decoder(probe_.width, probe_.height);
        decoder.headers(frames[0]);
        decoder.reset();
        std::vector<Shown> shown;
        for (size_t i = key; i < frames.size(); ++i) {
            decoder.decode(frames[i], i, &shown);
        }
        decoder.finish(frames.size() - 1, &shown);
        ASSERT_FALSE(shown.empty());
        keyPictures.push_back(shown[0].luma);
        const size_t first = closestPicture(shown[0].luma, reference_).index;
        EXPECT_GE(psnr(shown[0].luma, reference_[first]), SAME_PICTURE);
        // The key picture stands until the pictures after it come.
        while (shown.size() > 1 && psnr(shown[1].luma, reference_[first]) >= SAME_PICTURE) {
            shown.erase(shown.begin());
        }
        expectEveryPictureInOrder(shown, std::vector<std::string>(reference_.begin() + static_cast<long>(first),
                                                                  reference_.end()));
    }

    Decoder decoder(probe_.width, probe_.height);
    std::vector<Shown> shown;
    for (size_t i = 0; i < frames.size(); ++i) {
        decoder.decode(frames[i], i, &shown);
    }
    decoder.reset();
    shown.clear();
    for (size_t k = 0; k < keys.size(); ++k) {
        decoder.decode(frames[keys[k]], keys[k], &shown);
        ASSERT_EQ(shown.size(), k + 1);
        EXPECT_GE(psnr(shown[k].luma, keyPictures[k]), SAME_PICTURE) << "fast forward at frame " << keys[k];
    }
}

// A B-picture start code at the end of a reference's frame (the bytes that
// open the next frame, copied there by a damaged or mis-muxed file) is too
// short for a B picture and no packed frame: the movie of ordinary B
// pictures plays on in ffmpeg's order. (The rest of the
// movie played as packed, each reference before the B pictures that come
// before it: ... 39 40 41 45 43 44 48 46 47 ...)
TEST(PackedFrames, AStrayBPictureStartCodeLeavesAStreamInOrder)
{
    LoadedClip clip;
    ASSERT_NO_FATAL_FAILURE(loadClip("mpeg4-bframes-gop.avi", &clip));
    const ProbeInfo& probe = clip.probe;
    const std::vector<std::string>& reference = clip.reference;
    Frames frames = clip.video.frames;
    const auto firstType = [](const std::vector<uint8_t>& frame) {
        const long at = startCode(frame, 0xB6);
        return at >= 0 && static_cast<size_t>(at) + 4 < frame.size() ? frame[static_cast<size_t>(at) + 4] >> 6 : -1;
    };
    size_t damaged = frames.size() / 3;
    while (damaged + 1 < frames.size() && !(firstType(frames[damaged]) == P_VOP && firstType(frames[damaged + 1]) == B_VOP)) {
        ++damaged;
    }
    ASSERT_LT(damaged + 1, frames.size());
    frames[damaged].insert(frames[damaged].end(), frames[damaged + 1].begin(), frames[damaged + 1].begin() + 5);
    expectEveryPictureInOrder(playAll(frames, probe.width, probe.height), reference);
}

// An encoder cannot pack the group it ends the stream with: its last
// reference and the B picture before it come in frames of their own, then
// the reference's placeholder (as mencoder's encodes with that encoder's
// library end). The reference's frame shows nothing, and every picture
// comes in display order, each one place after the picture before. (The
// reference was shown at once, before its B picture, and again by its
// placeholder: ... 46 48 47 48.)
TEST(PackedFrames, AGroupInFramesOfTheirOwnComesInOrder)
{
    LoadedClip clip;
    ASSERT_NO_FATAL_FAILURE(loadClip("mpeg4-packed-1b.avi", &clip));
    const ProbeInfo& probe = clip.probe;
    const std::vector<std::string>& reference = clip.reference;
    // The stream made to end with the last placeholder that follows a
    // packed frame, whose reference and B picture are split apart.
    Frames frames = clip.video.frames;
    const auto secondPicture = [](const std::vector<uint8_t>& frame) {
        const long first = startCode(frame, 0xB6);
        return first < 0 ? -1L : startCode(frame, 0xB6, static_cast<size_t>(first) + 4);
    };
    size_t placeholder = frames.size() - 1;
    while (placeholder > 1 && !(secondPicture(frames[placeholder - 1]) > 0 && frames[placeholder].size() <= 7)) {
        --placeholder;
    }
    ASSERT_GT(placeholder, 1u);
    // ffmpeg decodes one picture of the frames cut off: the reference of
    // the last packed frame, which no placeholder follows.
    ASSERT_EQ(frames.size(), placeholder + 2);
    frames.resize(placeholder + 1);
    std::vector<std::string> expected(reference.begin(), reference.end() - 1);
    const std::vector<uint8_t> both = frames[placeholder - 1];
    const long second = secondPicture(both);
    ASSERT_EQ(both[static_cast<size_t>(second) + 4] >> 6, B_VOP);
    frames[placeholder - 1].assign(both.begin(), both.begin() + second);
    frames.insert(frames.begin() + static_cast<long>(placeholder), std::vector<uint8_t>(both.begin() + second, both.end()));

    const std::vector<Shown> shown = playAll(frames, probe.width, probe.height);
    size_t matched = 0;
    EXPECT_TRUE(unmatched(shown, expected, &matched).empty());
    EXPECT_EQ(matched, expected.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(static_cast<long>(shown[i].call) - shown[i].late, static_cast<long>(i))
            << "call " << shown[i].call << " shows its picture " << shown[i].late << " calls late";
    }
}

INSTANTIATE_TEST_SUITE_P(GeneratedClips, PackedClipTest, ::testing::ValuesIn(packedClips),
                         [](const ::testing::TestParamInfo<PackedClip>& info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });
