// The sound after a seek in an AVI movie, decoded as the player decodes it
// (the play model's chain, the audio sync layer, the decoder context and its
// MP3 strategy, requests of 8192 bytes), equals ffmpeg's decode of the
// whole movie from the sample at the picture's time: no frame comes out
// silent or damaged for want of the bit reservoir, and the part of the
// frame (or chunk) of that time that sounds before the picture is not
// played, since both clocks start from the picture. Constant and variable
// rate, one frame a chunk (with and without a Xing frame), two frames a
// chunk and chunks cut anywhere in the stream (timed by bytes); seeks to
// the start, to pictures in the middle of a frame and on a frame's
// boundary, and to pictures with fewer frames before their sound than a
// lead-in takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AviIndexDamage.h"
#include "AviModelHarness.h"
#include "AviSound.h"
#include "AviTestMedia.h"
#include "DecoderTestMedia.h"
#include "Mpg123Refusal.h"
#include "ReferencePictures.h"
#include "RiffWriter.h"
#include "TempFolder.h"
#include "players/media/AudioDecoderContext.h"
#include "players/media/AudioDecoderMp3Strategy.h"
#include "players/media/AudioFormat.h"
#include "players/media/IndexAVI.h"

using avi_model_test::AviMedia;
using avi_model_test::AviSound;

namespace {

// Pictures made up beside the sound, 25 a second, a key frame a second.
// Each is larger than a not-coded placeholder, which no seek starts from.
void addPicture(riff_test::AviLayout& layout, int number) {
    const bool key = number % 25 == 0;
    layout.movi.push_back({"00dc", riff_test::mpeg4Picture(key, 8), key ? 0x10u : 0u});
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

// A constant-rate stream timed by chunks of two frames (scale 2304 at
// 44.1 kHz), each before the picture of its time.
std::string twoFramesAChunkMovie(const TempFolder& folder, const std::vector<std::string>& frames) {
    riff_test::AviLayout layout;
    layout.withAudio = true;
    layout.audio.averageBytesPerSecond = 16000;
    layout.audio.scale = 2304;
    const double chunkSeconds = 2304.0 / 44100.0;
    size_t next = 0;
    for (int i = 0; next < frames.size(); ++i) {
        while (next < frames.size() && next / 2 * chunkSeconds < (i + 1) / 25.0) {
            const std::string second = next + 1 < frames.size() ? frames[next + 1] : std::string();
            layout.movi.push_back({"01wb", frames[next] + second, 0x10});
            next += 2;
        }
        addPicture(layout, i);
    }
    return folder.write("two-frames.avi", riff_test::buildAvi(layout).bytes);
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
    // MP3 frames in each audio chunk; 0 where the sound is timed by bytes.
    int32_t framesPerChunk = 1;
};

// The movies of the sound tests: ffmpeg's at a constant and a variable
// rate and at 22.05 kHz mono, one frame a chunk; a Xing frame first; two
// frames a chunk; chunks cut anywhere, timed by 16,000 bytes a second.
// Empty when a file cannot be made.
std::vector<Movie> soundMovies(const TempFolder& folder) {
    std::vector<Movie> movies;
    for (const char* name : {"mp3-128k-cbr.avi", "mp3-44k-vbr.avi", "mp3-22k-mono.avi"}) {
        const std::string path = avi_test::moviePath(name);
        if (path.empty()) return {};
        movies.push_back({name, path, framesOf(path), 0, 1});
    }
    const std::string xingPath = avi_test::moviePath("xing-44k-stereo.mp3");
    if (xingPath.empty()) return {};
    const std::vector<std::string> xingFrames = avi_test::mp3Frames(TempFolder::read(xingPath));
    movies.push_back({"Xing frame first", xingMovie(folder, xingFrames), xingFrames, 1, 1});
    const std::vector<std::string> cbrFrames = movies.front().frames;
    movies.push_back({"two frames a chunk", twoFramesAChunkMovie(folder, cbrFrames), cbrFrames, 0, 2});
    movies.push_back({"timed by bytes", byteTimedMovie(folder, concatenated(cbrFrames), 16000), cbrFrames, 0, 0});
    return movies;
}

}  // namespace

TEST(SeekSound, TheSoundAfterASeekIsFfmpegsDecodeFromThePicturesTime) {
    TempFolder folder;
    const std::vector<Movie> movies = soundMovies(folder);
    ASSERT_FALSE(movies.empty());

    for (const Movie& movie : movies) {
        SCOPED_TRACE(movie.name);
        ASSERT_GT(movie.frames.size(), 50u);
        AviSound sound(movie.path);
        ASSERT_TRUE(sound.opened);
        const AudioFormat& output = *sound.context.getOutputFormat();
        const size_t channels = output.getChannels();
        const size_t frameSamples = output.getSamplesPerSecond() < 32000 ? 576u : 1152u;
        std::vector<int16_t> reference = decoder_test::ffmpegPcm(movie.path);
        ASSERT_EQ(reference.size(), movie.frames.size() * frameSamples * channels);
        reference.erase(reference.begin(), reference.begin() + movie.headerFrames * frameSamples * channels);

        // Calibration: from the start the two decoders differ by at most one
        // step of rounding.
        const std::vector<int16_t> whole = decoder_test::samples(sound.decodeAll());
        ASSERT_EQ(whole.size(), reference.size());
        EXPECT_LE(decoder_test::maxDifference(whole, reference), 1);

        EXPECT_EQ(sound.index().getAudioFramesPerChunk(), movie.framesPerChunk);
        const bool byBytes = movie.framesPerChunk == 0;
        // The samples of the chunk the sound resumes with (of its frame
        // where it is timed by bytes).
        const auto unit = static_cast<int64_t>(frameSamples) * std::max(movie.framesPerChunk, 1);
        // Sound timed by bytes places a picture to the byte, and the frames
        // of a constant rate lie up to a byte from where the byte rate puts
        // them: at 16,000 bytes a second a byte stands for 2.8 samples.
        const int64_t slack = byBytes ? 4 : 0;
        // 25 pictures a second: picture 32 (1.28 s) starts frame 49 at
        // 44.1 and 22.05 kHz alike, the others lie inside a frame.
        for (int32_t picture : {1, 2, 3, 13, 26, 32, 40, 0}) {
            SCOPED_TRACE("picture " + std::to_string(picture));
            const int64_t shown = std::llround(picture / 25.0 * output.getSamplesPerSecond());
            EXPECT_EQ(shown % static_cast<int64_t>(frameSamples) == 0, picture == 32 || picture == 0);
            sound.seekToFrame(picture);
            const std::vector<int16_t> heard = decoder_test::samples(sound.decodeAll());
            ASSERT_EQ(heard.size() % channels, 0u);
            // Where the sound resumed, in samples of the stream.
            const auto first = static_cast<int64_t>((reference.size() - std::min(heard.size(), reference.size())) / channels);
            ASSERT_LE(std::abs(first - shown), slack) << "resumed at sample " << first;
            const std::vector<int16_t> expected(reference.begin() + first * static_cast<int64_t>(channels), reference.end());
            ASSERT_EQ(heard.size(), expected.size());
            EXPECT_LE(decoder_test::maxDifference(heard, expected), 1) << "resumed at sample " << first;
            // Frames before its chunk were decoded and dropped, as many as
            // there are when a seek lands near the start.
            if (first >= unit) {
                EXPECT_GT(sound.mp3.getDroppedFrames(), 0);
            }
            if (picture == 0) {
                EXPECT_EQ(sound.mp3.getDroppedFrames(), 0);
            }
        }
    }
}

// Movies whose sound holds empty chunks, as ffmpeg writes them: for sound
// that starts after the pictures it writes the first chunk and then an
// empty one for every frame of the gap, and the B pictures' delay leaves
// one early on. The empty chunks carry no sound, so from the start the
// sound plays on without them (as ffmpeg's decode does); after a seek it
// must start at the same sample of that decode, the time the picture is
// shown, and not as many frames early as there are empty chunks before it.
TEST(SeekSound, EmptySoundChunksTakeNoTimeAfterASeek) {
    for (const char* name : {"mp3-late-sound.avi", "mp3-bframes.avi"}) {
        SCOPED_TRACE(name);
        const std::string path = avi_test::moviePath(name);
        ASSERT_FALSE(path.empty());
        AviSound sound(path);
        ASSERT_TRUE(sound.opened);
        IndexAVI& index = sound.index();
        int32_t empty = 0;
        for (int32_t i = 0; i < index.getAudioCount(); ++i) empty += index.getAudioSize(i) == 0 ? 1 : 0;
        ASSERT_GT(empty, 0) << "the movie shows nothing without empty sound chunks";
        const AudioFormat& output = *sound.context.getOutputFormat();
        const size_t channels = output.getChannels();
        const int64_t frameSamples = 1152;
        const std::vector<int16_t> reference = decoder_test::ffmpegPcm(path);
        const std::vector<int16_t> whole = decoder_test::samples(sound.decodeAll());
        ASSERT_EQ(whole.size(), reference.size());
        EXPECT_LE(decoder_test::maxDifference(whole, reference), 1);

        // The key pictures a seek lands on, and pictures between them. With
        // B pictures a picture is shown after those that follow it in the
        // file and belong before it: the sound starts at the time it is
        // shown (ffmpeg's display order).
        const std::vector<size_t> places = test_support::displayPlaces(test_support::ffmpegPictureTypes(path));
        ASSERT_EQ(places.size(), static_cast<size_t>(index.getVideoCount()));
        std::vector<int32_t> pictures = {1, 13, 37};
        for (int32_t key = index.findNextKeyFrame(1); key > 0; key = index.findNextKeyFrame(key + 1)) {
            pictures.push_back(key);
        }
        pictures.push_back(0);
        for (int32_t picture : pictures) {
            SCOPED_TRACE("picture " + std::to_string(picture));
            sound.seekToFrame(picture);
            const std::vector<int16_t> heard = decoder_test::samples(sound.decodeAll());
            const size_t place = places[static_cast<size_t>(picture)];
            const int64_t shown = std::llround(static_cast<double>(place) / 25.0 * output.getSamplesPerSecond());
            if (shown >= static_cast<int64_t>(reference.size() / channels)) {
                // The sound that starts late ends before the pictures do.
                EXPECT_TRUE(heard.empty());
                continue;
            }
            ASSERT_FALSE(heard.empty());
            const auto first =
                static_cast<int64_t>((reference.size() - std::min(heard.size(), reference.size())) / channels);
            ASSERT_LE(std::abs(first - shown), frameSamples / 4) << "resumed at sample " << first;
            const std::vector<int16_t> expected(reference.begin() + first * static_cast<int64_t>(channels),
                                                reference.end());
            ASSERT_EQ(heard.size(), expected.size());
            EXPECT_LE(decoder_test::maxDifference(heard, expected), 1) << "resumed at sample " << first;
        }
    }
}

namespace {

// A sound chunk as the index names it.
struct SoundEntry {
    size_t position;
    uint32_t size;
};

std::vector<SoundEntry> soundEntries(const std::string& avi) {
    const size_t moviFourCC = avi.find("movi");
    std::vector<SoundEntry> out;
    for (const std::string& entry : avi_damage::indexEntries(avi)) {
        if (entry[2] == 'w' && entry[3] == 'b') {
            out.push_back({moviFourCC + avi_damage::read32(entry, 8), avi_damage::read32(entry, 12)});
        }
    }
    return out;
}

// The sample of the decoded sound (its header frames left out) where the
// sound of entry `at` starts.
int64_t entryStart(const Movie& movie, const std::vector<SoundEntry>& entries, size_t at, int64_t frameSamples,
                   int64_t rate) {
    int64_t bytes = 0;
    int64_t sounding = 0;
    for (size_t i = 0; i < at; ++i) {
        bytes += entries[i].size;
        sounding += entries[i].size > 0 ? 1 : 0;
    }
    if (movie.framesPerChunk == 0) return std::llround(static_cast<double>(bytes) * rate / 16000.0);
    return (sounding - static_cast<int64_t>(movie.headerFrames)) * movie.framesPerChunk * frameSamples;
}

}  // namespace

// A download with a hole of zeros across its sound: the sound chunks the
// index names there cannot be read. The time they held is played as
// silence, so the sound after the hole is ffmpeg's decode of the whole
// movie at the same samples, as the pictures after it keep their times:
// the two stay in step. A seek after the hole, or to a picture whose sound
// was lost, resumes at the picture's time as anywhere else.
TEST(SeekSound, SoundLostInAHoleKeepsItsTime) {
    TempFolder folder;
    const std::vector<Movie> movies = soundMovies(folder);
    ASSERT_FALSE(movies.empty());
    for (const Movie& movie : movies) {
        const std::string avi = TempFolder::read(movie.path);
        const std::vector<SoundEntry> entries = soundEntries(avi);
        ASSERT_GT(entries.size(), 30u);
        std::vector<int16_t> reference = decoder_test::ffmpegPcm(movie.path);
        // From the header of a sound chunk two fifths into the sound to just
        // before the header of another: two chunks, a quarter of them.
        const size_t lostFrom = entries.size() * 2 / 5;
        for (const size_t resume : {lostFrom + 2, lostFrom + entries.size() / 4}) {
            const size_t start = entries[lostFrom].position;
            const size_t hole = entries[resume].position - 2 - start;
            SCOPED_TRACE(movie.name + ", a hole of " + std::to_string(hole) + " bytes");
            ASSERT_LT(resume + 10, entries.size());
            std::string holed = avi;
            holed.replace(start, hole, std::string(hole, '\0'));
            AviSound sound(folder.write("holed.avi", holed));
            ASSERT_TRUE(sound.opened);
            const AudioFormat& output = *sound.context.getOutputFormat();
            const auto channels = static_cast<int64_t>(output.getChannels());
            const int64_t rate = output.getSamplesPerSecond();
            const int64_t frameSamples = rate < 32000 ? 576 : 1152;
            std::vector<int16_t> expected = reference;
            expected.erase(expected.begin(),
                           expected.begin() + static_cast<int64_t>(movie.headerFrames) * frameSamples * channels);
            const int64_t silentFrom = entryStart(movie, entries, lostFrom, frameSamples, rate);
            const int64_t soundAgain = entryStart(movie, entries, resume, frameSamples, rate);
            const bool byBytes = movie.framesPerChunk == 0;
            // The frames the hole cuts and those that take their bit
            // reservoir (up to 511 bytes) from it decode otherwise.
            size_t reservoir = resume;
            for (int64_t bytes = 0; reservoir < entries.size() && bytes < 600;) bytes += entries[reservoir++].size;
            const int64_t spoilt = entryStart(movie, entries, reservoir, frameSamples, rate) - soundAgain + frameSamples;
            // Where chunks cut frames (sound timed by bytes), the frame the
            // hole cuts at its start takes its end from the bytes after it,
            // and the decoder passes over the rest of the frame it cuts at
            // its end: up to two frames more decode otherwise.
            const int64_t settled = soundAgain + spoilt + (byBytes ? 2 * frameSamples : 0);
            const auto range = [channels](const std::vector<int16_t>& pcm, int64_t from, int64_t to) {
                return std::vector<int16_t>(pcm.begin() + std::clamp<int64_t>(from * channels, 0, pcm.size()),
                                            pcm.begin() + std::clamp<int64_t>(to * channels, 0, pcm.size()));
            };
            // Ranges of different lengths, or none, never pass for alike.
            const auto difference = [](const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
                return a.size() == b.size() && !a.empty() ? decoder_test::maxDifference(a, b)
                                                          : std::numeric_limits<int>::max();
            };

            const std::vector<int16_t> whole = decoder_test::samples(sound.decodeAll());
            const int64_t end = static_cast<int64_t>(expected.size()) / channels;
            // The part of a frame passed over after the hole is that much
            // time lost: less than a frame.
            const int64_t early = end - static_cast<int64_t>(whole.size()) / channels;
            EXPECT_GE(early, 0);
            EXPECT_LT(early, byBytes ? frameSamples : 1);
            const int64_t before = silentFrom - (byBytes ? frameSamples : 0);
            EXPECT_LE(difference(range(whole, 0, before), range(expected, 0, before)), 1);
            if (!byBytes) {
                const std::vector<int16_t> lost = range(whole, silentFrom, soundAgain);
                EXPECT_EQ(std::count(lost.begin(), lost.end(), 0), static_cast<ptrdiff_t>(lost.size()))
                    << "the sound lost is not silence";
            }
            EXPECT_LE(difference(range(whole, settled - early, end - early), range(expected, settled, end)), 1)
                << "the sound after the hole is not at its time";
            if (resume == lostFrom + 2) continue;

            // Seeks to a picture whose sound was lost and to one after the
            // hole.
            const int64_t pictureSamples = rate / 25;
            for (const int64_t at : {(silentFrom + soundAgain) / 2, soundAgain + 10 * pictureSamples}) {
                const auto picture = static_cast<int32_t>(at / pictureSamples);
                SCOPED_TRACE("picture " + std::to_string(picture));
                const int64_t shown = std::llround(picture / 25.0 * rate);
                sound.seekToFrame(picture);
                const std::vector<int16_t> heard = decoder_test::samples(sound.decodeAll());
                // Where the sound resumed, in samples of the stream.
                const int64_t first = end - static_cast<int64_t>(heard.size()) / channels;
                EXPECT_LE(std::abs(first - shown), byBytes ? frameSamples : 0) << "resumed at sample " << first;
                // The sound after the hole plays as it does without a seek.
                const int64_t from = std::max({shown, first, settled});
                EXPECT_LE(difference(range(heard, from - first, end - first), range(expected, from, end)), 1)
                    << "resumed at sample " << first;
            }
        }
    }
}

// Sound chunks overwritten in place by chained frames of another layer or
// rate (MPEG-1 layer II, or layer III at 48 kHz, headers every 96 bytes,
// random bytes between them): the decoder plays the time they replaced as
// silence. A seek to a picture just
// before that stretch or inside it resumes at the picture's time, as
// anywhere else: the stretch sounds only from there on (the part of it that
// lies before the picture, in the lead-in or in the frame the seek resumes
// with, is not played), and the sound after it is the whole movie's at the
// same samples.
// A seek whose lead-in lies all in the stretch meets its frames before any
// of the stream's: frames of another rate are still told from the stream's
// by the rate its format gives.
TEST(SeekSound, SoundReplacedByFramesOfAnotherLayerKeepsItsTimeAfterASeek) {
    const std::string path = avi_test::moviePath("mp3-128k-cbr.avi");
    ASSERT_FALSE(path.empty());
    const std::string avi = TempFolder::read(path);
    const std::vector<SoundEntry> entries = soundEntries(avi);
    ASSERT_GT(entries.size(), 60u);
    constexpr size_t firstLost = 29;
    constexpr size_t lostFrames = 6;
    struct Case {
        const char* name;
        unsigned char header[4];
    };
    for (const Case& c :
         {Case{"layer II", {0xFF, 0xFD, 0x14, 0x70}}, Case{"layer III at 48 kHz", {0xFF, 0xFB, 0x14, 0x70}}}) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(11);
        std::string damaged = avi;
        for (size_t i = firstLost; i < firstLost + lostFrames; ++i) {
            for (size_t at = 0; at < entries[i].size; ++at) {
                damaged[entries[i].position + 8 + at] =
                    at % 96 < 4 ? static_cast<char>(c.header[at % 96]) : static_cast<char>(random());
            }
        }
        TempFolder folder;
        AviSound sound(folder.write("replaced.avi", damaged));
        ASSERT_TRUE(sound.opened);
        ASSERT_EQ(sound.index().getAudioFramesPerChunk(), 1);
        const int64_t channels = sound.context.getOutputFormat()->getChannels();
        constexpr int64_t frameSamples = 1152;
        std::vector<int16_t> expected = decoder_test::ffmpegPcm(path);
        ASSERT_EQ(static_cast<int64_t>(expected.size()), static_cast<int64_t>(entries.size()) * frameSamples * channels);
        const int64_t silentFrom = firstLost * frameSamples;
        const int64_t soundAgain = (firstLost + lostFrames) * frameSamples;
        std::fill(expected.begin() + silentFrom * channels, expected.begin() + soundAgain * channels, 0);
        const int64_t end = static_cast<int64_t>(expected.size()) / channels;
        // The frames that take their bit reservoir from the stretch decode
        // otherwise.
        const int64_t settled = soundAgain + 3 * frameSamples;
        const auto range = [channels](const std::vector<int16_t>& pcm, int64_t from, int64_t to) {
            return std::vector<int16_t>(pcm.begin() + std::clamp<int64_t>(from * channels, 0, pcm.size()),
                                        pcm.begin() + std::clamp<int64_t>(to * channels, 0, pcm.size()));
        };
        const auto silent = [](const std::vector<int16_t>& pcm) {
            return std::all_of(pcm.begin(), pcm.end(), [](int16_t value) { return value == 0; });
        };

        const std::vector<int16_t> whole = decoder_test::samples(sound.decodeAll());
        ASSERT_EQ(whole.size(), expected.size());
        EXPECT_LE(decoder_test::maxDifference(range(whole, 0, silentFrom), range(expected, 0, silentFrom)), 1);
        EXPECT_TRUE(silent(range(whole, silentFrom, soundAgain)));
        EXPECT_LE(decoder_test::maxDifference(range(whole, settled, end), range(expected, settled, end)), 1);

        // 25 pictures a second, two frames of lead-in: picture 18 lies in
        // frame 27 (the stretch right after it), 19 in frame 29 (the stretch's
        // first), 20 in frame 30 (its lead-in partly in the stretch), 21 and 22
        // in frames 32 and 33 (their lead-in all in it), 23 in frame 35 (the
        // first after it, its lead-in in the stretch).
        for (const int32_t picture : {18, 19, 20, 21, 22, 23}) {
            SCOPED_TRACE("picture " + std::to_string(picture));
            const int64_t shown = picture * 44100 / 25;
            sound.seekToFrame(picture);
            const std::vector<int16_t> heard = decoder_test::samples(sound.decodeAll());
            // Where the sound resumed, in samples of the stream, as its length
            // tells: with the stretch's silence too long or short, everything
            // after it is late or early by as much.
            const int64_t first = end - static_cast<int64_t>(heard.size()) / channels;
            EXPECT_EQ(first, shown);
            EXPECT_TRUE(silent(range(heard, std::max(silentFrom, shown) - first, soundAgain - first)));
            const std::vector<int16_t> after = range(heard, settled - first, end - first);
            ASSERT_EQ(after.size(), static_cast<size_t>((end - settled) * channels));
            EXPECT_LE(decoder_test::maxDifference(after, range(expected, settled, end)), 1)
                << "the sound after the stretch is not at its time";
        }
    }
}

// A frame the decoder library refuses is lost with the library's feed,
// which starts afresh with the next frame. Its time plays as silence, so the
// sound after it is the whole movie's at the same samples (before, the
// input held with it was lost too and the rest of the sound came 0.23 s
// early), and the damage is told in the user's words with its times, as
// other damage is.
TEST(SeekSound, FramesTheDecoderRefusesPlayAsSilenceAndAreTold) {
    const std::string path = avi_test::moviePath("mp3-128k-cbr.avi");
    ASSERT_FALSE(path.empty());
    constexpr int64_t frameSamples = 1152;
    constexpr int64_t refused = 40;
    constexpr int64_t lost = 1;
    std::vector<int16_t> expected = decoder_test::ffmpegPcm(path);
    AviSound sound(path);
    ASSERT_TRUE(sound.opened);
    ASSERT_EQ(sound.index().getAudioFramesPerChunk(), 1);
    const int64_t channels = sound.context.getOutputFormat()->getChannels();
    const int64_t silentFrom = refused * frameSamples;
    const int64_t soundAgain = (refused + lost) * frameSamples;
    // The frames after it take their bit reservoir from the lost feed.
    const int64_t settled = soundAgain + 3 * frameSamples;
    const auto range = [channels](const std::vector<int16_t>& pcm, int64_t from, int64_t to) {
        return std::vector<int16_t>(pcm.begin() + std::clamp<int64_t>(from * channels, 0, pcm.size()),
                                    pcm.begin() + std::clamp<int64_t>(to * channels, 0, pcm.size()));
    };
    const int64_t end = static_cast<int64_t>(expected.size()) / channels;
    ASSERT_GT(end, settled + 20 * frameSamples);

    mpg123_refusal::refuseFrame(refused);
    const std::vector<int16_t> whole = decoder_test::samples(sound.decodeAll());
    mpg123_refusal::refuseFrame(-1);
    ASSERT_EQ(whole.size(), expected.size()) << "the sound after the refused frame is not at its time";
    EXPECT_LE(decoder_test::maxDifference(range(whole, 0, silentFrom), range(expected, 0, silentFrom)), 1);
    const std::vector<int16_t> silence = range(whole, silentFrom, soundAgain);
    EXPECT_EQ(std::count(silence.begin(), silence.end(), 0), static_cast<ptrdiff_t>(silence.size()));
    EXPECT_LE(decoder_test::maxDifference(range(whole, settled, end), range(expected, settled, end)), 1);
    const auto seconds = [](int64_t samples) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(samples) / 44100.0);
        return std::string(text);
    };
    const std::string told = "its sound is damaged: " + seconds(soundAgain - silentFrom) + " s of it (" +
                             seconds(silentFrom) + "-" + seconds(soundAgain) + " s) plays as silence";
    EXPECT_EQ(sound.context.describeDamage(), told);

    // A frame refused in a seek's lead-in was not to be played: the sound
    // resumes at the picture's time all the same, and nothing more is told.
    constexpr int32_t picture = 50;
    sound.seekToFrame(picture);
    mpg123_refusal::refuseFrame(0);
    const std::vector<int16_t> heard = decoder_test::samples(sound.decodeAll());
    mpg123_refusal::refuseFrame(-1);
    EXPECT_EQ(end - static_cast<int64_t>(heard.size()) / channels, picture * 44100 / 25);
    EXPECT_EQ(sound.context.describeDamage(), told);
}
