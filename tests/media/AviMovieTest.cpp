// Movies written by ffmpeg, indexed and read back through the player's
// chain and compared with what ffprobe and ffmpeg find in them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AviTestMedia.h"
#include "players/media/AviAudioTiming.h"
#include "players/media/RiffBytes.h"

using namespace avi_test;

namespace {

struct Movie {
    const char* name;
    const char* fourCC;
    bool audio;
};

const Movie kMovies[] = {
    {"fourcc-ZB50.avi", "ZB50", false},  {"fourcc-ZB45.avi", "ZB45", false},     {"fourcc-ZEMB.avi", "ZEMB", false},
    {"fourcc-ZEM3.avi", "ZEM3", false},  {"fourcc-ZEM4.avi", "ZEM4", false},     {"fourcc-ZEM5.avi", "ZEM5", false},
    {"fourcc-ZEM6.avi", "ZEM6", false},  {"mp3-44k-stereo.avi", "ZB50", true},   {"mp3-22k-mono.avi", "ZEM3", true},
    {"pcm.avi", "ZB45", true},           {"empty-chunks.avi", "ZB45", false},    {"ntsc-bframes.avi", "ZB50", false},
};

std::string codeText(uint32_t code) {
    unsigned char bytes[4];
    riff::write32(bytes, code);
    return std::string(reinterpret_cast<const char*>(bytes), 4);
}

class AviMovie : public ::testing::TestWithParam<Movie> {};

}  // namespace

// The index holds one entry per chunk of the file (empty ones too), the key
// frames ffprobe marks, the stream formats and the duration the play model
// derives; read in file order, the chunks carry exactly the bytes ffmpeg
// copies out of each stream, each at its index entry.
TEST_P(AviMovie, IndexesAndReadsBackAsFfmpegDoes) {
    const Movie& movie = GetParam();
    const std::string path = moviePath(movie.name);
    ASSERT_FALSE(path.empty());
    const auto streams = probeStreams(path);
    ASSERT_EQ(streams.size(), movie.audio ? 2u : 1u);
    const auto& video = streams[0];

    auto chain = fileChain(path);
    const std::vector<std::string> types = chain->indexPass();
    EXPECT_EQ(types, (std::vector<std::string>{"headerChunk", "indexChunk"}));
    ASSERT_TRUE(chain->header);
    HeaderChunk& header = *chain->header;
    IndexAVI& index = chain->index;

    const int32_t frames = std::stoi(video.at("nb_frames"));
    EXPECT_EQ(index.getVideoCount(), frames);
    EXPECT_EQ(index.getVideoFrameCount(), frames);
    std::vector<int64_t> keys;
    for (int32_t i = 0; i < index.getVideoCount(); ++i) {
        if (index.getVideoFlags(i) == 16) keys.push_back(i);
    }
    EXPECT_EQ(keys, probeKeyFrames(path));
    EXPECT_EQ(index.findNextKeyFrame(0), 0);

    ASSERT_EQ(header.getVideoStreamCount(), 1);
    EXPECT_EQ(codeText(header.getVideoFourCC(0)), movie.fourCC);
    EXPECT_EQ(index.getVideoCodec(), movie.fourCC);
    EXPECT_EQ(header.getVideoWidth(0), std::stoi(video.at("width")));
    EXPECT_EQ(header.getVideoHeight(0), std::stoi(video.at("height")));
    // Whole seconds, truncated, from the header's frame count and rate.
    const auto seconds = static_cast<int32_t>(header.getVideoFrameCount(0) / header.getVideoFrameRate(0));
    EXPECT_EQ(seconds, static_cast<int32_t>(std::stod(video.at("duration"))));
    if (movie.audio) {
        ASSERT_EQ(header.getAudioStreamCount(), 1);
        EXPECT_EQ(header.getAudioSampleRate(0), std::stoul(streams[1].at("sample_rate")));
        EXPECT_EQ(header.getAudioChannels(0), std::stoul(streams[1].at("channels")));
        EXPECT_EQ(header.getAudioFormatTag(0), std::string(movie.name).rfind("mp3", 0) == 0 ? 0x55u : 1u);
    } else {
        EXPECT_EQ(header.getAudioStreamCount(), 0);
    }

    std::string videoBytes;
    std::string audioBytes;
    int32_t videoChunks = 0;
    int32_t audioChunks = 0;
    chain->playPass([&](AVIChunk& chunk, int64_t position) {
        const std::string payload(reinterpret_cast<const char*>(chunk.getPayload()), static_cast<size_t>(chunk.getSize()));
        if (chunk.getType() == AVIChunk::videoChunk) {
            EXPECT_EQ(index.getVideoOffset(videoChunks) + index.getMoviOffset() - 12, position);
            EXPECT_EQ(index.getVideoSize(videoChunks, 0), chunk.getSize());
            videoBytes += payload;
            ++videoChunks;
        } else if (chunk.getType() == AVIChunk::audioChunk) {
            EXPECT_EQ(index.getAudioOffset(audioChunks) + index.getMoviOffset() - 12, position);
            EXPECT_EQ(index.getAudioStart(audioChunks), static_cast<int64_t>(audioBytes.size()));
            audioBytes += payload;
            ++audioChunks;
        }
    });
    EXPECT_EQ(videoChunks, frames);
    EXPECT_EQ(audioChunks, index.getAudioCount());
    EXPECT_TRUE(videoBytes == copyStream(path, "0:v:0", "rawvideo")) << "video bytes differ";
    if (movie.audio) {
        EXPECT_GT(audioChunks, 0);
        EXPECT_EQ(index.getAudioTotalBytes(), static_cast<int64_t>(audioBytes.size()));
        EXPECT_TRUE(audioBytes == copyStream(path, "0:a:0", "data")) << "audio bytes differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, AviMovie, ::testing::ValuesIn(kMovies),
                         [](const ::testing::TestParamInfo<Movie>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// MP3 sound as muxers write it (stream-header sample size 0, scale 32 over
// rate 1225, block alignment 1152 or 576, no average byte rate when the rate
// varies): each chunk holds one frame, so every picture gets the chunk whose
// time span holds its time, and time stamps use the real byte rate.
TEST(AviMovieSound, MuxedMp3IsAlignedByChunkDuration) {
    struct Case {
        const char* name;
        uint32_t samplesPerChunk;
        uint32_t sampleRate;
        bool variable;
    };
    for (const Case& c : {Case{"mp3-44k-stereo.avi", 1152, 44100, false}, Case{"mp3-22k-mono.avi", 576, 22050, true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = moviePath(c.name);
        ASSERT_FALSE(path.empty());
        auto chain = fileChain(path);
        chain->indexPass();
        HeaderChunk& header = *chain->header;
        IndexAVI& index = chain->index;
        EXPECT_EQ(header.getAudioSampleSize(0), 0u);
        EXPECT_EQ(header.getAudioRate(0), 38.0);  // what the stream header's rate over scale gives
        std::string first;
        chain->playPass([&](AVIChunk& chunk, int64_t) {
            if (first.empty() && chunk.getType() == AVIChunk::audioChunk) {
                first.assign(reinterpret_cast<const char*>(chunk.getPayload()), static_cast<size_t>(chunk.getSize()));
            }
        });
        ASSERT_EQ(AviAudioTiming::apply(header, index, reinterpret_cast<const unsigned char*>(first.data()),
                                        static_cast<int32_t>(first.size())),
                  AviAudioTiming::Basis::chunkDuration);
        EXPECT_EQ(riff::read16(index.getAudioFormat() + 12), 0);  // block alignment no longer rounds seeks
        const double chunkSeconds = static_cast<double>(c.samplesPerChunk) / c.sampleRate;
        EXPECT_NEAR(index.getAudioChunkDuration(), chunkSeconds, 1e-6);
        const double duration = index.getAudioCount() * chunkSeconds;
        if (c.variable) {
            EXPECT_NEAR(index.getAudioBytesPerSecond(), index.getAudioTotalBytes() / duration, 1e-6);
        } else {
            EXPECT_EQ(index.getAudioBytesPerSecond(), 8000.0);
        }
        index.alignAudio();
        EXPECT_EQ(index.getAlignedCount(), index.getVideoCount());
        for (int32_t frame = 0; frame < index.getVideoCount(); ++frame) {
            const double time = frame / index.getFrameRate();
            const int32_t chunk = index.getAudioIndexForFrame(frame);
            EXPECT_EQ(index.getAudioSkipBytes(frame), 0);
            if (chunk == index.getAudioCount() - 1) continue;  // pictures after the sound ends
            EXPECT_LE(chunk * chunkSeconds, time + 1e-9) << frame;
            EXPECT_LT(time, (chunk + 1) * chunkSeconds) << frame;
        }
    }
}
