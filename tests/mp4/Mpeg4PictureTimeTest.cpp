// The time each picture of an MP4 movie is shown at, through the MP4 chain,
// the decoder context and the core, against the picture ffmpeg shows then:
// movies as ffmpeg wrote them and with their edit lists changed by a few
// bytes. The length shown goes with them.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Mp4ModelHarness.h"
#include "Mp4TestSupport.h"
#include "ReferencePictures.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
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

// Every picture the decoder puts out from the movie's start, as the play
// loop gets them; those stamped before the movie's time 0 are decoded only
// to reach the first one shown.
std::vector<Put> picturesPut(const std::string& path) {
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
    const std::vector<std::string> reference =
        test_support::ffmpegLuma(path, format->getWidth(), format->getHeight());
    for (int32_t call = 0; call < 1000; ++call) {
        const int32_t answer = context.decode(format);
        if (answer == VideoDecoderInterface::noInput) break;
        if (answer != VideoDecoderInterface::pictureDecoded) continue;
        const test_support::Closest closest = test_support::closestPicture(picture.substr(0, luma), reference);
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
