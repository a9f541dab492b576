// Writes a seed corpus of the play models' fuzz target into the folder
// given: the generated test movies (AVI under every FourCC the player
// decodes, with MP3 and PCM sound; MP4 with and without sound, B pictures
// and fragments) and the RIFF writer's malformed files, each in a few modes,
// and the movies of empty chunks.
//
//   play-model-fuzz-seeds CORPUS_DIR
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "AviFuzzTarget.h"
#include "AviTestMedia.h"
#include "PlayModelFuzzTarget.h"

namespace {

bool write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: play-model-fuzz-seeds CORPUS_DIR\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = true;
    // Bit 0 is the file kind; the other bits vary the colour space, the
    // post-processing level, the seek and the trick play.
    const uint8_t modes[] = {0x00, 0x5A, 0xA4, 0xFE};
    int k = 0;
    for (const char* name : {"fourcc-ZB50.avi", "fourcc-ZB45.avi", "fourcc-ZEMB.avi", "fourcc-ZEM3.avi",
                             "mp3-44k-stereo.avi", "mp3-22k-mono.avi", "pcm.avi", "empty-chunks.avi",
                             "ntsc-bframes.avi"}) {
        const std::string path = avi_test::moviePath(name);
        if (path.empty()) return 1;
        const std::string file = avi_test::readFile(path);
        for (int i = 0; i < 2; ++i) {
            const uint8_t mode = modes[(k + i) % 4] & 0xFE;
            ok = write(folder + name + "." + std::to_string(i), play_model_fuzz::input(mode, file)) && ok;
        }
        ++k;
    }
    {
        // A movie whose header and first pictures are zeros.
        const std::string path = avi_test::moviePath("mp3-44k-stereo.avi");
        if (path.empty()) return 1;
        std::string file = avi_test::readFile(path);
        file.replace(0, std::min<size_t>(16 * 1024, file.size()), std::min<size_t>(16 * 1024, file.size()), '\0');
        ok = write(folder + "mp3-44k-stereo-zeroed-start.avi", play_model_fuzz::input(0x56, file)) && ok;
    }
    for (const char* name : {"mp4-44k-faststart.mp4", "mp4-22k-bframes.mp4", "mp4-intra.mp4",
                             "mp4-video-only.mp4", "mp4-fragmented.mp4"}) {
        const std::string file = avi_test::mp4ClipBytes(name);
        if (file.empty()) return 1;
        for (int i = 0; i < 2; ++i) {
            const uint8_t mode = modes[(k + i) % 4] | 1;
            ok = write(folder + name + "." + std::to_string(i), play_model_fuzz::input(mode, file)) && ok;
        }
        ++k;
    }
    int i = 0;
    for (const std::string& file : avi_fuzz::malformedCorpus()) {
        ok = write(folder + "malformed-" + std::to_string(i), play_model_fuzz::input(modes[i % 4] & 0xFE, file)) && ok;
        ++i;
    }
    for (const avi_fuzz::Seed& seed : play_model_fuzz::emptyChunkSeeds()) ok = write(folder + seed.name, seed.input) && ok;
    for (const avi_fuzz::Seed& seed : play_model_fuzz::manyPartSeeds()) ok = write(folder + seed.name, seed.input) && ok;
    for (const avi_fuzz::Seed& seed : play_model_fuzz::damagedIndexSeeds()) {
        ok = write(folder + seed.name, seed.input) && ok;
    }
    if (!ok) std::fprintf(stderr, "could not write the seeds\n");
    return ok ? 0 : 1;
}
