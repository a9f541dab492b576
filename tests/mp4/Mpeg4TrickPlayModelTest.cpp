// Fast forward and rewind of MP4 movies through the media model context, as
// the facade switches: from normal play into the trick-play model at the
// play model's picture, one key sample per read, and back to normal play at
// the key sample reached.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoxWriter.h"
#include "ClipProbe.h"
#include "Mp4ModelHarness.h"
#include "FixtureMedia.h"
#include "Mp4TestSupport.h"
#include "TempFolder.h"
#include "players/control/PlayerEventId.h"

using namespace mp4_model_test;
using namespace mp4_test;

namespace {

// 90 pictures with key samples 0, 30 and 60.
TrackSpec keyedVideo() {
    TrackSpec video;
    video.sampleCount = 90;
    video.duration = 90 * 512;
    video.syncEvery = 30;
    video.sizeBase = 200;
    video.sizeSpread = 13;
    video.chunkStride = 512;
    video.firstChunkOffset = 8192;
    return video;
}

struct Stepped {
    std::vector<std::string> frames;
    // The model's picture before each read.
    std::vector<int32_t> positions;
};

Stepped stepToTheEnd(Mp4Media& media) {
    Stepped stepped;
    for (;;) {
        stepped.positions.push_back(media.model()->currentFrame(0));
        const Delivery d = media.readFrame();
        if (d.end) break;
        stepped.frames.push_back(d.bytes);
    }
    return stepped;
}

}  // namespace

// Key samples 0, 30, 60 from picture 40: forward 60; backward 60, 30, 0.
TEST(Mpeg4TrickPlayModelTest, StepsOverTheKeySamplesFromTheFirstAfterThePicture) {
    const TrackSpec video = keyedVideo();
    TempFolder folder;
    const std::string path = folder.write("keys.mp4", movieFile({video}));
    const std::string file = TempFolder::read(path);
    auto sample = [&](uint32_t s) { return file.substr(sampleOffset(video, s), sampleSize(video, s)); };

    const struct {
        int32_t direction;
        std::vector<uint32_t> keys;
    } cases[] = {
        {CONTROL_TO_MODEL_FASTFORWARD, {60}},
        {CONTROL_TO_MODEL_REWIND, {60, 30, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        Mp4Media media;
        ASSERT_TRUE(media.open(path));
        media.model()->seekToFrame(40);
        ASSERT_TRUE(media.context->trickPlay(c.direction));
        EXPECT_EQ(media.context->getMode(), 2);
        EXPECT_EQ(media.model(), media.trickModel());
        // The trick-play model shows on the play model's format record.
        EXPECT_EQ(media.model()->getVideoFormat(), media.playModel()->getVideoFormat());
        EXPECT_EQ(media.model()->getAudioFilter(), nullptr);

        const Stepped stepped = stepToTheEnd(media);
        std::vector<int32_t> positions{40};
        std::vector<std::string> frames;
        for (uint32_t key : c.keys) {
            positions.push_back(static_cast<int32_t>(key));
            frames.push_back(sample(key));
        }
        EXPECT_EQ(stepped.frames, frames);
        EXPECT_EQ(stepped.positions, positions);
        EXPECT_FALSE(media.context->trickPlay(c.direction));

        // Back to normal play at the key sample reached.
        ASSERT_TRUE(media.context->play());
        EXPECT_EQ(media.model(), media.playModel());
        EXPECT_EQ(media.model()->currentFrame(0), static_cast<int32_t>(c.keys.back()));
        EXPECT_EQ(media.readFrame().bytes, sample(c.keys.back()));
        EXPECT_EQ(media.readFrame().bytes, sample(c.keys.back() + 1));
    }
}

// A move or a seek in trick play (a drag of the progress bar) starts the
// stepping again there: the key sample sought comes first, then the next
// ones in the direction, and normal play goes on from the one reached.
TEST(Mpeg4TrickPlayModelTest, AMoveOrASeekStartsTheSteppingThere) {
    const TrackSpec video = keyedVideo();
    TempFolder folder;
    const std::string path = folder.write("keys.mp4", movieFile({video}));
    const std::string file = TempFolder::read(path);
    const struct {
        int32_t direction;
        int32_t frame;  // seekToFrame, or -1 for the seek
        double percent;
        std::vector<int32_t> keys;
    } cases[] = {
        {CONTROL_TO_MODEL_FASTFORWARD, -1, 50.0, {60}},
        {CONTROL_TO_MODEL_REWIND, -1, 50.0, {60, 30, 0}},
        {CONTROL_TO_MODEL_FASTFORWARD, -1, 0.0, {0, 30, 60}},
        {CONTROL_TO_MODEL_REWIND, -1, 100.0, {60, 30, 0}},
        {CONTROL_TO_MODEL_REWIND, -1, 10.0, {30, 0}},
        {CONTROL_TO_MODEL_FASTFORWARD, 30, 0.0, {30, 60}},
        {CONTROL_TO_MODEL_REWIND, 30, 0.0, {30, 0}},
        // Between key samples: the next one in the direction.
        {CONTROL_TO_MODEL_FASTFORWARD, 45, 0.0, {60}},
        {CONTROL_TO_MODEL_REWIND, 45, 0.0, {30, 0}},
        {CONTROL_TO_MODEL_FASTFORWARD, 61, 0.0, {}},
        // Beyond the track: its last picture, after the last key sample.
        {CONTROL_TO_MODEL_REWIND, 500, 0.0, {60, 30, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.direction) + " " + std::to_string(c.frame) + " " + std::to_string(c.percent));
        Mp4Media media;
        ASSERT_TRUE(media.open(path));
        media.model()->seekToFrame(40);
        ASSERT_TRUE(media.context->trickPlay(c.direction));
        if (c.frame >= 0) {
            media.model()->seekToFrame(c.frame);
        } else {
            media.context->seek(c.percent);
        }
        const int32_t moved = c.frame < 0 ? c.keys.front() : std::min(c.frame, 89);
        EXPECT_EQ(media.model()->currentFrame(0), moved);
        std::vector<std::string> frames;
        for (int32_t key : c.keys) frames.push_back(file.substr(sampleOffset(video, key), sampleSize(video, key)));
        EXPECT_EQ(stepToTheEnd(media).frames, frames);
        ASSERT_TRUE(media.context->play());
        EXPECT_EQ(media.model()->currentFrame(0), c.keys.empty() ? moved : c.keys.back());
    }

    // Back to normal play right after a seek: from the key sample sought.
    Mp4Media media;
    ASSERT_TRUE(media.open(path));
    ASSERT_TRUE(media.context->trickPlay(CONTROL_TO_MODEL_FASTFORWARD));
    EXPECT_FALSE(media.readFrame().end);
    media.context->seek(40.0);
    ASSERT_TRUE(media.context->play());
    EXPECT_EQ(media.model()->currentFrame(0), 60);
    EXPECT_EQ(media.readFrame().bytes, file.substr(sampleOffset(video, 60), sampleSize(video, 60)));
    // A negative frame moves nothing.
    ASSERT_TRUE(media.context->trickPlay(CONTROL_TO_MODEL_REWIND));
    media.model()->seekToFrame(-1);
    EXPECT_EQ(media.model()->currentFrame(0), 60);
}

TEST(Mpeg4TrickPlayModelTest, EntersAgainAtEachSwitchAndRefusesAMovieWithoutKeySamples) {
    TempFolder folder;
    const TrackSpec video = keyedVideo();
    const std::string path = folder.write("keys.mp4", movieFile({video}));
    Mp4Media media;
    ASSERT_TRUE(media.open(path));
    for (int32_t start : {0, 29, 30, 89}) {
        SCOPED_TRACE(start);
        media.model()->seekToFrame(start);
        ASSERT_TRUE(media.context->trickPlay(CONTROL_TO_MODEL_FASTFORWARD));
        // One chain per entry: what the entry before made is gone.
        EXPECT_EQ(media.trickModel()->getSyncFilters().size(), 1u);
        const Stepped stepped = stepToTheEnd(media);
        const size_t expected = start < 30 ? 2 : 1;
        EXPECT_EQ(stepped.frames.size(), expected);
        ASSERT_TRUE(media.context->play());
    }

    // A track whose pictures hold no key frame (no "stss", and the scan
    // finds none in these bytes): trick play is refused, play goes on.
    TrackSpec keyless = keyedVideo();
    keyless.syncEvery = 0;
    const std::string other = folder.write("keyless.mp4", movieFile({keyless}));
    Mp4Media plain;
    ASSERT_TRUE(plain.open(other));
    EXPECT_FALSE(plain.context->trickPlay(CONTROL_TO_MODEL_REWIND));
    EXPECT_EQ(plain.context->getMode(), 1);
    plain.context->seek(50.0);
    EXPECT_EQ(plain.model()->currentFrame(0), 0);
    EXPECT_FALSE(plain.readFrame().end);
}

TEST(Mpeg4TrickPlayModelTest, StepsOverTheKeyFramesOfAClip) {
    const std::string path = clipPath("mp4-44k-faststart.mp4");
    const std::vector<ProbedPacket> video = probeStream(path, "v:0");
    std::vector<size_t> keys;
    for (size_t i = 0; i < video.size(); ++i) {
        if (video[i].key) keys.push_back(i);
    }
    ASSERT_EQ(keys, (std::vector<size_t>{0, 12, 24}));
    for (const auto& c : {std::make_pair(CONTROL_TO_MODEL_FASTFORWARD, std::vector<size_t>{12, 24}),
                          std::make_pair(CONTROL_TO_MODEL_REWIND, std::vector<size_t>{12, 0})}) {
        Mp4Media media;
        ASSERT_TRUE(media.open(path));
        media.model()->seekToFrame(5);
        ASSERT_TRUE(media.context->trickPlay(c.first));
        const Stepped stepped = stepToTheEnd(media);
        ASSERT_EQ(stepped.frames.size(), c.second.size());
        for (size_t i = 0; i < c.second.size(); ++i) {
            EXPECT_EQ(crc32Of(stepped.frames[i]), video[c.second[i]].crc) << i;
        }
    }
}

// ffmpeg's other MPEG-4 encoder packs its pictures, and the remux of its AVI
// file marks the placeholder after each key picture (a not-coded picture of
// a few bytes) as a key sample too. Fast forward steps onto it, and normal
// play went on from there: decoding from no picture, black and then a smear
// to the end. It goes on from the key picture before it.
TEST(Mpeg4TrickPlayModelTest, BackToPlayFromAPlaceholderKeyResumesAtItsKeyPicture) {
    const std::string path = test_support::fixtureMedia("make-player-media.sh", "player", "packed-1b-g100-5s.mp4");
    ASSERT_FALSE(path.empty());
    const std::vector<ProbedPacket> video = probeStream(path, "v:0");
    std::vector<size_t> keys;
    for (size_t i = 0; i < video.size(); ++i) {
        if (video[i].key) keys.push_back(i);
    }
    ASSERT_EQ(keys, (std::vector<size_t>{0, 99, 100}));
    ASSERT_LE(video[100].size, 7u);

    Mp4Media media;
    ASSERT_TRUE(media.open(path));
    media.model()->seekToFrame(99);
    ASSERT_TRUE(media.context->trickPlay(CONTROL_TO_MODEL_FASTFORWARD));
    const Stepped stepped = stepToTheEnd(media);
    EXPECT_EQ(stepped.positions, (std::vector<int32_t>{99, 100}));

    ASSERT_TRUE(media.context->play());
    EXPECT_EQ(media.model()->currentFrame(0), 99);
    EXPECT_EQ(crc32Of(media.readFrame().bytes), video[99].crc);
}
