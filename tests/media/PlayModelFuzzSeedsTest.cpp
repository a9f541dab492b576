// The play models' fuzz target over its seeds: the inputs the fuzzer once
// found failing (tools/play-model-fuzz/seeds), the movies of empty chunks
// and of many small hostile RIFF parts, generated movies of both kinds in modes that reach the seek and
// the trick play, and the RIFF writer's malformed files.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AviFuzzTarget.h"
#include "AviTestMedia.h"
#include "PlayModelFuzzTarget.h"

namespace {

bool run(const std::string& input) {
    return play_model_fuzz::playModel(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace

TEST(PlayModelFuzzSeeds, FoundInputsAndTheMalformedCorpus) {
    const std::filesystem::path folder = std::filesystem::path(ZEMB_SOURCE_DIR) / "tools/play-model-fuzz/seeds";
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename() == ".keep") continue;
            EXPECT_TRUE(run(avi_test::readFile(entry.path().string()))) << entry.path();
        }
    }
    for (const avi_fuzz::Seed& seed : play_model_fuzz::emptyChunkSeeds()) EXPECT_TRUE(run(seed.input)) << seed.name;
    for (const avi_fuzz::Seed& seed : play_model_fuzz::manyPartSeeds()) EXPECT_TRUE(run(seed.input)) << seed.name;
    for (const avi_fuzz::Seed& seed : play_model_fuzz::damagedIndexSeeds()) EXPECT_TRUE(run(seed.input)) << seed.name;
    int k = 0;
    for (const std::string& file : avi_fuzz::malformedCorpus()) {
        EXPECT_TRUE(run(play_model_fuzz::input(static_cast<uint8_t>((k * 0x36) & 0xFE), file))) << k;
        ++k;
    }
}

TEST(PlayModelFuzzSeeds, GeneratedMoviesOfBothKinds) {
    struct Movie {
        std::string name;
        std::string bytes;
    };
    std::vector<Movie> movies;
    for (const char* name : {"fourcc-ZEMB.avi", "pcm.avi", "mp3-44k-stereo.avi"}) {
        const std::string path = avi_test::moviePath(name);
        ASSERT_FALSE(path.empty()) << name;
        movies.push_back({name, avi_test::readFile(path)});
    }
    // Its header and first pictures written over with zeros: read through
    // the repaired view past them, in play, after a seek and in trick play.
    std::string zeroed = movies.back().bytes;
    std::fill(zeroed.begin(), zeroed.begin() + std::min<size_t>(16 * 1024, zeroed.size()), '\0');
    movies.push_back({"mp3-44k-stereo.avi, its first 16 KB zeros", zeroed});
    movies.push_back({"mp4-44k-faststart.mp4", avi_test::mp4ClipBytes("mp4-44k-faststart.mp4")});
    ASSERT_FALSE(movies.back().bytes.empty());
    for (const Movie& movie : movies) {
        const uint8_t kind = movie.name.find(".mp4") != std::string::npos ? 1 : 0;
        // Plain play in YV12; a seek with RGB32 and deblocking; trick play
        // in RGB555 with the strongest post-processing.
        for (uint8_t mode : {0x0C, 0x56, 0xB0}) {
            EXPECT_TRUE(run(play_model_fuzz::input(static_cast<uint8_t>(mode | kind), movie.bytes)))
                << movie.name << " " << int{mode};
        }
    }
}
