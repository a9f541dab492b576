// tools/zemb-play over movies joined from parts of other encodes without
// coding again (ffmpeg's concat with -c copy, in AVI and in MP4, packed
// parts among them, a later part of a smaller size): played through each
// boundary and after a seek into any part, or back across one, every
// picture comes once, in order, at its own time, as each part alone plays,
// and each click of the sound where playing from the start puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "DecoderTestMedia.h"
#include "ReferencePictures.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "ZembPlayHarness.h"

namespace {

using namespace zemb_play;
using test_support::Input;

// Encodes of ffmpeg's other MPEG-4 encoder joined without coding again:
// pictures in order, then packed ones, then in order again, the packing
// starting after the first 64 chunks (7 s) or within them (4 s), in AVI
// and remuxed into MP4, and two packed parts of the same settings, whose
// first ends before the placeholder of its last reference. Played from the
// start, and from a seek into each kind of part, each picture comes once,
// in order, at its own place, the key picture the seek chose first, every
// picture of ffmpeg's decode from there on but those dropped as late, and
// each picture with picture 12 of a second keeps in step with the click
// its sound holds there, as ffmpeg's decode of the sound puts it.
TEST(ZembPlayPackedTest, JoinedEncodesPlayAndSeekAsEachPartAlone) {
    const std::vector<std::string> source = testPatternLuma(175);
    ASSERT_EQ(source.size(), 175u);
    const struct {
        const char* name;
        const char* seek;
        // The picture shown first: the movie's first, or the first key
        // picture shown at or after the share of its pictures (175 in the
        // 7 s join, 100 in the others; a key picture every 25 of each
        // part): 100 for 50 % (87.5), 25 for 20 %, 75 for 75 %, 50 for 50 %.
        int first;
        // The first picture of a part that follows a packed one, or 0 where
        // none does. A packed part holds one chunk more than its pictures
        // (an empty chunk for each picture of its delay, and one more where
        // its sound begins), so from there on picture n stands at n + 1
        // picture times.
        int lateFrom;
    } cases[] = {{"joined-packed-7s.avi", nullptr, 0, 125},  {"joined-packed-7s.avi", "50", 100, 125},
                 {"joined-packed-7s.mp4", "50", 100, 125},   {"joined-packed-4s.avi", "20", 25, 0},
                 {"joined-packed-4s.mp4", "20", 25, 0},      {"joined-packed-4s.avi", "75", 75, 0},
                 // Two packed parts: the second (from 50) follows the first.
                 {"joined-packed-twice-4s.avi", nullptr, 0, 50},
                 {"joined-packed-twice-4s.avi", "20", 25, 50},
                 {"joined-packed-twice-4s.avi", "50", 50, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName(c.name, c.seek));
        const std::string movie = playerMovie(c.name);
        ASSERT_FALSE(movie.empty());
        // Where picture n stands in the movie.
        const auto placeOf = [&c](int n) { return 40.0 * (n + (c.lateFrom > 0 && n >= c.lateFrom ? 1 : 0)); };
        TempFolder folder;
        PatternPlay play;
        ASSERT_NO_FATAL_FAILURE(playPattern(movie, c.seek, source, folder, Sound::kept, &play));
        SCOPED_TRACE(play.output);
        ASSERT_NO_FATAL_FAILURE(expectInOrderFrom(play.pictures, {c.first, 0.0}, placeOf));
        expectFfmpegsPicturesButSkipped(movie, play.pictures.shown, c.first, source, play.skipped());
        EXPECT_GT(expectClicksWithTheirFlashes(movie, play, placeOf), 0u) << "no flash compared";
    }
}

// Two MP4 parts of ffmpeg's own encoder joined with -c copy, each written
// with composition offsets, where one has B pictures and the other none, or
// both have: the join keeps only the first part's stream headers; and three
// parts joined in AVI and remuxed, the last one packed. Played through the
// boundary and from a seek to the second part's key picture, every picture
// comes once, in order, each a picture time after the one before, as ffmpeg
// times them, but where the file leaves a gap.
TEST(ZembPlayMp4JoinsTest, EveryPictureOfThePartBoundaryAtItsTime) {
    const std::vector<std::string> source = testPatternLuma(150);
    ASSERT_EQ(source.size(), 150u);
    const struct {
        const char* name;
        const char* seek;
        // The picture shown first, and when (ms): the movie's first at its
        // composition time (the MP4 joins start their pictures 25 ms in,
        // after the sound's priming of 1105 samples at 44.1 kHz), or the
        // key picture a seek lands on, at 0.
        int first;
        double at;
        // The movie's pictures, and the one before which every picture is
        // checked: the packed part of the three-part join holds no picture
        // 148 (its encoder left out the last B picture and its
        // placeholder), so its pictures are checked up to 147.
        int count;
        int checkedBefore;
        // The first picture after a gap the file leaves in its places (none:
        // -1), and the picture times the picture before it stands.
        int afterGap;
        int gap;
    } cases[] = {
        {"joined-bf-after-4s.mp4", nullptr, 0, 25.0, 100, 100, -1, 0},
        {"joined-bf-after-4s.mp4", "50", 50, 0.0, 100, 100, -1, 0},
        {"joined-bf-first-4s.mp4", nullptr, 0, 25.0, 100, 100, -1, 0},
        {"joined-bf-first-4s.mp4", "50", 50, 0.0, 100, 100, -1, 0},
        {"joined-bf-both-4s.mp4", nullptr, 0, 25.0, 100, 100, -1, 0},
        {"joined-bf-both-4s.mp4", "50", 50, 0.0, 100, 100, -1, 0},
        // The second part from the other encoder, written straight to MP4
        // (B pictures, no composition offsets, its stream headers in its
        // decoder configuration alone, which the join drops): its key
        // picture's sample lasts three picture times, so picture 49 stands
        // four, as the file has it. Its first pictures tell the decoder
        // that the stream reorders from picture 50 on, and not before: a
        // seek into the first part (10 %: key picture 25) reads that part's
        // pictures alone for their order. Its encoder leaves out
        // pictures 97 and 98 (its last B pictures): the pictures are checked
        // up to 96. (Pictures 51 and 52 were lost and 53 stood four picture
        // times, played through and from the seek to 10 %.) A seek past
        // the join's key picture (90 %: the second group's, 75) reads no
        // picture of the first part, and is told the order by its key
        // sample all the same (it showed picture 78 four times, 75 to 77
        // lost).
        {"joined-other-bf-after-4s.mp4", nullptr, 0, 25.0, 100, 97, 50, 4},
        {"joined-other-bf-after-4s.mp4", "10", 25, 0.0, 100, 97, 50, 4},
        {"joined-other-bf-after-4s.mp4", "50", 50, 0.0, 100, 97, -1, 0},
        {"joined-other-bf-after-4s.mp4", "90", 75, 0.0, 100, 97, -1, 0},
        // The three-part join (in order, with B pictures, packed): 40 %
        // (60) lands on the key picture of chunk 75, picture 77, which its
        // part shows after the two B pictures the file holds after it. The
        // remux leaves a gap of two picture times in the decoding times
        // before the packed part's key sample, so picture 99 stands two
        // picture times (its sound tells the same: each click sits within
        // 3 ms of where the part before puts it).
        {"joined-three-6s.mp4", "40", 77, 0.0, 150, 147, 100, 2},
        // 60 % (90) lands on the packed part's first key picture, 100: its
        // key sample's place counts without the gap before it.
        {"joined-three-6s.mp4", "60", 100, 0.0, 150, 147, -1, 0},
        // The same join left in AVI: two empty chunks before the packed
        // part leave picture 99 three picture times.
        {"joined-three-6s.avi", "40", 77, 0.0, 150, 147, 100, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName(c.name, c.seek));
        const std::string movie = playerMovie(c.name);
        ASSERT_FALSE(movie.empty());
        TempFolder folder;
        PatternPlay play;
        ASSERT_NO_FATAL_FAILURE(playPattern(movie, c.seek, source, folder, Sound::discarded, &play));
        SCOPED_TRACE(play.output);
        const ShownPictures& played = play.pictures;
        ASSERT_NO_FATAL_FAILURE(expectFirstShown(played, {c.first, c.at}));
        ShownPictures checked;
        for (size_t i = 0; i < played.shown.size() && played.shown[i] < c.checkedBefore; ++i) {
            checked.shown.push_back(played.shown[i]);
            checked.times.push_back(played.times[i]);
        }
        const std::vector<int> succession = picturesFromTo(c.first, c.checkedBefore);
        std::vector<double> places = pictureTimePlaces(succession);
        for (size_t k = 0; k < succession.size(); ++k) {
            if (c.afterGap >= 0 && succession[k] >= c.afterGap) places[k] += 40.0 * (c.gap - 1);
        }
        expectSuccessionButSkipped(checked, succession, places, play.skipped());
        EXPECT_EQ(played.shown.back(), c.count - 1);
    }
}

// Where the click of each second of a movie of the test pattern is heard
// against its flash (picture 12 of that second), second by second (ms):
// played by zemb-play from `seek` (from the start without one), or as
// ffmpeg decodes the whole movie (its pictures at 25 a second).
std::map<int, double> zembClicksAgainstFlashes(const std::string& movie, const char* seek,
                                               const std::vector<std::string>& source) {
    TempFolder folder;
    PatternPlay play;
    playPattern(movie, seek, source, folder, Sound::kept, &play);
    return clicksAgainstFlashes(play.pictures.shown, play.pictures.times,
                                clickTimes(decoder_test::samples(TempFolder::read(play.sound))));
}

// The same as ffmpeg plays the whole movie: each picture at the time its
// frame list gives it, the sound after the silence its start time puts
// first.
std::map<int, double> ffmpegClicksAgainstFlashes(const std::string& movie, const std::vector<std::string>& source) {
    TempFolder folder;
    const std::string pictures = folder.file("ffmpeg.yuv");
    std::string log;
    test_support::runProgramWithInput({"ffmpeg", "-nostdin", "-y", "-c:v", "mpeg4", "-i", movie, "-map", "0:v", "-vf",
                                       "showinfo", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                                       pictures},
                                      "", Input::closed, &log);
    std::vector<double> times;
    for (size_t at = log.find("pts_time:"); at != std::string::npos; at = log.find("pts_time:", at + 1)) {
        times.push_back(1000.0 * std::strtod(log.c_str() + at + 9, nullptr));
    }
    std::string start;
    test_support::runProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                              "stream=start_time", "-of", "csv=p=0", movie},
                             &start);
    std::vector<double> clicks = clickTimes(decoder_test::ffmpegPcm(movie));
    for (double& click : clicks) click += 1000.0 * std::strtod(start.c_str(), nullptr);
    return clicksAgainstFlashes(
        sourceIndices(lumaPlanes(TempFolder::read(pictures), kPatternWidth, kPatternHeight), source), times, clicks);
}

// Joined movies (ffmpeg's concat with -c copy of parts each with its own
// MP3 sound): after a seek into any part each click is heard against its
// flash where playing the movie from its start puts it, within 10 ms: under
// half a frame of sound (26 ms), which a seek that starts the sound a frame
// off would move it by. In an MP4 join the
// sound track's durations leave out the encoder's priming of the part after
// the boundary and the padding before it (37.6 ms), which the decoded sound
// holds: the sound keeps the table's times, so the click of the second part
// sits with its flash played through and after a seek (ffmpeg's decode,
// which plays every frame whole, puts it 37.6 ms after it). Each line printed
// gives the click against the flash of the first second compared: played
// through, after the seek, and ffmpeg's (its own frame list and decode;
// ffmpeg's frame list puts every picture of a packed part four picture
// times after its place).
TEST(ZembPlayJoinsSoundTest, AfterASeekEachClickSitsWhereThePlayFromTheStartPutsIt) {
    const struct {
        const char* name;
        int pictures;
        const char* seek;
        double tolerance;
    } cases[] = {
        {"joined-bf-first-4s.mp4", 100, "50", 10.0}, {"joined-bf-first-4s.mp4", 100, "70", 10.0},
        {"joined-bf-after-4s.mp4", 100, "50", 10.0}, {"joined-bf-after-4s.mp4", 100, "70", 10.0},
        {"joined-bf-both-4s.mp4", 100, "50", 10.0},
        // Joined in AVI (and remuxed), where the sound's times are its
        // frames': into the part with B pictures (40 %: picture 77), into
        // the packed part at its first key picture (60 %: 100) and at a
        // later one (70 %: 125).
        {"joined-three-6s.mp4", 150, "40", 10.0},
        {"joined-three-6s.mp4", 150, "60", 10.0},
        {"joined-three-6s.mp4", 150, "70", 10.0},
        {"joined-three-6s.avi", 150, "70", 10.0},
        {"joined-packed-7s.avi", 175, "75", 10.0},
        {"joined-packed-7s.mp4", 175, "75", 10.0},
    };
    std::map<std::string, std::map<int, double>> playedThrough;
    std::map<std::string, std::map<int, double>> ffmpegThrough;
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName(c.name, c.seek));
        const std::string movie = playerMovie(c.name);
        ASSERT_FALSE(movie.empty());
        const std::vector<std::string> source = testPatternLuma(c.pictures);
        ASSERT_EQ(source.size(), static_cast<size_t>(c.pictures));
        if (playedThrough.count(c.name) == 0) {
            playedThrough[c.name] = zembClicksAgainstFlashes(movie, nullptr, source);
            ffmpegThrough[c.name] = ffmpegClicksAgainstFlashes(movie, source);
        }
        const std::map<int, double>& through = playedThrough[c.name];
        const std::map<int, double> sought = zembClicksAgainstFlashes(movie, c.seek, source);
        // A flash dropped as late (on a loaded machine) is not compared.
        int first = -1;
        for (const auto& [second, offset] : sought) {
            if (through.count(second) == 0) continue;
            EXPECT_NEAR(offset, through.at(second), c.tolerance) << "the click of second " << second;
            if (first < 0) first = second;
        }
        ASSERT_GE(first, 0) << "no flash shown both played through and after the seek";
        const auto ffmpeg = ffmpegThrough[c.name].find(first);
        std::cout << c.name << " --seek " << c.seek << ": the click of second " << first << " against its flash "
                  << through.at(first) << " ms played through, " << sought.at(first) << " ms after the seek, ffmpeg "
                  << (ffmpeg != ffmpegThrough[c.name].end() ? std::to_string(ffmpeg->second) : std::string("-"))
                  << " ms\n";
    }
}

// Parts joined in AVI and remuxed to MP4 (no composition offsets), played
// from the start: every picture once, in order, at the file's own times, as
// ffmpeg times them, but for the key picture of a part with B pictures
// after one in order, which stands a picture time longer: the part holds
// its pictures back a picture time for them, which the decoder learns only
// as it decodes its key picture (ffmpeg shows it a picture later, the
// picture before it 80 ms).
TEST(ZembPlayMp4JoinsTest, JoinedInAviEveryPictureOnceFromTheStart) {
    const std::vector<std::string> source = testPatternLuma(150);
    ASSERT_EQ(source.size(), 150u);
    const struct {
        const char* name;
        int count;
        // Pictures that stand longer, and how many picture times: the
        // first (0), for which the joiner leaves a picture time empty
        // after it; the key picture of the part with B pictures (50, 75)
        // after one in order, in the MP4 form (in AVI that part is shown a
        // picture time earlier, as any AVI of it); the last before the
        // packed part (99), for the gap the file leaves before its key
        // picture (two picture times in MP4, three in AVI); 147, where the
        // packed part lacks picture 148.
        std::map<int, int> standLonger;
        // The picture the file lacks (none: -1).
        int absent;
    } cases[] = {
        {"joined-three-6s.mp4", 150, {{0, 2}, {50, 2}, {99, 2}, {147, 2}}, 148},
        {"joined-three-6s.avi", 150, {{0, 2}, {99, 3}, {147, 2}}, 148},
        {"joined-remux-bf-after-5s.mp4", 125, {{0, 2}, {75, 2}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string movie = playerMovie(c.name);
        ASSERT_FALSE(movie.empty());
        TempFolder folder;
        PatternPlay play;
        ASSERT_NO_FATAL_FAILURE(playPattern(movie, nullptr, source, folder, Sound::discarded, &play));
        SCOPED_TRACE(play.output);
        std::vector<int> expected;
        std::vector<double> places;
        for (int k = 0; k < c.count; ++k) {
            if (k == c.absent) continue;
            const auto longer = expected.empty() ? c.standLonger.end() : c.standLonger.find(expected.back());
            const int stands = longer != c.standLonger.end() ? longer->second : 1;
            places.push_back(expected.empty() ? 0.0 : places.back() + 40.0 * stands);
            expected.push_back(k);
        }
        ASSERT_NO_FATAL_FAILURE(expectFirstShown(play.pictures, {0, 0.0}));
        expectSuccessionButSkipped(play.pictures, expected, places, play.skipped());
    }
}

// Joined parts with B pictures and without, a seek into a later part, then
// a click back into an earlier one once pictures have been shown there
// (zemb-play's --then-seek): from the key picture the second seek chose the
// pictures come as after a seek there from a fresh open, each once, at its
// time; the decoder does not go on reordering (or in order) as the part it
// left did.
TEST(ZembPlayMp4JoinsTest, ASeekBackAcrossAJoinPlaysAsASeekThereAlone) {
    constexpr size_t compared = 40;
    const std::vector<std::string> source = testPatternLuma(150);
    ASSERT_EQ(source.size(), 150u);
    const struct {
        const char* name;
        const char* seek;
        const char* back;
    } cases[] = {
        {"joined-bf-after-4s.mp4", "75", "20"},
        {"joined-bf-first-4s.mp4", "75", "20"},
        {"joined-three-6s.mp4", "90", "45"},
        {"joined-three-6s.mp4", "60", "10"},
        {"joined-three-6s.avi", "90", "45"},
        {"joined-remux-bf-first-4s.mp4", "90", "10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " --seek " + c.seek + " --then-seek " + c.back);
        const std::string movie = playerMovie(c.name);
        ASSERT_FALSE(movie.empty());
        // The movie's pictures: those ffmpeg's decode holds, in the order
        // of the source (it decodes a join's B pictures in their coded
        // order where the part's stream headers are not the first part's).
        std::vector<int> moviePictures =
            sourceIndices(test_support::ffmpegLuma(movie, kPatternWidth, kPatternHeight), source);
        std::sort(moviePictures.begin(), moviePictures.end());
        moviePictures.erase(std::unique(moviePictures.begin(), moviePictures.end()), moviePictures.end());
        TempFolder folder;
        PatternPlay seekBack;
        ASSERT_NO_FATAL_FAILURE(playPattern(movie, c.seek, source, folder, Sound::discarded, &seekBack, c.back));
        SCOPED_TRACE(seekBack.output);
        const ShownPictures& both = seekBack.pictures;
        ASSERT_EQ(both.times.size(), both.shown.size());
        // The movie's time starts again where the second seek's key picture
        // is shown.
        size_t from = both.times.size();
        for (size_t i = 1; i < both.times.size(); ++i) {
            if (both.times[i] <= both.times[i - 1]) from = i;
        }
        ASSERT_LT(from, both.times.size()) << "no second seek";
        TempFolder aloneFolder;
        PatternPlay aloneOnly;
        ASSERT_NO_FATAL_FAILURE(playPattern(movie, c.back, source, aloneFolder, Sound::discarded, &aloneOnly));
        SCOPED_TRACE(aloneOnly.output);
        const ShownPictures& alone = aloneOnly.pictures;
        ASSERT_GE(alone.shown.size(), compared);
        ASSERT_GE(both.shown.size() - from, compared);
        EXPECT_EQ(both.shown[from], alone.shown[0]);
        EXPECT_DOUBLE_EQ(both.times[from], alone.times[0]);
        // The first `compared` pictures played alone, and those played after
        // the seek back up to the last of them: each picture of the movie
        // from the first shown to that one, shown by both at the same time. (The movie's pictures are counted, not
        // those either play showed: a picture both lost would be missing
        // from the succession and so from the count.)
        const int last = alone.shown[compared - 1];
        ShownPictures after;
        for (size_t i = from; i < both.shown.size() && both.shown[i] <= last; ++i) {
            after.shown.push_back(both.shown[i]);
            after.times.push_back(both.times[i]);
        }
        std::map<int, double> places;
        for (const ShownPictures* played : {&alone, static_cast<const ShownPictures*>(&after)}) {
            for (size_t i = 0; i < played->shown.size() && played->shown[i] <= last; ++i) {
                if (played->shown[i] >= 0) places.emplace(played->shown[i], played->times[i]);
            }
        }
        std::vector<int> succession;
        for (const int picture : moviePictures) {
            if (picture >= alone.shown[0] && picture <= last) succession.push_back(picture);
        }
        std::vector<double> times;
        for (const int picture : succession) {
            const auto place = places.find(picture);
            times.push_back(place != places.end() ? place->second : std::nan(""));
        }
        const ShownPictures aloneCompared{{alone.shown.begin(), alone.shown.begin() + compared},
                                          {alone.times.begin(), alone.times.begin() + compared}};
        expectSuccessionButSkipped(aloneCompared, succession, times, aloneOnly.skipped());
        expectSuccessionButSkipped(after, succession, times, seekBack.skipped());
    }
}

// Two encodes joined where the second is smaller (64 x 48, then 48 x 32 from
// its own key picture with its own layer header): every picture of the
// second was counted as shown and none came, nothing said. The decoder now
// follows the header at the key picture; its pictures come in the corner
// of the frame the movie opened at, each as the second encode alone plays.
TEST(ZembPlayTest, AKeyPictureOfASmallerSizeIsFollowed) {
    TempFolder folder;
    const auto encode = [&folder](const char* size, const std::string& name) {
        const std::string path = folder.file(name);
        test_support::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                  std::string("testsrc2=size=") + size + ":rate=25", "-t", "2", "-c:v", "mpeg4",
                                  "-g", "25", "-bf", "0", "-f", "m4v", path},
                                 nullptr);
        return TempFolder::read(path);
    };
    const auto mux = [&folder](const std::string& stream, const std::string& name) {
        const std::string in = folder.write(name + ".m4v", stream);
        const std::string out = folder.file(name);
        test_support::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-r", "25", "-f", "m4v", "-i", in, "-c", "copy",
                                  "-vtag", "ZB50", "-strict", "unofficial", out},
                                 nullptr);
        return out;
    };
    const std::string large = encode("64x48", "large.m4v");
    const std::string small = encode("48x32", "small.m4v");
    ASSERT_FALSE(large.empty() || small.empty());
    const std::string joined = mux(large + small, "joined.avi");
    const std::string alone = mux(small, "small.avi");
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    const auto play = [&folder](const std::string& movie, const char* opened) {
        std::string output;
        const std::string pictures = folder.file("pictures.yuv");
        EXPECT_EQ(playKeepingPictures(movie, nullptr, pictures, &output), 0);
        EXPECT_EQ(report(output)["opened"], opened) << output;
        EXPECT_EQ(report(output)["first failure"], "none") << output;
        return TempFolder::read(pictures);
    };
    const std::vector<std::string> shown = lumaPlanes(play(joined, "64x48, 4 s, without sound"), 64, 48);
    const std::vector<std::string> own = lumaPlanes(play(alone, "48x32, 2 s, without sound"), 48, 32);
    ASSERT_EQ(own.size(), 50u);
    // The second encode's pictures: the 48 x 32 corner of each, in order.
    std::vector<size_t> places;
    for (const std::string& picture : shown) {
        std::string corner;
        for (size_t row = 0; row < 32; ++row) corner += picture.substr(row * 64, 48);
        const auto found = std::find(own.begin(), own.end(), corner);
        if (found != own.end()) places.push_back(static_cast<size_t>(found - own.begin()));
    }
    ASSERT_GE(places.size(), 45u);
    EXPECT_EQ(places.front(), 0u);
    EXPECT_EQ(places.back(), 49u);
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
}

}  // namespace
