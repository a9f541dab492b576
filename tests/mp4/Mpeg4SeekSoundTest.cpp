// The sound of an MP4 movie, decoded as the player decodes it (the play
// model's sound layer, the MP3 strategy, requests of 8192 bytes), after an
// open and after seeks, equals ffmpeg's decode of the movie from the
// picture's time: the tracks' edit lists applied, no frame silent for want
// of the bit reservoir, and what the sound sample paired with the picture
// holds before that time decoded and not played. The layer delivers the
// whole samples before the paired one as a lead-in, which the decoder takes
// in and does not play. Constant and variable rate, MPEG-1 and MPEG-2
// sound, seeks to the start, to pictures inside a sound sample and on a
// sample's boundary, and to pictures with fewer samples before their sound
// than a lead-in takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "ClipProbe.h"
#include "FixtureMedia.h"
#include "Mp4ModelHarness.h"
#include "Mp4TestSupport.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "players/media/AudioDecoderMp3Strategy.h"
#include "players/media/AudioFormat.h"

using namespace mp4_model_test;
using mp4_test::ProbedPacket;

namespace {

std::vector<int16_t> samplesOf(const std::string& pcm) {
    std::vector<int16_t> samples(pcm.size() / 2);
    std::copy_n(pcm.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
}

// ffmpeg's decode of the movie's sound from the movie's time 0: with the
// track's edit list applied (what the encoder's delay or a cut puts before
// it is skipped) and silence before a sound that starts later.
// With `timesHonoured` the decode keeps the sound packets' times: silence
// where one starts after the sound before it ends, the overlap left out
// where it starts before (ffmpeg's own decode plays every frame whole).
std::vector<int16_t> ffmpegSound(const std::string& clip, uint32_t rate, size_t channels, bool timesHonoured) {
    std::string start;
    test_support::runProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                              "stream=start_time", "-of", "csv=p=0", clip},
                             &start);
    std::string pcm;
    std::vector<std::string> arguments = {"ffmpeg", "-v", "error", "-nostdin", "-c:a", "mp3float", "-i", clip, "-map",
                                          "0:a:0"};
    if (timesHonoured) arguments.insert(arguments.end(), {"-af", "aresample=async=1:min_hard_comp=0.001:first_pts=0"});
    arguments.insert(arguments.end(), {"-f", "s16le", "-"});
    test_support::runProgram(arguments, &pcm);
    const auto silence = static_cast<size_t>(std::max(0L, std::lround(std::stod(start) * rate)));
    std::vector<int16_t> samples(silence * channels, 0);
    const std::vector<int16_t> sound = samplesOf(pcm);
    samples.insert(samples.end(), sound.begin(), sound.end());
    return samples;
}

// The shift (in samples) of `heard` against `reference` from `from` on
// that matches best, within a frame either way; the largest difference
// there in `difference`.
int64_t bestShift(const std::vector<int16_t>& heard, const std::vector<int16_t>& reference, int64_t from,
                  size_t channels, int64_t frameSamples, int* difference) {
    int64_t best = 0;
    int64_t bestSum = -1;
    const auto compared = static_cast<int64_t>(std::min<size_t>(heard.size() / channels, 4096));
    // Nearest shifts first: silence matches wherever it lies.
    for (int64_t step = 0; step <= 2 * frameSamples; ++step) {
        const int64_t shift = step % 2 == 0 ? step / 2 : -(step + 1) / 2;
        const int64_t at = from + shift;
        if (at < 0 || (at + compared) * static_cast<int64_t>(channels) > static_cast<int64_t>(reference.size())) {
            continue;
        }
        int64_t sum = 0;
        for (int64_t i = 0; i < compared * static_cast<int64_t>(channels); ++i) {
            sum += std::abs(heard[static_cast<size_t>(i)] - reference[static_cast<size_t>(at * channels + i)]);
        }
        if (bestSum < 0 || sum < bestSum) {
            bestSum = sum;
            best = shift;
        }
    }
    *difference = 0;
    const size_t at = static_cast<size_t>(from + best) * channels;
    for (size_t i = 0; i < heard.size() && at + i < reference.size(); ++i) {
        *difference = std::max(*difference, std::abs(heard[i] - reference[at + i]));
    }
    return best;
}

// Everything the player's decoder gives from the model's sound layer.
std::vector<int16_t> decoded(AudioDecoderMp3Strategy& decoder) {
    std::string pcm;
    std::vector<unsigned char> buffer(8192);
    for (int32_t got = decoder.decode(buffer.data(), 8192); got > 0; got = decoder.decode(buffer.data(), 8192)) {
        pcm.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got));
    }
    return samplesOf(pcm);
}

// The sound packet whose bytes start `fromEnd` bytes before the end of the
// track; -1 when they start inside a packet.
int32_t packetWithBytesLeft(const std::vector<ProbedPacket>& packets, size_t fromEnd) {
    size_t left = 0;
    for (size_t i = packets.size(); i-- > 0;) {
        left += packets[i].size;
        if (left == fromEnd) return static_cast<int32_t>(i);
    }
    return fromEnd == 0 ? static_cast<int32_t>(packets.size()) : -1;
}

}  // namespace

// Each movie played from its start (after the open) and from pictures
// sought: the sound heard is ffmpeg's decode of the movie from the time the
// picture is shown in the movie, the tracks' edits applied (with B pictures
// a picture is shown after the B pictures that follow it in the file). Every ffmpeg MP4 skips the
// MP3 encoder's delay with its sound's edit; a sound made to start late
// has an empty edit first; a movie cut without coding again skips what lies
// before the cut in both tracks.
TEST(Mpeg4SeekSound, TheSoundHeardIsFfmpegsDecodeOfTheMovieFromThePicturesTime) {
    struct Case {
        const char* clip;
        std::vector<int32_t> pictures;
        // The clip as changed for the case; as ffmpeg wrote it without one.
        std::function<std::string(const std::string&)> change;
        // One of the player's movies (tests/fixtures/make-player-media.sh).
        bool playerMovie = false;
        // Compared with ffmpeg's decode that keeps the packets' times.
        bool timesHonoured = false;
    };
    using mp4_test::withEditList;
    const std::vector<Case> cases = {
        // An empty edit of 600 ms, then the sound from after the encoder's
        // delay (1,105 samples): silence to 0.6 s, and none of the delay.
        {"mp4-late-sound.mp4",
         {5, 14, 15, 16, 24, 0},
         [](const std::string& file) { return withEditList(file, 1, 0, {{600, -1}, {1500, 1105}}); }},
        // Both edit lists of 64-bit entries, saying what ffmpeg wrote.
        {"mp4-late-sound.mp4",
         {5, 12, 24, 0},
         [](const std::string& file) {
             return withEditList(withEditList(file, 0, 1, {{2000, 0}}), 1, 1, {{474, -1}, {1526, 0}});
         }},
        {"mp4-44k-faststart.mp4", {1, 2, 12, 20, 0}, nullptr},
        {"mp4-22k-bframes.mp4", {1, 3, 12, 22, 0}, nullptr},
        {"mp4-vbr-quiet-loud.mp4", {1, 2, 32, 50, 99, 101, 128, 137, 199, 0}, nullptr},
        {"mp4-16k-edit.mp4", {1, 12, 24, 37, 0}, nullptr},
        // Pictures before the sound's start (0.474 s), at it and after it.
        {"mp4-late-sound.mp4", {5, 11, 12, 24, 36, 0}, nullptr},
        {"mp4-cut.mp4", {1, 8, 9, 25, 50, 0}, nullptr},
        // Two movies joined with ffmpeg's concat and -c copy: the sound
        // track times the frames at the boundary short by the priming and
        // padding its decode holds (37.6 ms), and the part after it plays
        // at its table's times, as ffmpeg's decode does where it keeps
        // them. (A seek into the second part resumed the sound where the
        // table's times put it, but playing on from the start put it
        // 37.6 ms later.)
        {"joined-bf-first-4s.mp4", {50, 62, 75, 99, 0}, nullptr, true, true},
        {"joined-bf-after-4s.mp4", {50, 75, 0}, nullptr, true, true},
        // A part joined to itself with -stream_loop: each part's last
        // sample lasts one unit, its frame 1,152 samples.
        {"looped-12s.mp4", {30, 100, 125, 230, 0}, nullptr, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + (c.change ? " changed" : ""));
        TempFolder folder;
        std::string path = c.playerMovie ? test_support::fixtureMedia("make-player-media.sh", "player", c.clip)
                                         : mp4_test::clipPath(c.clip);
        ASSERT_FALSE(path.empty());
        if (c.change) path = folder.write("changed.mp4", c.change(mp4_test::readFile(path)));
        const std::vector<ProbedPacket> packets = mp4_test::probeStream(path, "a:0");
        const std::vector<ProbedPacket> pictures = mp4_test::probeStream(path, "v:0");
        Mp4Media media;
        ASSERT_TRUE(media.open(path));
        MediaModelInterface* model = media.model();
        AudioDecoderMp3Strategy decoder;
        ASSERT_TRUE(decoder.open(model->getAudioFormat()));
        decoder.setInputFilter(model->getAudioFilter());
        decoder.setMemoryBufferPool(&media.pool.pool);
        const AudioFormat& output = *decoder.getOutputFormat();
        const size_t channels = output.getChannels();
        const uint32_t rate = output.getSamplesPerSecond();
        const int64_t frameSamples = rate < 32000 ? 576 : 1152;
        const std::vector<int16_t> reference = ffmpegSound(path, rate, channels, c.timesHonoured);

        // After the open, then after each seek; the last seek is to the
        // first picture, the movie's start again.
        std::vector<int32_t> starts = {-1};
        starts.insert(starts.end(), c.pictures.begin(), c.pictures.end());
        for (int32_t picture : starts) {
            SCOPED_TRACE("picture " + std::to_string(picture));
            double shown = 0.0;
            if (picture >= 0) {
                // The sound's bytes resume with whole samples: the lead-in
                // before the one paired with the picture, which the decoder
                // takes in and drops.
                model->seekToFrame(picture);
                std::string played;
                std::string leadIn;
                for (Delivery d = media.readSound(); !d.end; d = media.readSound()) {
                    played += d.bytes;
                    leadIn += d.leadIn;
                }
                const int32_t first = packetWithBytesLeft(packets, played.size());
                ASSERT_GE(first, 0) << "the sound's bytes resume inside a frame";
                const int32_t leadInFrom = packetWithBytesLeft(packets, played.size() + leadIn.size());
                ASSERT_GE(leadInFrom, 0) << "the lead-in starts inside a frame";
                if (picture == 0) {
                    EXPECT_EQ(leadInFrom, 0);
                }
                model->seekToFrame(picture);
                decoder.reset();
                if (picture > 0) shown = pictures[static_cast<size_t>(picture)].shownTime;
            }
            const std::vector<int16_t> heard = decoded(decoder);
            ASSERT_FALSE(heard.empty());
            const int64_t from = std::llround(shown * rate);
            int difference = 0;
            const int64_t shift = bestShift(heard, reference, from, channels, frameSamples, &difference);
            std::cout << c.clip << " picture " << picture << ": the sound heard stands " << shift
                      << " samples from ffmpeg's\n";
            EXPECT_LE(std::abs(shift), frameSamples / 4);
            EXPECT_LE(difference, 1) << "shifted by " << shift;
            EXPECT_EQ(heard.size(), reference.size() - static_cast<size_t>(from + shift) * channels);
        }
    }
}
