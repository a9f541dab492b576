// Small damage to movies ffmpeg wrote, each a form testers met among
// seeded damaged variants, none of which stops ffmpeg from decoding every
// picture: the sound track's descriptors zeroed or scrambled, an edit list
// or a handler box that cannot be believed, a table's entry count one off,
// a movie box size 100 bytes off. Each refused the whole movie ("unhandled
// descriptor type : 0x0", "the file holds no video track", "SyncSampleAtom::
// parseHeader() entryCount ... exceeds ...", "dataSize 4228775936 exceeds
// parents size limit") or left the sound out without a word. Now every
// picture ffmpeg decodes plays, the length shown is the whole movie's,
// sound left out is told, and what the user reads names no part of the
// program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BoxWriter.h"
#include "Mp4ModelHarness.h"
#include "Mp4TestSupport.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
#include "http/RecordingLog.h"
#include "tools/FileUtility.h"

using namespace mp4_model_test;
using namespace mp4_test;

namespace {

size_t picturesPlayed(Mp4Media& media) {
    size_t pictures = 0;
    for (Delivery d = media.readFrame(); !d.end && pictures < 100000; d = media.readFrame()) ++pictures;
    return pictures;
}

// Words of the program the user does not know.
bool inUserWords(const std::string& text) {
    for (const char* word : {"::", "()", "Atom", "Descriptor", "entryCount", "dataSize", "\"", "parse"}) {
        if (text.find(word) != std::string::npos) return false;
    }
    return !text.empty();
}

// A fixed scramble of the bytes, the same on every run.
void scramble(std::string& bytes) {
    uint32_t state = 12345;
    for (size_t i = bytes.size(); i > 1; --i) {
        state = state * 1103515245u + 12345u;
        std::swap(bytes[i - 1], bytes[(state >> 8) % i]);
    }
}

void zeroTail(std::string& bytes) { std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), bytes.end(), '\0'); }

void zeroAll(std::string& bytes) { std::fill(bytes.begin(), bytes.end(), '\0'); }

// The entry count of a full box's table (after version and flags; a sample
// size table's after its fixed size) changed by `by`.
std::string withCount(const std::string& file, const std::string& type, size_t index, int64_t by) {
    const size_t at = type == "stsz" ? 8 : 4;
    return withDamagedPayload(file, type, index, [&](std::string& payload) {
        uint32_t count = 0;
        for (size_t i = 0; i < 4; ++i) count = count << 8 | static_cast<unsigned char>(payload[at + i]);
        payload.replace(at, 4, u32(static_cast<uint32_t>(count + by)));
    });
}

std::string withMovieSize(const std::string& file, int64_t by) {
    const size_t at = file.find("moov") - 4;
    uint32_t size = 0;
    for (size_t i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(file[at + i]);
    std::string changed = file;
    changed.replace(at, 4, u32(static_cast<uint32_t>(size + by)));
    return changed;
}

// The size of the index-th box of the type with one bit flipped.
std::string withSizeBitFlipped(const std::string& file, const std::string& type, size_t index, int bit) {
    size_t at = file.find(type);
    for (size_t k = 0; k < index && at != std::string::npos; ++k) at = file.find(type, at + 4);
    if (at == std::string::npos || at < 4) return file;
    std::string changed = file;
    changed[at - 4 + static_cast<size_t>(3 - bit / 8)] ^= static_cast<char>(1 << (bit % 8));
    return changed;
}

// Halves the 32-bit count at `at` of a payload.
std::function<void(std::string&)> halvedCountAt(size_t at) {
    return [at](std::string& payload) {
        uint32_t count = 0;
        for (size_t i = at; i < at + 4; ++i) count = count << 8 | static_cast<unsigned char>(payload[i]);
        payload.replace(at, 4, u32(count / 2));
    };
}

// The 10-second movie and its remux without composition offsets, as files
// and as bytes (empty where they could not be made).
struct TenSecondClips {
    std::string path = clipPath("mp4-10s-faststart.mp4");
    std::string remuxPath = clipPath("mp4-other-remux.mp4");
    std::string clip = readFile(path);
    std::string remux = readFile(remuxPath);
};

enum class Sound { plays, leftOutAndTold };

// The sound plays, or is left out and told (its detail in the log).
void expectSound(Mp4Media& media, Sound sound, RecordingLog& log) {
    const std::string& note = media.playModel()->getSoundLeftOut();
    if (sound == Sound::plays) {
        EXPECT_EQ(note, "");
        EXPECT_EQ(media.model()->getAudioFormatCount(), 1);
        if (media.model()->getAudioFilter() == nullptr) {
            ADD_FAILURE() << "no sound";
        } else {
            EXPECT_FALSE(media.readSound().end);
        }
        return;
    }
    EXPECT_EQ(media.model()->getAudioFormatCount(), 0);
    EXPECT_EQ(note, "its sound track is damaged and cannot be read");
    EXPECT_TRUE(log.mentions("sound track 2 is damaged (")) << note;
}

struct Case {
    const char* what;
    std::string bytes;
    Sound sound;
    // Damage to the movie with B pictures (25 of them), else to the
    // 10-second one (250).
    bool bframes = false;
};

// Opens a damaged movie that must not be refused: a refusal fails the case
// with its words and gives nothing; otherwise whether it opened.
std::optional<bool> openUnrefused(Mp4Media& media, const std::string& path) {
    try {
        return media.open(path);
    } catch (const ZembException& e) {
        ADD_FAILURE() << "refused: " << e.getMessage();
        return std::nullopt;
    }
}

}  // namespace

TEST(Mpeg4SmallDamageTest, EveryPictureFfmpegDecodesPlaysAndSoundLeftOutIsTold) {
    const std::string path = clipPath("mp4-10s-faststart.mp4");
    const std::string bframesPath = clipPath("mp4-22k-bframes.mp4");
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(bframesPath.empty());
    const std::string clip = readFile(path);
    // The movie box after the media data: a table whose count runs past
    // its box reads into the boxes after it, then into the file's end.
    const std::string last = withMovieBoxLast(clip);
    ASSERT_NE(last, clip);
    const std::string bframes = readFile(bframesPath);
    const auto zeroedTail = [](std::string& bytes) { zeroTail(bytes); };
    const auto zeroed = [](std::string& bytes) { zeroAll(bytes); };
    const auto scrambled = [](std::string& bytes) { scramble(bytes); };
    const auto halvedCount = halvedCountAt(4);
    // The video edit list cut to its header and count, the rest of the
    // edit box left as it was.
    const std::string cutEdits = withBoxSize(clip, "elst", 0, 16);
    const Case cases[] = {
        {"sound esds zeroed", withDamagedPayload(clip, "esds", 1, zeroed), Sound::leftOutAndTold},
        {"sound esds scrambled", withDamagedPayload(clip, "esds", 1, scrambled), Sound::leftOutAndTold},
        // Its decoder configuration whole (only the sync layer's is zeroed):
        // the MP3 sound plays, which ffmpeg leaves out.
        {"sound esds tail zeroed", withDamagedPayload(clip, "esds", 1, zeroedTail), Sound::plays},
        {"sound stsd tail zeroed", withDamagedPayload(clip, "stsd", 1, zeroedTail), Sound::leftOutAndTold},
        {"video elst entry count + 1", withCount(clip, "elst", 0, 1), Sound::plays},
        {"video elst cut to its count", cutEdits, Sound::plays},
        {"video hdlr zeroed", withDamagedPayload(clip, "hdlr", 0, zeroed), Sound::plays},
        {"video hdlr scrambled", withDamagedPayload(clip, "hdlr", 0, scrambled), Sound::plays},
        {"sound hdlr zeroed", withDamagedPayload(clip, "hdlr", 1, zeroed), Sound::plays},
        {"sound hdlr scrambled", withDamagedPayload(clip, "hdlr", 1, scrambled), Sound::plays},
        {"video ctts count + 1", withCount(bframes, "ctts", 0, 1), Sound::plays, true},
        // Its offsets serve as far as they go; the pictures after them play
        // in the order they are coded in.
        {"video ctts count - 1", withCount(bframes, "ctts", 0, -1), Sound::plays, true},
        {"video ctts count halved", withDamagedPayload(bframes, "ctts", 0, halvedCount), Sound::plays, true},
        {"video stss count + 1", withCount(clip, "stss", 0, 1), Sound::plays},
        {"video stsz count + 1", withCount(clip, "stsz", 0, 1), Sound::plays},
        {"video stco count + 1", withCount(clip, "stco", 0, 1), Sound::plays},
        {"video stts count + 1", withCount(clip, "stts", 0, 1), Sound::plays},
        {"video stts count, bit 1 flipped, movie box last", withCount(last, "stts", 0, 2), Sound::plays},
        {"movie box 100 bytes short", withMovieSize(clip, -100), Sound::plays},
        {"movie box 100 bytes long, first", withMovieSize(clip, 100), Sound::plays},
        {"movie box 100 bytes long at the end of the file", withMovieSize(last, 100), Sound::plays},
        // A box whose own size is damaged ends where its children end.
        {"video edts size, bit 30 flipped", withSizeBitFlipped(clip, "edts", 0, 30), Sound::plays},
        {"video mdia size, bit 30 flipped", withSizeBitFlipped(clip, "mdia", 0, 30), Sound::plays},
        {"sound trak size, bit 30 flipped", withSizeBitFlipped(clip, "trak", 1, 30), Sound::plays},
        {"free box after the movie box, size bit 30 flipped", withSizeBitFlipped(clip, "free", 0, 30), Sound::plays},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.bytes, c.bframes ? bframes : clip);
        TempFolder folder;
        const std::string damaged = folder.write("damaged.mp4", c.bytes);
        const size_t ffmpeg = ffmpegPictures(damaged);
        ASSERT_EQ(ffmpeg, c.bframes ? 25u : 250u);
        Mp4Media intact;
        ASSERT_TRUE(intact.open(c.bframes ? bframesPath : path));
        RecordingLog log;
        Mp4Media media;
        if (!openUnrefused(media, damaged)) continue;
        EXPECT_EQ(picturesPlayed(media), ffmpeg);
        // The length shown is the whole movie's.
        EXPECT_EQ(media.model()->duration(0), intact.model()->duration(0));
        expectSound(media, c.sound, log);
    }
}

namespace {

std::string withSizeChanged(const std::string& file, const std::string& type, size_t index, int64_t by) {
    const uint64_t size = boxOf(file, type, index).size();
    return withBoxSize(file, type, index, static_cast<uint32_t>(size + by));
}

// The first `from` in the payload of the index-th box of the type written
// over by `to`; the boxes keep their sizes.
std::string withPayloadText(const std::string& file, const std::string& type, size_t index, const std::string& from,
                            const std::string& to) {
    return withDamagedPayload(file, type, index, [&](std::string& payload) {
        const size_t at = payload.find(from);
        if (at != std::string::npos) payload.replace(at, to.size(), to);
    });
}

// The index-th box cut short by `by` bytes, the boxes around it shrinking
// to match (as a writer that lost the end of a table leaves them).
std::string withBoxCut(const std::string& file, const std::string& type, size_t index, size_t by) {
    std::string cut = boxOf(file, type, index);
    cut.resize(cut.size() - by);
    cut.replace(0, 4, u32(cut.size()));
    return withBox(file, type, index, cut);
}

}  // namespace

// Damage inside a track that ffmpeg reads past: a container's size a little
// off (the video "trak", "mdia", "minf", "stbl", "edts" or the movie box
// itself), a handler that names the other media, decoder information that
// is lost where the pictures carry their headers too. Each refused the
// movie ("the file is incomplete: it is cut short", "its video track is
// damaged, so its pictures cannot be found") or left the sound out without
// a word.
TEST(Mpeg4SmallDamageTest, ContainerSizesAndDescriptionsFfmpegReadsPastPlay) {
    const TenSecondClips clips;
    ASSERT_FALSE(clips.path.empty() || clips.remuxPath.empty());
    const std::string& path = clips.path;
    const std::string& remuxPath = clips.remuxPath;
    const std::string& clip = clips.clip;
    const std::string& remux = clips.remux;
    const uint32_t bit30 = 1u << 30;
    const auto flipped = [&](const std::string& file, const char* type) {
        return withBoxSize(file, type, 0, static_cast<uint32_t>(boxOf(file, type, 0).size()) ^ bit30);
    };
    const auto zeroed = [](std::string& bytes) { zeroAll(bytes); };
    struct SizeCase {
        const char* what;
        std::string bytes;
        bool remux = false;
        bool ffmpegRefuses = false;
    };
    const SizeCase cases[] = {
        {"video trak - 1", withSizeChanged(clip, "trak", 0, -1)},
        {"video trak - 100", withSizeChanged(clip, "trak", 0, -100)},
        // It swallowed the sound track.
        {"video trak + 1", withSizeChanged(clip, "trak", 0, 1)},
        // Its end falls on the sound track's "edts": ffmpeg reads no stream.
        {"video trak + 100", withSizeChanged(clip, "trak", 0, 100), false, true},
        {"video mdia - 1", withSizeChanged(clip, "mdia", 0, -1)},
        {"video mdia - 100", withSizeChanged(clip, "mdia", 0, -100)},
        {"video minf - 1", withSizeChanged(clip, "minf", 0, -1)},
        {"video minf - 100", withSizeChanged(clip, "minf", 0, -100)},
        {"video minf + 100", withSizeChanged(clip, "minf", 0, 100)},
        {"video minf bit 30", flipped(clip, "minf")},
        {"video stbl - 1", withSizeChanged(clip, "stbl", 0, -1)},
        {"video stbl - 100", withSizeChanged(clip, "stbl", 0, -100)},
        {"video stbl + 100", withSizeChanged(clip, "stbl", 0, 100)},
        {"video stbl bit 30", flipped(clip, "stbl")},
        {"video edts - 1", withSizeChanged(clip, "edts", 0, -1)},
        {"movie box + 1, first", withSizeChanged(clip, "moov", 0, 1)},
        {"sound hdlr says vide", withPayloadText(clip, "hdlr", 1, "soun", "vide")},
        // The pictures carry their headers.
        {"remux video esds zeroed", withDamagedPayload(remux, "esds", 0, zeroed), true},
        {"remux video stsd cut to half", withBoxCut(remux, "stsd", 0, boxOf(remux, "stsd", 0).size() / 2), true},
        // Its last duration lost: ffmpeg takes the next box's size for it
        // and shows "2 s".
        {"remux video stts cut by 4", withBoxCut(remux, "stts", 0, 4), true},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& original = c.remux ? remux : clip;
        ASSERT_NE(c.bytes, original);
        TempFolder folder;
        const std::string damaged = folder.write("damaged.mp4", c.bytes);
        const size_t ffmpeg = c.ffmpegRefuses ? 250 : ffmpegPictures(damaged);
        EXPECT_GE(ffmpeg, 248u);
        Mp4Media intact;
        ASSERT_TRUE(intact.open(c.remux ? remuxPath : path));
        RecordingLog log;
        Mp4Media media;
        if (!openUnrefused(media, damaged)) continue;
        EXPECT_EQ(picturesPlayed(media), ffmpeg);
        EXPECT_EQ(media.model()->duration(0), intact.model()->duration(0));
        EXPECT_EQ(media.playModel()->getSoundLeftOut(), "");
        EXPECT_EQ(media.playModel()->getPicturesLeftOut(), "");
        if (media.model()->getAudioFilter() == nullptr) {
            ADD_FAILURE() << "no sound";
        } else {
            EXPECT_FALSE(media.readSound().end);
        }
    }
}

// What the user reads of a refused movie and of sound left out says what is
// wrong with the file in their words; the box and the table go to the log.
// (The notes carried "SampleToChunkAtom::parseHeader() entryCount 235 ...";
// a movie whose media data was lost after its movie box said "its 50
// samples all lie past the end of the file (the first at byte 2794 of
// 2394)".)
TEST(Mpeg4SmallDamageTest, RefusalsAndNotesAreInTheUsersWords) {
    const std::string path = clipPath("mp4-10s-faststart.mp4");
    ASSERT_FALSE(path.empty());
    const std::string clip = readFile(path);
    const size_t movieEnd = clip.find("moov") - 4 + boxOf(clip, "moov").size();
    const std::string last = withMovieBoxLast(clip);
    struct Refusal {
        const char* what;
        std::string bytes;
        const char* words;
        const char* logged;
    };
    const Refusal refusals[] = {
        {"only the movie box left", clip.substr(0, movieEnd), "the file is incomplete: it ends before its pictures",
         "samples all lie past the end of the file"},
        {"cut inside the movie box", last.substr(0, last.size() - 2000),
         "the file is incomplete: it is cut short",
         "the file is cut short"},
        {"cut before the movie box", last.substr(0, last.size() * 6 / 10),
         "the file is incomplete: it ends before the description of its pictures and sound", "cut short"},
        {"video stsz zeroed", withZeroedBox(clip, "stsz", 0),
         "its video track is damaged, so its pictures cannot be found", "no \"stsz\" for 250 samples"},
        // Its pictures carry no headers of their own (ffmpeg decodes none).
        {"video esds zeroed", withZeroedBox(clip, "esds", 0),
         "the description of its video is damaged, and its pictures do not carry one of their own",
         "no decoder configuration"},
        // Its handler is never read: "the file holds no video track".
        {"video mdhd zeroed, its header too",
         withBox(clip, "mdhd", 0, std::string(boxOf(clip, "mdhd", 0).size(), '\0')),
         "the description of its video track is damaged, so its pictures cannot be found",
         "holds a video track's boxes but cannot be read"},
        {"video tkhd zeroed, its header too",
         withBox(clip, "tkhd", 0, std::string(boxOf(clip, "tkhd", 0).size(), '\0')),
         "the description of its video track is damaged, so its pictures cannot be found",
         "holds a video track's boxes but cannot be read"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        TempFolder folder;
        const std::string damaged = folder.write("damaged.mp4", r.bytes);
        RecordingLog log;
        Mp4Media media;
        std::string error;
        try {
            EXPECT_FALSE(media.open(damaged));
        } catch (const ZembException& e) {
            error = e.getMessage();
        }
        EXPECT_EQ(error, r.words);
        EXPECT_TRUE(inUserWords(error)) << error;
        bool logged = false;
        for (const std::string& line : log.lines()) logged = logged || line.find(r.logged) != std::string::npos;
        EXPECT_TRUE(logged) << r.logged;
    }
    // A sound track without sample sizes.
    TempFolder folder;
    const std::string damaged = folder.write("damaged.mp4", withZeroedBox(clip, "stsz", 1));
    RecordingLog log;
    Mp4Media media;
    ASSERT_TRUE(media.open(damaged));
    const std::string note = media.playModel()->getSoundLeftOut();
    EXPECT_EQ(note, "its sound track is damaged and cannot be read");
    EXPECT_TRUE(inUserWords(note)) << note;
    EXPECT_TRUE(log.mentions("sound track 2 is damaged (")) << note;
}

namespace {

// The index-th box of the type with its own header (size and type) written
// over by `header`.
std::string withBoxHeader(const std::string& file, const std::string& type, size_t index, const std::string& header) {
    size_t at = file.find(type);
    for (size_t k = 0; k < index && at != std::string::npos; ++k) at = file.find(type, at + 4);
    if (at == std::string::npos || at < 4) return file;
    std::string changed = file;
    changed.replace(at - 4, 8, header);
    return changed;
}

}  // namespace

// A sound track whose own header is destroyed (the "trak" box's size and
// type zeroed or its type damaged, or its track header zeroed) left the
// sound out without a word, or told of "one of its tracks". The pictures
// play, and the user hears that the sound cannot be read.
TEST(Mpeg4SmallDamageTest, ASoundTrackWhoseOwnHeaderIsDestroyedIsTold) {
    const std::string path = clipPath("mp4-10s-faststart.mp4");
    ASSERT_FALSE(path.empty());
    const std::string clip = readFile(path);
    const std::string trackHeader = boxOf(clip, "tkhd", 1);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"sound trak header zeroed", withBoxHeader(clip, "trak", 1, std::string(8, '\0'))},
        {"sound trak type damaged", withBoxHeader(clip, "trak", 1, boxOf(clip, "trak", 1).substr(0, 4) + "xrak")},
        {"sound tkhd zeroed", withBox(clip, "tkhd", 1, std::string(trackHeader.size(), '\0'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.bytes, clip);
        TempFolder folder;
        const std::string damaged = folder.write("damaged.mp4", c.bytes);
        Mp4Media media;
        const std::optional<bool> opened = openUnrefused(media, damaged);
        if (!opened) continue;
        ASSERT_TRUE(*opened);
        EXPECT_EQ(picturesPlayed(media), 250u);
        EXPECT_EQ(media.model()->getAudioFormatCount(), 0);
        const std::string note = media.playModel()->getSoundLeftOut();
        EXPECT_EQ(note, "its sound track is damaged and cannot be read");
        EXPECT_TRUE(inUserWords(note)) << note;
    }
}

namespace {

// The payload's 32-bit word at `at` written over by `value`.
std::string withPayloadWord(const std::string& file, const std::string& type, size_t index, size_t at,
                            uint32_t value) {
    return withDamagedPayload(file, type, index, [&](std::string& payload) { payload.replace(at, 4, u32(value)); });
}

// The size of the first box of the type, found by its name alone (inside
// boxes the walk does not enter), grown by `by`.
std::string withSizeAt(const std::string& file, const std::string& type, uint32_t by) {
    const size_t at = file.find(type);
    if (at == std::string::npos || at < 4) return file;
    uint32_t size = 0;
    for (size_t i = at - 4; i < at; ++i) size = size << 8 | static_cast<unsigned char>(file[i]);
    std::string changed = file;
    changed.replace(at - 4, 4, u32(size + by));
    return changed;
}

// The objectTypeIndication of the index-th "esds" written over.
std::string withObjectType(const std::string& file, size_t index, unsigned char kind) {
    return withDamagedPayload(file, "esds", index, [&](std::string& payload) {
        // After version and flags: the stream descriptor (tag 3, its size,
        // id and flags), then the decoder configuration (tag 4, its size,
        // the object type).
        size_t at = payload.find('\x04', 5);
        if (at == std::string::npos) return;
        for (++at; at < payload.size() && (static_cast<unsigned char>(payload[at]) & 0x80) != 0;) ++at;
        if (at + 1 < payload.size()) payload[at + 1] = static_cast<char>(kind);
    });
}

}  // namespace

// One field that lies, and tables that ffmpeg reads past: a video time
// scale of 1 showed 10 s of pictures as 128,000 s (one picture, the next
// due after 512 s), one of 2^31 refused the movie ("its times give 4194304
// pictures a second"), a first sample lasting 2^31 units made 10 s 46
// hours (127 pictures shown, 122 dropped as late); a one-entry time table
// cut inside its entry, key samples zeroed, sizes or chunk offsets that
// stop short, a last table or a data reference running past its parent
// refused the movie ("its video track is damaged, so its pictures cannot be
// found"); a sound size of 2^31 refused it all ("the description of its
// pictures and sound cannot be read"); an object type one bit from MPEG-4
// video's refused it as "of MP4 object type 0x21"; a movie whose first 64
// KiB are zeros (a download not completed) was "not an AVI or MP4 file";
// a movie time scale that lies set the pace (1 for 1000: 9,846 s), and a
// time table of one duration that lies made 10 s 40 s or 1,000 s.
// Each plays the pictures the rest of the file gives, at the movie's pace,
// for the movie's length; what it leaves out is told.
TEST(Mpeg4SmallDamageTest, ALyingFieldOrAShortTableCostsOnlyWhatItLoses) {
    const TenSecondClips clips;
    ASSERT_FALSE(clips.path.empty() || clips.remuxPath.empty());
    const std::string& clip = clips.clip;
    const std::string& remux = clips.remux;
    std::string zeroedStart = withMovieBoxLast(clip);
    ASSERT_GT(zeroedStart.size(), 65536u + boxOf(clip, "moov").size());
    std::fill(zeroedStart.begin(), zeroedStart.begin() + 65536, '\0');
    const auto entriesZeroed = [](std::string& payload) { std::fill(payload.begin() + 8, payload.end(), '\0'); };
    const struct {
        const char* what;
        std::string bytes;
        size_t pictures;
        Sound sound;
        // What the user is told of pictures left out; empty for nothing.
        const char* leftOut;
    } cases[] = {
        // mdhd: version and flags, two times, then the time scale.
        {"video time scale 1", withPayloadWord(clip, "mdhd", 0, 12, 1), 250, Sound::plays, ""},
        {"video time scale 2^31", withPayloadWord(clip, "mdhd", 0, 12, 0x80000000u), 250, Sound::plays, ""},
        // mvhd: the same, the movie's time scale (1000 written), in which
        // the track and movie headers count their lengths, so they agree
        // with each other where it lies: the media headers decide (it set
        // the pace: 9,846 s, 4 s, 20 s).
        {"movie time scale 1", withPayloadWord(clip, "mvhd", 0, 12, 1), 250, Sound::plays, ""},
        {"movie time scale 2024", withPayloadWord(clip, "mvhd", 0, 12, 2024), 250, Sound::plays, ""},
        {"movie time scale 488", withPayloadWord(clip, "mvhd", 0, 12, 488), 250, Sound::plays, ""},
        // stts: the count, then the one entry's sample count and duration
        // (512 written), which the media header and the other headers
        // contradict (40 s, 1,000 s, 331 s).
        {"video one duration x4", withPayloadWord(clip, "stts", 0, 12, 2048), 250, Sound::plays, ""},
        {"video one duration x100", withPayloadWord(clip, "stts", 0, 12, 51200), 250, Sound::plays, ""},
        {"video one duration, four bits flipped", withPayloadWord(clip, "stts", 0, 12, 512 ^ 0x4043), 250,
         Sound::plays, ""},
        // Its first entry times the first sample alone.
        {"remux first sample time 2^31", withPayloadWord(remux, "stts", 0, 12, 0x80000000u), 250, Sound::plays, ""},
        {"video stts cut inside its one entry", withBoxCut(clip, "stts", 0, 4), 250, Sound::plays, ""},
        {"video stss entries zeroed", withDamagedPayload(clip, "stss", 0, entriesZeroed), 250, Sound::plays, ""},
        {"video stsz count halved", withDamagedPayload(clip, "stsz", 0, halvedCountAt(8)), 125, Sound::plays,
         "its pictures 125-249 (5.00-9.96 s) cannot be found, the file's index of them is damaged; they are left out"},
        {"video stco count halved", withDamagedPayload(clip, "stco", 0, halvedCountAt(4)), 125, Sound::plays,
         "its pictures 125-249 (5.00-9.96 s) cannot be found, the file's index of them is damaged; they are left out"},
        {"video stsz last entry cut by 3", withBoxCut(clip, "stsz", 0, 3), 249, Sound::plays,
         "its picture 249 (9.96 s) cannot be found, the file's index of it is damaged; it is left out"},
        {"video stco size + 8", withSizeChanged(clip, "stco", 0, 8), 250, Sound::plays, ""},
        {"video dref runs past its parent", withSizeAt(clip, "dref", 16), 250, Sound::plays, ""},
        {"video object type 0x21", withObjectType(clip, 0, 0x21), 250, Sound::plays, ""},
        {"sound stsz size 2^31", withPayloadWord(clip, "stsz", 1, 4, 0x80000000u), 250, Sound::leftOutAndTold, ""},
        // Those in the zeros hold nothing, and the decoder shows none of
        // them; the samples are read all the same.
        {"movie box last, the first 64 KiB zeros", zeroedStart, 250, Sound::plays, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.bytes != clip && c.bytes != remux);
        TempFolder folder;
        const std::string damaged = folder.write("damaged.mp4", c.bytes);
        EXPECT_EQ(FileUtility::getFileType(damaged), FileUtility::mp4File);
        RecordingLog log;
        Mp4Media media;
        const std::optional<bool> opened = openUnrefused(media, damaged);
        if (!opened) continue;
        ASSERT_TRUE(*opened);
        EXPECT_EQ(picturesPlayed(media), c.pictures);
        // The movie's length, and its pace: the last picture at its time.
        EXPECT_EQ(media.model()->duration(0), 10.0);
        EXPECT_NEAR(media.model()->timeSeconds(0), (c.pictures - 1) / 25.0, 0.05);
        EXPECT_EQ(media.playModel()->getPicturesLeftOut(), c.leftOut);
        EXPECT_TRUE(std::string(c.leftOut).empty() || inUserWords(c.leftOut));
        expectSound(media, c.sound, log);
    }
}
