// The sound after a seek in an AVI movie, decoded as the player decodes it
// (the play model's chain, the audio sync layer, the decoder context and its
// MP3 strategy, requests of 8192 bytes), equals ffmpeg's decode of the
// whole movie from the frame paired with the picture sought: no frame comes
// out silent or damaged for want of the bit reservoir, and the first sample
// played is the same as before the decoder was given a lead-in. Constant and
// variable rate, one frame a chunk (with and without a Xing frame) and
// chunks cut anywhere in the stream; seeks to the start and to pictures with
// fewer frames before their sound than a lead-in takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AviModelHarness.h"
#include "AviTestMedia.h"
#include "DecoderTestMedia.h"
#include "RiffWriter.h"
#include "TempFolder.h"
#include "players/media/AudioDecoderContext.h"
#include "players/media/AudioDecoderMp3Strategy.h"
#include "players/media/AudioFormat.h"
#include "players/media/IndexAVI.h"

using avi_model_test::AviMedia;

namespace {

// A movie's sound through the AVI play model, the context and its MP3
// strategy, wired as the playback facade wires them.
struct AviSound {
    explicit AviSound(const std::string& path) {
        if (!media.open(path)) return;
        MediaModelInterface* model = media.model();
        model->setAudioStream(0);
        context.setMp3Strategy(&mp3);
        opened = context.open(model->getAudioFormat());
        context.setInputFilter(model->getAudioFilter());
        context.setMemoryBufferPool(&media.pool.pool);
    }

    // The facade's seek: the model repositions, the decoder starts afresh.
    void seekToFrame(int32_t frame) {
        media.playModel()->seekToFrame(frame);
        context.reset();
    }

    // Everything the decoder gives from here to the end of the sound.
    std::vector<int16_t> soundToTheEnd() {
        std::string pcm;
        std::vector<unsigned char> buffer(8192);
        for (int32_t got = context.decode(buffer.data(), 8192); got > 0; got = context.decode(buffer.data(), 8192)) {
            pcm.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got));
        }
        return decoder_test::samples(pcm);
    }

    IndexAVI& index() { return *media.playModel()->getIndexAVI(); }

    AviMedia media;
    AudioDecoderMp3Strategy mp3;
    AudioDecoderContext context;
    bool opened = false;
};

// Pictures made up beside the sound, 25 a second, a key frame a second.
void addPicture(riff_test::AviLayout& layout, int number) {
    const bool key = number % 25 == 0;
    layout.movi.push_back({"00dc", riff_test::mpeg4Picture(key, 5), key ? 0x10u : 0u});
}

// ffmpeg's variable-rate MP3 file with its Xing frame first, one frame a
// chunk, each before the picture of its time.
std::string xingMovie(const TempFolder& folder, const std::vector<std::string>& frames) {
    riff_test::AviLayout layout;
    layout.withAudio = true;
    layout.audio.averageBytesPerSecond = 0;
    const double frameSeconds = 1152.0 / 44100.0;
    size_t next = 0;
    for (int i = 0; next < frames.size(); ++i) {
        while (next < frames.size() && (next == 0 || (next - 1) * frameSeconds < (i + 1) / 25.0)) {
            layout.movi.push_back({"01wb", frames[next++], 0x10});
        }
        addPicture(layout, i);
    }
    return folder.write("xing.avi", riff_test::buildAvi(layout).bytes);
}

// A constant-rate stream timed by its bytes (sample size 1): chunks of 1000
// bytes cut anywhere in the frames, each after the picture of its time.
std::string byteTimedMovie(const TempFolder& folder, const std::string& stream, uint32_t bytesPerSecond) {
    riff_test::AviLayout layout;
    layout.withAudio = true;
    layout.audio.sampleSize = 1;
    layout.audio.blockAlign = 1;
    layout.audio.scale = 1;
    layout.audio.rate = bytesPerSecond;
    layout.audio.averageBytesPerSecond = bytesPerSecond;
    const size_t piece = 1000;
    size_t next = 0;
    for (int i = 0; next < stream.size(); ++i) {
        addPicture(layout, i);
        while (next < stream.size() && next < (i + 1) * bytesPerSecond / 25.0) {
            layout.movi.push_back({"01wb", stream.substr(next, piece), 0x10});
            next += piece;
        }
    }
    return folder.write("bytes.avi", riff_test::buildAvi(layout).bytes);
}

// The MP3 frames of a movie's sound as they stand in the file.
std::vector<std::string> framesOf(const std::string& movie) {
    std::string bytes;
    avi_test::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", movie, "-map", "0:a:0", "-c", "copy",
                          "-write_xing", "0", "-id3v2_version", "0", "-f", "mp3", "-"},
                         &bytes);
    return avi_test::mp3Frames(bytes);
}

std::string concatenated(const std::vector<std::string>& frames) {
    std::string stream;
    for (const std::string& frame : frames) stream += frame;
    return stream;
}

struct Movie {
    std::string name;
    std::string path;
    // The MP3 frames of its sound, in order, as they stand in the file.
    std::vector<std::string> frames;
    // Frames of ffmpeg's decode that the player's decoder never gives: a
    // Xing frame, which the one decodes as silence and the other takes for
    // the header it is.
    size_t headerFrames = 0;
};

// The frame whose header is the first at or after the stream's byte.
size_t frameAtOrAfter(const std::vector<std::string>& frames, int64_t byte) {
    int64_t at = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (at >= byte) return i;
        at += static_cast<int64_t>(frames[i].size());
    }
    return frames.size();
}

}  // namespace

TEST(SeekSound, TheSoundAfterASeekIsFfmpegsDecodeFromThePairedFrame) {
    TempFolder folder;
    std::vector<Movie> movies;
    for (const char* name : {"mp3-128k-cbr.avi", "mp3-44k-vbr.avi", "mp3-22k-mono.avi"}) {
        const std::string path = avi_test::moviePath(name);
        ASSERT_FALSE(path.empty()) << name;
        movies.push_back({name, path, framesOf(path), 0});
    }
    const std::string xingPath = avi_test::moviePath("xing-44k-stereo.mp3");
    ASSERT_FALSE(xingPath.empty());
    const std::vector<std::string> xingFrames = avi_test::mp3Frames(TempFolder::read(xingPath));
    movies.push_back({"Xing frame first", xingMovie(folder, xingFrames), xingFrames, 1});
    const std::vector<std::string> cbrFrames = movies.front().frames;
    movies.push_back({"timed by bytes", byteTimedMovie(folder, concatenated(cbrFrames), 16000), cbrFrames, 0});

    for (const Movie& movie : movies) {
        SCOPED_TRACE(movie.name);
        ASSERT_GT(movie.frames.size(), 40u);
        AviSound sound(movie.path);
        ASSERT_TRUE(sound.opened);
        const AudioFormat& output = *sound.context.getOutputFormat();
        const size_t frameSamples = output.getChannels() * (output.getSamplesPerSecond() < 32000 ? 576u : 1152u);
        std::vector<int16_t> reference = decoder_test::ffmpegPcm(movie.path);
        ASSERT_EQ(reference.size(), movie.frames.size() * frameSamples);
        reference.erase(reference.begin(), reference.begin() + movie.headerFrames * frameSamples);

        // Calibration: from the start the two decoders differ by at most one
        // step of rounding.
        const std::vector<int16_t> whole = sound.soundToTheEnd();
        ASSERT_EQ(whole.size(), reference.size());
        EXPECT_LE(decoder_test::maxDifference(whole, reference), 1);

        const IndexAVI& index = sound.index();
        const bool byBytes = index.getAudioFramesPerChunk() == 0;
        EXPECT_EQ(byBytes, movie.name == "timed by bytes");
        for (int32_t picture : {1, 2, 3, 13, 26, 40, 0}) {
            SCOPED_TRACE("picture " + std::to_string(picture));
            sound.seekToFrame(picture);
            const int32_t entry = picture == 0 ? 0 : index.getAudioIndexForFrame(picture);
            // The frame the sound resumes with, counted in the stream.
            size_t first = static_cast<size_t>(entry);
            if (byBytes) {
                first = frameAtOrAfter(movie.frames, index.getAudioStart(entry) + index.getAudioSkipBytes(picture));
            } else if (picture == 0) {
                first = movie.headerFrames;
            }
            ASSERT_GE(first, movie.headerFrames);
            ASSERT_LT(first, movie.frames.size());
            const std::vector<int16_t> expected(reference.begin() + (first - movie.headerFrames) * frameSamples,
                                                reference.end());
            const std::vector<int16_t> heard = sound.soundToTheEnd();
            ASSERT_EQ(heard.size(), expected.size()) << "resumed with frame " << first;
            EXPECT_LE(decoder_test::maxDifference(heard, expected), 1) << "resumed with frame " << first;
            // Frames before it were decoded and dropped, as many as there are
            // when a seek lands near the start.
            if (first > movie.headerFrames) {
                EXPECT_GT(sound.mp3.getDroppedFrames(), 0);
            }
            if (picture == 0) {
                EXPECT_EQ(sound.mp3.getDroppedFrames(), 0);
            }
        }
    }
}
