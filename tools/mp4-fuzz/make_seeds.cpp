// Writes the seeds of the MP4 box reader's fuzz target that the tests' box
// writer makes, too large to keep in git: a movie of a thousand tracks
// (640 KB), which the reader refuses beyond its track cap.
//
//   mp4-fuzz-seeds CORPUS_DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "BoxWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const std::string bytes = mp4_test::manyTracksFile(1000);
    std::ofstream out(std::string(argv[1]) + "/many-tracks.mp4", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}
