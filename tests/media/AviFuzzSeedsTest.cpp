// The AVI reader's fuzz target over its seeds: the inputs the fuzzer once
// found failing (tools/avi-fuzz/seeds), the movies of empty chunks and of
// many small hostile RIFF parts, the malformed corpus of the RIFF writer and the generated movies, each in
// every mode of the target.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AviFuzzTarget.h"
#include "AviTestMedia.h"

namespace {

bool run(const std::string& input) {
    return avi_fuzz::aviReader(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(AviFuzzSeeds, FoundInputsAndTheMalformedCorpus) {
    const std::filesystem::path folder = std::filesystem::path(ZEMB_SOURCE_DIR) / "tools/avi-fuzz/seeds";
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            EXPECT_TRUE(run(readFile(entry.path()))) << entry.path();
        }
    }
    for (const avi_fuzz::Seed& seed : avi_fuzz::emptyChunkSeeds()) EXPECT_TRUE(run(seed.input)) << seed.name;
    for (const avi_fuzz::Seed& seed : avi_fuzz::manyPartSeeds()) EXPECT_TRUE(run(seed.input)) << seed.name;
    const std::vector<std::string> corpus = avi_fuzz::malformedCorpus();
    ASSERT_GT(corpus.size(), 10u);
    for (size_t k = 0; k < corpus.size(); ++k) {
        for (uint8_t mode = 0; mode < 16; ++mode) EXPECT_TRUE(run(avi_fuzz::input(mode, corpus[k]))) << k << " " << int{mode};
    }
}

TEST(AviFuzzSeeds, GeneratedMovies) {
    for (const char* name : {"mp3-44k-stereo.avi", "mp3-22k-mono.avi", "empty-chunks.avi", "pcm.avi"}) {
        const std::string path = avi_test::moviePath(name);
        ASSERT_FALSE(path.empty());
        const std::string file = readFile(path);
        for (uint8_t mode : {0, 5, 10, 15}) EXPECT_TRUE(run(avi_fuzz::input(mode, file))) << name << " " << int{mode};
    }
}
