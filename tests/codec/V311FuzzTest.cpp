// Damaged codec version 311 frames: flipped bits, truncation, random bytes
// and frames of another picture size decode without any access outside the
// frames (run under the address and undefined-behaviour sanitizers) and
// within bounded time.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "FuzzTarget.h"
#include "TestMedia.h"

using namespace codec_test;

namespace {

constexpr uint32_t HANDLE = 7313;

void feed(const std::vector<uint8_t>& data)
{
    TavlonFrame frame = frameOf(data);
    const int32_t result = tavlon(HANDLE, TAVLON_DECODE, &frame, nullptr);
    EXPECT_TRUE(result == TAVLON_OK || result == TAVLON_NO_PICTURE) << result;
}

std::vector<std::vector<uint8_t>> clipFrames(const char* name)
{
    AviVideo video;
    const std::string path = clipPath(name);
    EXPECT_TRUE(!path.empty() && readAviVideo(path, &video)) << name;
    return video.frames;
}

}  // namespace

TEST(V311Fuzz, MutatedClipFrames)
{
    const std::vector<std::vector<uint8_t>> frames = clipFrames("v311-176x144-q2.avi");
    ASSERT_FALSE(frames.empty());
    std::mt19937 rng(3110);
    // The clip's own size, a smaller and a wider one: nothing in the stream
    // says the size, so every instance decodes every frame with its own. The
    // pictures are rendered in RGB32 with post-processing.
    const int sizes[][2] = {{176, 144}, {16, 16}, {600, 24}};
    testing::internal::CaptureStdout();  // corrupt blocks report themselves there
    for (const auto& size : sizes) {
        ScopedInstance inst(HANDLE, size[0], size[1], 311, TAVLON_FORMAT_RGB32);
        int32_t pp = 50;
        tavlon(HANDLE, TAVLON_SET_POSTPROCESSING, &pp, nullptr);
        std::vector<uint8_t> output(static_cast<size_t>(size[0]) * size[1] * 4);
        for (int i = 0; i < 1000; ++i) {
            std::vector<uint8_t> m = frames[static_cast<size_t>(i) % frames.size()];
            const int flips = 1 + static_cast<int>(rng() % 8);
            for (int k = 0; k < flips; ++k) {
                m[rng() % m.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            }
            if (rng() % 3 == 0) {
                m.resize(1 + rng() % m.size());
            }
            TavlonFrame frame = frameOf(m, output.data(), static_cast<int32_t>(rng() & 1));
            const int32_t result = tavlon(HANDLE, TAVLON_DECODE, &frame, nullptr);
            EXPECT_TRUE(result == TAVLON_OK || result == TAVLON_NO_PICTURE) << result;
        }
    }
    testing::internal::GetCapturedStdout();
}

// The core's fuzz target with codec version 311: planar and user-plane
// output, rendered or not, odd sizes.
TEST(V311Fuzz, FuzzTargetWithDamagedFrames)
{
    const std::vector<std::vector<uint8_t>> frames = clipFrames("v311-320x240.avi");
    ASSERT_FALSE(frames.empty());
    std::mt19937 rng(3112);
    testing::internal::CaptureStdout();
    for (int round = 0; round < 40; ++round) {
        std::vector<std::vector<uint8_t>> damaged;
        for (int f = 0; f < 6; ++f) {
            std::vector<uint8_t> m = frames[static_cast<size_t>(f) % frames.size()];
            for (int k = 0; k < 4; ++k) {
                m[rng() % m.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            }
            damaged.push_back(m);
        }
        const int width = 8 + static_cast<int>(rng() % 400);
        const int height = 8 + static_cast<int>(rng() % 300);
        const uint8_t flags = static_cast<uint8_t>(0xC0 | (rng() & 0x07));
        const std::vector<uint8_t> input = fuzzInput(width, height, flags, damaged);
        ASSERT_TRUE(fuzzOneInput(input.data(), input.size())) << "round " << round;
    }
    testing::internal::GetCapturedStdout();
}

TEST(V311Fuzz, RandomBytes)
{
    std::mt19937 rng(3111);
    testing::internal::CaptureStdout();
    ScopedInstance inst(HANDLE, 64, 48, 311);
    for (int i = 0; i < 10000; ++i) {
        std::vector<uint8_t> m(1 + rng() % 200);
        for (uint8_t& b : m) {
            b = static_cast<uint8_t>(rng());
        }
        // Mostly predicted pictures, which reach the vectors and skips.
        if (rng() % 4) {
            m[0] = static_cast<uint8_t>((m[0] & 0x3F) | 0x40);
        }
        feed(m);
    }
    testing::internal::GetCapturedStdout();
}

TEST(V311Fuzz, TruncatedFramesOfEveryLength)
{
    const std::vector<std::vector<uint8_t>> frames = clipFrames("v311-320x240.avi");
    ASSERT_GE(frames.size(), 2u);
    testing::internal::CaptureStdout();
    ScopedInstance inst(HANDLE, 320, 240, 311);
    for (size_t f = 0; f < 2; ++f) {
        const std::vector<uint8_t>& frame = frames[f];
        for (size_t length = 1; length <= frame.size(); length += length < 64 ? 1 : 53) {
            feed(std::vector<uint8_t>(frame.begin(), frame.begin() + static_cast<long>(length)));
        }
    }
    testing::internal::GetCapturedStdout();
}
