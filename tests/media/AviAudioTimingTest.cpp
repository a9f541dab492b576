// How the sound of an AVI movie is timed where its stream header and its
// chunks' MP3 frames disagree: the frames decide the length of a chunk, a
// stream cut into chunks wherever its frames fall is timed by its bytes,
// and an ID3v2 tag that opens the stream holds no time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AviTestMedia.h"
#include "AviWriterLayouts.h"
#include "RiffWriter.h"
#include "players/media/AviAudioTiming.h"
#include "players/media/HeaderChunk.h"
#include "players/media/IndexAVI.h"
#include "players/media/Mp3ChunkFrames.h"

using namespace riff_test;
using namespace avi_test;
using avi_layouts::cutEvery;
using avi_layouts::id3Tag;

namespace {

// MPEG-1 layer III at 128 kbit/s and 44.1 kHz: 417.96 bytes a frame on
// average, 1152 samples; MPEG-2 layer III at 32 kbit/s and 22.05 kHz:
// 104.49 bytes, 576 samples.
const std::string kMpeg1Header("\xFF\xFB\x90\x64", 4);
constexpr double kMpeg1Bytes = 144.0 * 128000 / 44100;
const std::string kMpeg2Header("\xFF\xF3\x40\xC4", 4);
constexpr double kMpeg2Bytes = 72.0 * 32000 / 22050;

// `count` frames of a constant bit rate as an encoder writes them: each
// padded by a byte where the frames' average length asks for it.
std::vector<std::string> mp3Frames(const std::string& header, double averageBytes, int count) {
    std::vector<std::string> frames;
    for (int k = 0; k < count; ++k) {
        const auto bytes = static_cast<size_t>(std::floor((k + 1) * averageBytes) - std::floor(k * averageBytes));
        std::string frame = header;
        if (bytes > static_cast<size_t>(averageBytes)) frame[2] = static_cast<char>(frame[2] | 0x02);
        frame.resize(bytes, '\x55');
        frames.push_back(frame);
    }
    return frames;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& piece : pieces) out += piece;
    return out;
}

AudioStream mp3Stream(uint32_t sampleRate, uint16_t channels, uint32_t scale, uint32_t rate, uint32_t sampleSize) {
    AudioStream audio;
    audio.channels = channels;
    audio.sampleRate = sampleRate;
    audio.averageBytesPerSecond = sampleRate == 44100 ? 16000 : 4000;
    audio.blockAlign = 1;
    audio.scale = scale;
    audio.rate = rate;
    audio.sampleSize = sampleSize;
    return audio;
}

struct TimingCase {
    const char* what;
    AudioStream audio;
    std::vector<std::string> chunks;
    AviAudioTiming::Basis basis;
    // The seconds a chunk holds and the chunk that holds the sound at 2 s
    // (chunk duration; -1: not looked at), else the bytes a second and the
    // byte the sound starts at (bytes).
    double chunkSeconds;
    int32_t chunkAt2s;
    double bytesPerSecond;
    int64_t soundStart;
};

}  // namespace

// Each movie holds 100 pictures at 25 a second and the sound in its chunks,
// one chunk after each picture; the sound of picture 50 (2 s) is found in
// the chunk and at the byte the timing chosen gives.
TEST(AviAudioTiming, TheChunksFramesDecideWhereTheStreamHeaderContradictsThem) {
    using Basis = AviAudioTiming::Basis;
    const std::vector<std::string> mpeg1 = mp3Frames(kMpeg1Header, kMpeg1Bytes, 160);
    // 4.2 and 8.4 s of sound.
    const std::vector<std::string> mpeg2 = mp3Frames(kMpeg2Header, kMpeg2Bytes, 320);
    std::vector<std::string> preloaded(1, joined({mpeg1.begin(), mpeg1.begin() + 20}));
    preloaded.insert(preloaded.end(), mpeg1.begin() + 20, mpeg1.end());
    std::vector<std::string> tagged = cutEvery(id3Tag(4096) + joined(mpeg1), 640);
    std::vector<std::string> lyingTag = cutEvery(id3Tag(4096).substr(0, 2048) + joined(mpeg1), 640);
    const TimingCase cases[] = {
        {"a frame a chunk, as the header says", mp3Stream(44100, 2, 1152, 44100, 0), mpeg1, Basis::chunkDuration,
         1152.0 / 44100, 76, 0.0, 0},
        // Before: 52.2 ms a chunk, the sound after a seek at twice its time.
        {"MPEG-2 frames of 576 samples under a scale of 1152", mp3Stream(22050, 1, 1152, 22050, 0), mpeg2,
         Basis::chunkDuration, 576.0 / 22050, 76, 0.0, 0},
        // Before: 62.5 microseconds a chunk; a seek found the sound's end.
        {"chunks of 640 bytes under scale 1 and rate 16000, sample size 0", mp3Stream(44100, 2, 1, 16000, 0),
         cutEvery(joined(mpeg1), 640), Basis::byteRate, 0.0, -1, 16000.0, 0},
        {"chunks of 640 bytes under scale 640 and rate 16000", mp3Stream(44100, 2, 640, 16000, 0),
         cutEvery(joined(mpeg1), 640), Basis::chunkDuration, 0.04, 50, 0.0, 0},
        // (Chunks that hold different numbers of frames are timed by the
        // header: only the first one differs here.)
        {"a first chunk of 20 frames, then a frame a chunk", mp3Stream(44100, 2, 1152, 44100, 0), preloaded,
         Basis::chunkDuration, 1152.0 / 44100, -1, 0.0, 0},
        // Before: the sound after a seek came 256 ms late.
        {"an ID3v2 tag of 4096 bytes before the frames, timed by bytes", mp3Stream(44100, 2, 1, 16000, 1), tagged,
         Basis::byteRate, 0.0, -1, 16000.0, 4096},
        {"a tag whose size leads to no frame", mp3Stream(44100, 2, 1, 16000, 1), lyingTag, Basis::byteRate, 0.0, -1,
         16000.0, 0},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.what);
        AviLayout layout;
        layout.withAudio = true;
        layout.audio = c.audio;
        for (int picture = 0; picture < 100 || static_cast<size_t>(picture) < c.chunks.size(); ++picture) {
            if (picture < 100) layout.movi.push_back({"00dc", mpeg4Picture(picture % 25 == 0, 32), picture % 25 == 0 ? 0x10u : 0u});
            if (static_cast<size_t>(picture) < c.chunks.size()) layout.movi.push_back({"01wb", c.chunks[picture], 0x10});
        }
        auto chain = bytesChain(buildAvi(layout).bytes);
        chain->indexPass();
        IndexAVI& index = chain->index;
        ASSERT_EQ(index.getAudioCount(), static_cast<int32_t>(c.chunks.size()));
        int32_t reads = 0;
        const auto read = [&c, &reads](int32_t entry, std::string* bytes) {
            ++reads;
            *bytes = c.chunks.at(static_cast<size_t>(entry));
            return true;
        };
        ASSERT_EQ(AviAudioTiming::apply(*chain->header, index, read), c.basis);
        EXPECT_LE(reads, Mp3ChunkFrames::mostChunks);
        index.alignAudio();
        if (c.basis == Basis::chunkDuration) {
            EXPECT_NEAR(index.getAudioChunkDuration(), c.chunkSeconds, 1e-9);
            if (c.chunkAt2s >= 0) {
                EXPECT_EQ(index.getAudioIndexForFrame(50), c.chunkAt2s);
            }
            continue;
        }
        EXPECT_EQ(index.getAudioChunkDuration(), 0.0);
        EXPECT_DOUBLE_EQ(index.getAudioBytesPerSecond(), c.bytesPerSecond);
        EXPECT_EQ(index.getAudioSoundStart(), c.soundStart);
        const int32_t entry = index.getAudioIndexForFrame(50);
        EXPECT_EQ(index.getAudioStart(entry) + index.getAudioSkipBytes(50),
                  c.soundStart + static_cast<int64_t>(2.0 * c.bytesPerSecond));
    }
}
