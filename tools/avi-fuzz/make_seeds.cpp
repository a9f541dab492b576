// Writes a seed corpus of the AVI reader's fuzz target: the generated test
// movies of tests/fixtures/make-avi.sh (made on demand into the build
// folder) and the malformed files of the tests' RIFF writer, each in a few
// modes of the target, and the movies of empty chunks.
//
//   avi-fuzz-seeds CORPUS_DIR
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AviFuzzTarget.h"
#include "AviTestMedia.h"

namespace {

bool write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = true;
    const char* movies[] = {"fourcc-ZB50.avi", "fourcc-ZEM3.avi", "mp3-44k-stereo.avi", "mp3-22k-mono.avi",
                            "pcm.avi",         "empty-chunks.avi", "ntsc-bframes.avi"};
    for (const char* name : movies) {
        const std::string path = avi_test::moviePath(name);
        if (path.empty()) {
            std::fprintf(stderr, "could not make %s\n", name);
            return 1;
        }
        const std::string file = readFile(path);
        for (uint8_t mode : {0, 9, 6}) {
            ok = write(folder + name + "." + std::to_string(mode), avi_fuzz::input(mode, file)) && ok;
        }
    }
    const std::vector<std::string> corpus = avi_fuzz::malformedCorpus();
    for (size_t k = 0; k < corpus.size(); ++k) {
        for (uint8_t mode : {0, 8, 5, 14}) {
            ok = write(folder + "malformed-" + std::to_string(k) + "." + std::to_string(mode),
                       avi_fuzz::input(mode, corpus[k])) && ok;
        }
    }
    for (const avi_fuzz::Seed& seed : avi_fuzz::emptyChunkSeeds()) ok = write(folder + seed.name, seed.input) && ok;
    for (const avi_fuzz::Seed& seed : avi_fuzz::manyPartSeeds()) ok = write(folder + seed.name, seed.input) && ok;
    if (!ok) {
        std::fprintf(stderr, "could not write the seeds\n");
        return 1;
    }
    return 0;
}
