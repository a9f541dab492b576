// AVI movies in the extended format writers go on in past 1 GB (further
// RIFF parts, standard index chunks named by a super index, the extended
// header), made at a small size by rewriting an ffmpeg movie into three
// parts (AviExtendedForm.h): every part is indexed and played, by the
// standard indexes or, where they are damaged, by the chunks, and seeks
// land in every part. Only the first part was played: its "idx1" was taken
// for the whole movie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <cmath>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AviExtendedForm.h"
#include "AviModelHarness.h"
#include "AviTestMedia.h"
#include "DecoderTestMedia.h"
#include "ReferencePictures.h"
#include "RiffWriter.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "http/RecordingLog.h"
#include "players/media/AviRiffParts.h"
#include "players/media/IndexAVI.h"

namespace {

using avi_extended::Damage;
using avi_extended::ExtendedFile;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct Case {
    const char* name;
    Damage damage;
    // What the log says of the index.
    const char* log;
};

// The first part by its "idx1", the others by their standard indexes; a
// part whose standard index is damaged or missing by its chunks. (A super
// index that counts more entries than it holds names the good ones first.)
const char* const kIndexedByParts = "the 3 RIFF parts are indexed, the first by its idx1, 2 by their standard indexes, "
                                    "0 by their chunks";
const char* const kOnePartRead = "the 3 RIFF parts are indexed, the first by its idx1, 1 by their standard indexes, "
                                 "1 by their chunks";

const Case kCases[] = {
    {"Intact", Damage::none, kIndexedByParts},
    {"SuperIndexCountsMoreThanItHolds", Damage::superIndexCount, kIndexedByParts},
    {"SuperIndexPastTheEnd", Damage::superIndexPastEnd, kOnePartRead},
    {"StandardIndexCountsFromElsewhere", Damage::standardIndexBase, kOnePartRead},
    {"StandardIndexCountsMoreThanItHolds", Damage::standardIndexCount, kOnePartRead},
    {"StandardIndexMissing", Damage::standardIndexMissing, kOnePartRead},
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// The suite's movie with MP3 sound (51 picture chunks, one of them empty,
// a key picture every 12)
// and what the rewrite takes of it.
const std::string& originalPath() {
    static const std::string path = avi_test::moviePath("mp3-44k-stereo.avi");
    return path;
}

avi_extended::Movie originalMovie() { return avi_extended::readMovie(avi_test::readFile(originalPath())); }

std::vector<std::string> payloadsOf(const avi_extended::Movie& movie, char kind) {
    std::vector<std::string> payloads;
    for (const avi_extended::DataChunk& c : movie.chunks) {
        if (c.id[2] == kind) payloads.push_back(c.payload);
    }
    return payloads;
}

// The key picture a seek to `percent` lands on: the first at or after that
// share of the pictures.
size_t keyPictureAt(const avi_extended::Movie& movie, double percent) {
    std::vector<bool> keys;
    for (const avi_extended::DataChunk& c : movie.chunks) {
        if (c.id[2] == 'd') keys.push_back(c.key);
    }
    size_t k = static_cast<size_t>(static_cast<double>(keys.size()) * percent / 100.0);
    while (k < keys.size() && !keys[k]) ++k;
    return k;
}

// Every picture, then every byte of sound, as the play model delivers them
// from the start.
void expectDelivers(avi_model_test::AviMedia& media, const std::vector<std::string>& pictures,
                    const std::vector<std::string>& sounds) {
    for (size_t i = 0; i < pictures.size(); ++i) {
        const avi_model_test::Delivery frame = media.readFrame();
        ASSERT_FALSE(frame.end) << "picture " << i << " of " << pictures.size();
        EXPECT_TRUE(frame.bytes == pictures[i]) << "picture " << i;
    }
    EXPECT_TRUE(media.readFrame().end);
    std::string expectedSound;
    for (const std::string& s : sounds) expectedSound += s;
    std::string sound;
    for (avi_model_test::Delivery d = media.readSound(4096); !d.end; d = media.readSound(4096)) sound += d.bytes;
    EXPECT_TRUE(sound == expectedSound) << sound.size() << " of " << expectedSound.size() << " bytes";
}

// Through the play model, as the player opens and plays it: the length, an
// entry for every chunk of every part with its key flag, every picture and
// every byte of sound in order, and seeks into the second and third part.
class AviExtendedFormModel : public ::testing::TestWithParam<Case> {};

TEST_P(AviExtendedFormModel, IndexesAndDeliversEveryPart) {
    ASSERT_FALSE(originalPath().empty());
    const avi_extended::Movie movie = originalMovie();
    const avi_extended::ExtendedFile file = avi_extended::extendedForm(movie, {3, GetParam().damage});
    // Key pictures 24 and 48 lie in the second and the third part.
    ASSERT_EQ(file.firstFrames, (std::vector<int>{0, 17, 34}));
    TempFolder folder;
    const std::string path = folder.write("extended.avi", file.bytes);
    const std::vector<std::string> pictures = payloadsOf(movie, 'd');
    const std::vector<std::string> sounds = payloadsOf(movie, 'w');

    avi_model_test::AviMedia media;
    ASSERT_TRUE(media.open(path));
    EXPECT_EQ(media.model()->duration(0), 2.0);
    EXPECT_EQ(media.playModel()->getChunkFilter()->getMoviParts().size(), 3u);
    IndexAVI& index = *media.playModel()->getIndexAVI();
    ASSERT_EQ(index.getVideoCount(), static_cast<int32_t>(pictures.size()));
    ASSERT_EQ(index.getAudioCount(), static_cast<int32_t>(sounds.size()));
    int32_t picture = 0;
    for (const avi_extended::DataChunk& c : movie.chunks) {
        if (c.id[2] != 'd') continue;
        EXPECT_EQ(index.getVideoSize(picture, 0), static_cast<int32_t>(c.payload.size())) << picture;
        EXPECT_EQ(index.getVideoFlags(picture) == 16, c.key) << picture;
        // Where the entry says the chunk lies, it does.
        const int64_t at = index.getMoviOffset() + index.getVideoOffset(picture) - 12;
        EXPECT_EQ(file.bytes.substr(static_cast<size_t>(at) + 8, c.payload.size()), c.payload) << picture;
        ++picture;
    }

    expectDelivers(media, pictures, sounds);
    std::string expectedSound;
    for (const std::string& s : sounds) expectedSound += s;

    for (const double percent : {40.0, 80.0}) {
        SCOPED_TRACE(percent);
        const size_t key = keyPictureAt(movie, percent);
        // In the second part, then in the third.
        EXPECT_EQ(key >= static_cast<size_t>(file.firstFrames[2]), percent > 50.0);
        EXPECT_GT(key, static_cast<size_t>(file.firstFrames[1]));
        ASSERT_TRUE(media.context->seek(percent));
        const avi_model_test::Delivery first = media.readFrame();
        ASSERT_FALSE(first.end);
        EXPECT_EQ(media.model()->currentFrame(0), static_cast<int32_t>(key));
        EXPECT_TRUE(first.bytes == pictures[key]);
        const avi_model_test::Delivery heard = media.readSound(1000);
        ASSERT_FALSE(heard.end);
        EXPECT_TRUE(heard.bytes == expectedSound.substr(static_cast<size_t>(heard.position), heard.bytes.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, AviExtendedFormModel, ::testing::ValuesIn(kCases), caseName);

// A download of it stopped in the last part (its standard indexes, at the
// end of each movi list, are missing there): the last part's chunks are
// read, every picture before the cut is delivered, and the length is that
// of the pictures held, whether the stream header counts the whole movie
// or the first part only.
TEST(AviExtendedFormModel, CutShortInItsLastPartPlaysToTheCut) {
    ASSERT_FALSE(originalPath().empty());
    const avi_extended::Movie movie = originalMovie();
    for (const bool firstPartCounted : {false, true}) {
        SCOPED_TRACE(firstPartCounted ? "the stream header counts the first part" : "the stream header counts all");
        const avi_extended::ExtendedFile file = avi_extended::extendedForm(movie, {3, Damage::none, firstPartCounted});
        const size_t lastForm = file.bytes.rfind("RIFF");
        const size_t cut = lastForm + (file.bytes.size() - lastForm) / 2;
        TempFolder folder;
        const std::string path = folder.write("cut.avi", file.bytes.substr(0, cut));
        // The pictures whose chunks lie whole before the cut.
        std::vector<std::string> whole;
        for (const size_t at : file.picturePositions) {
            const uint32_t size = avi_extended::read32(file.bytes, at + 4);
            if (at + 8 + size <= cut) whole.push_back(file.bytes.substr(at + 8, size));
        }
        ASSERT_GT(whole.size(), static_cast<size_t>(file.firstFrames[2]));

        avi_model_test::AviMedia media;
        ASSERT_TRUE(media.open(path));
        EXPECT_EQ(media.model()->duration(0), static_cast<double>(whole.size() / 25));
        for (size_t i = 0; i < whole.size(); ++i) {
            const avi_model_test::Delivery frame = media.readFrame();
            ASSERT_FALSE(frame.end) << "frame " << i;
            EXPECT_TRUE(frame.bytes == whole[i]) << "frame " << i;
        }
        EXPECT_TRUE(media.readFrame().end);
    }
}

// A download of it stopped anywhere (in its first part, where its super
// index names standard indexes the cut left out, or in a later one): a seek
// past the last key picture whose chunk lies whole before the cut lands on
// that one, and the pictures after it that the file holds follow.
TEST(AviExtendedFormModel, ASeekPastTheCutLandsOnTheLastWholeKeyPicture) {
    ASSERT_FALSE(originalPath().empty());
    const avi_extended::Movie movie = originalMovie();
    const avi_extended::ExtendedFile file = avi_extended::extendedForm(movie, {3, Damage::none});
    std::vector<bool> keys;
    for (const avi_extended::DataChunk& c : movie.chunks) {
        if (c.id[2] == 'd') keys.push_back(c.key);
    }
    ASSERT_EQ(keys.size(), file.picturePositions.size());
    for (const double share : {0.3, 0.5, 0.65, 0.8, 0.95}) {
        SCOPED_TRACE(share);
        const auto cut = static_cast<size_t>(static_cast<double>(file.bytes.size()) * share);
        std::vector<std::string> whole;
        size_t lastKey = 0;
        for (size_t i = 0; i < file.picturePositions.size(); ++i) {
            const size_t at = file.picturePositions[i];
            if (at + 8 + avi_extended::read32(file.bytes, at + 4) > cut) break;
            whole.push_back(file.bytes.substr(at + 8, avi_extended::read32(file.bytes, at + 4)));
            if (keys[i]) lastKey = i;
        }
        ASSERT_FALSE(whole.empty());
        TempFolder folder;
        const std::string path = folder.write("cut.avi", file.bytes.substr(0, cut));
        avi_model_test::AviMedia media;
        ASSERT_TRUE(media.open(path));
        ASSERT_TRUE(media.context->seek(97.0));
        for (size_t i = lastKey; i < whole.size(); ++i) {
            const avi_model_test::Delivery frame = media.readFrame();
            ASSERT_FALSE(frame.end) << "frame " << i;
            EXPECT_TRUE(frame.bytes == whole[i]) << "frame " << i;
        }
    }
}

// The parts are found by the sizes of the RIFF forms. A form whose header
// or movi list header is damaged is stepped over when its chunks plainly
// follow, as is one whose size runs past the file; one with nothing
// readable after it ends the movie data with the parts before it, and an
// AVI file appended to this one is no part of it.
TEST(AviRiffParts, FollowsTheFormsPastDamagedHeaders) {
    ASSERT_FALSE(originalPath().empty());
    const avi_extended::ExtendedFile file = avi_extended::extendedForm(originalMovie(), {3, Damage::none});
    std::vector<size_t> forms;
    for (size_t at = 0; at != std::string::npos; at = file.bytes.find("RIFF", at + 1)) {
        if (at == 0 || file.bytes.compare(at + 8, 4, "AVIX") == 0) forms.push_back(at);
    }
    ASSERT_EQ(forms.size(), 3u);
    const auto partsOf = [](const std::string& bytes) {
        const AviByteReader read = [&bytes](int64_t position, unsigned char* out, int64_t count) {
            if (position < 0 || position + count > static_cast<int64_t>(bytes.size())) return false;
            std::copy_n(bytes.begin() + position, count, out);
            return true;
        };
        const size_t movi = bytes.find("movi");
        const AviMoviPart first{static_cast<int64_t>(movi + 4),
                                static_cast<int64_t>(movi + avi_extended::read32(bytes, movi - 4) + 4)};
        return AviRiffParts::find(read, static_cast<int64_t>(bytes.size()), 0, avi_extended::read32(bytes, 4), first);
    };
    const std::vector<AviMoviPart> parts = partsOf(file.bytes);
    ASSERT_EQ(parts.size(), 3u);
    for (size_t p = 1; p < 3; ++p) {
        EXPECT_EQ(parts[p].dataStart, static_cast<int64_t>(forms[p] + 24));
        EXPECT_EQ(parts[p].end, static_cast<int64_t>(forms[p] + 20 + avi_extended::read32(file.bytes, forms[p] + 16)));
        EXPECT_GT(parts[p].dataStart, parts[p - 1].end);
    }

    std::string renamed = file.bytes;
    renamed.replace(forms[2] + 8, 4, "AVIY");
    std::string noMovi = file.bytes;
    noMovi.replace(forms[2] + 20, 4, "rec ");
    std::string overwritten = file.bytes;
    overwritten.replace(forms[2], 24, 24, 'x');
    for (const std::string* bytes : {&renamed, &noMovi, &overwritten}) {
        const std::vector<AviMoviPart> found = partsOf(*bytes);
        ASSERT_EQ(found.size(), 3u);
        EXPECT_EQ(found[2].dataStart, parts[2].dataStart);
        EXPECT_EQ(found[2].end, parts[2].end);
    }
    std::string nothingAfter = renamed.substr(0, forms[2] + 12) + std::string(file.bytes.size() - forms[2] - 12, '\0');
    std::string cut = file.bytes.substr(0, forms[2] + 6);
    std::string sizeTooLarge = file.bytes;
    avi_extended::write32(sizeTooLarge, forms[1] + 4, 0xFFFFFFF0u);
    for (const std::string* bytes : {&nothingAfter, &cut}) EXPECT_EQ(partsOf(*bytes).size(), 2u);
    // The form's size runs past the file: the next form follows its movi
    // list, and the parts are those of the intact file.
    const std::vector<AviMoviPart> pastTheFile = partsOf(sizeTooLarge);
    ASSERT_EQ(pastTheFile.size(), 3u);
    for (size_t p = 1; p < 3; ++p) {
        EXPECT_EQ(pastTheFile[p].dataStart, parts[p].dataStart);
        EXPECT_EQ(pastTheFile[p].end, parts[p].end);
    }
    // And with nothing after it, its movi list ends as its own size says.
    const std::vector<AviMoviPart> lastPastTheFile = partsOf(sizeTooLarge.substr(0, forms[2]));
    ASSERT_EQ(lastPastTheFile.size(), 2u);
    EXPECT_EQ(lastPastTheFile.back().end, parts[1].end);
    // Another movie appended after the last part.
    EXPECT_EQ(partsOf(file.bytes + file.bytes.substr(0, forms[1])).size(), 3u);
}

// Hostile files of 2,000 small parts (riff_test::manyPartsMovie): every
// part is found and the movie opens with its pictures, and the damage is
// logged a few lines a pass, not a line (or two) a part as it was.
TEST(AviRiffParts, ThousandsOfDamagedPartsLogAFewLines) {
    TempFolder folder;
    const struct {
        riff_test::PartShape shape;
        const char* name;
        int32_t pictures;
    } shapes[] = {
        // Each part's damaged chunk stands as an empty picture.
        {riff_test::PartShape::damagedSize, "a picture claiming 4 GB in each", 2 + 2 * 2000},
        {riff_test::PartShape::empty, "empty", 2},
        {riff_test::PartShape::damagedHeader, "damaged form headers", 2 + 2000},
        {riff_test::PartShape::unsized, "sizes of 0", 2 + 2000},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.name);
        RecordingLog log;
        avi_model_test::AviMedia media;
        ASSERT_TRUE(media.open(folder.write("parts.avi", riff_test::manyPartsMovie(s.shape, 2000))));
        EXPECT_EQ(media.playModel()->getChunkFilter()->getMoviParts().size(), 2001u);
        EXPECT_EQ(media.playModel()->getIndexAVI()->getVideoCount(), s.pictures);
        // Each delivered as the movie plays, the small movie's own first.
        int32_t delivered = 0;
        for (avi_model_test::Delivery d = media.readFrame(); !d.end && delivered <= s.pictures;
             d = media.readFrame(), ++delivered) {
            if (delivered < 2) {
                EXPECT_FALSE(d.bytes.empty()) << "picture " << delivered;
            }
        }
        EXPECT_EQ(delivered, s.pictures);
        EXPECT_LT(log.lines().size(), 40u);
    }
}

std::string toolPath() { return std::string(ZEMB_BINARY_DIR) + "/tools/zemb-play/zemb-play"; }

// What zemb-play showed of a movie: its report, what it printed, and each
// picture it wrote (I420) by its time in milliseconds.
struct Played {
    std::map<std::string, std::string> fields;
    std::string output;
    std::map<long, std::string> pictures;

    size_t frames() const { return std::stoul(fields.at("frames shown")) + std::stoul(fields.at("frames skipped")); }
};

Played play(const TempFolder& folder, const std::string& movie, const char* seek) {
    const std::string raw = folder.file("pictures.yuv");
    std::vector<std::string> arguments = {toolPath(), "--no-video", "--pictures", raw};
    if (seek != nullptr) arguments.insert(arguments.end(), {"--seek", seek});
    arguments.push_back(movie);
    Played played;
    const int status = test_support::runProgramWithInput(arguments, "", test_support::Input::closed, &played.output);
    played.fields = test_support::reportFields(played.output);
    played.fields["status"] = std::to_string(status);
    const std::string pictures = TempFolder::read(raw);
    std::istringstream times(TempFolder::read(raw + ".times"));
    const size_t size = kWidth * kHeight * 3 / 2;
    double time = 0.0;
    for (size_t at = 0; at + size <= pictures.size() && times >> time; at += size) {
        played.pictures[std::lround(time)] = pictures.substr(at, size);
    }
    return played;
}

// The same pictures at the same times as the movie of one part, to its last
// picture (a picture dropped as late on a loaded machine aside), with no
// failure.
void expectPlaysAs(const Played& played, const Played& original) {
    SCOPED_TRACE(played.output);
    EXPECT_EQ(played.fields.at("status"), "0");
    EXPECT_EQ(played.fields.at("first failure"), "none");
    EXPECT_EQ(played.fields.at("opened"), original.fields.at("opened"));
    EXPECT_EQ(played.frames(), original.frames());
    ASSERT_FALSE(played.pictures.empty());
    ASSERT_FALSE(original.pictures.empty());
    EXPECT_EQ(played.pictures.begin()->first, original.pictures.begin()->first);
    EXPECT_EQ(played.pictures.rbegin()->first, original.pictures.rbegin()->first);
    size_t same = 0;
    for (const auto& [time, picture] : played.pictures) {
        const auto other = original.pictures.find(time);
        if (other == original.pictures.end()) continue;
        EXPECT_TRUE(picture == other->second) << "the picture at " << time << " ms";
        ++same;
    }
    const size_t skipped = std::stoul(played.fields.at("frames skipped")) +
                           std::stoul(original.fields.at("frames skipped"));
    EXPECT_GE(same + skipped, original.pictures.size());
}

// The sound zemb-play wrote to `pcm` is `expected`, within a step of the
// samples and of the same length.
void expectSoundAs(const std::string& pcm, const std::vector<int16_t>& expected) {
    const std::vector<int16_t> heard = decoder_test::samples(TempFolder::read(pcm));
    EXPECT_LE(decoder_test::maxDifference(heard, expected), 1);
    EXPECT_GE(decoder_test::maxDifference(heard, expected), 0) << "lengths differ";
}

// As the user plays it with zemb-play: the whole length and every picture
// of every part, as the movie of one part plays (the suite checks that
// against ffmpeg), ffmpeg's decode of its sound, and one log line that
// tells how it was indexed.
class ZembPlayExtendedForm : public ::testing::TestWithParam<Case> {};

TEST_P(ZembPlayExtendedForm, PlaysEveryPartAsFfmpegDecodesIt) {
    ASSERT_FALSE(originalPath().empty());
    const avi_extended::Movie movie = originalMovie();
    TempFolder folder;
    const std::string intact = folder.write("intact.avi", avi_extended::extendedForm(movie, {3, Damage::none}).bytes);
    const std::string path = folder.write("extended.avi", avi_extended::extendedForm(movie, {3, GetParam().damage}).bytes);
    // ffmpeg decodes every part of it.
    EXPECT_EQ(test_support::ffmpegLuma(intact, kWidth, kHeight).size(),
              test_support::ffmpegLuma(originalPath(), kWidth, kHeight).size());

    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    const Played original = play(folder, originalPath(), nullptr);
    const std::string sound = folder.file("sound.pcm");
    setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);
    const Played played = play(folder, path, nullptr);
    expectPlaysAs(played, original);
    EXPECT_NE(played.output.find(GetParam().log), std::string::npos) << played.output;

    const std::vector<int16_t> expected = decoder_test::ffmpegPcm(intact);
    ASSERT_FALSE(expected.empty());
    expectSoundAs(sound, expected);
}

INSTANTIATE_TEST_SUITE_P(Damages, ZembPlayExtendedForm, ::testing::ValuesIn(kCases), caseName);

// A seek into the second and into the third part shows what the same seek
// in the movie of one part shows: from the same key picture to the end.
TEST(ZembPlayExtendedForm, SeeksLandInTheLaterParts) {
    ASSERT_FALSE(originalPath().empty());
    TempFolder folder;
    const avi_extended::Movie movie = originalMovie();
    const avi_extended::ExtendedFile file = avi_extended::extendedForm(movie, {3, Damage::none});
    const std::string path = folder.write("extended.avi", file.bytes);
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    for (const char* seek : {"40", "80"}) {
        SCOPED_TRACE(seek);
        const size_t key = keyPictureAt(movie, std::stod(seek));
        EXPECT_GT(key, static_cast<size_t>(file.firstFrames[1]));
        const Played original = play(folder, originalPath(), seek);
        // From the key picture to the last.
        EXPECT_EQ(original.frames(), payloadsOf(movie, 'd').size() - key);
        expectPlaysAs(play(folder, path, seek), original);
    }
}

// An extended movie written without any index, damaged where one part
// ends and the next begins: a hole or random bytes that run to the end of a
// part, over the next part's RIFF header, over its movi list header. The
// chunks are walked, and the walk goes on in the next part: every picture
// and every sound chunk outside the damage is delivered, in order. Playback
// ended with the damage, and the later parts were lost. Likewise a part
// whose RIFF form size or movi list size is damaged, and a movie with
// another one appended: the movie was refused, or the later parts (or the
// later chunks of a part) were lost.

// The bytes [from, to) of the file, overwritten with zeros or random bytes.
struct Span {
    size_t from = 0;
    size_t to = 0;
};

// A size field at `at` overwritten with `value`.
struct SizeField {
    size_t at = 0;
    uint32_t value = 0;
};

struct DamageCase {
    const char* name;
    Span (*where)(const ExtendedFile& file);
    bool random;
    // A damaged size field besides; null for none.
    SizeField (*size)(const ExtendedFile& file) = nullptr;
    // Another movie appended after the last part, its RIFF form no part of
    // this one.
    bool appended = false;
};

std::ostream& operator<<(std::ostream& out, const DamageCase& c) { return out << c.name; }

Span nothing(const ExtendedFile&) { return Span{}; }

// A size that runs a megabyte past the end of the file.
SizeField pastTheFile(const ExtendedFile& file, size_t at) {
    return {at, static_cast<uint32_t>(file.bytes.size() - at + (1u << 20))};
}

// A third of the size the field holds.
SizeField aThirdOf(const ExtendedFile& file, size_t at) { return {at, avi_extended::read32(file.bytes, at) / 3}; }

// The last three pictures of the first part (and the sound between them)
// on.
size_t lateInPartOne(const ExtendedFile& file) {
    return file.picturePositions[static_cast<size_t>(file.firstFrames[1]) - 3];
}

const DamageCase kDamageCases[] = {
    {"Intact", [](const ExtendedFile&) { return Span{}; }, false},
    {"HoleToTheEndOfPartOne", [](const ExtendedFile& f) { return Span{lateInPartOne(f), f.forms[1]}; }, false},
    {"HoleOverPartTwosRiffHeader", [](const ExtendedFile& f) { return Span{lateInPartOne(f), f.forms[1] + 12}; },
     false},
    {"HoleOverPartTwosMoviListHeader",
     [](const ExtendedFile& f) { return Span{f.moviLists[1], f.moviLists[1] + 12}; }, false},
    {"HoleFromPartOneOverBothHeaders",
     [](const ExtendedFile& f) { return Span{lateInPartOne(f), f.moviLists[1] + 12}; }, false},
    {"RandomBytesFromPartOneOverBothHeaders",
     [](const ExtendedFile& f) { return Span{lateInPartOne(f), f.moviLists[1] + 12}; }, true},
    {"RandomBytesToTheEndOfPartOne", [](const ExtendedFile& f) { return Span{lateInPartOne(f), f.forms[1]}; }, true},
    // The last part: no RIFF form follows to tell where its data ends.
    {"RandomBytesOverTheLastPartsHeaders",
     [](const ExtendedFile& f) { return Span{f.forms[2], f.moviLists[2] + 12}; }, true},
    // A damaged size of a RIFF form or of its movi list, its bytes intact:
    // one that runs past the file, one that ends in the midst of the chunks.
    {"PartOnesRiffSizePastTheFile", nothing, false, [](const ExtendedFile& f) { return pastTheFile(f, 4); }},
    {"PartOnesRiffSizeFarTooSmall", nothing, false, [](const ExtendedFile& f) { return aThirdOf(f, 4); }},
    // Into the middle of the second part.
    {"PartOnesRiffSizeTooLarge", nothing, false,
     [](const ExtendedFile& f) {
         return SizeField{4, static_cast<uint32_t>((f.forms[1] + f.forms[2]) / 2 - 8)};
     }},
    {"PartTwosRiffSizePastTheFile", nothing, false,
     [](const ExtendedFile& f) { return pastTheFile(f, f.forms[1] + 4); }},
    {"PartTwosMoviSizeFarTooSmall", nothing, false,
     [](const ExtendedFile& f) { return aThirdOf(f, f.moviLists[1] + 4); }},
    {"AnotherMovieAppended", nothing, false, nullptr, true},
    // The first part's movi list: its header zeroed, its size 8 more (the
    // list then swallows the header of the "idx1" after it), all ones, or
    // 100,000 more. The first part alone was played.
    {"PartOnesMoviListHeaderZeroed", [](const ExtendedFile& f) { return Span{f.moviLists[0], f.moviLists[0] + 12}; },
     false},
    {"PartOnesMoviSizeOverTheIndexHeader", nothing, false,
     [](const ExtendedFile& f) { return SizeField{f.moviLists[0] + 4, avi_extended::read32(f.bytes, f.moviLists[0] + 4) + 8}; }},
    {"PartOnesMoviSizeAllOnes", nothing, false,
     [](const ExtendedFile& f) { return SizeField{f.moviLists[0] + 4, 0xFFFFFFFFu}; }},
    {"PartOnesMoviSize100000TooLarge", nothing, false,
     [](const ExtendedFile& f) {
         return SizeField{f.moviLists[0] + 4, avi_extended::read32(f.bytes, f.moviLists[0] + 4) + 100000};
     }},
    // The last part's RIFF size and movi size 0, as a recording stopped
    // before its writer filled them in: a phantom part, its data running
    // backwards, was counted besides.
    {"LastPartsSizesZero", [](const ExtendedFile& f) { return Span{f.forms[2] + 4, f.forms[2] + 8}; }, false,
     [](const ExtendedFile& f) { return SizeField{f.moviLists[2] + 4, 0}; }},
};

std::string damaged(const std::string& bytes, Span span, bool random) {
    std::string out = bytes;
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t at = span.from; at < span.to; ++at) out[at] = random ? static_cast<char>(byte(generator)) : '\0';
    return out;
}

std::string damaged(const ExtendedFile& file, const DamageCase& c) {
    std::string out = damaged(file.bytes, c.where(file), c.random);
    if (c.size != nullptr) avi_extended::write32(out, c.size(file).at, c.size(file).value);
    if (c.appended) out += file.bytes.substr(0, file.forms[1]);
    return out;
}

// The payloads of the chunks at `positions` that lie wholly outside the
// span, in order.
std::vector<std::string> untouched(const std::string& bytes, const std::vector<size_t>& positions, Span span) {
    std::vector<std::string> payloads;
    for (const size_t at : positions) {
        const uint32_t size = avi_extended::read32(bytes, at + 4);
        const size_t end = at + 8 + avi_extended::padded(size);
        if (end <= span.from || at >= span.to) payloads.push_back(bytes.substr(at + 8, size));
    }
    return payloads;
}

ExtendedFile withIndexes(bool indexes) {
    avi_extended::Layout layout;
    layout.indexes = indexes;
    return avi_extended::extendedForm(originalMovie(), layout);
}

class AviRiffPartDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(AviRiffPartDamage, WalksOnIntoTheNextPart) {
    ASSERT_FALSE(originalPath().empty());
    // With its indexes too, which name every chunk of every part.
    for (const bool indexes : {false, true}) {
        SCOPED_TRACE(indexes ? "with indexes" : "without indexes");
        const ExtendedFile file = withIndexes(indexes);
        ASSERT_EQ(file.forms.size(), 3u);
        const Span span = GetParam().where(file);
        const std::vector<std::string> pictures = untouched(file.bytes, file.picturePositions, span);
        const std::vector<std::string> sounds = untouched(file.bytes, file.soundPositions, span);
        // The damage costs the last three pictures of the first part at most.
        ASSERT_GE(pictures.size(), file.picturePositions.size() - 3);
        TempFolder folder;
        const std::string path = folder.write("damaged.avi", damaged(file, GetParam()));

        avi_model_test::AviMedia media;
        ASSERT_TRUE(media.open(path));
        // The length of the pictures held.
        EXPECT_EQ(media.model()->duration(0), static_cast<double>(pictures.size() / 25));
        // Three parts, each of its own movie data.
        const std::vector<AviMoviPart> parts = media.playModel()->getChunkFilter()->getMoviParts();
        EXPECT_EQ(parts.size(), 3u);
        for (const AviMoviPart& part : parts) EXPECT_LE(part.dataStart, part.end);
        expectDelivers(media, pictures, sounds);

        // A seek near the end lands on a key picture of the last part.
        std::vector<std::string> lastKeys;
        size_t picture = 0;
        for (const avi_extended::DataChunk& c : originalMovie().chunks) {
            if (c.id[2] != 'd') continue;
            if (c.key && file.picturePositions[picture] > file.forms[2]) lastKeys.push_back(c.payload);
            ++picture;
        }
        ASSERT_FALSE(lastKeys.empty());
        ASSERT_TRUE(media.context->seek(90.0));
        const avi_model_test::Delivery landed = media.readFrame();
        ASSERT_FALSE(landed.end);
        EXPECT_NE(std::find(lastKeys.begin(), lastKeys.end(), landed.bytes), lastKeys.end());
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, AviRiffPartDamage, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

Played playSilently(const TempFolder& folder, const std::string& movie) {
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    return play(folder, movie, nullptr);
}

// zemb-play's report of the movie opened ("64x48, 2 s, ...") with another
// length.
std::string openedWithLength(std::string opened, size_t seconds) {
    const size_t from = opened.find(", ") + 2;
    return opened.replace(from, opened.find(" s,", from) - from, std::to_string(seconds));
}

// The movie in three parts written without indexes, as zemb-play shows it
// without sound: every picture of every part.
struct Unindexed {
    explicit Unindexed(const TempFolder& folder)
        : file(withIndexes(false)), path(folder.write("intact.avi", file.bytes)), played(playSilently(folder, path)) {}
    ExtendedFile file;
    std::string path;
    Played played;
};

// As the user plays it: zemb-play shows every picture outside the damage,
// from the first key picture after it as the intact file shows them, plays
// the sound as ffmpeg decodes the damaged file (which plays every part as
// well), and logs the damage once a pass with its extent. It showed the
// pictures before the damage only, and the sound stopped there.
TEST(ZembPlayExtendedForm, PlaysOnPastDamageBetweenParts) {
    ASSERT_FALSE(originalPath().empty());
    TempFolder folder;
    const Unindexed unindexed(folder);
    const ExtendedFile& file = unindexed.file;
    const Played& intact = unindexed.played;
    ASSERT_EQ(intact.frames(), file.picturePositions.size());
    const size_t ffmpegIntact = test_support::ffmpegLuma(unindexed.path, kWidth, kHeight).size();
    // The first key picture of the second part.
    const size_t key = keyPictureAt(originalMovie(), 100.0 * file.firstFrames[1] / intact.frames());
    for (const DamageCase& c : {kDamageCases[1], kDamageCases[5]}) {
        SCOPED_TRACE(c.name);
        const Span span = c.where(file);
        const size_t kept = untouched(file.bytes, file.picturePositions, span).size();
        const size_t lost = file.picturePositions.size() - kept;
        const std::string path = folder.write("damaged.avi", damaged(file.bytes, span, c.random));
        ASSERT_EQ(test_support::ffmpegLuma(path, kWidth, kHeight).size(), ffmpegIntact - lost);
        const std::string sound = folder.file(std::string(c.name) + ".pcm");
        setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);
        const Played played = play(folder, path, nullptr);
        SCOPED_TRACE(played.output);
        EXPECT_EQ(played.fields.at("status"), "0");
        EXPECT_EQ(played.fields.at("first failure"), "none");
        // The length of the pictures kept.
        EXPECT_EQ(played.fields.at("opened"), openedWithLength(intact.fields.at("opened"), kept / 25));
        EXPECT_EQ(played.frames(), kept);
        // Once a pass, the opening pass's and playing's.
        size_t told = 0;
        for (size_t at = played.output.find("skipped to the next"); at != std::string::npos;
             at = played.output.find("skipped to the next", at + 1)) {
            ++told;
        }
        EXPECT_GE(told, 1u);
        EXPECT_LE(told, 2u);

        // Those before the damage at their times; from the key picture on,
        // those after it, each as many frames sooner as were lost (the ones
        // between draw on pictures the damage took). A picture dropped as
        // late on a loaded machine aside.
        const long period = intact.pictures.rbegin()->first / static_cast<long>(intact.frames() - 1);
        const auto before = static_cast<long>(file.firstFrames[1]) - static_cast<long>(lost);
        size_t compared = 0;
        for (const auto& [time, picture] : played.pictures) {
            const long frame = time / period;
            if (frame >= before && frame + static_cast<long>(lost) < static_cast<long>(key)) continue;
            const long original = frame < before ? time : time + static_cast<long>(lost) * period;
            const auto other = intact.pictures.find(original);
            if (other == intact.pictures.end()) continue;
            EXPECT_TRUE(picture == other->second) << "the picture at " << time << " ms";
            ++compared;
        }
        // The intact movie's empty picture chunk shows no new picture.
        const size_t skipped =
            std::stoul(played.fields.at("frames skipped")) + std::stoul(intact.fields.at("frames skipped")) + 1;
        EXPECT_GE(compared + skipped, kept - (key - static_cast<size_t>(file.firstFrames[1])));

        const std::vector<int16_t> decoded = decoder_test::ffmpegPcm(path);
        ASSERT_FALSE(decoded.empty());
        expectSoundAs(sound, decoded);
    }
}

// As the user plays a movie written without indexes whose part size is
// damaged, or after which another movie is appended: every picture at its
// time and the sound of the intact movie. The movie was refused (no video
// stream to read: the next part's form header was read as the movie's
// header), or played its first part only.
TEST(ZembPlayExtendedForm, PlaysEveryPartPastADamagedPartSize) {
    ASSERT_FALSE(originalPath().empty());
    TempFolder folder;
    const Unindexed unindexed(folder);
    const ExtendedFile& file = unindexed.file;
    ASSERT_EQ(unindexed.played.frames(), file.picturePositions.size());
    const std::vector<int16_t> expected = decoder_test::ffmpegPcm(unindexed.path);
    ASSERT_FALSE(expected.empty());
    for (const std::string name : {"PartOnesRiffSizeFarTooSmall", "PartTwosRiffSizePastTheFile", "AnotherMovieAppended"}) {
        SCOPED_TRACE(name);
        const auto c = std::find_if(std::begin(kDamageCases), std::end(kDamageCases),
                                    [&](const DamageCase& d) { return name == d.name; });
        ASSERT_NE(c, std::end(kDamageCases));
        const std::string path = folder.write("damaged.avi", damaged(file, *c));
        const std::string sound = folder.file(name + ".pcm");
        setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);
        expectPlaysAs(play(folder, path, nullptr), unindexed.played);
        expectSoundAs(sound, expected);
    }
}

}  // namespace

namespace {

uint32_t little32(const std::string& bytes, size_t at) { return avi_extended::read32(bytes, at); }

// The file with the whole chunks at `a` and `b` (a before b) changed
// places: what lies between them shifts by the difference of their sizes.
std::string withChunksSwapped(const std::string& bytes, size_t a, size_t b) {
    const size_t lengthA = 8 + avi_extended::padded(little32(bytes, a + 4));
    const size_t lengthB = 8 + avi_extended::padded(little32(bytes, b + 4));
    return bytes.substr(0, a) + bytes.substr(b, lengthB) + bytes.substr(a + lengthA, b - a - lengthA) +
           bytes.substr(a, lengthA) + bytes.substr(b + lengthB);
}

// The payloads of the file's chunks of that kind ('d' pictures, 'w'
// sound), in the order of `positions` after the chunks at `a` and `b`
// changed places.
std::vector<std::string> payloadsSwapped(const std::string& bytes, std::vector<size_t> positions, size_t a,
                                         size_t b) {
    for (size_t& at : positions) at = at == a ? b : at == b ? a : at;
    std::sort(positions.begin(), positions.end());
    std::vector<std::string> payloads;
    for (const size_t at : positions) {
        // Read from the original at the chunk's old place.
        const size_t from = at == a ? b : at == b ? a : at;
        payloads.push_back(bytes.substr(from + 8, little32(bytes, from + 4)));
    }
    return payloads;
}

// The chunks of the part that starts at form `part`: the largest picture,
// or the smallest chunk that holds bytes.
size_t chunkOfPart(const ExtendedFile& file, size_t part, bool largestPicture) {
    const size_t from = file.forms[part];
    const size_t to = part + 1 < file.forms.size() ? file.forms[part + 1] : file.bytes.size();
    size_t found = 0;
    uint32_t best = largestPicture ? 0 : UINT32_MAX;
    const auto look = [&](size_t at, bool picture) {
        const uint32_t size = little32(file.bytes, at + 4);
        if (at < from || at >= to || size == 0 || (largestPicture && !picture)) return;
        if (largestPicture ? size > best : size < best) {
            best = size;
            found = at;
        }
    };
    for (const size_t at : file.picturePositions) look(at, true);
    for (const size_t at : file.soundPositions) look(at, false);
    return found;
}

}  // namespace

// Damage the rest of the file contradicts, through the play model: in a
// movie of five parts, two chunks of different sizes that changed places
// across a part boundary (the part's form then stands a little before or
// after where the sizes lead: the movie data ended at a form taken for no
// part of the movie, 100 or 50 of 250 pictures played, "4 s"); a picture
// rate flipped from 25 to 17 while the main header and the sound say 25
// (1.5 times slow: "3 s" of 2); a sound format tagged MPEG Layer I or II
// over MP3 frames (the sound left out as "MPEG Layer I"). Each delivers
// every picture and its sound, for the movie's length.
TEST(AviDamage, ChunksThatMovedARateOrATagTheRestOfTheFileContradicts) {
    ASSERT_FALSE(originalPath().empty());
    avi_extended::Layout layout;
    layout.parts = 5;
    const ExtendedFile file = avi_extended::extendedForm(originalMovie(), layout);
    ASSERT_EQ(file.forms.size(), 5u);
    const std::string plain = avi_test::readFile(originalPath());
    struct Case {
        std::string what;
        std::string bytes;
        std::vector<std::string> pictures;
        std::vector<std::string> sounds;
    };
    std::vector<Case> cases;
    for (size_t part = 0; part + 1 < file.forms.size(); ++part) {
        for (const bool largeFirst : {true, false}) {
            // The last part's data shifted on, which no form follows: read
            // whole before as now.
            if (part + 2 == file.forms.size() && !largeFirst) continue;
            const size_t a = chunkOfPart(file, part, largeFirst);
            const size_t b = chunkOfPart(file, part + 1, !largeFirst);
            ASSERT_NE(little32(file.bytes, a + 4), little32(file.bytes, b + 4));
            cases.push_back({"parts " + std::to_string(part) + " and " + std::to_string(part + 1) +
                                 (largeFirst ? ", the larger chunk first" : ", the smaller chunk first"),
                             withChunksSwapped(file.bytes, a, b),
                             payloadsSwapped(file.bytes, file.picturePositions, a, b),
                             payloadsSwapped(file.bytes, file.soundPositions, a, b)});
        }
    }
    const avi_extended::Movie movie = originalMovie();
    std::string slow = plain;
    const size_t video = slow.find("vids");
    avi_extended::write32(slow, video + 24, little32(slow, video + 24) ^ 8u);
    ASSERT_EQ(little32(slow, video + 24), 17u);
    cases.push_back({"a picture rate of 17 for 25", slow, payloadsOf(movie, 'd'), payloadsOf(movie, 'w')});
    std::string tagged = plain;
    const size_t soundFormat = tagged.find("strf", tagged.find("auds")) + 8;
    ASSERT_EQ(tagged[soundFormat], '\x55');
    tagged[soundFormat] = '\x50';
    cases.push_back({"MP3 sound tagged MPEG Layer I or II", tagged, payloadsOf(movie, 'd'), payloadsOf(movie, 'w')});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.write("damaged.avi", c.bytes);
        avi_model_test::AviMedia media;
        ASSERT_TRUE(media.open(path));
        EXPECT_EQ(media.model()->duration(0), 2.0);
        ASSERT_EQ(media.model()->getAudioFormatCount(), 1);
        media.model()->setAudioStream(0);
        EXPECT_EQ(media.model()->getAudioFormat()->getFormatTag(), AudioFormat::mpegLayer3);
        EXPECT_EQ(media.model()->soundLeftOut(), "");
        expectDelivers(media, c.pictures, c.sounds);
    }
}
