// What the MP3 decoder library is given of a damaged stream: whole layer III
// frames of the stream's rate, each where it stands in the bytes fed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "players/media/Mp3FrameGate.h"

namespace {

// MPEG-1 layer III at 44.1 kHz, 64 kbit/s (208 bytes), and at 48 kHz, 64 kbit/s
// (192 bytes); MPEG-1 layer II at 48 kHz, 32 kbit/s, joint stereo (96 bytes).
const std::string kThree44("\xFF\xFB\x50\x64", 4);
const std::string kThree48("\xFF\xFB\x54\x64", 4);
const std::string kTwo48("\xFF\xFD\x14\x70", 4);

std::string frame(const std::string& header, size_t bytes, char fill = 'a') {
    return header + std::string(bytes - header.size(), fill);
}

struct Passed {
    long long offset;
    size_t size;
    long long lost = 0;
    // Damaged bytes within the stream dropped right before it that stand
    // for no frame.
    long long damaged = 0;
};

// Feeds the bytes in pieces of `piece` and answers every frame passed.
std::vector<Passed> passed(const std::string& bytes, size_t piece, Mp3FrameGate* gate) {
    std::vector<Passed> out;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const std::string part = bytes.substr(at, piece);
        gate->append(reinterpret_cast<const unsigned char*>(part.data()), part.size());
        Mp3FrameGate::Frame next;
        while (gate->next(&next)) {
            const long long damaged =
                next.droppedWithin && next.lostFramesBefore == 0 ? next.offset - next.droppedFrom : 0;
            out.push_back({next.offset, next.size, next.lostFramesBefore, damaged});
        }
    }
    return out;
}

std::string many(const std::string& bytes, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += bytes;
    return out;
}

// `count` frames of `size` bytes one after another from the start.
std::vector<Passed> everyOne(int count, size_t size) {
    std::vector<Passed> out;
    for (int i = 0; i < count; ++i) out.push_back({static_cast<long long>(i * size), size});
    return out;
}

TEST(Mp3FrameGateTest, PassesTheStreamsFramesAndDropsWhatIsNone) {
    const std::string a = frame(kThree44, 208);
    const std::string b = frame(kThree48, 192);
    const std::string two = frame(kTwo48, 96);
    const struct {
        const char* what;
        std::string bytes;
        std::vector<Passed> frames;
        long long dropped;
        // The rate the stream's format gives.
        uint32_t givenRate = 0;
    } cases[] = {
        {"whole frames", a + a + a, {{0, 208}, {208, 208}, {416, 208}}, 0},
        // The last frame is passed once whole: the stream's end may follow.
        // Chained frames of another kind stood in the place of the stream's:
        // the frame after them says how many (192 bytes: one of 208).
        {"layer II frames between", a + a + two + two + a + a, {{0, 208}, {208, 208}, {608, 208, 1}, {816, 208}}, 192},
        {"eleven layer II frames over five", a + a + [&] {
             std::string run;
             for (int i = 0; i < 11; ++i) run += two;
             return run;
         }() + a + a,
         {{0, 208}, {208, 208}, {1472, 208, 5}, {1680, 208}}, 1056},
        // One frame that runs right up to the next of the stream is chained
        // to it.
        {"a frame of another rate", a + a + frame(kThree48, 192) + a + a,
         {{0, 208}, {208, 208}, {608, 208, 1}, {816, 208}}, 192},
        // The search for the stream's first frame drops no damage; frames
        // of another layer before it are known as such all the same.
        {"junk before the first frame", std::string(50, 'x') + a + a, {{50, 208}, {258, 208}}, 50},
        {"layer II frames before the first frame", two + two + a + a, {{192, 208, 1}, {400, 208}}, 192},
        // After junk a header alone is no frame: its end must begin another;
        // nor does it stand for a lost frame, of the stream's kind or not.
        {"a lone header in junk", a + a + std::string(30, 'x') + kThree44 + std::string(300, 'y') + a + a,
         {{0, 208}, {208, 208}, {750, 208, 0, 334}, {958, 208}}, 334},
        {"a lone layer II frame in junk", a + a + std::string(30, 'x') + two + std::string(300, 'y') + a + a,
         {{0, 208}, {208, 208}, {842, 208, 0, 426}, {1050, 208}}, 426},
        // Before any frame passed (a seek's first bytes in damage), frames
        // of another rate are known by the rate the format gives where
        // frames of that rate follow them ...
        {"frames of another rate before the first frame, the rate given", b + b + a + a,
         {{384, 208, 2}, {592, 208}}, 384, 44100},
        // ... and are the stream where none follow within the look-ahead
        // (movies of two rates joined, or a format that gives a wrong rate).
        {"another rate throughout, the rate given", many(b, 50), everyOne(50, 192), 0, 44100},
    };
    for (const auto& c : cases) {
        for (const size_t piece : {size_t{1}, size_t{100}, size_t{4096}}) {
            SCOPED_TRACE(std::string(c.what) + ", fed in pieces of " + std::to_string(piece));
            Mp3FrameGate gate(c.givenRate);
            const std::vector<Passed> frames = passed(c.bytes, piece, &gate);
            ASSERT_EQ(frames.size(), c.frames.size());
            for (size_t i = 0; i < frames.size(); ++i) {
                EXPECT_EQ(frames[i].offset, c.frames[i].offset) << i;
                EXPECT_EQ(frames[i].size, c.frames[i].size) << i;
                EXPECT_EQ(frames[i].lost, c.frames[i].lost) << i;
                EXPECT_EQ(frames[i].damaged, c.frames[i].damaged) << i;
            }
            EXPECT_EQ(gate.droppedBytes(), c.dropped);
        }
    }
}

}  // namespace
