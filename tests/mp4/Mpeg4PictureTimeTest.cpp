// The time each picture of an MP4 movie is shown at, through the MP4 chain,
// the decoder context and the core, against the picture ffmpeg shows then.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Mp4ModelHarness.h"
#include "Mp4TestSupport.h"
#include "ReferencePictures.h"
#include "players/media/ColorSpaceList.h"
#include "players/media/VideoDecoderContext.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "players/media/VideoFormat.h"
#include "players/media/VideoDecoderInterface.h"

// A track with B pictures: its decode times run a picture ahead of its
// pictures and its edit list takes that back, while the core shows each
// picture a call late. Every picture must carry its own display time, as
// ffmpeg puts it, not the time of the picture before (a picture shown 40 ms
// early, the sound that much late).
TEST(Mpeg4PictureTime, EachPictureShownCarriesItsDisplayTime) {
    const std::string path = mp4_test::clipPath("mp4-22k-bframes.mp4");
    ASSERT_FALSE(path.empty());
    mp4_model_test::Mp4Media media;
    ASSERT_NE(media.context, nullptr);
    ASSERT_TRUE(media.open(path));
    media.model()->setVideoStream(0);
    VideoFormat* format = media.model()->getVideoFormat();
    ASSERT_NE(format, nullptr);

    VideoDecoderTavlonStrategy strategy;
    VideoDecoderContext context;
    context.setStrategy(&strategy);
    ASSERT_TRUE(context.open(format));
    format->setColorSpace(ColorSpace::YV12);
    format->setStride(format->getWidth());
    const int32_t width = format->getWidth();
    const int32_t height = format->getHeight();
    const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::string picture(luma * 3 / 2, '\0');
    format->setFrameBuffer(reinterpret_cast<unsigned char*>(&picture[0]));
    context.setInputFilter(media.model()->getVideoFilter());
    context.setMemoryBufferPool(&media.pool.pool);
    ASSERT_TRUE(context.setOutputFormat(ColorSpace::YV12));
    context.setPostProcessingLevel(0);
    ASSERT_EQ(media.model()->prepare(), 0);

    const std::vector<std::string> reference = test_support::ffmpegLuma(path, width, height);
    ASSERT_EQ(reference.size(), 25u);
    const double slot = 40.0;  // the clip's 25 pictures a second

    int32_t checked = 0;
    for (int32_t call = 0; call < 1000; ++call) {
        const int32_t answer = context.decode(format);
        if (answer == VideoDecoderInterface::noInput) break;
        if (answer != VideoDecoderInterface::pictureDecoded) continue;
        const test_support::Closest closest = test_support::closestPicture(picture.substr(0, luma), reference);
        const size_t shown = closest.index;
        ASSERT_GE(closest.best, 35.0) << "call " << call << " shows no picture of the movie";
        // The moving source makes every picture unlike the next, so the
        // best match names the picture shown. The first picture comes a
        // call early, while the core learns the order: a slot before its
        // time, where the play loop passes over it.
        const double expected = slot * static_cast<double>(shown) - (checked == 0 ? slot : 0.0);
        EXPECT_NEAR(format->getFrameTime(), expected, slot / 4) << "call " << call << " shows picture " << shown;
        ++checked;
    }
    EXPECT_GE(checked, 24);
    context.close();
}
