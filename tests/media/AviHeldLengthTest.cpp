// AVI movies whose headers or indexes disagree with what the file holds,
// made by the tests' own RIFF writer (the extended ones rewritten into three
// parts by AviExtendedForm.h): the pictures that play, at their times, and
// the length shown come from the chunks the file holds.
//
// Each showed another length: an extended movie cut short the length its
// headers announce (and, cut in its second part, its every part was read by
// its chunks);
// one whose second part's standard index counts half its pictures the
// pictures named (every picture played all the same); one whose standard
// index names a picture over another picture or over a sound chunk a
// picture too many; a movie without an index whose movi list size and
// stream length lie millions of seconds; an extended movie whose first
// form's size covers the whole file its first part only.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AviExtendedForm.h"
#include "AviModelHarness.h"
#include "RiffWriter.h"
#include "TempFolder.h"
#include "http/RecordingLog.h"
#include "players/media/IndexAVI.h"

namespace {

using avi_extended::Damage;
using avi_model_test::AviMedia;
using avi_model_test::Delivery;

// Pictures at 25 a second, a key picture every 10, each followed by its
// sound chunk; each picture's bytes carry its number.
riff_test::AviLayout movieOf(int pictures) {
    riff_test::AviLayout layout = riff_test::plainMovie(pictures, 24, 10, 1, 16);
    int picture = 0;
    for (riff_test::MoviPiece& piece : layout.movi) {
        if (piece.fourCC != "00dc") continue;
        const std::string number = std::to_string(picture++);
        piece.payload.replace(8, number.size(), number);
    }
    return layout;
}

// 5.96 s, shown as 5 s: one picture more is 6 s.
constexpr int kPictures = 149;

// The movie in three parts (49, 50 and 50 pictures), its indexes damaged so.
avi_extended::ExtendedFile extended(Damage damage) {
    const std::string plain = riff_test::buildAvi(movieOf(kPictures)).bytes;
    avi_extended::Layout layout;
    layout.damage = damage;
    return avi_extended::extendedForm(avi_extended::readMovie(plain), layout);
}

// The payloads of the pictures at `positions` whose chunks the first
// `held` bytes hold whole.
std::vector<std::string> picturesHeld(const std::string& bytes, const std::vector<size_t>& positions, size_t held) {
    std::vector<std::string> pictures;
    for (const size_t at : positions) {
        const uint32_t size = avi_extended::read32(bytes, at + 4);
        if (at + 8 + size <= held) pictures.push_back(bytes.substr(at + 8, size));
    }
    return pictures;
}

struct Case {
    const char* name;
    std::string bytes;
    // The pictures that play, in order, one every 40 ms from 0.
    std::vector<std::string> pictures;
    // What the log says of the way the parts are indexed; null for none.
    const char* indexed;
};

std::vector<Case> cases() {
    std::vector<Case> made;
    const auto whole = [](const avi_extended::ExtendedFile& file) {
        return picturesHeld(file.bytes, file.picturePositions, file.bytes.size());
    };
    {
        // A download stopped in the middle of the second part, inside a
        // picture chunk: the second part's standard indexes, at the end of
        // its movi list, lie past the cut; the first part's "idx1" is whole.
        const avi_extended::ExtendedFile file = extended(Damage::none);
        // Cut in its first part, it holds one part and no index: its header
        // (the super indexes, the extended header) tells its format.
        const size_t early = file.picturePositions[30] + 12;
        made.push_back({"CutInItsFirstPart", file.bytes.substr(0, early),
                        picturesHeld(file.bytes, file.picturePositions, early), nullptr});
        const size_t cut = file.picturePositions[75] + 12;
        made.push_back({"CutInItsSecondPart", file.bytes.substr(0, cut),
                        picturesHeld(file.bytes, file.picturePositions, cut),
                        "are indexed, the first by its idx1, 0 by their standard indexes, 1 by their chunks"});
        // ... and without the first part's "idx1": its standard indexes
        // hold.
        std::string noIdx1 = file.bytes.substr(0, cut);
        noIdx1.replace(noIdx1.find("idx1"), 4, "JUNK");
        made.push_back({"CutInItsSecondPartWithoutIdx1", noIdx1, picturesHeld(file.bytes, file.picturePositions, cut),
                        "are indexed, 1 by their standard indexes, 1 by their chunks"});
    }
    {
        // Four parts cut in the third: the second part by its standard
        // indexes, the third by its chunks.
        const std::string plain = riff_test::buildAvi(movieOf(kPictures)).bytes;
        avi_extended::Layout layout;
        layout.parts = 4;
        const avi_extended::ExtendedFile file = avi_extended::extendedForm(avi_extended::readMovie(plain), layout);
        const size_t cut = file.forms[2] + (file.forms[3] - file.forms[2]) / 2;
        made.push_back({"FourPartsCutInTheThird", file.bytes.substr(0, cut),
                        picturesHeld(file.bytes, file.picturePositions, cut),
                        "are indexed, the first by its idx1, 1 by their standard indexes, 1 by their chunks"});
    }
    {
        // The first form's size written over with the file's (less the
        // form header's 8 bytes): the forms after it play all the same.
        avi_extended::ExtendedFile file = extended(Damage::none);
        avi_extended::write32(file.bytes, 4, static_cast<uint32_t>(file.bytes.size() - 8));
        made.push_back({"FirstFormsSizeCoversTheFile", file.bytes, whole(file),
                        "are indexed, the first by its idx1, 2 by their standard indexes, 0 by their chunks"});
    }
    for (const auto& [name, damage] : {std::pair{"SecondPartsIndexCountsHalfItsPictures", Damage::standardIndexCountHalved},
                                       std::pair{"SecondPartsIndexNamesAPictureOverAPicture", Damage::pictureOverlapsPicture},
                                       std::pair{"SecondPartsIndexNamesAPictureOverASound", Damage::pictureOverlapsSound}}) {
        const avi_extended::ExtendedFile file = extended(damage);
        made.push_back({name, file.bytes, whole(file),
                        "are indexed, the first by its idx1, 1 by their standard indexes, 1 by their chunks"});
    }
    {
        // A movie of 2 s without an index whose movi list claims 2 GB and
        // whose video stream header claims 2^31 - 16 pictures; the file
        // ends with its last chunk.
        riff_test::AviLayout layout = movieOf(50);
        layout.index = riff_test::IndexForm::none;
        layout.video.length = 0x7FFFFFF0u;
        riff_test::AviFile file = riff_test::buildAvi(layout);
        const size_t moviSize = static_cast<size_t>(file.moviDataStart) - 8;
        file.bytes.replace(moviSize, 4, riff_test::le32(0x7FFFFFF0u));
        std::vector<size_t> positions;
        for (size_t k = 0; k < file.positions.size(); k += 2) positions.push_back(static_cast<size_t>(file.positions[k]));
        made.push_back({"MoviSizeAndStreamLengthLie", file.bytes, picturesHeld(file.bytes, positions, file.bytes.size()),
                        nullptr});
    }
    return made;
}

TEST(AviHeldLength, PicturesAndLengthAreWhatTheFileHolds) {
    TempFolder folder;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.pictures.empty());
        RecordingLog log;
        AviMedia media;
        ASSERT_TRUE(media.open(folder.write("movie.avi", c.bytes)));
        // Whole seconds of the pictures that play.
        EXPECT_EQ(media.model()->duration(0), static_cast<double>(c.pictures.size() / 25));
        EXPECT_EQ(media.playModel()->getIndexAVI()->getVideoCount(), static_cast<int32_t>(c.pictures.size()));
        size_t played = 0;
        for (Delivery d = media.readFrame(); !d.end; d = media.readFrame(), ++played) {
            ASSERT_LT(played, c.pictures.size());
            EXPECT_TRUE(d.bytes == c.pictures[played]) << "picture " << played;
            EXPECT_DOUBLE_EQ(d.time, 40.0 * static_cast<double>(played)) << "picture " << played;
        }
        EXPECT_EQ(played, c.pictures.size());
        if (c.indexed != nullptr) {
            EXPECT_TRUE(log.mentions(c.indexed)) << c.indexed;
        }
    }
}

}  // namespace
