// tools/zemb-play over a movie whose sound is damaged in place: the player
// tells the user, once, how much of the sound plays as silence or is left
// out and where, and logs it; an intact movie says nothing of its sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "AviIndexDamage.h"
#include "AviTestMedia.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "ZembPlayHarness.h"

namespace {

using namespace zemb_play;

// A sound chunk as the index names it: where its payload begins, how long.
struct SoundChunk {
    size_t payload;
    uint32_t size;
};

std::vector<SoundChunk> soundChunks(const std::string& avi) {
    const size_t moviFourCC = avi.find("movi");
    std::vector<SoundChunk> out;
    for (const std::string& entry : avi_damage::indexEntries(avi)) {
        if (entry[2] == 'w' && entry[3] == 'b') {
            out.push_back({moviFourCC + avi_damage::read32(entry, 8) + 8, avi_damage::read32(entry, 12)});
        }
    }
    return out;
}

// ffmpeg's MPEG-1 layer II of a tone, at the rate and bit rate of the
// movie's MP3 sound, so its frames are as long as the movie's.
std::string layerTwoSound() {
    std::string bytes;
    test_support::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                              "sine=frequency=300:sample_rate=44100", "-t", "2", "-ac", "2", "-c:a", "mp2", "-b:a",
                              "64k", "-f", "mp2", "-"},
                             &bytes);
    return bytes;
}

// The lines zemb-play printed that start with `key`.
std::vector<std::string> linesStarting(const std::string& output, const std::string& key) {
    std::vector<std::string> lines;
    std::istringstream text(output);
    for (std::string line; std::getline(text, line);) {
        if (line.rfind(key, 0) == 0) lines.push_back(line.substr(key.size()));
    }
    return lines;
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Ten sound chunks (one MP3 frame each, 26 ms) overwritten in place by
// ffmpeg's layer II frames, and later one chunk overwritten by bytes that
// are no frame at all: the first stretch plays as silence, the second is
// left out. The note comes once, when play ends, with both and their times;
// the log has it; the same movie undamaged says nothing of its sound.
TEST(ZembPlaySoundDamageTest, DamagedSoundIsToldOnceWithItsTimes) {
    const std::string original = avi_test::moviePath("mp3-10s.avi");
    ASSERT_FALSE(original.empty());
    const std::string avi = avi_test::readFile(original);
    const std::vector<SoundChunk> chunks = soundChunks(avi);
    ASSERT_GT(chunks.size(), 300u);
    const std::string layerTwo = layerTwoSound();
    ASSERT_GT(layerTwo.size(), 10000u);
    ASSERT_EQ(layerTwo.substr(0, 2), std::string("\xFF\xFD", 2)) << "no layer II from ffmpeg";

    constexpr size_t firstReplaced = 100;
    constexpr size_t replaced = 10;
    constexpr size_t leftOut = 200;
    std::string damaged = avi;
    size_t taken = 0;
    for (size_t i = firstReplaced; i < firstReplaced + replaced; ++i) {
        damaged.replace(chunks[i].payload, chunks[i].size, layerTwo.substr(taken, chunks[i].size));
        taken += chunks[i].size;
    }
    damaged.replace(chunks[leftOut].payload, chunks[leftOut].size, std::string(chunks[leftOut].size, 'x'));
    TempFolder folder;
    const std::string movie = folder.write("damaged sound.avi", damaged);

    std::string output;
    EXPECT_EQ(playToSoundFile(movie, folder.file("sound.pcm"), &output), 0);
    SCOPED_TRACE(output);
    EXPECT_EQ(report(output)["first failure"], "none");
    EXPECT_TRUE(linesStarting(output, "note: ").empty());
    const std::vector<std::string> notes = linesStarting(output, "note while playing: ");
    ASSERT_EQ(notes.size(), 1u);
    // One MP3 frame a chunk: 1152 samples at 44.1 kHz.
    const double frame = 1152.0 / 44100.0;
    const double from = firstReplaced * frame;
    const double to = (firstReplaced + replaced) * frame;
    EXPECT_EQ(notes[0], movie + ": its sound is damaged: " + seconds(to - from) + " s of it (" + seconds(from) + "-" +
                            seconds(to) + " s) plays as silence, and a damaged piece of it at " +
                            seconds(leftOut * frame) + " s is left out.");
    EXPECT_GE(logLinesWith(output, movie + ": its sound is damaged: "), 1);

    std::string intact;
    EXPECT_EQ(playToSoundFile(original, folder.file("intact.pcm"), &intact), 0);
    SCOPED_TRACE(intact);
    EXPECT_TRUE(linesStarting(intact, "note while playing: ").empty());
    EXPECT_EQ(logLinesWith(intact, "its sound is damaged"), 0);
}

}  // namespace
