// The skin fuzz targets over their starting corpus and over the inputs the
// fuzzers once found failing (tools/skin-fuzz/seeds, one folder per target).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "SkinFuzzTargets.h"
#include "TempFolder.h"
#include "support/QtTestApplication.h"
#include "players/skin/Bitmap.h"

namespace {

using Target = bool (*)(const uint8_t*, size_t);

// Pairs a target with the name that is also its key in seedCorpus() and its folder under
// tools/skin-fuzz/seeds, so the three must be renamed together.
struct TargetFolder {
    const char* name;
    Target target;
};

const TargetFolder targets[] = {{"bmp", skin_fuzz::bmpFile},
                                {"png", skin_fuzz::pngFile},
                                {"zip", skin_fuzz::zipArchive},
                                {"description", skin_fuzz::skinDescription},
                                {"window", skin_fuzz::skinWindow},
                                {"skin", skin_fuzz::loadedSkin}};

// The bytes go in with their length, since an input may hold zeros anywhere; the cast is there
// because the targets take unsigned bytes.
bool run(Target target, const std::string& input) {
    return target(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

TEST(SkinFuzzSeeds, TheStartingCorpusKeepsEveryRule) {
    // The window target's widgets live in this program's own application.
    qtTestApplication();
    const auto corpus = skin_fuzz::seedCorpus();
    for (const TargetFolder& t : targets) {
        // An ASSERT, because at() below would throw on a missing key.
        ASSERT_TRUE(corpus.count(t.name)) << t.name;
        for (const std::string& input : corpus.at(t.name)) {
            EXPECT_TRUE(run(t.target, input)) << t.name;
            // Every cut of a seed is a damaged file of its kind.
            for (size_t cut = 0; cut < input.size(); cut += 1 + input.size() / 16) {
                // The step is larger than a sixteenth of the length, so a seed gets at most 16
                // cuts: 320 bytes step by 21 and give the lengths 0, 21, 42 and so on up to 315.
                // The first cut is the empty input.
                EXPECT_TRUE(run(t.target, input.substr(0, cut))) << t.name << " cut at " << cut;
            }
        }
    }
}

TEST(SkinFuzzSeeds, EveryImageSeedIsAPictureTheReadersTake) {
    TempFolder folder;
    const auto corpus = skin_fuzz::seedCorpus();
    for (const char* kind : {"bmp", "png"}) {
        int i = 0;
        for (const std::string& input : corpus.at(kind)) {
            Bitmap bitmap;
            EXPECT_TRUE(bitmap.load(folder.write("seed" + std::to_string(i++) + "." + kind, input)))
                << kind << " " << i << ": " << bitmap.getLoadError();
        }
    }
}

TEST(SkinFuzzSeeds, TheFuzzersFindingsStayMended) {
    qtTestApplication();
    for (const TargetFolder& t : targets) {
        const std::filesystem::path folder = std::filesystem::path(ZEMB_SOURCE_DIR) / "tools/skin-fuzz/seeds" / t.name;
        // A target without a folder of findings is passed over, not failed.
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            // The extra parentheses round the first iterator keep this line from being read as the
            // declaration of a function.
            const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(run(t.target, input)) << entry.path();
        }
    }
}

}  // namespace
