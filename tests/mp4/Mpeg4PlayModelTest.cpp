// The MP4 play model built from the configuration fragment
// tests/mp4/mp4-chain.xml, over clips that ffmpeg wrote: what the sync
// layers deliver is checked against ffprobe's packets, seeks against its key
// frames, and the sound after a seek against the time of the picture sought.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "ClipProbe.h"
#include "FixtureMedia.h"
#include "Mp4ModelHarness.h"
#include "Mp4TestSupport.h"
#include "framework/ZembException.h"
#include "mp4/Mpeg4Exception.h"
#include "mp4/Mpeg4SyncLayerFilter.h"
#include "mp4/TrackAtom.h"

using namespace mp4_model_test;
using mp4_test::ProbedPacket;

namespace {

struct ClipCase {
    const char* name;
    int32_t width;
    int32_t height;
    // 0: no sound.
    uint16_t channels;
    uint32_t rate;
};

const ClipCase kClips[] = {
    {"mp4-44k-faststart.mp4", 176, 144, 2, 44100},
    {"mp4-22k-bframes.mp4", 176, 144, 1, 22050},
    {"mp4-intra.mp4", 200, 120, 1, 44100},
    {"mp4-video-only.mp4", 320, 240, 0, 0},
};

const char* const kSoundClips[] = {"mp4-44k-faststart.mp4", "mp4-22k-bframes.mp4", "mp4-intra.mp4"};

std::vector<Delivery> readAllFrames(Mp4Media& media) {
    std::vector<Delivery> frames;
    for (Delivery d = media.readFrame(); !d.end; d = media.readFrame()) frames.push_back(d);
    return frames;
}

std::vector<Delivery> readAllSound(Mp4Media& media) {
    std::vector<Delivery> pieces;
    for (Delivery d = media.readSound(); !d.end; d = media.readSound()) pieces.push_back(d);
    return pieces;
}

std::string joined(const std::vector<Delivery>& pieces) {
    std::string bytes;
    for (const Delivery& piece : pieces) bytes += piece.bytes;
    return bytes;
}

void expectPacket(const Delivery& frame, const ProbedPacket& packet, size_t index) {
    EXPECT_EQ(frame.bytes.size(), packet.size) << "picture " << index;
    EXPECT_EQ(mp4_test::crc32Of(frame.bytes), packet.crc) << "picture " << index;
}

// Where each packet starts in the stream's bytes.
std::vector<size_t> packetOffsets(const std::vector<ProbedPacket>& packets) {
    std::vector<size_t> offsets;
    size_t at = 0;
    for (const ProbedPacket& packet : packets) {
        offsets.push_back(at);
        at += packet.size;
    }
    offsets.push_back(at);
    return offsets;
}

// The packet that starts at that byte of the stream; -1 when none does.
int32_t packetStartingAt(const std::vector<size_t>& offsets, size_t byte) {
    for (size_t i = 0; i + 1 < offsets.size(); ++i) {
        if (offsets[i] == byte) return static_cast<int32_t>(i);
    }
    return -1;
}

// The key frame a percentage seek goes to: the first shown at or after that
// share of the pictures (its place in the order they are shown, which B
// pictures shown before it but stored after it move), else the last.
int32_t expectedKey(const std::vector<ProbedPacket>& video, double percent) {
    const double share = percent > 0.0 ? std::min(percent, 100.0) : 0.0;
    const auto count = static_cast<int32_t>(video.size());
    const int32_t position = std::min(static_cast<int32_t>(count * share / 100.0), count - 1);
    int32_t last = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ProbedPacket& key = video[static_cast<size_t>(i)];
        if (!key.key) continue;
        const auto shownBefore = std::count_if(video.begin(), video.end(), [&key](const ProbedPacket& other) {
            return other.shownTime < key.shownTime;
        });
        if (shownBefore >= position) return i;
        last = i;
    }
    return last;
}

}  // namespace

TEST(Mpeg4PlayModelTest, DeliversEveryPictureAndSoundByteOfTheClipsWithTheirTimes) {
    for (const ClipCase& clip : kClips) {
        SCOPED_TRACE(clip.name);
        const std::string path = mp4_test::clipPath(clip.name);
        ASSERT_FALSE(path.empty());
        const std::vector<ProbedPacket> video = mp4_test::probeStream(path, "v:0");
        const std::vector<ProbedPacket> sound = mp4_test::probeStream(path, "a:0");
        ASSERT_FALSE(video.empty());

        Mp4Media media;
        ASSERT_TRUE(media.open(path));
        MediaModelInterface* model = media.model();
        ASSERT_EQ(model, media.playModel());
        ASSERT_EQ(model->getVideoFormatCount(), 1);
        VideoFormat* format = model->getVideoFormat();
        EXPECT_STREQ(format->getFourCC(), "ZB50");
        EXPECT_EQ(format->getWidth(), clip.width);
        EXPECT_EQ(format->getHeight(), clip.height);
        EXPECT_NE(format->getDecoderInfo(), nullptr);
        const double seconds = video.back().start + video.back().duration;
        EXPECT_DOUBLE_EQ(model->duration(0), std::floor(seconds + 1e-9));

        const std::vector<Delivery> frames = readAllFrames(media);
        ASSERT_EQ(frames.size(), video.size());
        const double rate = video.size() / seconds;
        for (size_t i = 0; i < frames.size(); ++i) {
            expectPacket(frames[i], video[i], i);
            // ffprobe writes times to the microsecond. A picture's time is
            // its time in the movie, after the track's edit (B pictures: the
            // first picture shows one picture before the start).
            EXPECT_NEAR(frames[i].time, video[i].movieTime * 1000.0, 1e-3) << "picture " << i;
        }
        EXPECT_EQ(model->currentFrame(0), static_cast<int32_t>(frames.size()) - 1);
        EXPECT_NEAR(model->timeSeconds(0), (frames.size() - 1) / rate, 1e-9);

        if (clip.channels == 0) {
            EXPECT_EQ(model->getAudioFormatCount(), 0);
            EXPECT_EQ(model->getAudioFilter(), nullptr);
            EXPECT_TRUE(sound.empty());
            continue;
        }
        AudioFormat* audio = model->getAudioFormat();
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->getFormatTag(), AudioFormat::mpegLayer3);
        // The channel count and rate come from the sound's own frames.
        EXPECT_EQ(audio->getChannels(), clip.channels);
        EXPECT_EQ(audio->getSamplesPerSecond(), clip.rate);

        const std::vector<Delivery> pieces = readAllSound(media);
        const std::string bytes = joined(pieces);
        const std::vector<size_t> offsets = packetOffsets(sound);
        ASSERT_EQ(bytes.size(), offsets.back());
        for (size_t i = 0; i < sound.size(); ++i) {
            EXPECT_EQ(mp4_test::crc32Of(bytes.substr(offsets[i], sound[i].size)), sound[i].crc) << "packet " << i;
        }
        // Sound is stamped by its bytes at the rate of its first frame: a
        // piece's time is that of its first byte, to within a frame.
        for (size_t p = 0; p < pieces.size(); ++p) {
            const size_t byte = p * static_cast<size_t>(kSoundPiece);
            size_t packet = 0;
            while (packet + 1 < sound.size() && offsets[packet + 1] <= byte) ++packet;
            EXPECT_NEAR(pieces[p].time, sound[packet].start * 1000.0, sound[packet].duration * 1000.0 + 1.0)
                << "piece " << p;
        }
        EXPECT_EQ(pieces.front().time, 0.0);
    }
}

// After a seek the first picture is the one sought (at time 0 again), and
// the sound's bytes resume at the start of the frame that sounds at that
// picture's time in the movie (as ffprobe gives it, the edits applied); the
// first piece tells the decoder to drop the samples of that frame before
// the time.
TEST(Mpeg4PlayModelTest, SoundAfterASeekStartsWithTheFrameOfThePictureSought) {
    for (const char* name : kSoundClips) {
        SCOPED_TRACE(name);
        const std::string path = mp4_test::clipPath(name);
        const std::vector<ProbedPacket> video = mp4_test::probeStream(path, "v:0");
        const std::vector<ProbedPacket> sound = mp4_test::probeStream(path, "a:0");
        Mp4Media media;
        ASSERT_TRUE(media.open(path));
        const std::string allSound = joined(readAllSound(media));
        const std::vector<size_t> offsets = packetOffsets(sound);
        const auto count = static_cast<int32_t>(video.size());

        for (int32_t frame : {count - 1, 1, 7, 12, 13, count / 2, 0}) {
            if (frame >= count) continue;
            SCOPED_TRACE(frame);
            media.model()->seekToFrame(frame);
            EXPECT_EQ(media.model()->currentFrame(0), frame);
            const Delivery first = media.readFrame();
            ASSERT_FALSE(first.end);
            const ProbedPacket& sought = video[static_cast<size_t>(frame)];
            expectPacket(first, sought, static_cast<size_t>(frame));
            // The first picture plays on the movie's time; any other starts
            // it where it is shown, and the pictures decoded before (the B
            // pictures that follow it in the file and are shown before it)
            // lie before that.
            EXPECT_NEAR(first.time, frame == 0 ? video[0].movieTime * 1000.0 : (sought.movieTime - sought.shownTime) * 1000.0,
                        1e-3);
            EXPECT_EQ(media.model()->currentFrame(0), frame);

            const std::vector<Delivery> pieces = readAllSound(media);
            const std::string rest = joined(pieces);
            ASSERT_FALSE(rest.empty());
            const int32_t resumed = packetStartingAt(offsets, allSound.size() - rest.size());
            ASSERT_GE(resumed, 0) << "the sound resumes inside a frame";
            EXPECT_EQ(rest, allSound.substr(offsets[static_cast<size_t>(resumed)]));
            const ProbedPacket& paired = sound[static_cast<size_t>(resumed)];
            // Times in the movie, after the tracks' edits. The first picture
            // starts the movie: its sound is decoded from the first frame
            // and plays from the movie's time 0. Any other starts with the
            // sound of the time it is shown.
            const double shown = frame == 0 ? 0.0 : sought.shownTime;
            EXPECT_LE(paired.movieTime, shown + 1e-6) << "sound frame " << resumed;
            if (frame == 0) {
                EXPECT_EQ(resumed, 0);
            } else {
                EXPECT_GT(paired.movieTime + paired.duration, shown + 1e-6) << "sound frame " << resumed;
            }
            const double rate = media.model()->getAudioFormat()->getSamplesPerSecond();
            EXPECT_EQ(pieces.front().dropSamples,
                      std::llround(shown * rate) - std::llround(paired.movieTime * rate));
            for (size_t i = 1; i < pieces.size(); ++i) EXPECT_EQ(pieces[i].dropSamples, 0) << "piece " << i;
        }
    }
}

TEST(Mpeg4PlayModelTest, PercentageSeeksGoToTheFirstKeyFrameAtOrAfterTheShare) {
    for (const char* name : {"mp4-44k-faststart.mp4", "mp4-22k-bframes.mp4"}) {
        SCOPED_TRACE(name);
        const std::string path = mp4_test::clipPath(name);
        const std::vector<ProbedPacket> video = mp4_test::probeStream(path, "v:0");
        Mp4Media media;
        ASSERT_TRUE(media.open(path));
        for (double percent : {0.0, 40.0, 48.0, 50.0, 96.0, 99.0, 100.0, 250.0, -5.0,
                               std::numeric_limits<double>::quiet_NaN()}) {
            SCOPED_TRACE(percent);
            const int32_t key = expectedKey(video, percent);
            ASSERT_TRUE(media.context->seek(percent));
            EXPECT_EQ(media.model()->currentFrame(0), key);
            const Delivery first = media.readFrame();
            ASSERT_FALSE(first.end);
            expectPacket(first, video[static_cast<size_t>(key)], static_cast<size_t>(key));
        }
    }
}

// A movie whose pictures are left out here and there (a select filter and a
// variable rate; 20 of every 50, and nine before the last) has fewer samples
// before a time than pictures at 25 a second: a share is of its time, and a
// seek goes to the first key sample shown at or after it, for ffmpeg's own
// encoder (composition offsets) and the other one (none). (The share was
// counted in time and the key samples looked for among the samples from
// there on: a key group late, or more.)
TEST(Mpeg4PlayModelTest, AShareOfAMovieWithPicturesLeftOutIsOfItsTime) {
    for (const char* name : {"numbered-vfr-bf-10s.mp4", "numbered-vfr-other-10s.mp4"}) {
        SCOPED_TRACE(name);
        const std::string path = test_support::fixtureMedia("make-player-media.sh", "player", name);
        ASSERT_FALSE(path.empty());
        const std::vector<ProbedPacket> video = mp4_test::probeStream(path, "v:0");
        ASSERT_FALSE(video.empty());
        double length = 0.0;
        for (const ProbedPacket& packet : video) length = std::max(length, packet.shownTime + packet.duration);
        Mp4Media media;
        ASSERT_TRUE(media.open(path));
        for (double percent : {10.0, 30.0, 50.0, 70.0}) {
            SCOPED_TRACE(percent);
            int32_t key = -1;
            for (size_t i = 0; i < video.size() && key < 0; ++i) {
                if (video[i].key && video[i].shownTime >= length * percent / 100.0 - 1e-6) key = static_cast<int32_t>(i);
            }
            ASSERT_GE(key, 0);
            ASSERT_TRUE(media.context->seek(percent));
            EXPECT_EQ(media.model()->currentFrame(0), key) << "shown at " << video[static_cast<size_t>(key)].shownTime;
        }
    }
}

// Without a reader the sound is not positioned by seeks; once a reader is
// back it resumes with the picture the model stands at.
TEST(Mpeg4PlayModelTest, SoundWithoutAReaderIsPositionedWhenOneComesBack) {
    const std::string path = mp4_test::clipPath("mp4-44k-faststart.mp4");
    Mp4Media direct;
    ASSERT_TRUE(direct.open(path));
    direct.model()->seekToFrame(12);
    const std::string expected = joined(readAllSound(direct));

    Mp4Media media;
    ASSERT_TRUE(media.open(path));
    media.model()->setAudioConsumer(false);
    EXPECT_FALSE(media.playModel()->hasAudioConsumer());
    media.model()->seekToFrame(12);
    media.model()->setAudioConsumer(true);
    EXPECT_EQ(joined(readAllSound(media)), expected);
    EXPECT_EQ(media.readFrame().bytes.size(), mp4_test::probeStream(path, "v:0")[12].size);
}

// As the decoders read them: pictures on one thread, sound on another
// (through the sound layer's own worker), all through one byte source.
TEST(Mpeg4PlayModelTest, PicturesAndSoundReadOnTwoThreadsAreTheClipsBytes) {
    const std::string path = mp4_test::clipPath("mp4-22k-bframes.mp4");
    const std::vector<ProbedPacket> video = mp4_test::probeStream(path, "v:0");
    const std::vector<ProbedPacket> sound = mp4_test::probeStream(path, "a:0");
    Mp4Media media;
    ASSERT_TRUE(media.open(path));
    for (int round = 0; round < 3; ++round) {
        media.model()->seekToFrame(0);
        std::vector<Delivery> frames;
        std::string soundBytes;
        std::thread pictures([&] { frames = readAllFrames(media); });
        soundBytes = joined(readAllSound(media));
        pictures.join();
        ASSERT_EQ(frames.size(), video.size());
        for (size_t i = 0; i < frames.size(); ++i) expectPacket(frames[i], video[i], i);
        const std::vector<size_t> offsets = packetOffsets(sound);
        ASSERT_EQ(soundBytes.size(), offsets.back());
        EXPECT_EQ(mp4_test::crc32Of(soundBytes.substr(offsets[5], sound[5].size)), sound[5].crc);
    }
}

// A play model kept after a refused file parses the next one with a fresh
// atom filter: nothing of the refused or the previous file is left.
TEST(Mpeg4PlayModelTest, OpensTheNextFileAfterARefusedOneAndAfterAClose) {
    const std::string notAMovie = mp4_test::clipPath("mp4-44k-faststart.mp4") + ".missing";
    Mp4Media media;
    try {
        media.open(notAMovie);
        FAIL() << "opened";
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "the file cannot be read or it is empty");
    }
    EXPECT_EQ(media.context->getActiveParser(), nullptr);
    Mpeg4PlayModelStrategy* kept = media.playModel();
    ASSERT_NE(kept, nullptr);

    ASSERT_TRUE(media.open(mp4_test::clipPath("mp4-video-only.mp4")));
    EXPECT_EQ(media.playModel(), kept);
    EXPECT_EQ(media.model()->getVideoFormat()->getWidth(), 320);
    EXPECT_EQ(media.model()->getAudioFormatCount(), 0);
    EXPECT_EQ(readAllFrames(media).size(), 15u);

    ASSERT_TRUE(media.context->close());
    ASSERT_TRUE(media.open(mp4_test::clipPath("mp4-intra.mp4")));
    EXPECT_EQ(media.model()->getVideoFormat()->getWidth(), 200);
    EXPECT_EQ(media.model()->getAudioFormatCount(), 1);
    EXPECT_EQ(readAllFrames(media).size(), 10u);
    // One video and one sound layer: the chains of the first file are gone.
    EXPECT_EQ(media.playModel()->getSyncFilters().size(), 2u);
    EXPECT_EQ(media.playModel()->getTrackFilters().size(), 2u);
}
