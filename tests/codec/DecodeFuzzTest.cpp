// Damaged pictures: the frames of real clips, with bits flipped, bytes
// overwritten, cut short or shuffled, go through the fuzz target for a
// bounded time. The sanitizer builds check every read and write; the target
// checks that every call answers 0, 2 or 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "FuzzTarget.h"
#include "SpriteStream.h"
#include "TestMedia.h"

using namespace codec_test;

namespace {

constexpr auto TIME_BUDGET = std::chrono::seconds(6);
constexpr int MAX_ROUNDS = 400;

using Frames = std::vector<std::vector<uint8_t>>;

void mutate(std::vector<uint8_t>& f, std::mt19937& rng)
{
    if (f.empty()) {
        return;
    }
    std::uniform_int_distribution<size_t> pos(0, f.size() - 1);
    switch (rng() % 5) {
    case 0:  // flip a few bits
        for (int k = 1 + static_cast<int>(rng() % 8); k > 0; --k) {
            f[pos(rng)] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        break;
    case 1:  // cut short
        f.resize(pos(rng));
        break;
    case 2: {  // overwrite a run with one value
        const size_t at = pos(rng);
        const size_t n = std::min<size_t>(f.size() - at, 1 + rng() % 64);
        std::fill(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at + n), static_cast<uint8_t>(rng()));
        break;
    }
    case 3: {  // random bytes after the headers
        const size_t at = pos(rng);
        for (size_t i = at; i < f.size(); ++i) {
            f[i] = static_cast<uint8_t>(rng());
        }
        break;
    }
    default: {  // a repeated stretch
        const size_t at = pos(rng);
        const size_t n = std::min<size_t>(f.size() - at, 1 + rng() % 200);
        std::vector<uint8_t> copy(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at + n));
        f.insert(f.begin() + static_cast<long>(pos(rng)), copy.begin(), copy.end());
        break;
    }
    }
}

}  // namespace

TEST(DecodeFuzz, DamagedFramesOfRealClipsGiveOnlyTheDocumentedResults)
{
    const char* clips[] = {"mpeg4-176x144.avi", "mpeg4-dp.avi", "mpeg4-4mv.avi", "mpeg4-qpel-ip.avi",
                           "mpeg4-packets.avi", "mpeg4-mpegquant.avi", "mpeg4-200x120.avi",
                           "mpeg4-bframes-qpel.avi", "mpeg4-bframes-4mv.avi", "mpeg4-bframes-dp.avi",
                           "h263-176x144.avi", "h263-176x144-gobs.avi", "h263-128x96.avi"};
    struct Source {
        int width, height;
        Frames frames;
    };
    std::vector<Source> sources;
    for (const char* name : clips) {
        const std::string path = clipPath(name);
        AviVideo video;
        ProbeInfo probe;
        ASSERT_TRUE(!path.empty() && readAviVideo(path, &video) && probeVideo(path, &probe)) << name;
        sources.push_back({probe.width, probe.height, video.frames});
    }
    // S pictures (no encoder writes them) after the first clip's I picture.
    Source sprites{176, 144, {sources[0].frames[0]}};
    SpriteStream stream(176, 144);
    for (int k = 0; k < 4; ++k) {
        SpritePicture p;
        p.points = k;
        p.accuracy = 3 - k;
        p.du[0] = 5 - 4 * k;
        p.dv[0] = 2 * k - 3;
        p.du[1] = k;
        p.dv[2] = -k;
        p.rounding = k % 2;
        p.brightness = k == 2 ? -5 : 0;
        p.dataPartitioned = k == 3;
        p.layout = [](int mx, int my) { return static_cast<SpriteMacroblock>((mx * 7 + my * 3) % 5); };
        sprites.frames.push_back(stream.frame(p, k + 1));
    }
    sources.push_back(sprites);
    std::mt19937 rng(20260418);
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    for (; rounds < MAX_ROUNDS && std::chrono::steady_clock::now() - start < TIME_BUDGET; ++rounds) {
        const Source& s = sources[rng() % sources.size()];
        Frames frames = s.frames;
        // Up to six frames, so that B pictures (the third coded picture on) come too.
        frames.resize(std::min<size_t>(frames.size(), 2 + rng() % 5));
        const int damaged = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < damaged; ++k) {
            mutate(frames[rng() % frames.size()], rng);
        }
        if (rng() % 8 == 0) {
            std::swap(frames[0], frames[rng() % frames.size()]);
        }
        // Mostly the clip's own size, sometimes another one.
        const int width = rng() % 6 == 0 ? 16 + static_cast<int>(rng() % 300) : s.width;
        const int height = rng() % 6 == 0 ? 16 + static_cast<int>(rng() % 300) : s.height;
        const uint8_t flags = static_cast<uint8_t>((rng() & 0x7B) | 0x04 | (rng() % 4 == 0 ? 0 : 0x18));
        const std::vector<uint8_t> input = fuzzInput(width, height, flags, frames);
        ASSERT_TRUE(fuzzOneInput(input.data(), input.size())) << "round " << rounds;
    }
    RecordProperty("rounds", rounds);
    EXPECT_GT(rounds, 0);
}

TEST(DecodeFuzz, RandomInputsGiveOnlyTheDocumentedResults)
{
    std::mt19937 rng(77);
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> input(5 + rng() % 3000);
        for (uint8_t& b : input) {
            b = static_cast<uint8_t>(rng());
        }
        input[0] = 0;
        input[1] = static_cast<uint8_t>(16 + rng() % 200);
        input[2] = 0;
        input[3] = static_cast<uint8_t>(16 + rng() % 200);
        // Picture start codes with random bodies reach the macroblock layers.
        for (size_t at = 7; at + 4 < input.size(); at += 50 + rng() % 400) {
            input[at] = 0;
            input[at + 1] = 0;
            input[at + 2] = 1;
            input[at + 3] = 0xB6;
        }
        ASSERT_TRUE(fuzzOneInput(input.data(), input.size())) << i;
    }
}
