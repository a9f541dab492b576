// tools/zemb-play over a movie of numbered pictures one of whose chunks is
// renamed, or whose padding before the movi list has a damaged size: each
// costs no more than what it damages. The pictures shown are known by
// their number, and set against ffmpeg's decode of the same damaged file:
// every picture ffmpeg decodes is shown, and with the index the picture of
// a renamed chunk as well, which ffmpeg leaves out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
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

std::string withIndexRenamed(std::string avi, const std::string& name) {
    avi.replace(avi.rfind("idx1"), 4, name);
    return avi;
}

std::vector<int> everyPictureBut(int lost) {
    std::vector<int> pictures;
    for (int n = 0; n < kPictures; ++n) {
        if (n != lost) pictures.push_back(n);
    }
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
    const std::vector<int> every = everyPictureBut(-1);
    const std::vector<int> but49 = everyPictureBut(49);
    const char* whole = "160x120, 4 s, with sound";
    const char* lessOne = "160x120, 3 s, with sound";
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
        {"without an index, a picture chunk named idx1", unindexed("idx1"), lessOne, but49, 0,
         "is named \"idx1\" inside the movie data"},
        {"without an index, a picture chunk named RIFF", unindexed("RIFF"), lessOne, but49, 0,
         "is named \"RIFF\" inside the movie data"},
    };
}

// What the cases of renamedCases are called in test names, in its order.
constexpr const char* kRenamedNames[] = {"PaddingNamed01wb",   "MencodersPaddingNamed01wb",
                                         "MencodersPaddingTwoBytesShort", "PictureNamedIdx1",
                                         "PictureNamedRIFF",   "IndexNamedRIFF",
                                         "UnindexedPictureNamedIdx1", "UnindexedPictureNamedRIFF"};

class ZembPlayRenamedChunkTest : public ::testing::TestWithParam<int> {};

// Before: the padding renamed opened as 0 s and showed nothing; a picture
// chunk named "idx1" ended the movie at it; one named "RIFF" stopped the
// sound ("The AVI file's header runs past 8 MB ...") and lost pictures, and
// without an index refused the movie so; the index named "RIFF" refused it
// ("the file holds no video stream that the player can read"); mencoder's
// padding two bytes short refused it ("its header is damaged: the player
// cannot find where its pictures begin").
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
    TempFolder folder;
    const std::string movie = folder.write("renamed.avi", c.bytes);
    const std::string pictures = folder.file("pictures.yuv");
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    std::string output;
    // The log's lines come on the tool's standard error.
    EXPECT_EQ(test_support::runProgramWithInput({toolPath(), "--no-video", "--pictures", pictures, movie}, "",
                                                test_support::Input::closed, &output),
              0);
    SCOPED_TRACE(output);
    std::map<std::string, std::string> fields = report(output);
    EXPECT_EQ(fields["opened"], c.opened);
    EXPECT_EQ(fields["first failure"], "none");
    EXPECT_GE(logLinesWith(output, c.told), 1);
    const std::vector<std::string> numbered = numberedPatternLuma(kPictures);
    const ShownPictures played = shownPictures(pictures, numbered, kPatternWidth, kPatternHeight);
    const long skipped = skippedPictures(output);
    EXPECT_EQ(static_cast<long>(played.shown.size()) + skipped, static_cast<long>(c.pictures.size()));
    // Where a picture is lost, those after it are not timed here.
    const bool whole = c.pictures.size() == static_cast<size_t>(kPictures);
    std::vector<double> places;
    for (const int n : c.pictures) places.push_back(whole ? pictureTime(n) : std::numeric_limits<double>::quiet_NaN());
    EXPECT_NO_FATAL_FAILURE(expectSuccessionButSkipped(played, c.pictures, places, skipped));
    EXPECT_EQ(expectFfmpegsPicturesButSkipped(movie, played.shown, 0, numbered, skipped), c.beyondFfmpeg);
}

INSTANTIATE_TEST_SUITE_P(Renamed, ZembPlayRenamedChunkTest,
                         ::testing::Range(0, static_cast<int>(std::size(kRenamedNames))),
                         [](const ::testing::TestParamInfo<int>& info) { return kRenamedNames[info.param]; });

}  // namespace
