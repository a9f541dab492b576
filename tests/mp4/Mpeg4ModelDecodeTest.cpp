// The MP4 model hands the video track's stream headers to the decoder core
// in `prepare`: MP4 samples carry none of their own, so the decoder's
// instance (opened as the video decoder opens it, handle 32769) decodes the
// clip's pictures only after it. Pictures are compared with ffmpeg's decode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Mp4ModelHarness.h"
#include "Mp4TestSupport.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "codec/tavlon.h"

using namespace mp4_model_test;

namespace {

constexpr uint32_t kDecoderHandle = 32769;

// A decoder instance with buffers of the core's own, released at the end.
class DecoderInstance {
public:
    DecoderInstance(int32_t width, int32_t height, int32_t version) {
        TavlonInitParams init{};
        init.width = width;
        init.height = height;
        init.output_format = TAVLON_FORMAT_PLANAR_UV;
        init.time_increment_resolution = 15;
        init.codec_version = version;
        made_ = tavlon(kDecoderHandle, TAVLON_INIT, &init, nullptr) == TAVLON_OK;
    }
    ~DecoderInstance() {
        if (made_) tavlon(kDecoderHandle, TAVLON_RELEASE, nullptr, nullptr);
    }
    DecoderInstance(const DecoderInstance&) = delete;
    DecoderInstance& operator=(const DecoderInstance&) = delete;
    bool made() const { return made_; }

private:
    bool made_ = false;
};

int32_t decode(const std::string& sample, std::vector<uint8_t>* picture) {
    TavlonFrame frame{};
    frame.output = picture->data();
    frame.bitstream = reinterpret_cast<const uint8_t*>(sample.data());
    frame.length = static_cast<int32_t>(sample.size());
    frame.render = 1;
    return tavlon(kDecoderHandle, TAVLON_DECODE, &frame, nullptr);
}

double psnrY(const std::vector<uint8_t>& a, const std::string& b, int32_t pixels) {
    double error = 0.0;
    for (int32_t i = 0; i < pixels; ++i) {
        const double d = double(a[static_cast<size_t>(i)]) - double(static_cast<uint8_t>(b[static_cast<size_t>(i)]));
        error += d * d;
    }
    return error == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * pixels / error);
}

}  // namespace

TEST(Mpeg4ModelDecodeTest, TheDecoderTakesTheClipsPicturesOnceTheModelHandedItTheStreamHeaders) {
    const std::string path = mp4_test::clipPath("mp4-44k-faststart.mp4");
    std::string reference;
    ASSERT_EQ(test_support::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-c:v", "mpeg4", "-i", path, "-frames:v",
                                        "3", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"},
                                       &reference),
              0);
    Mp4Media media;
    ASSERT_TRUE(media.open(path));
    const VideoFormat& format = *media.model()->getVideoFormat();
    const int32_t pixels = format.getWidth() * format.getHeight();
    ASSERT_EQ(reference.size(), static_cast<size_t>(pixels) * 3 / 2 * 3);

    DecoderInstance decoder(format.getWidth(), format.getHeight(), 500);
    ASSERT_TRUE(decoder.made());
    std::vector<uint8_t> picture(static_cast<size_t>(pixels) * 3 / 2);
    const std::string first = media.readFrame().bytes;
    // Without the headers the core cannot make the picture out.
    decode(first, &picture);
    EXPECT_LT(psnrY(picture, reference, pixels), 25.0);

    EXPECT_EQ(media.model()->prepare(), TAVLON_OK);
    media.model()->seekToFrame(0);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(decode(media.readFrame().bytes, &picture), TAVLON_OK);
        EXPECT_GT(psnrY(picture, reference.substr(static_cast<size_t>(i) * pixels * 3 / 2), pixels), 45.0);
    }
}

// One bit set in the zeros of the video object's start code in the stream
// headers ("00 00 01 00" made "04 00 01 00", just before the layer's
// header): the decoder lost 98 of the 250 pictures without a word, where
// ffmpeg decodes them all. The headers are handed over from the layer's.
TEST(Mpeg4ModelDecodeTest, HeadersDamagedBeforeTheLayerAreHandedOverFromTheLayer) {
    const std::string path = mp4_test::clipPath("mp4-10s-faststart.mp4");
    ASSERT_FALSE(path.empty());
    const std::string layer("\x00\x00\x01\x00\x00\x00\x01\x20", 8);
    const std::string damaged = mp4_test::withDamagedPayload(mp4_test::readFile(path), "esds", 0, [&](std::string& payload) {
        const size_t at = payload.find(layer);
        ASSERT_NE(at, std::string::npos);
        payload[at] = '\x04';
    });
    TempFolder folder;
    const std::string file = folder.write("damaged.mp4", damaged);
    std::string reference;
    ASSERT_EQ(test_support::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-c:v", "mpeg4", "-i", file, "-f",
                                        "rawvideo", "-pix_fmt", "yuv420p", "-"},
                                       &reference),
              0);
    Mp4Media media;
    ASSERT_TRUE(media.open(file));
    const VideoFormat& format = *media.model()->getVideoFormat();
    const int32_t pixels = format.getWidth() * format.getHeight();
    const size_t size = static_cast<size_t>(pixels) * 3 / 2;
    ASSERT_EQ(reference.size(), size * 250);
    DecoderInstance decoder(format.getWidth(), format.getHeight(), 500);
    ASSERT_TRUE(decoder.made());
    EXPECT_EQ(media.model()->prepare(), TAVLON_OK);
    media.model()->seekToFrame(0);
    std::vector<uint8_t> picture(size);
    int32_t like = 0;
    for (size_t i = 0; i < 250; ++i) {
        if (decode(media.readFrame().bytes, &picture) == TAVLON_OK &&
            psnrY(picture, reference.substr(i * size, size), pixels) > 40.0) {
            ++like;
        }
    }
    EXPECT_EQ(like, 250);
}
