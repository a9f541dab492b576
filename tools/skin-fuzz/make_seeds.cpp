// Writes the starting corpus of the skin fuzzers, one folder per target
// (bmp, png, zip, description, window, skin), below the folder given.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "SkinFuzzTargets.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skin-fuzz-seeds FOLDER\n");
        return 2;
    }
    for (const auto& [target, inputs] : skin_fuzz::seedCorpus()) {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / target;
        std::filesystem::create_directories(folder);
        int i = 0;
        for (const std::string& input : inputs) {
            std::ofstream out(folder / ("seed-" + std::to_string(i++)), std::ios::binary);
            out.write(input.data(), static_cast<std::streamsize>(input.size()));
        }
    }
    return 0;
}
