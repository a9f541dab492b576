/*
 * Times the opening of a two-hour MP4 movie up to the bytes of its first picture. The movie is
 * synthetic, written to a temporary folder on first use and shared by both benchmarks. Both run
 * the same loop; one of them also sets up a decoder beforehand and has the model prepare itself
 * between the open and the first read. Closing the movie is kept out of the time.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BoxWriter.h"
#include "Mp4ModelHarness.h"
#include "StreamBuilder.h"
#include "TempFolder.h"
#include "codec/tavlon.h"

namespace {

using namespace mp4_model_test;
using namespace mp4_test;

const uint32_t videoSamples = 180000;  // 2 hours at 25 per second
const uint32_t audioSamples = 275625;  // 2 hours of 1152-sample MP3 frames at 44.1 kHz
const int32_t width = 720;
const int32_t height = 576;

// Stream headers of a 720 x 576 picture.
std::string streamHeaders() {
    codec_test::BitWriter writer;
    codec_test::VolFields fields;
    fields.width = width;
    fields.height = height;
    codec_test::writeVol(writer, fields);
    writer.stuffing();
    const std::vector<uint8_t> bytes = writer.data();
    return std::string(bytes.begin(), bytes.end());
}

// Small samples packed close: what is timed is the open, not the reading
// of the media data.
std::string twoHourMovie() {
    // Both tracks last 7200 s: 180000 * 512 / 12800 for the picture and 275625 * 1152 / 44100 for
    // the sound. A changed sample count, delta or time scale has to keep the two equal.
    TrackSpec video;
    video.timeScale = 12800;
    video.sampleDelta = 512;
    video.sampleCount = videoSamples;
    video.duration = videoSamples * 512;
    video.compositionOffsets = true;
    video.syncEvery = 12;
    video.width = width;
    video.height = height;
    video.decoderSpecificInfo = streamHeaders();
    video.sizeBase = 20;
    video.sizeSpread = 17;
    video.chunkStride = 64;
    TrackSpec audio;
    audio.video = false;
    audio.trackId = 2;
    audio.timeScale = 44100;
    audio.sampleDelta = 1152;
    audio.sampleCount = audioSamples;
    audio.duration = audioSamples * 1152;
    audio.objectTypeIndication = 0x6B;
    audio.syncEvery = 0;
    audio.decoderSpecificInfo.clear();
    audio.sizeBase = 20;
    audio.sizeSpread = 1;
    audio.chunkStride = 24;
    // The chunks follow the movie box, whose size does not depend on them.
    const uint32_t dataStart = static_cast<uint32_t>(movieFile({video, audio}).find("mdat")) + 4096;
    // The first build served only to find where the media data begins; the offsets set here go
    // into the second build, which is the one returned.
    video.firstChunkOffset = dataStart;
    // The sound starts 180000 * 64 = 11,520,000 bytes after the first picture chunk, one stride
    // for each video sample, so it lies behind the pictures.
    audio.firstChunkOffset = dataStart + videoSamples * 64;
    return movieFile({video, audio});
}

// folder must be declared before path: members are initialised in that order, and the initialiser
// of path already writes into the folder.
struct Movie {
    Movie() : path(folder.write("two-hours.mp4", twoHourMovie())) {}
    TempFolder folder;
    std::string path;
};

// Built at the first call, which openToFirstPicture makes ahead of its loop, so making the movie
// is never timed.
const Movie& movie() {
    static const Movie made;
    return made;
}

void openToFirstPicture(benchmark::State& state, bool prepare) {
    const std::string& path = movie().path;
    Mp4Media media;
    std::unique_ptr<TavlonInitParams> decoder;
    if (prepare) {
        decoder = std::make_unique<TavlonInitParams>();
        decoder->width = width;
        decoder->height = height;
        decoder->output_format = TAVLON_FORMAT_PLANAR_UV;
        decoder->time_increment_resolution = 15;
        decoder->codec_version = 500;
        // The decoder instance is set up once, outside the time, and released under the same
        // number after the loop.
        if (tavlon(32769, TAVLON_INIT, decoder.get(), nullptr) != TAVLON_OK) state.SkipWithError("no decoder");
    }
    size_t bytes = 0;
    for (auto _ : state) {
        // One media object is opened again in every pass, which is why each pass closes it at its
        // end, with the clock stopped.
        if (!media.open(path)) state.SkipWithError("not opened");
        if (prepare && media.model()->prepare() != TAVLON_OK) state.SkipWithError("headers refused");
        bytes = media.readFrame().bytes.size();
        state.PauseTiming();
        media.context->close();
        state.ResumeTiming();
    }
    if (prepare) tavlon(32769, TAVLON_RELEASE, nullptr, nullptr);
    // The size from the last pass; a 0 here would show that the read delivered no bytes.
    state.counters["firstPictureBytes"] = static_cast<double>(bytes);
}

void openToFirstVideoChunk(benchmark::State& state) { openToFirstPicture(state, false); }
BENCHMARK(openToFirstVideoChunk)->Unit(benchmark::kMillisecond);

void openWithStreamHeadersToFirstVideoChunk(benchmark::State& state) { openToFirstPicture(state, true); }
BENCHMARK(openWithStreamHeadersToFirstVideoChunk)->Unit(benchmark::kMillisecond);

}  // namespace
