/*
 * Replays stored fuzzer inputs through the fuzz targets as an ordinary GoogleTest case. A table
 * pairs a subfolder of ZEMB_FUZZ_SEEDS with its target, and the bytes of a seed file go there
 * unchanged, so the first byte of the file picks the target's mode. A false answer is reported
 * with the path of the seed, and the loop carries on with the next one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzTargets.h"

namespace {

using Target = bool (*)(const uint8_t*, size_t);

bool run(Target target, const std::string& input) {
    return target(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

struct SeedFolder {
    const char* folder;
    Target target;
};

// Every seed of the fuzzers holds for its target.
TEST(FuzzSeedsTest, EverySeedPasses) {
    const SeedFolder folders[] = {{"cipher-text", fuzz_targets::cipherText},
                                  {"restricted-graph", fuzz_targets::restrictedGraph},
                                  {"settings-file", fuzz_targets::settingsFile},
                                  {"record-texts", fuzz_targets::recordTexts}};
    for (const SeedFolder& seeds : folders) {
        const std::filesystem::path folder = std::filesystem::path(ZEMB_FUZZ_SEEDS) / seeds.folder;
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(run(seeds.target, input)) << entry.path();
            ++count;
        }
        // Without this, an empty folder would pass although no seed had run.
        EXPECT_GT(count, 0) << folder;
    }
}

}  // namespace
