// The seeds of the decoder core's libFuzzer drivers (tools/tavlon-fuzz/seeds,
// one folder per target): small inputs the fuzzers once found failing, each
// run through its target here so that the fault they showed stays mended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzTarget.h"

using namespace codec_test;

namespace {

using Target = bool (*)(const uint8_t*, size_t);

struct SeedFolder {
    const char* name;
    Target target;
};

}  // namespace

TEST(FuzzSeeds, EverySeedGivesOnlyTheDocumentedResults)
{
    const SeedFolder folders[] = {{"bitstream", fuzzOneInput}, {"session", fuzzSession}};
    int count = 0;
    for (const SeedFolder& seeds : folders) {
        const std::filesystem::path folder = std::filesystem::path(ZEMB_SOURCE_DIR) / "tools/tavlon-fuzz/seeds" / seeds.name;
        if (!std::filesystem::is_directory(folder)) {
            continue;  // no seed of this target yet
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(seeds.target(reinterpret_cast<const uint8_t*>(input.data()), input.size())) << entry.path();
            ++count;
        }
    }
    EXPECT_GT(count, 0);
}
