// media-mp3-bench MOVIE [ROUNDS]: decodes the sound of an AVI movie as the
// player does (play model of the configuration fragment, audio sync layer,
// AudioDecoderContext with its MP3 strategy, requests of 8192 bytes) and
// prints, for the best of the rounds, the processor seconds spent and how
// many times faster than real time that is.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AviModelHarness.h"
#include "players/media/AudioDecoderContext.h"
#include "players/media/AudioDecoderMp3Strategy.h"
#include "players/media/AudioFormat.h"

namespace {

double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Result {
    double seconds = 0.0;
    long long bytes = 0;
    double bytesPerSecond = 0.0;
};

// One pass: open the movie, decode all of its sound, close.
bool decodeOnce(const std::string& path, Result* result) {
    const double start = processorSeconds();
    avi_model_test::AviMedia media;
    if (!media.open(path)) return false;
    MediaModelInterface* model = media.model();
    model->setAudioStream(0);
    AudioDecoderMp3Strategy mp3;
    AudioDecoderContext context;
    context.setMp3Strategy(&mp3);
    if (!context.open(model->getAudioFormat())) return false;
    context.setInputFilter(model->getAudioFilter());
    context.setMemoryBufferPool(&media.pool.pool);
    std::vector<unsigned char> chunk(8192);
    long long bytes = 0;
    for (int32_t got = 1; got > 0;) {
        got = context.decode(chunk.data(), static_cast<int32_t>(chunk.size()));
        bytes += got;
    }
    result->bytesPerSecond = context.getOutputFormat()->getAverageBytesPerSecond();
    context.close();
    result->seconds = processorSeconds() - start;
    result->bytes = bytes;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: media-mp3-bench MOVIE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    Result best;
    for (int i = 0; i < rounds; ++i) {
        Result result;
        if (!decodeOnce(argv[1], &result)) {
            std::fprintf(stderr, "media-mp3-bench: %s does not open with MP3 sound\n", argv[1]);
            return 1;
        }
        if (i == 0 || result.seconds < best.seconds) best = result;
    }
    const double soundSeconds = best.bytesPerSecond > 0 ? best.bytes / best.bytesPerSecond : 0.0;
    std::printf("sound %.1f s, decoded in %.3f s of processor time, %.0f times real time\n", soundSeconds,
                best.seconds, best.seconds > 0 ? soundSeconds / best.seconds : 0.0);
    return 0;
}
