// The sound after a seek in an MP4 movie, decoded as the player decodes it
// (the play model's sound layer, the MP3 strategy, requests of 8192 bytes),
// equals ffmpeg's decode of the track's MP3 stream from the sample at the
// picture's decoding time: no frame comes out silent for want of the bit
// reservoir, and what the sound sample paired with the picture holds before
// that time is decoded and not played. The layer delivers the whole
// samples before the paired one as a lead-in, which the decoder takes in
// and does not play. Constant and variable rate, MPEG-1 and MPEG-2 sound,
// seeks to the start, to pictures inside a sound sample and on a sample's
// boundary, and to pictures with fewer samples before their sound than a
// lead-in takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ClipProbe.h"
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

int maxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from) {
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[from + i]));
    return largest;
}

// ffmpeg's decode of the track's MP3 stream as it stands (the samples one
// after the other, no edit list applied).
std::vector<int16_t> ffmpegSound(const std::string& clip, const TempFolder& folder) {
    const std::string stream = folder.path() + "/sound.mp3";
    test_support::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-y", "-ignore_editlist", "1", "-i", clip, "-map",
                              "0:a:0", "-c", "copy", "-write_xing", "0", "-id3v2_version", "0", "-f", "mp3", stream},
                             nullptr);
    std::string pcm;
    test_support::runProgram(
        {"ffmpeg", "-v", "error", "-nostdin", "-c:a", "mp3float", "-i", stream, "-f", "s16le", "-"}, &pcm);
    return samplesOf(pcm);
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

TEST(Mpeg4SeekSound, TheSoundAfterASeekIsFfmpegsDecodeFromThePicturesTime) {
    struct Case {
        const char* clip;
        std::vector<int32_t> pictures;
    };
    const std::vector<Case> cases = {
        {"mp4-44k-faststart.mp4", {1, 2, 12, 20, 0}},
        {"mp4-22k-bframes.mp4", {1, 3, 12, 22, 0}},
        // 25 pictures a second: pictures 32 and 128 (1.28 s, 5.12 s) start
        // MP3 frames 49 and 196.
        {"mp4-vbr-quiet-loud.mp4", {1, 2, 32, 50, 99, 101, 128, 137, 199, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        const std::string path = mp4_test::clipPath(c.clip);
        ASSERT_FALSE(path.empty());
        const std::vector<ProbedPacket> packets = mp4_test::probeStream(path, "a:0");
        const std::vector<ProbedPacket> pictures = mp4_test::probeStream(path, "v:0");
        TempFolder folder;
        const std::vector<int16_t> reference = ffmpegSound(path, folder);
        Mp4Media media;
        ASSERT_TRUE(media.open(path));
        MediaModelInterface* model = media.model();
        AudioDecoderMp3Strategy decoder;
        ASSERT_TRUE(decoder.open(model->getAudioFormat()));
        decoder.setInputFilter(model->getAudioFilter());
        decoder.setMemoryBufferPool(&media.pool.pool);
        const AudioFormat& output = *decoder.getOutputFormat();
        const size_t channels = output.getChannels();
        const size_t frameSamples = output.getSamplesPerSecond() < 32000 ? 576u : 1152u;
        ASSERT_EQ(reference.size(), packets.size() * frameSamples * channels);

        // Calibration: from the start the two decoders differ by at most one
        // step of rounding.
        const std::vector<int16_t> whole = decoded(decoder);
        ASSERT_EQ(whole.size(), reference.size());
        EXPECT_LE(maxDifference(whole, reference, 0), 1);

        for (int32_t picture : c.pictures) {
            SCOPED_TRACE("picture " + std::to_string(picture));
            // The sample the sound's bytes resume with (the one paired with
            // the picture), and the lead-in before it.
            model->seekToFrame(picture);
            std::string played;
            std::string leadIn;
            for (Delivery d = media.readSound(); !d.end; d = media.readSound()) {
                played += d.bytes;
                leadIn += d.leadIn;
            }
            const int32_t first = packetWithBytesLeft(packets, played.size());
            ASSERT_GE(first, 0) << "the sound's bytes resume inside a frame";
            ASSERT_LT(first, static_cast<int32_t>(packets.size()));
            // The lead-in is the whole samples right before that one.
            const int32_t leadInFrom = packetWithBytesLeft(packets, played.size() + leadIn.size());
            ASSERT_GE(leadInFrom, 0) << "the lead-in starts inside a frame";
            if (picture == 0) {
                EXPECT_EQ(first, 0);
            }
            if (first > 0) {
                EXPECT_LT(leadInFrom, first);
            }

            // The sample of the picture's decoding time.
            const int64_t shown =
                std::llround(pictures[static_cast<size_t>(picture)].start * output.getSamplesPerSecond());
            const int64_t inFrame = shown - int64_t{first} * static_cast<int64_t>(frameSamples);
            ASSERT_GE(inFrame, 0);
            ASSERT_LT(inFrame, static_cast<int64_t>(frameSamples));
            EXPECT_EQ(inFrame == 0, picture == 0 || picture == 32 || picture == 128);

            model->seekToFrame(picture);
            decoder.reset();
            const std::vector<int16_t> heard = decoded(decoder);
            const size_t from = static_cast<size_t>(shown) * channels;
            ASSERT_EQ(heard.size(), reference.size() - from) << "resumed in sample " << first;
            EXPECT_LE(maxDifference(heard, reference, from), 1) << "resumed in sample " << first;
            EXPECT_EQ(decoder.getDroppedFrames(), first - leadInFrom);
        }
    }
}
