// Seeks and trick play of the AVI models over movies written by the tests'
// RIFF writer, whose every picture and sound chunk names itself: the edges
// of the percentage seek, movies with one key frame, none after the first or
// no index, files that are no movie, and where sound resumes for each way
// sound and picture chunks can be interleaved.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AviFuzzTarget.h"
#include "AviModelHarness.h"
#include "AviTestMedia.h"
#include "RiffWriter.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
#include "players/media/IndexAVI.h"
#include "players/media/RiffBytes.h"
#include "players/media/TrickPlayFilter.h"
#include "players/media/XingHeader.h"

using namespace avi_model_test;
using namespace riff_test;

namespace {

std::string picture(int number, bool key) { return mpeg4Picture(key, 5) + "frame" + std::to_string(number) + ";"; }

std::string sound(int number, size_t size = 24) {
    std::string bytes = "sound" + std::to_string(number) + ";";
    bytes.resize(std::max(size, bytes.size()), '~');
    return bytes;
}

// The number a picture or sound chunk names, from the start of its bytes
// (-1 for none).
int numberIn(const std::string& bytes, const std::string& word) {
    const size_t at = bytes.find(word);
    if (at == std::string::npos) return -1;
    return std::atoi(bytes.c_str() + at + word.size());
}

struct Layout {
    int frames = 100;
    int keyEvery = 10;
    // Sound chunk k goes before picture k (else after it).
    bool soundFirst = false;
    bool withSound = true;
};

// One sound chunk per picture, each 1/25 s of sound: stream-header sample
// size 0, scale 1 over rate 25, as muxers write MP3 (without a Xing frame).
AviLayout interleaved(const Layout& shape) {
    AviLayout layout;
    layout.withAudio = shape.withSound;
    layout.audio.scale = 1;
    layout.audio.rate = 25;
    layout.audio.averageBytesPerSecond = 600;
    for (int i = 0; i < shape.frames; ++i) {
        const bool key = shape.keyEvery > 0 && i % shape.keyEvery == 0;
        const MoviPiece video{"00dc", picture(i, key), key ? 0x10u : 0u};
        const MoviPiece audio{"01wb", sound(i), 0x10u};
        if (shape.withSound && shape.soundFirst) layout.movi.push_back(audio);
        layout.movi.push_back(video);
        if (shape.withSound && !shape.soundFirst) layout.movi.push_back(audio);
    }
    return layout;
}

struct Opened {
    TempFolder folder;
    AviMedia media;
    bool opened = false;

    explicit Opened(const AviLayout& layout) : Opened(buildAvi(layout).bytes) {}
    explicit Opened(const std::string& bytes) { opened = media.open(folder.write("movie.avi", bytes)); }

    // The number of the next frame delivered (-1 at the end).
    int nextFrame() {
        const Delivery d = media.readFrame();
        return d.end ? -1 : numberIn(d.bytes, "frame");
    }
    int nextSound() {
        const Delivery d = media.readSound(24);
        return d.end ? -1 : numberIn(d.bytes, "sound");
    }
    std::vector<int> trickFrames(int32_t direction) {
        std::vector<int> seen;
        if (!media.context->trickPlay(direction)) return {-2};
        for (int frame = nextFrame(); frame >= 0; frame = nextFrame()) {
            seen.push_back(frame);
            if (seen.size() > 1000) break;
        }
        return seen;
    }
};

}  // namespace

// Below 0 (and NaN) is the start, 100 and beyond land on the last key frame,
// which is what a share with no key frame after it finds too.
TEST(AviSeek, PercentagesAtTheEdges) {
    Opened movie(interleaved({}));
    ASSERT_TRUE(movie.opened);
    struct Case {
        double percent;
        int frame;
    };
    for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{50, 50}, Case{55, 60}, Case{99, 90}, Case{100, 90},
                          Case{250, 90}, Case{std::nan(""), 0}, Case{-std::numeric_limits<double>::infinity(), 0},
                          Case{std::numeric_limits<double>::infinity(), 90}, Case{1e300, 90}}) {
        SCOPED_TRACE(c.percent);
        ASSERT_TRUE(movie.media.context->seek(c.percent));
        EXPECT_EQ(movie.nextFrame(), c.frame);
        EXPECT_EQ(movie.nextSound(), c.frame);
        EXPECT_EQ(movie.media.model()->currentFrame(0), c.frame);
        EXPECT_DOUBLE_EQ(movie.media.model()->timeSeconds(0), c.frame / 25.0);
    }
}

// Without key frames after the first, or without any, every share seeks to
// the start; the duration counts whole seconds of the frames the index
// holds, whatever the header's frame count says.
TEST(AviSeek, FewKeyFramesAndTheDuration) {
    for (int keyEvery : {1000, 0}) {
        AviLayout layout = interleaved({100, keyEvery, false});
        layout.video.length = 1510;
        Opened movie(layout);
        ASSERT_TRUE(movie.opened);
        for (double percent : {0.0, 30.0, 99.0, 100.0}) {
            ASSERT_TRUE(movie.media.context->seek(percent));
            EXPECT_EQ(movie.nextFrame(), 0);
            EXPECT_EQ(movie.nextSound(), 0);
        }
        EXPECT_EQ(movie.media.model()->duration(0), 4.0);
    }
}

// A frame beyond the index counts as the last one, below 0 as the first;
// after the last frame both streams end.
TEST(AviSeek, FramesAtTheEdges) {
    for (bool soundFirst : {false, true}) {
        SCOPED_TRACE(soundFirst ? "sound first" : "picture first");
        Opened movie(interleaved({100, 10, soundFirst}));
        ASSERT_TRUE(movie.opened);
        AviPlayModelStrategy& play = *movie.media.playModel();
        for (int32_t frame : {99, 150, std::numeric_limits<int32_t>::max()}) {
            play.seekToFrame(frame);
            EXPECT_EQ(movie.nextSound(), 99);
            EXPECT_EQ(movie.nextFrame(), 99);
            EXPECT_EQ(movie.nextFrame(), -1);
            EXPECT_EQ(movie.nextSound(), -1);
        }
        for (int32_t frame : {0, -3, std::numeric_limits<int32_t>::min()}) {
            play.seekToFrame(frame);
            EXPECT_EQ(movie.nextFrame(), 0);
            EXPECT_EQ(movie.nextSound(), 0);
        }
    }
}

// Wherever the sound chunk of a frame lies, the first frame after a seek is
// the frame sought and the sound starts with the chunk of its time: when
// the sound comes first the pictures between are dropped, when the picture
// comes first the sound chunks between.
TEST(AviSeek, SoundAndPictureResumeTogether) {
    for (bool soundFirst : {false, true}) {
        SCOPED_TRACE(soundFirst ? "sound first" : "picture first");
        Opened movie(interleaved({100, 10, soundFirst}));
        ASSERT_TRUE(movie.opened);
        for (int32_t frame : {1, 2, 37, 50, 98}) {
            SCOPED_TRACE(frame);
            movie.media.playModel()->seekToFrame(frame);
            EXPECT_EQ(movie.nextFrame(), frame);
            EXPECT_EQ(movie.nextSound(), frame);
            EXPECT_EQ(movie.nextFrame(), frame + 1);
            EXPECT_EQ(movie.nextSound(), frame + 1);
        }
    }

    // Sound far ahead of the pictures: every chunk holds 1 s of sound, and
    // the one for the first second lies before the first picture, so the
    // frames a seek drops start at entry 0.
    AviLayout layout;
    layout.withAudio = true;
    layout.audio.scale = 1;
    layout.audio.rate = 1;
    for (int i = 0; i < 100; ++i) {
        if (i % 25 == 0) layout.movi.push_back({"01wb", sound(i / 25), 0x10});
        layout.movi.push_back({"00dc", picture(i, i % 5 == 0), i % 5 == 0 ? 0x10u : 0u});
    }
    Opened ahead(layout);
    ASSERT_TRUE(ahead.opened);
    for (int32_t frame : {1, 5, 24, 25, 30, 99}) {
        SCOPED_TRACE(frame);
        ahead.media.playModel()->seekToFrame(frame);
        EXPECT_EQ(ahead.nextFrame(), frame);
        EXPECT_EQ(ahead.nextSound(), frame / 25);
    }
}

// MP3 sound timed by bytes (a stream-header sample size) whose format
// states a block alignment: the sound is no string of blocks that must stay
// whole, since its decoder finds the frames in a lead-in from before the
// frame's byte, so what it plays starts at the frame's own byte (the
// picture's time) and not on the block boundary before it, in this chunk
// or the one before.
TEST(AviSeek, Mp3SoundTimedByBytesPlaysFromTheFramesByteWhateverItsBlocks) {
    for (const uint16_t blockAlign : {uint16_t{48}, uint16_t{1}}) {
        SCOPED_TRACE(blockAlign);
        AviLayout layout;
        layout.withAudio = true;
        layout.audio.blockAlign = blockAlign;
        layout.audio.sampleSize = 1;
        layout.audio.scale = 1;
        layout.audio.rate = 500;  // bytes per second: 20 a frame, chunks of 30
        std::string stream;
        for (int i = 0; i < 60; ++i) {
            std::string bytes;
            for (int b = 0; b < 30; ++b) bytes.push_back(static_cast<char>('A' + (stream.size() + bytes.size()) % 48));
            stream += bytes;
            layout.movi.push_back({"01wb", bytes, 0x10});
            layout.movi.push_back({"00dc", picture(i, i % 4 == 0), i % 4 == 0 ? 0x10u : 0u});
        }
        Opened movie(layout);
        ASSERT_TRUE(movie.opened);
        for (int32_t frame : {3, 4, 10, 37}) {
            SCOPED_TRACE(frame);
            movie.media.playModel()->seekToFrame(frame);
            EXPECT_EQ(movie.nextFrame(), frame);
            const Delivery heard = movie.media.readSound(5);
            ASSERT_FALSE(heard.end);
            const int64_t wanted = frame * 20;
            EXPECT_EQ(heard.position, wanted);
            EXPECT_EQ(heard.bytes, stream.substr(static_cast<size_t>(wanted), 5));
            // The stream is shorter than a lead-in: all of it before the byte.
            EXPECT_EQ(heard.leadIn, stream.substr(0, static_cast<size_t>(wanted)));
        }
    }
}

// PCM sound (16-bit stereo, blocks of 4 bytes) is timed by the format's
// byte rate: a seek resumes it at the picture's byte, rounded down to the
// block boundary before it, so no sample frame is cut and the channels keep
// their places; never at the movie's first sound chunk.
TEST(AviSeek, PcmSoundResumesOnTheBlockBoundaryBeforeThePicturesByte) {
    AviLayout layout;
    layout.withAudio = true;
    layout.video.rate = 30;
    layout.audio.formatTag = 1;
    layout.audio.channels = 2;
    layout.audio.sampleRate = 11025;
    layout.audio.bitsPerSample = 16;
    layout.audio.blockAlign = 4;
    layout.audio.averageBytesPerSecond = 44100;  // 1470 bytes a picture
    layout.audio.sampleSize = 4;
    layout.audio.scale = 4;
    layout.audio.rate = 44100;
    std::string stream;
    for (int i = 0; i < 60; ++i) {
        while (stream.size() < (i + 1) * 1470u) {
            std::string bytes;
            for (int b = 0; b < 2000; ++b) bytes.push_back(static_cast<char>((stream.size() + bytes.size()) * 7 % 251));
            stream += bytes;
            layout.movi.push_back({"01wb", bytes, 0x10});
        }
        layout.movi.push_back({"00dc", picture(i, i % 4 == 0), i % 4 == 0 ? 0x10u : 0u});
    }
    Opened movie(layout);
    ASSERT_TRUE(movie.opened);
    struct Case {
        int32_t frame;
        int64_t resumes;  // the picture's byte, frame x 1470, on its block
    };
    for (const Case& c : {Case{1, 1468}, Case{2, 2940}, Case{3, 4408}, Case{37, 54388}}) {
        SCOPED_TRACE(c.frame);
        movie.media.playModel()->seekToFrame(c.frame);
        EXPECT_EQ(movie.nextFrame(), c.frame);
        const Delivery heard = movie.media.readSound(8);
        ASSERT_FALSE(heard.end);
        EXPECT_EQ(heard.position, c.resumes);
        EXPECT_EQ(heard.bytes, stream.substr(static_cast<size_t>(c.resumes), 8));
        EXPECT_TRUE(heard.leadIn.empty());
    }
}

// MP3 sound that starts with a Xing frame (ffmpeg's own MP3 file, one frame
// a chunk): the index times sound by MP3 frames, the format's block
// alignment is 0, and a seek starts sound at the first byte of the audio
// entry aligned with the frame, never at the Xing frame.
TEST(AviSeek, XingSoundResumesAtItsAlignedEntry) {
    const std::string path = avi_test::moviePath("xing-44k-stereo.mp3");
    ASSERT_FALSE(path.empty());
    const std::vector<std::string> frames = avi_test::mp3Frames(TempFolder::read(path));
    ASSERT_GT(frames.size(), 50u);
    AviLayout layout;
    layout.withAudio = true;
    layout.audio.averageBytesPerSecond = 0;
    const double frameSeconds = 1152.0 / 44100.0;
    size_t next = 0;
    for (int i = 0; i / 25.0 < (frames.size() - 1) * frameSeconds; ++i) {
        while (next < frames.size() && (next == 0 || (next - 1) * frameSeconds < (i + 1) / 25.0)) {
            layout.movi.push_back({"01wb", frames[next++], 0x10});
        }
        layout.movi.push_back({"00dc", picture(i, i % 25 == 0), i % 25 == 0 ? 0x10u : 0u});
    }
    Opened movie(layout);
    ASSERT_TRUE(movie.opened);
    AviPlayModelStrategy& play = *movie.media.playModel();
    IndexAVI& index = *play.getIndexAVI();
    ASSERT_TRUE(index.hasXingHeader());
    play.setAudioStream(0);
    EXPECT_EQ(play.getAudioFormat()->getBlockAlign(), 0);
    EXPECT_EQ(riff::read16(index.getAudioFormat() + 12), 0);
    for (int32_t frame : {1, 25, 50, 60}) {
        SCOPED_TRACE(frame);
        play.seekToFrame(frame);
        EXPECT_EQ(movie.nextFrame(), frame);
        const int32_t entry = index.getAudioIndexForFrame(frame);
        ASSERT_GE(entry, 1);
        const Delivery heard = movie.media.readSound(static_cast<int32_t>(frames[static_cast<size_t>(entry)].size()));
        EXPECT_TRUE(heard.bytes == frames[static_cast<size_t>(entry)]);
        EXPECT_EQ(heard.position, index.getAudioStart(entry));
    }
}

// Fast forward from a key frame starts at the next one; rewind never
// delivers entry 0 and, from frame 0, nothing; a movie with one key frame,
// or none after the first, has nothing to step to, and the frame reported
// stays where trick play began.
TEST(AviTrickPlaySteps, EndsWhereNoKeyFrameIsLeft) {
    struct Case {
        int keyEvery;  // 0: only frame 0 is a key frame
        int32_t start;
        int32_t direction;
        std::vector<int> frames;
    };
    const int32_t ff = TrickPlayFilter::fastForward;
    const int32_t rw = TrickPlayFilter::rewind;
    const Case cases[] = {
        {25, 30, ff, {50, 75}},       {25, 50, ff, {75}},   {25, 60, rw, {50, 25}},
        {25, 0, rw, {}},              {25, 99, ff, {}},     {1000, 40, ff, {}},
        {1000, 40, rw, {}},           {25, 0, 1000057, {}}, {25, 26, rw, {25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keyEvery) + "/" + std::to_string(c.start) + "/" + std::to_string(c.direction));
        Opened movie(interleaved({100, c.keyEvery, false}));
        ASSERT_TRUE(movie.opened);
        movie.media.playModel()->seekToFrame(c.start);
        ASSERT_EQ(movie.nextFrame(), c.start);
        EXPECT_EQ(movie.trickFrames(c.direction), c.frames);
        EXPECT_EQ(movie.media.model()->currentFrame(0), c.frames.empty() ? c.start : c.frames.back());
        EXPECT_EQ(movie.nextFrame(), -1);  // and stays at the end
        ASSERT_TRUE(movie.media.context->play());
        EXPECT_EQ(movie.nextFrame(), c.frames.empty() ? c.start : c.frames.back());
    }
}

// A seek of the trick-play model (a drag of the progress bar during fast
// forward or rewind) moves the stepping there: the next key frame shown is
// the one sought, and normal play resumes at it, not where the stepping
// stood before the drag. Without a key frame to go to nothing moves.
TEST(AviTrickPlaySteps, SeeksMoveTheSteppingAndTheReturnToPlay) {
    struct Case {
        int32_t direction;
        double percent;
        int32_t landed;     // the key frame the seek goes to
        int32_t stepAfter;  // the key frame after it in the direction (-1: none)
    };
    const Case cases[] = {
        {TrickPlayFilter::fastForward, 60, 75, -1},
        {TrickPlayFilter::fastForward, 10, 25, 50},
        {TrickPlayFilter::rewind, 60, 75, 50},
        {TrickPlayFilter::rewind, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.direction) + " " + std::to_string(c.percent));
        Opened movie(interleaved({100, 25, false}));
        ASSERT_TRUE(movie.opened);
        movie.media.playModel()->seekToFrame(30);
        movie.nextFrame();
        ASSERT_TRUE(movie.media.context->trickPlay(c.direction));
        EXPECT_EQ(movie.nextFrame(), c.direction == TrickPlayFilter::fastForward ? 50 : 25);
        movie.media.model()->seekToFrame(40);
        EXPECT_EQ(movie.media.model()->currentFrame(0), 40);
        movie.media.model()->seek(c.percent);
        movie.media.model()->seekToFrame(-1);
        EXPECT_EQ(movie.media.model()->currentFrame(0), c.landed);
        EXPECT_EQ(movie.nextFrame(), c.landed);
        EXPECT_EQ(movie.media.model()->currentFrame(0), c.landed);
        EXPECT_EQ(movie.nextFrame(), c.stepAfter);
        // Back in normal play where the stepping stands.
        const int32_t stands = c.stepAfter >= 0 ? c.stepAfter : c.landed;
        ASSERT_TRUE(movie.media.context->play());
        EXPECT_EQ(movie.nextFrame(), stands);
        EXPECT_EQ(movie.nextFrame(), stands + 1);
    }
}

// A movie without "idx1" is indexed by its chunks at open: it plays from
// start to end, a seek lands on the key frame at its share of the frames
// (it went back to the start), and trick play steps over its key frames.
TEST(AviSeek, MovieWithoutIndex) {
    AviLayout layout = interleaved({40, 10, false});
    layout.index = IndexForm::none;
    Opened movie(layout);
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.media.model()->duration(0), 1.0);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(movie.nextFrame(), i);
    EXPECT_EQ(movie.nextFrame(), -1);
    ASSERT_TRUE(movie.media.context->seek(50));
    EXPECT_EQ(movie.nextFrame(), 20);
    EXPECT_EQ(movie.trickFrames(TrickPlayFilter::fastForward), std::vector<int>{30});
    ASSERT_TRUE(movie.media.context->play());
    EXPECT_EQ(movie.nextFrame(), 30);
    EXPECT_EQ(movie.trickFrames(TrickPlayFilter::rewind), (std::vector<int>{20, 10}));
}

// Files that are no playable movie are refused, and the parser takes the
// next movie with the same play model; a movie cut short ends cleanly.
TEST(AviSeek, FilesThatAreNoMovie) {
    TempFolder folder;
    AviMedia media;
    AviLayout soundOnly = interleaved({20, 5, false});
    soundOnly.withVideo = false;
    for (const std::string& bytes : {std::string("not a movie at all"), std::string(), buildAvi(soundOnly).bytes,
                                     std::string("RIFF\x04\x00\x00\x00" "AVI ", 12)}) {
        // Refused, or failed with what the file is, in the user's words
        // (the chunk filter's own complaint goes to the log).
        try {
            EXPECT_FALSE(media.open(folder.write("refused.avi", bytes)));
        } catch (const ZembException& e) {
            EXPECT_EQ(e.getMessage(), "it is not an AVI or MP4 file (it starts with \"not a movie at a\")");
        }
        EXPECT_EQ(media.context->getActiveParser(), nullptr);
        EXPECT_EQ(media.context->getMode(), 0);
    }
    EXPECT_FALSE(media.open(folder.file("missing.avi")));
    MediaModelInterface* kept = media.context->getAviParser()->getPlayModel();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getVideoFormatCount(), 0);
    EXPECT_EQ(kept->getAudioFormatCount(), 0);  // the sound-only file's stream is gone

    const std::string whole = buildAvi(interleaved({50, 10, false})).bytes;
    ASSERT_TRUE(media.open(folder.write("cut.avi", whole.substr(0, whole.size() * 2 / 3))));
    EXPECT_EQ(media.context->getAviParser()->getPlayModel(), kept);
    EXPECT_EQ(kept->getAudioFormatCount(), 1);
    int frames = 0;
    for (Delivery d = media.readFrame(); !d.end; d = media.readFrame()) ASSERT_LT(++frames, 1000);
    EXPECT_GT(frames, 0);
    ASSERT_TRUE(media.context->seek(90));
    for (Delivery d = media.readFrame(); !d.end; d = media.readFrame()) ASSERT_LT(++frames, 1000);
    EXPECT_FALSE(media.open(folder.write("second.avi", whole)));  // one movie at a time
    EXPECT_TRUE(media.context->close());
    EXPECT_TRUE(media.open(folder.file("second.avi")));
}

// Every file of the reader's malformed corpus, opened by the play model:
// refused or failing with the program's own error, or else played, sought
// and stepped through to a clean end of both streams.
TEST(AviSeek, MalformedFilesEndCleanly) {
    const std::vector<std::string> corpus = avi_fuzz::malformedCorpus();
    ASSERT_GT(corpus.size(), 10u);
    TempFolder folder;
    static constexpr int kLimit = 100000;
    for (size_t k = 0; k < corpus.size(); ++k) {
        SCOPED_TRACE(k);
        AviMedia media;
        const std::string path = folder.write("malformed-" + std::to_string(k) + ".avi", corpus[k]);
        try {
            if (!media.open(path)) continue;
            const auto drain = [&media] {
                int n = 0;
                while (!media.readFrame().end) ASSERT_LT(++n, kLimit);
                n = 0;
                if (media.model()->getAudioFilter() == nullptr) return;
                while (!media.readSound(4096).end) ASSERT_LT(++n, kLimit);
            };
            drain();
            for (double percent : {0.0, 50.0, 100.0}) {
                media.context->seek(percent);
                drain();
            }
            for (int32_t direction : {TrickPlayFilter::fastForward, TrickPlayFilter::rewind}) {
                media.playModel()->seekToFrame(media.playModel()->getIndexAVI()->getVideoCount() / 2);
                if (!media.context->trickPlay(direction)) continue;
                int n = 0;
                while (!media.readFrame().end) ASSERT_LT(++n, kLimit);
                ASSERT_TRUE(media.context->play());
                drain();
            }
        } catch (const ZembException&) {
            // A clear error about the file.
        }
    }
}
