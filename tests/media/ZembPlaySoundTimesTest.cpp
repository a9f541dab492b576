// tools/zemb-play keeps the pictures in step with the sound: movies of a
// white flash once a second with a click in the sound beside it, whose
// click must be heard against its flash where ffmpeg's decode puts it, from
// the start and after a seek, whatever the file's times are made of (packed
// pictures, composition offsets, edit lists, cuts).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DecoderTestMedia.h"
#include "TempFolder.h"
#include "ZembPlayHarness.h"

namespace {

using namespace zemb_play;

// A packed movie with sound (a white flash once a second and a click with
// it), in AVI as the encoder's muxer interleaves it (one empty chunk more
// than the encoder's delay) and remuxed into MP4 (the empty chunks left out
// as a gap in the times), from its start and started at a share (the key
// picture at 2 s): each flash is shown at its own time, so its click is
// heard where ffmpeg's decode of the sound puts it relative to the flash.
// The pictures were 40 ms behind the sound in the AVI, 120 ms in the MP4;
// started at a share, the sound was 40 ms ahead of the pictures.
TEST(ZembPlayPackedTest, FlashesKeepInStepWithTheirClicks) {
    const struct {
        const char* name;
        const char* seek;
        // The second the movie starts at.
        int start;
    } cases[] = {{"sync-packed-4s.avi", nullptr, 0},
                 {"sync-packed-4s.mp4", nullptr, 0},
                 {"sync-packed-4s.avi", "50", 2},
                 {"sync-packed-4s.mp4", "50", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName(c.name, c.seek));
        const std::string movie = playerMovie(c.name);
        ASSERT_FALSE(movie.empty());
        TempFolder folder;
        const std::string pictures = folder.file("pictures.yuv");
        const std::string sound = folder.file("sound.pcm");
        setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);
        std::string output;
        ASSERT_EQ(playKeepingPictures(movie, c.seek, pictures, &output), 0);
        SCOPED_TRACE(output);

        constexpr size_t width = 320;
        constexpr size_t height = 240;
        const std::vector<std::string> shown = lumaPlanes(TempFolder::read(pictures), width, height);
        std::istringstream timesText(TempFolder::read(pictures + ".times"));
        // Picture 12 of each second is the flash, 480 ms into it.
        std::map<int, double> flashes;
        for (const std::string& picture : shown) {
            double time = 0.0;
            ASSERT_TRUE(static_cast<bool>(timesText >> time));
            const bool white = static_cast<unsigned char>(picture[width * (height / 2) + width / 2]) > 200;
            const int second = c.start + static_cast<int>(std::lround((time - 480.0) / 1000.0));
            if (white && flashes.count(second) == 0) flashes[second] = time;
        }
        const std::vector<double> heard = clickTimes(decoder_test::samples(TempFolder::read(sound)));
        const std::vector<double> decoded = clickTimes(decoder_test::ffmpegPcm(movie));
        ASSERT_EQ(decoded.size(), 4u);
        const size_t seconds = decoded.size() - static_cast<size_t>(c.start);
        ASSERT_EQ(heard.size(), seconds);
        expectClicksHeardButSkipped(heard.size(), flashes.size(), skippedPictures(output));
        for (const auto& [second, offset] : clicksAgainst(flashes, heard)) {
            ASSERT_LT(static_cast<size_t>(second), decoded.size());
            const double expected = decoded[static_cast<size_t>(second)] - (1000.0 * second + 480.0);
            EXPECT_NEAR(offset, expected, 2.0) << "the flash of second " << second << " shown at " << flashes[second]
                                               << " ms";
        }
    }
}

// MP4 movies whose pictures' times come from their composition offsets or,
// without them, from the order the pictures are coded in, stretch by
// stretch where parts of both kinds are joined. Played from the start and
// from a seek, the key picture the seek chose comes first, every picture
// once, in order, each a picture time after the one before (the first at
// the movie's time of its own), and the click of each second (with picture
// 12 of it) is heard as ffmpeg plays it against that picture: from its
// start, or after its own seek into that stretch of the movie.
TEST(ZembPlayMp4TimesTest, PicturesAtTheirTimesWithTheirSound) {
    const std::vector<std::string> source = testPatternLuma(175);
    ASSERT_EQ(source.size(), 175u);
    const struct {
        const char* name;
        const char* seek;
        // The picture shown first, and when (ms).
        int first;
        double at;
        // Where ffmpeg seeks for the same stretch (seconds, a picture's time
        // there, so that its pictures keep their places at 25 a second), if
        // it does.
        const char* ffmpegSeek;
        // How much later than this player ffmpeg shows the pictures (ms):
        // a packed stream's with the sample after theirs.
        double ffmpegLater = 0.0;
    } cases[] = {
        // A version 1 "ctts" (negative offsets): the first picture came
        // twice (it stood 80 ms) and every picture 40 ms after its sound,
        // from the start and after a seek.
        {"negative-cts-4s.mp4", nullptr, 0, 0.0, nullptr},
        {"negative-cts-4s.mp4", "50", 51, 0.0, "2.0"},
        // No edit list (no-edits-4s.mp4): ZembPlayWrittenSoundTimesTest,
        // against the file's times, which ffmpeg's decode leaves aside.
        // A packed remux cut with -ss 3.3 -c copy: the edit's media time
        // (180 ms) lies inside the sample at 160 ms, so the sample at 200
        // ms is the first shown, 20 ms into the movie, where the sound,
        // which starts at its own edit's media time (191.4 ms, the same
        // time of the movie before the cut), has it. ffmpeg shows that
        // sample at 0, 20 ms early, as in the cut without B pictures
        // (ZembPlayCutMovieTest), and each picture of the packed stream
        // with the sample after its own (40 ms late, as in the remux
        // before the cut). The cut keeps the key's sample, which stands the
        // packing's delay (120 ms) after the picture's place, and the sound
        // of that sample's time: the sound starts that much later, and each
        // click sits 25.1 ms after its flash, where the uncut movie and its
        // source have it, from the start as after a seek; ffmpeg has
        // -114.9 (the click came 94.9 ms before its flash).
        {"cut-packed-3s.mp4", nullptr, 80, 20.0, nullptr, 140.0},
        {"cut-packed-3s.mp4", "60", 125, 0.0, nullptr, 140.0},
        // Without composition offsets, parts with B pictures and without:
        // the reordering of the first 64 pictures held for the whole track
        // (a seek into the part without them passed over its key picture;
        // one into the part with them after 64 pictures without held its
        // key picture four picture times).
        // A packed encode without the empty chunks of its packing delay,
        // remuxed to MP4: no composition offsets, no gaps in the decoding
        // times, B pictures packed with the reference after them. After a
        // seek the key picture stood three picture times, every picture
        // after it two picture times late, and a seek to 25 % passed over
        // key picture 24 to 36; each click is compared with ffmpeg played
        // from the start (which shows the pictures a sample late, as in
        // the cut above).
        {"packed-noempty-2b-4s.mp4", nullptr, 0, 0.0, nullptr, 40.0},
        {"packed-noempty-2b-4s.mp4", "25", 24, 0.0, nullptr, 40.0},
        {"packed-noempty-2b-4s.mp4", "50", 60, 0.0, nullptr, 40.0},
        {"joined-remux-bf-first-4s.mp4", "62.5", 75, 0.0, "2.88"},
        {"joined-remux-bf-after-5s.mp4", "75", 102, 0.0, "4.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName(c.name, c.seek));
        const std::string movie = playerMovie(c.name);
        ASSERT_FALSE(movie.empty());
        TempFolder folder;
        PatternPlay play;
        ASSERT_NO_FATAL_FAILURE(playInOrder(movie, c.seek, source, {c.first, c.at}, folder, &play));
        SCOPED_TRACE(play.output);
        const std::vector<int>& shown = play.pictures.shown;
        const std::vector<double>& times = play.pictures.times;

        const FfmpegPlay ffmpeg = ffmpegPlays(movie, c.ffmpegSeek, folder);
        const std::vector<int> ffmpegShown = sourceIndices(ffmpeg.pictures, source);
        const std::vector<double> ffmpegClicks = clickTimes(ffmpeg.sound);
        const std::vector<double> heard = clickTimes(decoder_test::samples(TempFolder::read(play.sound)));
        // Each flash (picture 12 of a second) from the first picture shown
        // to the last is compared, shown or dropped as late: every picture
        // shown stands a picture time after the one before (checked above),
        // so where a loaded machine dropped the flash its time is that of
        // the picture shown nearest it, moved by the pictures between.
        int compared = 0;
        for (int flash = shown.front() - shown.front() % 25 + 12; flash <= shown.back(); flash += 25) {
            if (flash < shown.front()) continue;
            size_t nearest = 0;
            for (size_t i = 1; i < shown.size(); ++i) {
                if (std::abs(shown[i] - flash) < std::abs(shown[nearest] - flash)) nearest = i;
            }
            const double zembAt = times[nearest] + 40.0 * (flash - shown[nearest]);
            const auto at = std::find(ffmpegShown.begin(), ffmpegShown.end(), flash);
            ASSERT_NE(at, ffmpegShown.end()) << "ffmpeg shows no picture " << flash;
            const double ffmpegAt = 40.0 * static_cast<double>(at - ffmpegShown.begin());
            const auto near = [](const std::vector<double>& clicks, double time) {
                double best = 1e9;
                for (const double click : clicks) best = std::abs(click - time) < std::abs(best) ? click - time : best;
                return best;
            };
            EXPECT_NEAR(near(heard, zembAt), near(ffmpegClicks, ffmpegAt) + c.ffmpegLater, 10.0)
                << "the click against picture " << flash
                << (shown[nearest] == flash ? "" : " (dropped as late, timed by picture " +
                                                       std::to_string(shown[nearest]) + ")");
            ++compared;
        }
        // Every stretch played holds a flash: none compared is a fault.
        EXPECT_GT(compared, 0);
    }
}

}  // namespace
