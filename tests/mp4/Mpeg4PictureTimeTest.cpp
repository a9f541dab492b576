// The time each picture of an MP4 movie is shown at, through the MP4 chain,
// the decoder context and the core, against the picture ffmpeg shows then:
// movies as ffmpeg wrote them and with a few of their boxes changed as other
// writers leave them (edit lists, sample times, decoder configurations). The
// length shown goes with them, and what zemb-play reports of the movie.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BoxWriter.h"
#include "Mp4ModelHarness.h"
#include "Mp4TestSupport.h"
#include "MovieCuts.h"
#include "ReferencePictures.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
#include "http/RecordingLog.h"
#include "players/media/ColorSpaceList.h"
#include "players/media/VideoDecoderContext.h"
#include "players/media/VideoDecoderInterface.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "players/media/VideoFormat.h"

using mp4_test::EditEntry;

namespace {

// ffmpeg's display times of the pictures (seconds), in display order.
std::vector<double> ffprobePictureTimes(const std::string& path) {
    std::string output;
    test_support::runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
                              "-of", "csv=p=0", path},
                             &output);
    std::vector<double> times;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) times.push_back(std::stod(line));
    }
    return times;
}

// Opens the movie; a refusal is a failure of the case, told with its reason.
bool opened(mp4_model_test::Mp4Media& media, const std::string& path) {
    try {
        return media.open(path);
    } catch (const ZembException& e) {
        ADD_FAILURE() << "refused: " << e.getMessage();
        return false;
    }
}

// A picture the decoder put out: which of ffmpeg's pictures it is and the
// time it carries (ms).
struct Put {
    size_t picture = 0;
    double time = 0.0;
};

// Every picture the decoder puts out from the movie's start (or, for a
// share of 0 to 100, from a seek there), as the play loop gets them; those
// stamped before the movie's time 0 are decoded only to reach the first one
// shown. The pictures are ffmpeg's decode of `reference` (of the movie
// itself when empty).
std::vector<Put> picturesPut(const std::string& path, const std::string& reference = "", double seekPercent = -1.0) {
    mp4_model_test::Mp4Media media;
    std::vector<Put> put;
    if (!opened(media, path)) return put;
    media.model()->setVideoStream(0);
    VideoFormat* format = media.model()->getVideoFormat();
    VideoDecoderTavlonStrategy strategy;
    VideoDecoderContext context;
    context.setStrategy(&strategy);
    EXPECT_TRUE(context.open(format));
    format->setColorSpace(ColorSpace::YV12);
    format->setStride(format->getWidth());
    const size_t luma = static_cast<size_t>(format->getWidth()) * static_cast<size_t>(format->getHeight());
    std::string picture(luma * 3 / 2, '\0');
    format->setFrameBuffer(reinterpret_cast<unsigned char*>(&picture[0]));
    context.setInputFilter(media.model()->getVideoFilter());
    context.setMemoryBufferPool(&media.pool.pool);
    EXPECT_TRUE(context.setOutputFormat(ColorSpace::YV12));
    context.setPostProcessingLevel(0);
    EXPECT_EQ(media.model()->prepare(), 0);
    if (seekPercent >= 0.0) {
        media.model()->seek(seekPercent);
        context.reset();
    }
    const std::vector<std::string> pictures =
        test_support::ffmpegLuma(reference.empty() ? path : reference, format->getWidth(), format->getHeight());
    for (int32_t call = 0; call < 1000; ++call) {
        const int32_t answer = context.decode(format);
        if (answer == VideoDecoderInterface::noInput) break;
        if (answer != VideoDecoderInterface::pictureDecoded) continue;
        const test_support::Closest closest = test_support::closestPicture(picture.substr(0, luma), pictures);
        EXPECT_GE(closest.best, 35.0) << "call " << call << " shows no picture of the movie";
        put.push_back(Put{closest.index, format->getFrameTime()});
    }
    context.close();
    return put;
}

double lengthShown(const std::string& path) {
    mp4_model_test::Mp4Media media;
    return opened(media, path) ? media.model()->duration(0) : -1.0;
}

}  // namespace

// A track with B pictures: its decode times run a picture ahead of its
// pictures and its edit list takes that back, while the core shows each
// picture a call late. Every picture must carry its own display time, as
// ffmpeg puts it, not the time of the picture before (a picture shown 40 ms
// early, the sound that much late). The first picture comes a call early,
// while the core learns the order: a slot before its time, where the play
// loop passes over it.
TEST(Mpeg4PictureTime, EachPictureShownCarriesItsDisplayTime) {
    const std::string path = mp4_test::clipPath("mp4-22k-bframes.mp4");
    ASSERT_FALSE(path.empty());
    const std::vector<Put> put = picturesPut(path);
    ASSERT_GE(put.size(), 25u);
    const double slot = 40.0;  // the clip's 25 pictures a second
    for (size_t i = 0; i < put.size(); ++i) {
        const double expected = slot * static_cast<double>(put[i].picture) - (i == 0 ? slot : 0.0);
        EXPECT_NEAR(put[i].time, expected, slot / 4) << "output " << i << " shows picture " << put[i].picture;
    }
}

// A track with B pictures (its edit skips one picture of decode time), its
// edit list changed: each picture the play loop shows carries ffmpeg's
// display time, once; the first decoded picture, which lies before the
// edit's media time, is never shown, also after an empty edit (it was put
// 40 ms before the first picture's time, and then again at it). An empty
// edit before the pictures delays them and lengthens the movie, at most by
// the pictures' own length (49 days of it left the movie standing on its
// first picture). A version-1 list says what a version-0 one does.
TEST(Mpeg4PictureTime, EachPictureShowsOnceAtFfmpegsTimeAfterTheEdit) {
    const std::string clip = mp4_test::clipPath("mp4-22k-bframes.mp4");
    ASSERT_FALSE(clip.empty());
    const std::string original = mp4_test::readFile(clip);
    const std::vector<double> originalTimes = ffprobePictureTimes(clip);
    ASSERT_EQ(originalTimes.size(), 25u);
    struct Case {
        const char* what;
        std::vector<EditEntry> entries;
        uint8_t version;
        // Where ffmpeg and the player agree: the times to compare with.
        bool ffmpegTimes;
        double delay;
        double length;
    };
    const Case cases[] = {
        {"as ffmpeg wrote it", {{1000, 512}}, 0, true, 0.0, 1.0},
        {"64-bit", {{1000, 512}}, 1, true, 0.0, 1.0},
        {"an empty edit of 500 ms", {{500, -1}, {1000, 512}}, 0, true, 0.5, 1.0},
        {"an empty edit of 1 s, 64-bit", {{1000, -1}, {1000, 512}}, 1, true, 1.0, 2.0},
        {"an empty edit of 49 days", {{0xFFFFFFFFu, -1}, {1000, 512}}, 0, false, 1.0, 2.0},
        {"an empty edit past 32 bits", {{0x100000000ull, -1}, {1000, 512}}, 1, false, 1.0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path =
            folder.write("movie.mp4", mp4_test::withEditList(original, 0, c.version, c.entries));
        std::vector<double> times = originalTimes;
        for (double& time : times) time += c.delay;
        if (c.ffmpegTimes) {
            const std::vector<double> ffmpeg = ffprobePictureTimes(path);
            ASSERT_EQ(ffmpeg.size(), times.size());
            for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(ffmpeg[i], times[i], 0.001) << i;
        }
        EXPECT_EQ(lengthShown(path), c.length);
        std::set<size_t> shown;
        for (const Put& put : picturesPut(path)) {
            // The play loop passes over what is stamped before 0.
            if (put.time < -0.5) continue;
            EXPECT_TRUE(shown.insert(put.picture).second) << "picture " << put.picture << " again at " << put.time;
            EXPECT_NEAR(put.time, times[put.picture] * 1000.0, 10.0) << "picture " << put.picture;
        }
        EXPECT_GE(shown.size(), 24u);
    }
}

namespace {

// What zemb-play (the player's pipeline, headless) reports of a movie it
// played without showing it: its "name: value" lines and its exit status.
std::map<std::string, std::string> playedReport(const std::string& path, int* status) {
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    std::string output;
    *status = test_support::runProgram({ZEMB_PLAY, "--no-video", path}, &output);
    return test_support::reportFields(output);
}

// The first video track's sample times replaced by (count, duration) runs.
std::string withSampleTimes(const std::string& file, const std::vector<std::pair<uint32_t, uint32_t>>& runs) {
    std::string entries = mp4_test::u32(runs.size());
    for (const auto& run : runs) entries += mp4_test::u32(run.first) + mp4_test::u32(run.second);
    return mp4_test::withBox(file, "stts", 0, mp4_test::fullBox("stts", 0, 0, entries));
}

}  // namespace

// A movie whose stream headers come only with its key samples (its decoder
// configuration holds none, or none that give the picture size) and whose
// boxes give another picture size than the stream: every picture is shown as
// ffmpeg shows it, from the start and after a seek, and the log says where
// the headers came from. (No picture was ever shown: the decoder was made
// for the boxes' size and refused every picture, while the sound played.)
TEST(Mpeg4PictureTime, StreamHeadersThatOnlyTheKeySamplesHoldAreTakenFromTheFirst) {
    const std::string clip = mp4_test::clipPath("mp4-key-headers.mp4");
    ASSERT_FALSE(clip.empty());
    const std::string resized = test_support::withTrackPictureSize(mp4_test::readFile(clip), 320, 240);
    ASSERT_FALSE(resized.empty());
    const size_t pictures = ffprobePictureTimes(clip).size();
    ASSERT_EQ(pictures, 25u);
    const struct {
        const char* what;
        std::string info;
    } cases[] = {
        {"no stream headers", ""},
        // The sequence and object headers without the layer that gives the size.
        {"no video object layer", std::string("\x00\x00\x01\xb0\x01\x00\x00\x01\xb5\x89\x13\x00\x00\x01\x00", 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingLog log;
        TempFolder folder;
        const std::string path =
            folder.write("movie.mp4", mp4_test::withBox(resized, "esds", 0, mp4_test::esdsBox(0x20, 4, 0, c.info)));
        const std::vector<Put> put = picturesPut(path, clip);
        ASSERT_EQ(put.size(), pictures);
        for (size_t i = 0; i < put.size(); ++i) EXPECT_EQ(put[i].picture, i);
        EXPECT_TRUE(log.mentions("holds no stream headers; those that open its first key sample are used"));
        // Half way: the key picture at 12 comes first.
        const std::vector<Put> afterSeek = picturesPut(path, clip, 50.0);
        ASSERT_FALSE(afterSeek.empty());
        EXPECT_EQ(afterSeek.front().picture, 12u);
        int status = -1;
        std::map<std::string, std::string> played = playedReport(path, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(played["opened"], "176x144, 1 s, with sound");
        EXPECT_EQ(std::stoll(played["frames shown"]) + std::stoll(played["frames skipped"]), 25);
        EXPECT_EQ(played["first failure"], "none");
    }
}

// A sample that lasts no time (the only one of a movie, or the last one, as
// some writers leave it) has no time of its own: a movie of one such picture
// opens and shows its picture as ffmpeg does (it was refused: "its times give
// 1000000000000000 pictures a second"), with a media header of its length
// or of none; a movie whose last picture lasts 0 keeps its pace for the
// position (15 pictures at 29.97 a second were counted at 32.1).
TEST(Mpeg4PictureTime, APictureThatLastsNoTimeNeitherRefusesTheMovieNorHurriesIt) {
    const std::string one = mp4_test::clipPath("mp4-one-picture.mp4");
    const std::string fifteen = mp4_test::clipPath("mp4-video-only.mp4");
    ASSERT_FALSE(one.empty() || fifteen.empty());
    const std::string still = withSampleTimes(mp4_test::readFile(one), {{1, 0}});
    TempFolder folder;
    for (const std::string& path : {folder.write("still.mp4", still),
                                    folder.write("still-0.mp4", mp4_test::withMediaDuration(still, 0, 0))}) {
        SCOPED_TRACE(path);
        const std::vector<Put> put = picturesPut(path, one);
        ASSERT_EQ(put.size(), 1u);
        EXPECT_EQ(put[0].picture, 0u);
        EXPECT_EQ(put[0].time, 0.0);
        EXPECT_EQ(lengthShown(path), 0.0);
        int status = -1;
        std::map<std::string, std::string> played = playedReport(path, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(played["opened"], "96x64, 0 s, without sound");
        EXPECT_EQ(played["frames shown"], "1");
        EXPECT_EQ(played["first failure"], "none");
    }
    const std::string lastLastsNothing =
        folder.write("last.mp4", withSampleTimes(mp4_test::readFile(fifteen), {{14, 1001}, {1, 0}}));
    mp4_model_test::Mp4Media media;
    ASSERT_TRUE(opened(media, lastLastsNothing));
    media.model()->seekToFrame(14);
    EXPECT_NEAR(media.model()->timeSeconds(0), 14 * 1001 / 30000.0, 1e-9);
    // Every picture still shown, the last one at its decoding time.
    const std::vector<Put> put = picturesPut(lastLastsNothing, fifteen);
    ASSERT_EQ(put.size(), 15u);
    EXPECT_NEAR(put.back().time, 14 * 1001 / 30.0, 0.5);
}

// An edit whose media time lies past the end of its track would hide the
// whole track (the movie played 2 s of sound and never a picture, without
// a word; ffmpeg shows no picture either). It cannot be meant: it is passed
// over with a line in the log, and the track plays from its start: every
// picture at its time, the sound as far as it goes.
TEST(Mpeg4PictureTime, AnEditThatStartsPastItsTrackIsPassedOver) {
    const std::string clip = mp4_test::clipPath("mp4-16k-edit.mp4");
    ASSERT_FALSE(clip.empty());
    const std::string original = mp4_test::readFile(clip);
    const std::vector<double> times = ffprobePictureTimes(clip);
    ASSERT_EQ(times.size(), 50u);
    RecordingLog log;
    TempFolder folder;
    // 10 s into 2 s of pictures (time scale 12800).
    const std::string path =
        folder.write("movie.mp4", mp4_test::withEditList(original, 0, 0, {{2000, 128000}}));
    const std::vector<Put> put = picturesPut(path, clip);
    ASSERT_EQ(put.size(), times.size());
    for (size_t i = 0; i < put.size(); ++i) {
        EXPECT_EQ(put[i].picture, i);
        EXPECT_NEAR(put[i].time, times[i] * 1000.0, 10.0) << i;
    }
    EXPECT_TRUE(log.mentions("the edit list of vide track 1 starts at media time 128000, at or past the end of its "
                             "samples (25600); the edit is passed over"));
    EXPECT_EQ(lengthShown(path), 2.0);
    int status = -1;
    std::map<std::string, std::string> played = playedReport(path, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(played["opened"], "96x64, 2 s, with sound");
    EXPECT_EQ(std::stoll(played["frames shown"]) + std::stoll(played["frames skipped"]), 50);
    EXPECT_EQ(played["first failure"], "none");
}
