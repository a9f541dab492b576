// tools/zemb-play over a movie of numbered pictures one of whose chunks is
// renamed, or whose padding before the movi list has a damaged size: each
// costs no more than what it damages. The pictures shown are known by
// their number, and set against ffmpeg's decode of the same damaged file:
// every picture ffmpeg decodes is shown, and the picture of a renamed chunk
// as well, which ffmpeg leaves out (told by the index, or without one by the
// start code it begins with), each at its time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "AviIndexDamage.h"
#include "FixtureMedia.h"
#include "RiffWriter.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "ZembPlayHarness.h"

namespace {

using namespace zemb_play;

constexpr int kPictures = 100;

// The position of the top-level chunk of that name before the movi list.
size_t paddingBeforeMovi(const std::string& avi) {
    size_t at = 12;
    size_t padding = std::string::npos;
    while (at + 12 <= avi.size() && avi.compare(at + 8, 4, "movi") != 0) {
        if (avi.compare(at, 4, "JUNK") == 0) padding = at;
        const uint32_t size = avi_damage::read32(avi, at + 4);
        at += 8 + size + size % 2;
    }
    return padding;
}

// The movie as mencoder lays it out: the header list, then padding of
// letters (as the RIFF writer pads) up to the movi list, no list of
// information; the padding's size field `sizeBy` off and its name `name`.
std::string inMencodersLayout(const std::string& avi, int sizeBy, const std::string& name) {
    const size_t headerList = 12;
    const size_t headerListEnd = headerList + 8 + avi_damage::read32(avi, headerList + 4);
    const size_t movi = avi.find("movi") - 8;
    const std::string padding(movi - headerListEnd - 8, 'J');
    std::string junk = riff_test::chunk("JUNK", padding);
    junk.replace(0, 4, name);
    junk.replace(4, 4, riff_test::le32(static_cast<uint32_t>(static_cast<int>(padding.size()) + sizeBy)));
    std::string out = avi.substr(0, headerListEnd) + junk + avi.substr(movi);
    out.replace(4, 4, riff_test::le32(static_cast<uint32_t>(out.size() - 8)));
    return out;
}

std::string withPaddingRenamed(std::string avi, const std::string& name) {
    avi.replace(paddingBeforeMovi(avi), 4, name);
    return avi;
}

// The list of information (ffmpeg names its encoder there) typed "movi".
std::string withInfoListTypedMovi(std::string avi) {
    const size_t info = avi.find("INFO");
    if (info == std::string::npos || info > avi.find("movi")) return std::string();
    avi.replace(info, 4, "movi");
    return avi;
}

// The type of the first list of that type renamed.
std::string withListTypeRenamed(std::string avi, const std::string& type, const std::string& name) {
    const size_t at = avi.find(type);
    if (at == std::string::npos || at < 8 || avi.compare(at - 8, 4, "LIST") != 0) return std::string();
    avi.replace(at, 4, name);
    return avi;
}

std::string withIndexRenamed(std::string avi, const std::string& name) {
    avi.replace(avi.rfind("idx1"), 4, name);
    return avi;
}

// The file positions of the movie's chunks the index names that are not
// pictures (its sound chunks), in file order.
std::vector<size_t> soundPositions(const std::string& avi) {
    const size_t moviFourCC = avi.find("movi");
    std::vector<size_t> out;
    for (const std::string& entry : avi_damage::indexEntries(avi)) {
        if (!avi_damage::isPicture(entry)) out.push_back(moviFourCC + avi_damage::read32(entry, 8));
    }
    return out;
}

std::string withSoundNamed(std::string avi, const std::string& name) {
    const std::vector<size_t> sounds = soundPositions(avi);
    avi.replace(sounds.at(sounds.size() / 2), 4, name);
    return avi;
}

// `inserted` put into the movie data at `at` (a chunk's place): the RIFF and
// movi list sizes and the index's offsets after it follow, as if the muxer
// had written it there and left it out of its index.
std::string withChunkInserted(const std::string& avi, size_t at, const std::string& inserted) {
    const size_t moviFourCC = avi.find("movi");
    std::vector<std::string> entries = avi_damage::indexEntries(avi);
    for (std::string& entry : entries) {
        const uint32_t offset = avi_damage::read32(entry, 8);
        if (moviFourCC + offset >= at) entry.replace(8, 4, riff_test::le32(offset + static_cast<uint32_t>(inserted.size())));
    }
    std::string out = avi.substr(0, at) + inserted + avi.substr(at);
    out.replace(moviFourCC - 4, 4,
                riff_test::le32(avi_damage::read32(out, moviFourCC - 4) + static_cast<uint32_t>(inserted.size())));
    out.replace(4, 4, riff_test::le32(static_cast<uint32_t>(out.size() - 8)));
    return entries.empty() ? out : avi_damage::withIndex(out, entries);
}

// The same, the index kept as it was: every chunk after `at` stands off
// the place its entry gives.
std::string withChunkPutIn(const std::string& avi, size_t at, const std::string& inserted) {
    const size_t moviFourCC = avi.find("movi");
    std::string out = avi.substr(0, at) + inserted + avi.substr(at);
    out.replace(moviFourCC - 4, 4,
                riff_test::le32(avi_damage::read32(out, moviFourCC - 4) + static_cast<uint32_t>(inserted.size())));
    out.replace(4, 4, riff_test::le32(static_cast<uint32_t>(out.size() - 8)));
    return out;
}

// A copy of the chunk of picture `picture` right after it.
std::string withPictureTwice(const std::string& avi, size_t picture) {
    const avi_damage::PictureChunk chunk = avi_damage::pictureChunks(avi).at(picture);
    const size_t total = 8 + chunk.size + chunk.size % 2;
    return withChunkInserted(avi, chunk.position + total, avi.substr(chunk.position, total));
}

// A chunk of a damaged name whose payload begins as a picture does (a
// video object plane's start code), before the chunk of picture `picture`.
std::string withDecoyBefore(const std::string& avi, size_t picture, const std::string& name) {
    std::string payload = std::string("\x00\x00\x01\xB6", 4) + std::string(60, '\x5A');
    return withChunkInserted(avi, avi_damage::picturePositions(avi).at(picture), riff_test::chunk(name, payload));
}

std::vector<int> everyPicture() {
    std::vector<int> pictures;
    for (int n = 0; n < kPictures; ++n) pictures.push_back(n);
    return pictures;
}

struct RenamedCase {
    const char* what;
    std::string bytes;
    const char* opened;
    // The pictures shown, in order, but those dropped as late.
    std::vector<int> pictures;
    // How many of them ffmpeg's decode of the file lacks.
    long beyondFfmpeg;
    // What the log tells.
    const char* told;
};

// The damaged movies of the numbered movie, one change each.
std::vector<RenamedCase> renamedCases(const std::string& avi) {
    // A B picture in the middle of the movi list: picture 49, the chunk of
    // no other picture's reference.
    const size_t middle = avi_damage::picturePositions(avi).size() / 2;
    const std::vector<int> every = everyPicture();
    const char* whole = "160x120, 4 s, with sound";
    // A chunk of a damaged name that begins as a picture does.
    const std::string decoy =
        riff_test::chunk("\x93\x17\xE2\x05", std::string("\x00\x00\x01\xB6", 4) + std::string(60, 'Z'));
    const auto unindexed = [&avi, middle](const char* name) {
        return avi_damage::withoutIndex(avi_damage::withPictureNamed(avi, middle, name));
    };
    return {
        {"the padding before the movi list named 01wb", withPaddingRenamed(avi, "01wb"), whole, every, 0,
         "it is read as the padding before it"},
        {"mencoder's padding named 01wb", inMencodersLayout(avi, 0, "01wb"), whole, every, 0,
         "it is read as the padding before it"},
        {"mencoder's padding two bytes short", inMencodersLayout(avi, -2, "JUNK"), whole, every, 0,
         "the movi list begins at byte"},
        {"a picture chunk named idx1", avi_damage::withPictureNamed(avi, middle, "idx1"), whole, every, 1,
         "is named \"idx1\"; read as the picture its index entry names"},
        {"a picture chunk named RIFF", avi_damage::withPictureNamed(avi, middle, "RIFF"), whole, every, 1,
         "is named \"RIFF\"; read as the picture its index entry names"},
        {"the index named RIFF", withIndexRenamed(avi, "RIFF"), whole, every, 0, "no index chunk after the movi list"},
        {"the header list typed hdrX", withListTypeRenamed(avi, "hdrl", "hdrX"), whole, every, 0,
         "is typed \"hdrX\" but begins with the main header; it is read as the header list"},
        {"the video stream list typed strX", withListTypeRenamed(avi, "strl", "strX"), whole, every, 0,
         "a stream list is typed \"strX\"; it is read as a stream list"},
        {"the list of information typed movi", withInfoListTypedMovi(avi), whole, every, 0,
         "is typed \"movi\" but holds no movie data; the movi list after it"},
        {"without an index, a picture chunk named idx1", unindexed("idx1"), whole, every, 1,
         "is named \"idx1\" inside the movie data, where no index names it; read as a picture by the start code"},
        {"without an index, a picture chunk named RIFF", unindexed("RIFF"), whole, every, 1,
         "is named \"RIFF\" inside the movie data, where no index names it; read as a picture by the start code"},
        {"a sound chunk named 01dc", withSoundNamed(avi, "01dc"), whole, every, 0,
         "is named \"01dc\", its index entry names sound; read as the index says"},
        {"a sound chunk named 00dc", withSoundNamed(avi, "00dc"), whole, every, 0,
         "is named \"00dc\", its index entry names sound; read as the index says"},
        {"a picture chunk named 01wb", avi_damage::withPictureNamed(avi, middle, "01wb"), whole, every, 1,
         "is named \"01wb\", its index entry names a picture; read as the index says"},
        {"a picture chunk written twice, once indexed", withPictureTwice(avi, middle), whole, every, 0,
         "but no index entry names it; passed over as the index says"},
        {"a decoy put in after the index was written",
         withChunkPutIn(avi, avi_damage::picturePositions(avi).at(40),
                        riff_test::chunk("\x93\x17\xE2\x05", std::string("\x00\x00\x01\xB6", 4) + std::string(60, 'Z'))),
         whole, every, 0, "the index's next chunk is no chunk header, so the chunks are read by their own sizes"},
        {"two decoys put in after the index was written, one among the last pictures, past the index's places",
         withChunkPutIn(withChunkPutIn(avi, avi_damage::picturePositions(avi).back(), decoy),
                        avi_damage::picturePositions(avi).at(40), decoy),
         whole, every, 0, "the index's next chunk is no chunk header, so the chunks are read by their own sizes"},
        {"without an index, a picture chunk named 00lc", unindexed("00lc"), whole, every, 0,
         "is named \"00lc\", no kind of chunk the player reads; read as a picture by the start code"},
        {"without an index, two decoys that begin like pictures",
         avi_damage::withoutIndex(withDecoyBefore(withDecoyBefore(avi, 70, "\x93\x17\xE2\x05"), 30, "\xC4\x01\x7F\x88")),
         whole, every, 0, "2 chunks taken for pictures by their first bytes alone"},
        {"without an index, a decoy and a picture chunk named 00lc",
         avi_damage::withoutIndex(withDecoyBefore(avi_damage::withPictureNamed(avi, middle, "00lc"), 20, "\x93\x17\xE2\x05")),
         whole, every, 0, "1 chunk taken for pictures by their first bytes alone"},
    };
}

// What the cases of renamedCases are called in test names, in its order.
constexpr const char* kRenamedNames[] = {"PaddingNamed01wb",   "MencodersPaddingNamed01wb",
                                         "MencodersPaddingTwoBytesShort", "PictureNamedIdx1",
                                         "PictureNamedRIFF",   "IndexNamedRIFF",     "HeaderListTypedHdrX", "StreamListTypedStrX", "InfoListTypedMovi",
                                         "UnindexedPictureNamedIdx1", "UnindexedPictureNamedRIFF",
                                         "SoundNamed01dc",     "SoundNamed00dc",
                                         "PictureNamed01wb",   "PictureWrittenTwice", "DecoyPutInAfterTheIndex",
                                         "DecoyPutInPastTheIndexsPlaces",
                                         "UnindexedPictureNamed00lc", "UnindexedTwoDecoys",
                                         "UnindexedDecoyAndPictureNamed00lc"};

class ZembPlayRenamedChunkTest : public ::testing::TestWithParam<int> {};

// Before: the padding renamed opened as 0 s and showed nothing; a picture
// chunk named "idx1" ended the movie at it; one named "RIFF" stopped the
// sound ("The AVI file's header runs past 8 MB ...") and lost pictures, and
// without an index refused the movie so; the index named "RIFF" refused it
// ("the file holds no video stream that the player can read"); mencoder's
// padding two bytes short refused it ("its header is damaged: the player
// cannot find where its pictures begin"). Without an index a picture chunk
// named "idx1" or "RIFF" was passed over, and every picture after it came
// a picture time early ("3 s").
TEST_P(ZembPlayRenamedChunkTest, CostsNoMoreThanWhatItDamages) {
    const std::string original = test_support::fixtureMedia("make-player-media.sh", "player", "numbered-bf-4s.avi");
    ASSERT_FALSE(original.empty());
    const std::string avi = TempFolder::read(original);
    ASSERT_NE(paddingBeforeMovi(avi), std::string::npos);
    const std::vector<RenamedCase> cases = renamedCases(avi);
    // A case added to the table without a name here would go untested.
    ASSERT_EQ(cases.size(), std::size(kRenamedNames));
    const RenamedCase& c = cases.at(static_cast<size_t>(GetParam()));
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty()) << "the movie lacks what the case damages";
    TempFolder folder;
    const std::string movie = folder.write("renamed.avi", c.bytes);
    const std::string pictures = folder.file("pictures.yuv");
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    std::string output;
    // Every picture is kept however late it comes: the pictures shown are
    // counted against the movie's, none excused as dropped. The log's lines
    // come on the tool's standard error.
    EXPECT_EQ(test_support::runProgramWithInput({toolPath(), "--no-video", "--keep-late", "--pictures", pictures, movie},
                                                "", test_support::Input::closed, &output),
              0);
    SCOPED_TRACE(output);
    std::map<std::string, std::string> fields = report(output);
    EXPECT_EQ(fields["opened"], c.opened);
    EXPECT_EQ(fields["first failure"], "none");
    EXPECT_GE(logLinesWith(output, c.told), 1);
    const std::vector<std::string> numbered = numberedPatternLuma(kPictures);
    const ShownPictures played = shownPictures(pictures, numbered, kPatternWidth, kPatternHeight);
    EXPECT_EQ(played.shown.size(), c.pictures.size());
    std::vector<double> places;
    for (const int n : c.pictures) places.push_back(pictureTime(n));
    EXPECT_NO_FATAL_FAILURE(expectSuccessionButSkipped(played, c.pictures, places, 0));
    EXPECT_EQ(expectFfmpegsPicturesButSkipped(movie, played.shown, 0, numbered, 0), c.beyondFfmpeg);
}

INSTANTIATE_TEST_SUITE_P(Renamed, ZembPlayRenamedChunkTest,
                         ::testing::Range(0, static_cast<int>(std::size(kRenamedNames))),
                         [](const ::testing::TestParamInfo<int>& info) { return kRenamedNames[info.param]; });

}  // namespace
