// One change to a movie ffmpeg wrote, each of which ffmpeg plays whole: bytes
// after a movie box written last (random ones, as a download tool or an
// editor leaves them), a media data box after the movie box whose 64-bit size
// is 0 or 8, the video track's handler box renamed "free", its key sample
// table renamed "moov". Each was refused ("the file is incomplete: it is cut
// short", "the file is damaged: the description of its pictures and sound
// cannot be read", "its video track is damaged, so its pictures cannot be
// found"). Now each plays every picture ffmpeg decodes, the intact movie's
// samples in order, with its sound, and the log says what was passed over. A
// movie of 64-bit chunk offsets, which the player does not read, is refused
// as what it is, not as damage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BoxWriter.h"
#include "Mp4ModelHarness.h"
#include "Mp4TestSupport.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
#include "http/RecordingLog.h"
#include "mp4/SampleTable.h"
#include "mp4/TrackAtom.h"

using namespace mp4_model_test;
using namespace mp4_test;

namespace {

// The movie of the tests: two seconds, 50 pictures that show their number,
// MP3 sound, the movie box first.
constexpr size_t kPictures = 50;

std::string numberedClip() { return clipPath("mp4-numbered-2s.mp4"); }

// The first box of that type among the boxes at the top of the file: its
// offset, or npos.
size_t topLevelBox(const std::string& file, const std::string& type) {
    for (size_t at = 0; at + 8 <= file.size();) {
        if (file.compare(at + 4, 4, type) == 0) return at;
        const uint32_t size = wordAt(file, at);
        if (size < 8) break;
        at += size;
    }
    return std::string::npos;
}

// The file with the first box type `from` renamed `to`, its size kept.
std::string renamed(const std::string& file, const std::string& from, const std::string& to) {
    const std::string box = boxOf(file, from, 0);
    const size_t at = box.empty() ? std::string::npos : file.find(box);
    if (at == std::string::npos) return file;
    std::string changed = file;
    changed.replace(at + 4, 4, to);
    return changed;
}

// The chunk offsets of every track at or past `from` moved by `by` bytes.
std::string withChunksMoved(const std::string& file, uint64_t from, uint32_t by) {
    std::string changed = file;
    for (size_t track = 0; !boxOf(changed, "stco", track).empty(); ++track) {
        std::string table = boxOf(changed, "stco", track);
        const uint32_t count = wordAt(table, 12);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = 16 + 4 * size_t{i};
            if (wordAt(table, at) >= from) table.replace(at, 4, u32(wordAt(table, at) + by));
        }
        changed = withBox(changed, "stco", track, table);
    }
    return changed;
}

// The media data box (after the movie box) with a 64-bit size field: a
// 32-bit size of 1, then `wide`; its samples move along.
std::string withWideMediaDataSize(const std::string& file, uint64_t wide) {
    const size_t at = topLevelBox(file, "mdat");
    if (at == std::string::npos) return file;
    std::string changed = withChunksMoved(file, at + 8, 8);
    changed.replace(at, 8, u32(1) + "mdat" + u64(wide));
    return changed;
}

// The video track's chunk offsets as 64-bit ones ("co64"), in the form with
// the movie box last, so that no sample moves.
std::string withWideChunkOffsets(const std::string& last) {
    const std::string table = boxOf(last, "stco", 0);
    const uint32_t count = wordAt(table, 12);
    std::string entries;
    for (uint32_t i = 0; i < count; ++i) entries += u64(wordAt(table, 16 + 4 * size_t{i}));
    return withBox(last, "stco", 0, fullBox("co64", 0, 0, u32(count) + entries));
}

// `count` bytes of a fixed random draw (the same on every run).
std::string randomBytes(uint32_t seed, size_t count) {
    std::mt19937 draw(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(draw() & 0xFF);
    return bytes;
}

std::vector<std::string> picturesPlayed(Mp4Media& media) {
    std::vector<std::string> pictures;
    for (Delivery d = media.readFrame(); !d.end && pictures.size() < 1000; d = media.readFrame()) {
        pictures.push_back(d.bytes);
    }
    return pictures;
}

struct Case {
    std::string what;
    std::string bytes;
    // What the log tells of the damage.
    std::string logged;
};

// The single changes to the clip; the random tails from `draws` draws.
std::vector<Case> damagedClips(const std::string& clip, uint32_t draws) {
    const std::string last = withMovieBoxLast(clip);
    std::vector<Case> cases;
    for (uint32_t seed = 1; seed <= draws; ++seed) {
        cases.push_back({"movie box last, 100 random bytes after it (draw " + std::to_string(seed) + ")",
                         last + randomBytes(seed, 100), "after the movie box"});
    }
    // As before: the zeros pass for a box of no type that runs to the end.
    cases.push_back({"movie box last, 4 KB of zeros after it", last + zeros(4096), ""});
    cases.push_back({"media data 64-bit size 0", withWideMediaDataSize(clip, 0), "is read to the end of the file"});
    cases.push_back({"media data 64-bit size 8", withWideMediaDataSize(clip, 8), "is read to the end of the file"});
    cases.push_back({"video hdlr renamed free", renamed(clip, "hdlr", "free"), "has no handler box"});
    cases.push_back({"video stss renamed moov", renamed(clip, "stss", "moov"), "stands inside"});
    return cases;
}

// The number each picture of the clip shows (its top half's grey, 32 + 7 (n
// mod 28)), from zemb-play's pictures (raw I420 of 96 x 64).
std::vector<int> numbersShown(const std::string& pictures) {
    constexpr size_t kWidth = 96;
    constexpr size_t kPicture = kWidth * 64 * 3 / 2;
    std::vector<int> numbers;
    for (size_t at = 0; at + kPicture <= pictures.size(); at += kPicture) {
        // Rows 4 to 27: inside the grey, clear of the coding's edges.
        double sum = 0.0;
        for (size_t i = 4 * kWidth; i < 28 * kWidth; ++i) sum += static_cast<unsigned char>(pictures[at + i]);
        numbers.push_back(static_cast<int>(std::lround((sum / (24 * kWidth) - 32.0) / 7.0)));
    }
    return numbers;
}

}  // namespace

TEST(Mpeg4DamagedBoxTest, OneChangeFfmpegPlaysPastPlaysEveryPictureWithItsSound) {
    const std::string path = numberedClip();
    ASSERT_FALSE(path.empty());
    const std::string clip = readFile(path);
    const std::vector<Case> cases = damagedClips(clip, 12);

    Mp4Media intact;
    ASSERT_TRUE(intact.open(path));
    const std::vector<std::string> whole = picturesPlayed(intact);
    ASSERT_EQ(whole.size(), kPictures);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.bytes, clip);
        TempFolder folder;
        const std::string damaged = folder.write("damaged.mp4", c.bytes);
        EXPECT_EQ(ffmpegPictures(damaged), kPictures);
        RecordingLog log;
        Mp4Media media;
        try {
            ASSERT_TRUE(media.open(damaged));
        } catch (const ZembException& e) {
            ADD_FAILURE() << "refused: " << e.getMessage();
            continue;
        }
        const std::vector<std::string> played = picturesPlayed(media);
        EXPECT_EQ(played.size(), kPictures);
        EXPECT_TRUE(played == whole) << "the pictures are not the movie's";
        EXPECT_EQ(media.model()->duration(0), intact.model()->duration(0));
        EXPECT_EQ(media.playModel()->getSoundLeftOut(), "");
        ASSERT_NE(media.model()->getAudioFilter(), nullptr);
        EXPECT_FALSE(media.readSound().end);
        EXPECT_TRUE(c.logged.empty() || log.mentions(c.logged)) << c.logged;
    }
}

namespace {

// The player's pipeline (zemb-play) shows each damaged movie's pictures
// one by one in order, each with its number. The movies play side by side,
// each in real time, every picture kept however late it comes
// (--keep-late): the pictures are counted against the movie's, not excused
// by the tool's count of those it dropped, which would hide a picture lost
// to a fault.
void expectThePlayerShowsEveryPictureInOrder(const std::vector<Case>& cases) {
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    TempFolder folder;
    struct Play {
        std::string pictures;
        std::string output;
        int status = -1;
    };
    std::vector<Play> plays(cases.size());
    std::vector<std::thread> players;
    for (size_t k = 0; k < cases.size(); ++k) {
        const std::string damaged = folder.write("damaged-" + std::to_string(k) + ".mp4", cases[k].bytes);
        plays[k].pictures = folder.file("pictures-" + std::to_string(k) + ".yuv");
        players.emplace_back([&play = plays[k], damaged] {
            play.status = test_support::runProgramWithInput(
                {ZEMB_PLAY, "--no-video", "--keep-late", "--pictures", play.pictures, damaged}, "",
                test_support::Input::closed,
                &play.output);
        });
    }
    for (std::thread& player : players) player.join();
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        SCOPED_TRACE(plays[k].output);
        EXPECT_EQ(plays[k].status, 0);
        std::map<std::string, std::string> report = test_support::reportFields(plays[k].output);
        EXPECT_EQ(report["first failure"], "none");
        EXPECT_EQ(report["opened"], "96x64, 2 s, with sound");
        const std::vector<int> numbers = numbersShown(TempFolder::read(plays[k].pictures));
        if (numbers.empty()) {
            ADD_FAILURE() << "no picture shown";
            continue;
        }
        // Each picture shown is the next one.
        EXPECT_EQ(numbers.size(), kPictures);
        EXPECT_EQ(numbers.front(), 0);
        long missing = 0;
        for (size_t k = 1; k < numbers.size(); ++k) missing += (numbers[k] - numbers[k - 1] + 28 - 1) % 28;
        EXPECT_EQ(missing, 0);
    }
}

}  // namespace

// One random tail stands for the others.
TEST(Mpeg4DamagedBoxTest, ThePlayerShowsEveryPictureInOrder) {
    const std::string path = numberedClip();
    ASSERT_FALSE(path.empty());
    expectThePlayerShowsEveryPictureInOrder(damagedClips(readFile(path), 1));
}

// A movie whose movie box comes first, cut inside its media data (a
// download stopped half way), plays its pictures up to the cut, and the
// user is told which are missing and sees the length that plays: it showed
// the whole movie's length and ended at the cut without a word. The same
// cut behind a thousand boxes after the movie box, past which the reading
// of the boxes never comes, is told the same.
TEST(Mpeg4DamagedBoxTest, AMovieCutShortTellsWhatIsMissingAndShowsTheLengthThatPlays) {
    const std::string path = numberedClip();
    ASSERT_FALSE(path.empty());
    const std::string clip = readFile(path);
    ASSERT_NE(topLevelBox(clip, "moov"), std::string::npos);
    ASSERT_LT(topLevelBox(clip, "moov"), topLevelBox(clip, "mdat"));
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    // Picture 30 of 50 (1.20 s) cut through its middle.
    Mp4Media intact;
    ASSERT_TRUE(intact.open(path));
    const SampleTable& table = *intact.playModel()->getVideoTrack()->getSampleTable();
    const SampleRow cutPicture = table.getSample(30);
    const size_t cut = cutPicture.offset + cutPicture.size / 2;
    // 1,030 empty boxes after the movie box, the samples moved along.
    const size_t media = topLevelBox(clip, "mdat");
    std::string boxes;
    for (int k = 0; k < 1030; ++k) boxes += box("free", "");
    std::string behindBoxes = withChunksMoved(clip, media, static_cast<uint32_t>(boxes.size()));
    behindBoxes.insert(media, boxes);
    struct Cut {
        const char* what;
        std::string bytes;
    };
    const Cut cuts[] = {{"cut inside picture 30", clip.substr(0, cut)},
                        {"the same behind 1,030 boxes", behindBoxes.substr(0, cut + boxes.size())}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string movie = folder.write("cut.mp4", c.bytes);
        const std::string pictures = folder.file("pictures.yuv");
        std::string output;
        const int status = test_support::runProgramWithInput(
            {ZEMB_PLAY, "--no-video", "--keep-late", "--pictures", pictures, movie}, "", test_support::Input::closed,
            &output);
        SCOPED_TRACE(output);
        EXPECT_EQ(status, 0);
        std::map<std::string, std::string> report = test_support::reportFields(output);
        EXPECT_EQ(report["opened"], "96x64, 1 s, with sound");
        EXPECT_EQ(report["note"], movie + ": the file is incomplete: it ends before its pictures 30-49 (1.20-1.96 s); "
                                          "they are left out.");
        EXPECT_EQ(report["first failure"], "none");
        std::vector<int> expected;
        for (int n = 0; n < 30; ++n) expected.push_back(n % 28);
        EXPECT_EQ(numbersShown(TempFolder::read(pictures)), expected);
    }
}

// Without its key sample table the video track's key pictures are found
// by their coding type: a seek lands on a key picture of the movie's.
TEST(Mpeg4DamagedBoxTest, KeyPicturesOfATrackWhoseKeyTableIsLostAreFound) {
    const std::string path = numberedClip();
    ASSERT_FALSE(path.empty());
    const std::string clip = readFile(path);
    TempFolder folder;
    const std::string damaged = folder.write("damaged.mp4", renamed(clip, "stss", "moov"));
    Mp4Media intact;
    ASSERT_TRUE(intact.open(path));
    Mp4Media media;
    ASSERT_TRUE(media.open(damaged));
    for (double share : {30.0, 60.0}) {
        SCOPED_TRACE(share);
        intact.model()->seek(share);
        media.model()->seek(share);
        EXPECT_EQ(media.model()->currentFrame(0), intact.model()->currentFrame(0));
        EXPECT_TRUE(media.readFrame().bytes == intact.readFrame().bytes);
    }
}

// A movie whose chunks are placed by 64-bit offsets ("co64", as files
// beyond 4 GB are written) is a kind of file the player does not read:
// it is refused as that, in the user's words, and the log names the box.
// (It was refused as "its video track is damaged".)
TEST(Mpeg4DamagedBoxTest, SixtyFourBitChunkOffsetsAreRefusedAsWhatTheyAre) {
    const std::string path = numberedClip();
    ASSERT_FALSE(path.empty());
    const std::string wide = withWideChunkOffsets(withMovieBoxLast(readFile(path)));
    ASSERT_FALSE(boxOf(wide, "co64", 0).empty());
    TempFolder folder;
    const std::string damaged = folder.write("wide.mp4", wide);
    ASSERT_EQ(ffmpegPictures(damaged), kPictures);
    RecordingLog log;
    Mp4Media media;
    std::string words;
    try {
        EXPECT_FALSE(media.open(damaged));
    } catch (const ZembException& e) {
        words = e.getMessage();
    }
    EXPECT_EQ(words, "the file places its pictures with 64-bit offsets (as MP4 files beyond 4 GB do), "
                     "which the player does not read");
    EXPECT_TRUE(log.mentions("\"co64\"")) << words;
}

namespace {

// Where the index-th box of the type starts in the file; npos without one.
size_t boxAt(const std::string& file, const std::string& type, size_t index) {
    const std::string bytes = boxOf(file, type, index);
    return bytes.empty() ? std::string::npos : file.find(bytes);
}

// The index-th box of the type with its type word written over.
std::string renamedAt(const std::string& file, const std::string& type, size_t index, const std::string& to) {
    const size_t at = boxAt(file, type, index);
    if (at == std::string::npos) return file;
    std::string changed = file;
    changed.replace(at + 4, 4, to);
    return changed;
}

// The index-th box of the type written twice, the boxes around it left as
// they were (as a faulty copy leaves them): each container holding it then
// ends that many bytes before its children do.
std::string duplicatedInPlace(const std::string& file, const std::string& type, size_t index) {
    const size_t at = boxAt(file, type, index);
    if (at == std::string::npos) return file;
    std::string changed = file;
    changed.insert(at, boxOf(file, type, index));
    return changed;
}

// The same of the first box inside the index-th box of the type (the data
// reference inside "dinf").
std::string firstChildDuplicatedInPlace(const std::string& file, const std::string& type, size_t index) {
    const size_t at = boxAt(file, type, index) + 8;
    if (at == std::string::npos + 8 || at + 8 > file.size()) return file;
    std::string changed = file;
    changed.insert(at, file.substr(at, wordAt(file, at)));
    return changed;
}

// Two boxes each in the other's place, the boxes around them left as they
// were.
std::string swappedInPlace(const std::string& file, const std::string& one, size_t oneIndex, const std::string& other,
                           size_t otherIndex) {
    size_t first = boxAt(file, one, oneIndex);
    size_t second = boxAt(file, other, otherIndex);
    if (first == std::string::npos || second == std::string::npos) return file;
    std::string firstBytes = boxOf(file, one, oneIndex);
    std::string secondBytes = boxOf(file, other, otherIndex);
    if (first > second) {
        std::swap(first, second);
        std::swap(firstBytes, secondBytes);
    }
    const std::string middle = file.substr(first + firstBytes.size(), second - first - firstBytes.size());
    std::string changed = file.substr(0, first) + secondBytes + middle + firstBytes;
    return changed + file.substr(second + secondBytes.size());
}

// One box damaged, each as testers met it in seeded damaged variants: the
// sample table or the media header renamed, a box written twice (a table,
// a handler, a data reference) with the sizes around it left as they were,
// boxes of the two tracks each in the other's place. A box written twice
// in a movie box that comes first moves the media data after it.
std::vector<Case> oneBoxDamaged(const std::string& clip) {
    const std::string last = withMovieBoxLast(clip);
    return {
        // ffmpeg reads a nested "moov" as a container, so it plays this one.
        {"video stbl renamed moov", renamedAt(clip, "stbl", 0, "moov"), "its type is damaged"},
        {"video stbl renamed free", renamedAt(clip, "stbl", 0, "free"), "its type is damaged"},
        {"video stbl renamed xtbl", renamedAt(clip, "stbl", 0, "xtbl"), "its type is damaged"},
        {"sound stbl renamed xtbl", renamedAt(clip, "stbl", 1, "xtbl"), "its type is damaged"},
        {"video mdhd renamed a1TL", renamedAt(clip, "mdhd", 0, "a1TL"), "its type is damaged"},
        {"sound mdhd renamed a1TL", renamedAt(clip, "mdhd", 1, "a1TL"), "its type is damaged"},
        {"video stts twice, movie box last", duplicatedInPlace(last, "stts", 0), "is a second \"stts\""},
        {"video stsz twice, movie box last", duplicatedInPlace(last, "stsz", 0), "is a second \"stsz\""},
        // The media data moved on: the chunk offsets move with it.
        {"video stts twice, movie box first", duplicatedInPlace(clip, "stts", 0), "move on with the data"},
        {"sound stsz twice, movie box first", duplicatedInPlace(clip, "stsz", 1), "move on with the data"},
        {"sound stsz twice, movie box last", duplicatedInPlace(last, "stsz", 1), "is a second \"stsz\""},
        {"video hdlr twice, movie box last", duplicatedInPlace(last, "hdlr", 0), "its size is damaged"},
        {"video dref twice, movie box last", firstChildDuplicatedInPlace(last, "dinf", 0), "its size is damaged"},
        // The sound's time table passed over in the video track; the sound
        // timed by its media header.
        {"video stss and sound stts swapped", swappedInPlace(last, "stss", 0, "stts", 1), "no \"stts\" times"},
        // The video track's media header passed over in the sound track.
        {"video mdhd and sound hdlr swapped", swappedInPlace(last, "mdhd", 0, "hdlr", 1), "has no media header"},
    };
}

// Every delivery of a model's sound: its time and bytes.
std::vector<std::pair<double, std::string>> soundPlayed(Mp4Media& media) {
    std::vector<std::pair<double, std::string>> sound;
    if (media.model()->getAudioFilter() == nullptr) return sound;
    for (Delivery d = media.readSound(); !d.end && sound.size() < 10000; d = media.readSound()) {
        sound.emplace_back(d.time, d.bytes);
    }
    return sound;
}

}  // namespace

// Each refused the movie ("its video track is damaged, so its pictures
// cannot be found", "the file holds no video track") or left the sound out
// ("its sound track is damaged and cannot be read"), and a table written
// twice left pictures out. Now each plays the movie's pictures, each at its
// time, and its sound with them, and the log says what was damaged.
TEST(Mpeg4DamagedBoxTest, OneBoxDamagedCostsWhatItDamagesAndNoMore) {
    const std::string path = numberedClip();
    ASSERT_FALSE(path.empty());
    const std::string clip = readFile(path);
    Mp4Media intact;
    ASSERT_TRUE(intact.open(path));
    std::vector<double> times;
    std::vector<std::string> whole;
    for (Delivery d = intact.readFrame(); !d.end && whole.size() < 1000; d = intact.readFrame()) {
        whole.push_back(d.bytes);
        times.push_back(d.time);
    }
    ASSERT_EQ(whole.size(), kPictures);
    const std::vector<std::pair<double, std::string>> sound = soundPlayed(intact);
    ASSERT_FALSE(sound.empty());
    for (const Case& c : oneBoxDamaged(clip)) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.bytes, clip);
        TempFolder folder;
        const std::string damaged = folder.write("damaged.mp4", c.bytes);
        RecordingLog log;
        Mp4Media media;
        try {
            ASSERT_TRUE(media.open(damaged));
        } catch (const ZembException& e) {
            ADD_FAILURE() << "refused: " << e.getMessage();
            continue;
        }
        EXPECT_EQ(media.model()->duration(0), intact.model()->duration(0));
        EXPECT_EQ(media.playModel()->getSoundLeftOut(), "");
        EXPECT_EQ(media.playModel()->getPicturesLeftOut(), "");
        std::vector<std::string> played;
        for (Delivery d = media.readFrame(); !d.end && played.size() < 1000; d = media.readFrame()) {
            if (played.size() < times.size()) {
                EXPECT_EQ(d.time, times[played.size()]) << "picture " << played.size();
            }
            played.push_back(d.bytes);
        }
        EXPECT_EQ(played.size(), kPictures);
        EXPECT_TRUE(played == whole) << "the pictures are not the movie's";
        // The sound at its times, each piece the movie's.
        const std::vector<std::pair<double, std::string>> heard = soundPlayed(media);
        EXPECT_EQ(heard.size(), sound.size());
        for (size_t k = 0; k < heard.size() && k < sound.size(); ++k) {
            EXPECT_NEAR(heard[k].first, sound[k].first, 0.5) << "sound piece " << k;
            EXPECT_TRUE(heard[k].second == sound[k].second) << "sound piece " << k;
        }
        EXPECT_TRUE(log.mentions(c.logged)) << c.logged;
    }
}

TEST(Mpeg4DamagedBoxTest, ThePlayerShowsEveryPictureOfAMovieWithOneBoxDamaged) {
    const std::string path = numberedClip();
    ASSERT_FALSE(path.empty());
    expectThePlayerShowsEveryPictureInOrder(oneBoxDamaged(readFile(path)));
}

// The sample descriptions of the two tracks each in the other's place: the
// sound track's handler and media header say it holds sound, so its
// description of pictures is not its own (its 78 sound frames played as
// pictures), and the movie, whose pictures have no description, is refused
// in the user's words, as ffmpeg plays none of it.
TEST(Mpeg4DamagedBoxTest, AnotherTracksDescriptionIsNotTakenForATracksOwn) {
    const std::string path = numberedClip();
    ASSERT_FALSE(path.empty());
    const std::string swapped = swappedInPlace(withMovieBoxLast(readFile(path)), "stsd", 0, "stsd", 1);
    TempFolder folder;
    const std::string damaged = folder.write("damaged.mp4", swapped);
    RecordingLog log;
    Mp4Media media;
    std::string words;
    try {
        EXPECT_FALSE(media.open(damaged));
    } catch (const ZembException& e) {
        words = e.getMessage();
    }
    EXPECT_EQ(words, "the description of its video track is damaged, so its pictures cannot be found");
    EXPECT_TRUE(log.mentions("it is another track's"));
}
