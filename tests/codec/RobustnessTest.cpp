// Untrusted bitstreams: random, mutated and truncated frames go through every
// opcode that reads a frame without reading or writing out of bounds (the
// sanitizer builds check) and without hanging.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "BitWriter.h"
#include "CodecTestSupport.h"
#include "SpriteStream.h"
#include "StreamBuilder.h"
#include "TestMedia.h"

using namespace codec_test;

namespace {

// Every opcode that reads a frame, on an exact-size copy of the bytes.
void feed(uint32_t handle, const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    TavlonFrame frame{};
    frame.bitstream = exact.get();
    frame.length = static_cast<int32_t>(bytes.size());
    TavlonStreamInfo info{};
    const int32_t parsed = tavlon(handle, TAVLON_PARSE_HEADERS, &frame, &info);
    EXPECT_TRUE(parsed == TAVLON_OK || parsed == TAVLON_NO_PICTURE);
    TavlonFrameInfo frameInfo{};
    for (int32_t opcode : {TAVLON_DECODE_HEADERS, TAVLON_DECODE}) {
        const int32_t result = tavlon(handle, opcode, &frame, &frameInfo);
        EXPECT_TRUE(result == TAVLON_OK || result == TAVLON_REFUSED || result == TAVLON_NO_PICTURE) << result;
    }
}

// Random bytes with start codes of the headers sprinkled in.
std::vector<uint8_t> randomFrame(std::mt19937& rng)
{
    static const uint8_t codes[] = {0xB0, 0xB2, 0xB3, 0xB5, 0xB6, 0x00, 0x20, 0xC3, 0x01};
    std::uniform_int_distribution<int> length(1, 700);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> data(static_cast<size_t>(length(rng)));
    for (uint8_t& b : data) {
        b = static_cast<uint8_t>(byte(rng));
    }
    for (size_t i = 0; i + 4 <= data.size(); i += 1 + static_cast<size_t>(byte(rng) % 40)) {
        data[i] = 0;
        data[i + 1] = 0;
        data[i + 2] = 1;
        data[i + 3] = codes[static_cast<size_t>(byte(rng)) % sizeof(codes)];
    }
    return data;
}

}  // namespace

TEST(Robustness, RandomFrames)
{
    ScopedInstance inst(1, 176, 144, 500);
    std::mt19937 rng(2024);
    for (int i = 0; i < 1500; ++i) {
        feed(1, randomFrame(rng));
        // Keep the instance on the MPEG-4 path whatever user data said.
        inst.state()->codec_version = 500;
    }
    // All ones and all zeros: the counting loops end at the end of the data.
    feed(1, std::vector<uint8_t>(5000, 0xFF));
    feed(1, std::vector<uint8_t>(5000, 0x00));
    std::vector<uint8_t> ones = {0x00, 0x00, 0x01, 0xB6};
    ones.resize(3000, 0xFF);
    feed(1, ones);
    std::vector<uint8_t> userData = {0x00, 0x00, 0x01, 0xB2};
    userData.resize(3000, 'Z');
    feed(1, userData);
}

TEST(Robustness, MutatedHeaders)
{
    BitWriter w;
    w.put(0x000001B0, 32).put(1, 8);
    w.put(0x000001B5, 32).put(0x89, 8).put(0x13, 8);
    VolFields f;
    f.verid = 2;
    f.spriteEnable = 2;
    f.warpingPoints = 3;
    f.quantType = true;
    f.intraMatrix = {8, 9, 10, 0};
    f.complexityEstimation = true;
    f.resyncMarkerDisable = false;
    f.dataPartitioned = true;
    writeVol(w, f);
    writeUserData(w, "Zemb500b400p");
    w.put(0x000001B3, 32).put(0, 20).stuffing();
    VopFields v;
    v.type = S_VOP;
    v.trajectory = "110 11111 1 110 00000 1 011 11 1 011 11 1 010 1 1 010 1 1";
    writeVop(w, v);
    w.bytes("macroblocks");
    const std::vector<uint8_t> base = w.data();

    ScopedInstance inst(1, 176, 144, 500);
    std::mt19937 rng(77);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> m = base;
        const int flips = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < flips; ++k) {
            m[rng() % m.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        m.resize(1 + rng() % m.size());
        feed(1, m);
        inst.state()->codec_version = 500;
    }
}

TEST(Robustness, TruncatedClipFrames)
{
    for (const char* name : {"mpeg4-dp.avi", "mpeg4-mpegquant.avi", "h263-176x144.avi", "v311-320x240.avi"}) {
        const std::string path = clipPath(name);
        AviVideo video;
        ASSERT_TRUE(!path.empty() && readAviVideo(path, &video)) << name;
        ScopedInstance inst(1, 320, 240, 500);
        for (size_t f = 0; f < std::min<size_t>(2, video.frames.size()); ++f) {
            const std::vector<uint8_t>& frame = video.frames[f];
            for (size_t length = 1; length <= frame.size(); length += length < 256 ? 1 : 37) {
                feed(1, std::vector<uint8_t>(frame.begin(), frame.begin() + static_cast<long>(length)));
                inst.state()->codec_version = 500;
            }
        }
    }
}

TEST(Robustness, SpritePicturesWithHostileWarps)
{
    // S pictures after a real I picture, with trajectories up to the largest
    // a header carries, at every accuracy, random macroblock kinds, plain and
    // partitioned, whole and cut short. Records that do not fit are refused;
    // the others warp far beyond the picture, and every read stays inside
    // the bordered reference.
    const std::string path = clipPath("mpeg4-176x144.avi");
    AviVideo video;
    ASSERT_TRUE(!path.empty() && readAviVideo(path, &video) && !video.frames.empty());
    ScopedInstance inst(1, 176, 144, 501);
    feed(1, video.frames[0]);
    SpriteStream stream(176, 144);
    std::mt19937 rng(4123);
    const int components[] = {0, 1, -1, 3, -7, 64, -200, 1023, -4095, 8191, -16383, 16383};
    auto component = [&] { return rng() % 3 ? static_cast<int>(rng() % 41) - 20 : components[rng() % 12]; };
    for (int i = 0; i < 160; ++i) {
        SpritePicture p;
        p.points = static_cast<int>(rng() % 4);
        p.accuracy = static_cast<int>(rng() % 4);
        for (int k = 0; k < 3; ++k) {
            p.du[k] = component();
            p.dv[k] = component();
        }
        p.rounding = static_cast<int>(rng() % 2);
        p.brightness = rng() % 3 ? 0 : static_cast<int>(rng() % 16) + 1;
        p.dataPartitioned = rng() % 2;
        const uint32_t seed = rng();
        p.layout = [seed](int mx, int my) {
            return static_cast<SpriteMacroblock>((seed >> ((mx + 3 * my) % 29)) % 5);
        };
        std::vector<uint8_t> frame = stream.frame(p, i % 30);
        feed(1, frame);
        frame.resize(rng() % frame.size());
        feed(1, frame);
    }
}
