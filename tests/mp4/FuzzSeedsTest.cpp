/*
 * Feeds whole, truncated and deliberately malformed MP4 data to the fuzz target's box reader and
 * expects it to return true for each input. The inputs come from generated clips, from boxes put
 * together here, and from a directory of seed files. Nothing is checked about the parsed content;
 * a failure names the input by clip and cut, by size or by path.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "BoxWriter.h"
#include "Mp4FuzzTarget.h"
#include "Mp4TestSupport.h"

namespace {

using namespace mp4_test;

bool run(const std::string& input) {
    return mp4_fuzz::boxReader(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

// The generated clips whole and cut short at many places (inside headers,
// payloads and descriptors).
TEST(FuzzSeedsTest, GeneratedClipsAndTheirCuts) {
    for (const char* clip : {"mp4-44k-faststart.mp4", "mp4-22k-bframes.mp4", "mp4-fragmented.mp4"}) {
        const std::string path = clipPath(clip);
        ASSERT_FALSE(path.empty());
        const std::string file = readFile(path);
        EXPECT_TRUE(run(file)) << clip;
        const TreeRead read = readTree(file);
        const Mpeg4Box* movie = read.root->getChild("moov");
        ASSERT_NE(movie, nullptr);
        // Cuts fall inside the movie box. The step of 13 is one more than a multiple of four, so
        // successive cuts shift by a byte against four-byte fields.
        for (uint64_t cut = movie->getOffset() + 1; cut < movie->getEnd(); cut += 13) {
            EXPECT_TRUE(run(file.substr(0, cut))) << clip << " cut at " << cut;
        }
    }
}

TEST(FuzzSeedsTest, HandMadeFiles) {
    TrackSpec video;
    video.compositionOffsets = true;
    TrackSpec audio;
    audio.video = false;
    audio.objectTypeIndication = 0x6B;
    const std::string movie = movieBox({video, audio});
    // 64-bit edit lists: empty edits that add up past 64 bits, media times
    // past the tracks' ends.
    const auto wideEdits = [](const std::string& entries, uint32_t count) {
        return box("edts", fullBox("elst", 1, 0, u32(count) + entries));
    };
    // A media time of all ones is -1, which marks an empty edit. Two such durations already sum to
    // 2^65 - 2, more than 64 bits hold.
    const std::string emptyEdit = u64(~0ull) + u64(~0ull) + u32(0x00010000);
    TrackSpec lateVideo = video;
    lateVideo.edits = wideEdits(emptyEdit + emptyEdit + u64(1000) + u64(0x7FFFFFFFFFFFFFFFull) + u32(0x00010000), 3);
    TrackSpec lateAudio = audio;
    lateAudio.edits = wideEdits(u64(600) + u64(~0ull) + u32(0x00010000) + u64(1400) + u64(1105) + u32(0x00010000), 2);
    // Some entries have lengths that contradict the data: a 64-bit box size of 8 where the header
    // alone takes 16 bytes, and URL lengths of 200 and 255 with one byte or none behind them.
    const std::string inputs[] = {
        movieFile({lateVideo, lateAudio}),
        "",
        movie,
        box("moov", box("udta", u32(0))) + u32(0) + "mdat" + zeros(20),
        u32(1) + "moov" + u64(8),
        box("moov", fullBox("iods", 0, 0, descriptor(0x10, u16(0x0060) + u8(200) + "x"))),
        fullBox("esds", 0, 0, descriptor(0x03, u16(1) + u8(0xE0) + u16(0) + u8(255))),
        fullBox("esds", 0, 0, descriptor(0x05, std::string(300, '\xAB'), 4) + descriptor(0x06, u8(0x7F))),
        // A thousand tracks: refused beyond the track cap, in every mode.
        manyTracksFile(1000),
    };
    for (const std::string& input : inputs) EXPECT_TRUE(run(input)) << input.size();
}

TEST(FuzzSeedsTest, FindingsOfTheFuzzer) {
    // The order of directory entries is unspecified, so each seed is run on its own. Names that
    // start with a dot are passed over.
    for (const auto& entry : std::filesystem::directory_iterator(MP4_FUZZ_SEEDS)) {
        if (entry.path().filename().string().front() == '.') continue;
        EXPECT_TRUE(run(readFile(entry.path().string()))) << entry.path();
    }
}

}  // namespace
