// MP4 movies whose video tables were shuffled: the samples the damaged
// tables place past the end of the file are passed over (or end the
// pictures where the rest of the track lies past it too), and the user is
// told once which pictures are left out, the log once per run of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BoxWriter.h"
#include "Mp4ModelHarness.h"
#include "Mp4TestSupport.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "http/RecordingLog.h"
#include "players/control/PlayerEventId.h"

using namespace mp4_model_test;
using namespace mp4_test;

namespace {

// The 32-bit entries of a table box (the track-th of its type), which
// start `first` bytes into the box.
struct Entries {
    Entries(const std::string& clip, const char* type, size_t first, size_t track = 0)
        : box(boxOf(clip, type, track)), first(first) {}
    uint32_t at(size_t i) const {
        const auto* p = reinterpret_cast<const unsigned char*>(box.data() + first + 4 * i);
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }
    void set(size_t i, uint32_t value) { box.replace(first + 4 * i, 4, u32(value)); }
    // The entry's four bytes in the reverse order.
    void reverse(size_t i) {
        std::string bytes = box.substr(first + 4 * i, 4);
        box.replace(first + 4 * i, 4, std::string(bytes.rbegin(), bytes.rend()));
    }
    std::string box;
    size_t first;
};

// Chunk offsets: after the box header, version and flags, and the count.
Entries chunkOffsets(const std::string& clip, size_t track = 0) { return Entries(clip, "stco", 16, track); }
// Sample sizes: after the common size and the count as well.
Entries sampleSizes(const std::string& clip) { return Entries(clip, "stsz", 20); }

std::vector<Delivery> deliveriesOf(Mp4Media& media) {
    std::vector<Delivery> all;
    for (Delivery d = media.readFrame(); !d.end && all.size() < 1000; d = media.readFrame()) all.push_back(d);
    return all;
}

std::vector<size_t> range(size_t first, size_t last, size_t step = 1) {
    std::vector<size_t> samples;
    for (size_t s = first; s <= last; s += step) samples.push_back(s);
    return samples;
}

// The clip with the chunk offsets of key picture 100 and of the last
// picture swapped: picture 100 (2 KB) then lies past the end of the file.
std::string withKeyPictureAtTheEnd(const std::string& clip) {
    Entries swapped = chunkOffsets(clip);
    swapped.set(100, chunkOffsets(clip).at(249));
    swapped.set(249, chunkOffsets(clip).at(100));
    return withBox(clip, "stco", 0, swapped.box);
}

size_t linesMentioning(RecordingLog& log, const std::string& text) {
    size_t count = 0;
    for (const std::string& line : log.lines()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

}  // namespace

// Shuffles of the video tables of a movie ffmpeg wrote (250 pictures at 25
// per second, one per chunk, the movie box first, so the last chunk lies
// 301 bytes before the end of the file; key pictures of about 2 KB every
// 25): each put pictures past the end of the file, and the pictures
// stopped there without a word (at 4 s, at once, at 0.4 s) or lost their
// last ones silently, while the sound played to 10 s. Now a picture past
// the end is passed over as an empty one at its time and the pictures after
// it play, the user is told which are left out, and the log has a line per
// run of them (at most eight, then a count); where every picture from one
// on lies past the end, the pictures end there, as in a file cut short.
TEST(Mpeg4ShuffledTableTest, PicturesPastTheEndOfTheFileAreLeftOutAndTold) {
    const std::string path = clipPath("mp4-10s-faststart.mp4");
    ASSERT_FALSE(path.empty());
    const std::string clip = readFile(path);
    Mp4Media intact;
    ASSERT_TRUE(intact.open(path));
    const std::vector<Delivery> whole = deliveriesOf(intact);
    ASSERT_EQ(whole.size(), 250u);
    ASSERT_EQ(intact.playModel()->getPicturesLeftOut(), "");

    Entries descending = chunkOffsets(clip);
    for (size_t i = 0; i < 250; ++i) descending.set(i, chunkOffsets(clip).at(249 - i));
    Entries lastSized = sampleSizes(clip);
    lastSized.set(249, sampleSizes(clip).at(225));
    lastSized.set(225, sampleSizes(clip).at(249));
    Entries tail = chunkOffsets(clip);
    for (size_t i : range(93, 249)) tail.reverse(i);
    Entries twoRuns = chunkOffsets(clip);
    for (size_t i : range(10, 19)) twoRuns.reverse(i);
    for (size_t i : range(200, 209)) twoRuns.reverse(i);
    Entries everyOther = chunkOffsets(clip);
    for (size_t i : range(1, 199, 2)) everyOther.reverse(i);

    struct Case {
        const char* what;
        std::string bytes;
        // The pictures delivered; those left out come as empty ones.
        size_t delivered;
        std::vector<size_t> leftOut;
        const char* note;
        size_t logLines;
    };
    const Case cases[] = {
        {"the offsets of key picture 100 and the last swapped", withKeyPictureAtTheEnd(clip), 250, {100},
         "its picture 100 (4.00 s) lies past the end of the file; it is left out", 1},
        {"the offsets in descending order", withBox(clip, "stco", 0, descending.box), 250, {0},
         "its picture 0 (0.00 s) lies past the end of the file; it is left out", 1},
        {"the sizes of key picture 225 and the last swapped", withBox(clip, "stsz", 0, lastSized.box), 249, {},
         "its picture 249 (9.96 s) lies past the end of the file; it is left out", 1},
        {"the bytes of the offsets from picture 93 on reversed", withBox(clip, "stco", 0, tail.box), 93, {},
         "its pictures 93-249 (3.72-9.96 s) lie past the end of the file; they are left out", 1},
        {"the bytes of two runs of offsets reversed", withBox(clip, "stco", 0, twoRuns.box), 250,
         [] {
             std::vector<size_t> both = range(10, 19);
             for (size_t i : range(200, 209)) both.push_back(i);
             return both;
         }(),
         "20 of its pictures lie past the end of the file: 10-19 at 0.40-0.76 s, 200-209 at 8.00-8.36 s; they are "
         "left out",
         2},
        {"the bytes of every other offset to picture 199 reversed", withBox(clip, "stco", 0, everyOther.box), 250,
         range(1, 199, 2),
         "100 of its pictures lie past the end of the file: 1 at 0.04 s, 3 at 0.12 s, 5 at 0.20 s and 97 more runs; "
         "they are left out",
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string damaged = folder.write("shuffled.mp4", c.bytes);
        RecordingLog log;
        Mp4Media media;
        ASSERT_TRUE(media.open(damaged));
        EXPECT_EQ(media.playModel()->getPicturesLeftOut(), c.note);
        EXPECT_EQ(linesMentioning(log, "Mpeg4PlayModelStrategy: video track 1: "), c.logLines);
        EXPECT_EQ(linesMentioning(log, "lie past the end of the file (128793 bytes)") +
                      linesMentioning(log, "lies past the end of the file (128793 bytes)"),
                  c.logLines);
        // The sound plays whole.
        EXPECT_EQ(media.model()->getAudioFormatCount(), 1);

        const std::vector<Delivery> pictures = deliveriesOf(media);
        EXPECT_EQ(pictures.size(), c.delivered);
        const std::set<size_t> leftOut(c.leftOut.begin(), c.leftOut.end());
        for (size_t k = 0; k < std::min(pictures.size(), c.delivered); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(pictures[k].bytes.empty(), leftOut.count(k) == 1);
            EXPECT_DOUBLE_EQ(pictures[k].time, whole[k].time);
        }
    }
}

// Fast forward passes over a key picture past the end of the file to the
// next one; it used to end there, at the key picture before it.
TEST(Mpeg4ShuffledTableTest, FastForwardPassesOverAKeyPicturePastTheEnd) {
    const std::string path = clipPath("mp4-10s-faststart.mp4");
    ASSERT_FALSE(path.empty());
    const std::string clip = readFile(path);
    TempFolder folder;
    const std::string damaged = folder.write("shuffled.mp4", withKeyPictureAtTheEnd(clip));
    const Entries sizes = sampleSizes(clip);
    const Entries offsets = chunkOffsets(clip);
    const auto sample = [&](size_t s) { return clip.substr(offsets.at(s), sizes.at(s)); };

    Mp4Media media;
    ASSERT_TRUE(media.open(damaged));
    ASSERT_TRUE(media.context->trickPlay(CONTROL_TO_MODEL_FASTFORWARD));
    std::vector<std::string> keys;
    for (Delivery d = media.readFrame(); !d.end && keys.size() < 100; d = media.readFrame()) keys.push_back(d.bytes);
    std::vector<std::string> expected;
    for (size_t key : range(25, 225, 25)) {
        if (key != 100) expected.push_back(sample(key));
    }
    EXPECT_TRUE(keys == expected) << keys.size() << " key pictures";
}

// The player's pipeline, headless (zemb-play), plays the movie with key
// picture 100 past the end to its end and shows the note; the log has one
// line for the picture. (The pictures stopped at 4 s without a word while
// the sound played to 10 s.)
TEST(Mpeg4ShuffledTableTest, ThePlayerPlaysOnAndShowsTheNote) {
    const std::string path = clipPath("mp4-10s-faststart.mp4");
    ASSERT_FALSE(path.empty());
    TempFolder folder;
    const std::string damaged = folder.write("shuffled.mp4", withKeyPictureAtTheEnd(readFile(path)));
    const std::string pictures = folder.file("pictures.yuv");
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    std::string output;
    EXPECT_EQ(test_support::runProgramWithInput({ZEMB_PLAY, "--no-video", "--pictures", pictures, damaged}, "",
                                                test_support::Input::closed, &output),
              0);
    SCOPED_TRACE(output);
    std::map<std::string, std::string> fields = test_support::reportFields(output);
    EXPECT_EQ(fields["opened"], "64x48, 10 s, with sound");
    EXPECT_EQ(fields["note"],
              damaged + ": its picture 100 (4.00 s) lies past the end of the file; it is left out.");
    EXPECT_EQ(fields["first failure"], "none");
    // Every picture's time is taken, by a picture or by the one it holds.
    EXPECT_EQ(std::stoll(fields["frames shown"]) + std::stoll(fields["frames skipped"]), 250);
    std::istringstream times(TempFolder::read(pictures + ".times"));
    double last = -1.0;
    for (double time = 0.0; times >> time;) last = time;
    EXPECT_GE(last, 9900.0);
    size_t logged = 0;
    for (size_t at = output.find("video track 1: picture 100"); at != std::string::npos;
         at = output.find("video track 1: picture 100", at + 1)) {
        ++logged;
    }
    EXPECT_EQ(logged, 1u);
}

// A movie without a key sample table (every picture a key picture, the
// movie box last) whose picture 4 lies past the end: the key pictures the
// open finds go on after it, so a seek to 80 % shows picture 8. (The scan
// for key pictures stopped at picture 4, and the seek showed picture 3.)
TEST(Mpeg4ShuffledTableTest, TheKeyPicturesAfterOnePastTheEndAreFound) {
    const std::string path = clipPath("mp4-intra.mp4");
    ASSERT_FALSE(path.empty());
    const std::string clip = readFile(path);
    ASSERT_TRUE(boxOf(clip, "stss", 0).empty());
    Entries offsets = chunkOffsets(clip);
    offsets.reverse(4);
    TempFolder folder;
    const std::string damaged = folder.write("shuffled.mp4", withBox(clip, "stco", 0, offsets.box));
    const Entries sizes = sampleSizes(clip);
    const auto sample = [&](size_t s) { return clip.substr(chunkOffsets(clip).at(s), sizes.at(s)); };

    Mp4Media media;
    ASSERT_TRUE(media.open(damaged));
    EXPECT_EQ(media.playModel()->getPicturesLeftOut(),
              "its picture 4 (0.16 s) lies past the end of the file; it is left out");
    media.model()->seek(80.0);
    EXPECT_EQ(media.model()->currentFrame(0), 8);
    EXPECT_TRUE(media.readFrame().bytes == sample(8));
}

// Sound chunks past the end of the file: the log has a line for the run of
// sound samples they hold, the pictures' note stays empty, and the sound
// after them plays (it ended at them, about 2 s into 10).
TEST(Mpeg4ShuffledTableTest, SoundPastTheEndIsLoggedAndTheSoundAfterItPlays) {
    const std::string path = clipPath("mp4-10s-faststart.mp4");
    ASSERT_FALSE(path.empty());
    const std::string clip = readFile(path);
    const auto soundBytes = [](Mp4Media& media) {
        size_t bytes = 0;
        for (Delivery d = media.readSound(); !d.end && bytes < 100000000; d = media.readSound()) bytes += d.bytes.size();
        return bytes;
    };
    Mp4Media intact;
    ASSERT_TRUE(intact.open(path));
    const size_t whole = soundBytes(intact);

    Entries offsets = chunkOffsets(clip, 1);
    for (size_t i : range(50, 59)) offsets.reverse(i);
    TempFolder folder;
    const std::string damaged = folder.write("shuffled.mp4", withBox(clip, "stco", 1, offsets.box));
    RecordingLog log;
    Mp4Media media;
    ASSERT_TRUE(media.open(damaged));
    EXPECT_EQ(media.playModel()->getPicturesLeftOut(), "");
    EXPECT_EQ(linesMentioning(log, "Mpeg4PlayModelStrategy: sound track 2: sound samples "), 1u);
    EXPECT_EQ(linesMentioning(log, "Mpeg4PlayModelStrategy: video track 1: "), 0u);
    const size_t played = soundBytes(media);
    EXPECT_GT(played, whole * 9 / 10);
    EXPECT_LT(played, whole);
}
