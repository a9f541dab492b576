// Sound in step with the pictures of an MP4 movie whose MP3 sound changes
// its rate: four seconds of a faint tone in 104-byte frames, then four of
// loud noise in frames of about 417 bytes. After a seek by frame or by
// share, and on the return from fast forward or rewind, the sound resumes
// with the frame that sounds at the picture's time; decoded as the player
// decodes it, it turns loud when the picture reaches the fourth second.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ClipProbe.h"
#include "Mp4ModelHarness.h"
#include "Mp4TestSupport.h"
#include "players/control/PlayerEventId.h"
#include "players/media/AudioDecoderMp3Strategy.h"

using namespace mp4_model_test;
using mp4_test::ProbedPacket;

namespace {

const char* const kClip = "mp4-vbr-quiet-loud.mp4";
constexpr double kLoudFrom = 4.0;

struct Clip {
    Clip() : path(mp4_test::clipPath(kClip)) {
        if (path.empty()) return;
        video = mp4_test::probeStream(path, "v:0");
        sound = mp4_test::probeStream(path, "a:0");
        size_t at = 0;
        for (const ProbedPacket& packet : sound) {
            offsets.push_back(at);
            at += packet.size;
        }
        offsets.push_back(at);
    }
    // The sound packet whose bytes start `fromEnd` bytes before the end of
    // the sound; -1 when the bytes start inside a packet.
    int32_t packetWithBytesLeft(size_t fromEnd) const {
        for (size_t i = 0; i + 1 < offsets.size(); ++i) {
            if (offsets.back() - offsets[i] == fromEnd) return static_cast<int32_t>(i);
        }
        return -1;
    }

    std::string path;
    std::vector<ProbedPacket> video;
    std::vector<ProbedPacket> sound;
    std::vector<size_t> offsets;
};

std::string soundToTheEnd(Mp4Media& media) {
    std::string bytes;
    for (Delivery d = media.readSound(); !d.end; d = media.readSound()) bytes += d.bytes;
    return bytes;
}

// The model stands at a picture: the sound it delivers from there must
// begin with the frame that sounds at that picture's time.
void expectSoundOfPicture(Mp4Media& media, const Clip& clip, int32_t frame) {
    SCOPED_TRACE("picture " + std::to_string(frame));
    ASSERT_EQ(media.model()->currentFrame(0), frame);
    const std::string rest = soundToTheEnd(media);
    const int32_t resumed = clip.packetWithBytesLeft(rest.size());
    ASSERT_GE(resumed, 0) << "the sound resumes inside a frame";
    const size_t first = static_cast<size_t>(resumed);
    EXPECT_EQ(mp4_test::crc32Of(rest.substr(0, clip.sound[first].size)), clip.sound[first].crc);
    // Times in the movie, after the tracks' edits.
    const double shown = clip.video[static_cast<size_t>(frame)].movieTime;
    EXPECT_LE(clip.sound[first].movieTime, shown + 1e-6) << "sound frame " << resumed;
    EXPECT_GT(clip.sound[first].movieTime + clip.sound[first].duration, shown + 1e-6) << "sound frame " << resumed;
}

// The sound the player's MP3 decoder makes of what the model delivers.
std::vector<int16_t> decodedSound(Mp4Media& media) {
    AudioDecoderMp3Strategy decoder;
    EXPECT_TRUE(decoder.open(media.model()->getAudioFormat()));
    decoder.setInputFilter(media.model()->getAudioFilter());
    decoder.setMemoryBufferPool(&media.pool.pool);
    std::vector<int16_t> samples;
    std::vector<int16_t> piece(4096);
    for (int32_t got = 1; got > 0;) {
        got = decoder.decode(reinterpret_cast<unsigned char*>(piece.data()), 8192);
        samples.insert(samples.end(), piece.begin(), piece.begin() + got / 2);
    }
    return samples;
}

// Seconds from the start of the decoded sound to its first loud sample.
double loudAfter(const std::vector<int16_t>& samples, uint32_t rate) {
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 8000) return static_cast<double>(i) / rate;
    }
    return -1.0;
}

}  // namespace

TEST(Mpeg4SoundStepTest, TheSoundOfAVariableRateTrackResumesWithThePictureSought) {
    const Clip clip;
    ASSERT_FALSE(clip.path.empty());
    ASSERT_EQ(clip.video.size(), 200u);
    // The rate changes fourfold: bytes say nothing of the time here.
    EXPECT_LT(clip.sound[40].size * 3, clip.sound[280].size);
    Mp4Media media;
    ASSERT_TRUE(media.open(clip.path));
    for (int32_t frame : {0, 1, 50, 75, 99, 100, 101, 137, 150, 199, 87}) {
        media.model()->seekToFrame(frame);
        expectSoundOfPicture(media, clip, frame);
    }
    // A share of the movie goes to a key frame (one a second).
    for (double percent : {25.0, 50.0, 62.0, 0.0, 99.0}) {
        SCOPED_TRACE(percent);
        ASSERT_TRUE(media.context->seek(percent));
        const int32_t key = static_cast<int32_t>(std::ceil(percent * 2.0 / 25.0) * 25.0);
        expectSoundOfPicture(media, clip, std::min(key, 175));
    }
}

// Fast forward from picture 60 passes the key frames 75 and 100, rewind from
// 160 the key frames 175, 150 and 125; play resumes at the last one shown.
TEST(Mpeg4SoundStepTest, TheSoundResumesWithThePictureWhereTrickPlayStopped) {
    const Clip clip;
    ASSERT_FALSE(clip.path.empty());
    const struct {
        int32_t from;
        int32_t direction;
        int keys;
        int32_t stop;
    } cases[] = {
        {60, CONTROL_TO_MODEL_FASTFORWARD, 2, 100},
        {160, CONTROL_TO_MODEL_REWIND, 3, 125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        Mp4Media media;
        ASSERT_TRUE(media.open(clip.path));
        media.model()->seekToFrame(c.from);
        ASSERT_TRUE(media.context->trickPlay(c.direction));
        for (int key = 0; key < c.keys; ++key) ASSERT_FALSE(media.readFrame().end);
        ASSERT_TRUE(media.context->play());
        expectSoundOfPicture(media, clip, c.stop);
        media.model()->seekToFrame(c.stop);
        EXPECT_EQ(mp4_test::crc32Of(media.readFrame().bytes), clip.video[static_cast<size_t>(c.stop)].crc);
    }
}

// What reaches the sound device: from the start the noise sets in at about
// four seconds; after a seek to a picture it sets in that picture's time
// earlier, to within one sound frame (1152 samples) and a little for the
// decoder's start in the middle of the stream.
TEST(Mpeg4SoundStepTest, TheDecodedSoundTurnsLoudWithThePictureOfTheFourthSecond) {
    const Clip clip;
    ASSERT_FALSE(clip.path.empty());
    Mp4Media media;
    ASSERT_TRUE(media.open(clip.path));
    const uint32_t rate = media.model()->getAudioFormat()->getSamplesPerSecond();
    ASSERT_EQ(rate, 44100u);
    const double fromStart = loudAfter(decodedSound(media), rate);
    EXPECT_NEAR(fromStart, kLoudFrom, 0.05);
    for (int32_t frame : {25, 75, 90, 100}) {
        SCOPED_TRACE(frame);
        media.model()->seekToFrame(frame);
        const double shown = clip.video[static_cast<size_t>(frame)].start;
        EXPECT_NEAR(loudAfter(decodedSound(media), rate), fromStart - shown, 1152.0 / rate + 0.005);
    }
}
