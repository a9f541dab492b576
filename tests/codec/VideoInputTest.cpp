// The decode tool's own file reader: AVI files from outside, with sizes,
// offsets and picture dimensions that must be checked against what remains,
// and elementary streams cut at their start codes.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "TestMedia.h"
#include "VideoInput.h"

using namespace tavlon_tools;

namespace {

using Bytes = std::vector<uint8_t>;

// Least significant byte first, the order RIFF files use: 40 is stored as 28 00 00 00 in hex.
void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// A size of UINT32_MAX means the body's real length; any other value is written as given, so a
// header can claim more than follows it. The padding goes by the real body: a 7-byte frame gets
// one zero byte and takes 16 bytes in all, while its size field still says 7.
Bytes chunk(const char* id, const Bytes& body, uint32_t size = UINT32_MAX)
{
    Bytes b(id, id + 4);
    put32(b, size == UINT32_MAX ? static_cast<uint32_t>(body.size()) : size);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) {
        b.push_back(0);
    }
    return b;
}

// The four type bytes belong to the body, so they count in the list's size: one 16-byte child
// gives a size of 20.
Bytes list(const char* id, const char* type, const std::vector<Bytes>& children)
{
    Bytes body(type, type + 4);
    for (const Bytes& c : children) {
        body.insert(body.end(), c.begin(), c.end());
    }
    return chunk(id, body);
}

Bytes streamFormat(int32_t width, int32_t height)
{
    Bytes f;
    put32(f, 40);
    // The cast keeps the bit pattern of a negative number, so a height of -144 is stored as
    // 0xFFFFFF70 and must be read back as signed.
    put32(f, static_cast<uint32_t>(width));
    put32(f, static_cast<uint32_t>(height));
    put32(f, 0x00180001);
    f.insert(f.end(), {'Z', 'B', '5', '0'});
    // The fields above fill 20 bytes; the rest of the 40 the record declares are zeros.
    f.resize(40, 0);
    return f;
}

Bytes streamHeader(const char* type)
{
    Bytes h(type, type + 4);
    h.resize(56, 0);
    return h;
}

// An AVI file with one video stream of the given format and the movi chunks.
Bytes avi(const Bytes& format, const std::vector<Bytes>& movi)
{
    const Bytes strl = list("LIST", "strl", {chunk("strh", streamHeader("vids")), chunk("strf", format)});
    return list("RIFF", "AVI ", {list("LIST", "hdrl", {chunk("avih", Bytes(56, 0)), strl}), list("LIST", "movi", movi)});
}

}  // namespace

TEST(VideoInput, AviSizesAndOffsetsAreCheckedAgainstWhatRemains)
{
    const Bytes frame = {0, 0, 1, 0xB6, 0x10, 0x20, 0x30};
    struct Case {
        const char* what;
        Bytes file;
        bool accepted;
        size_t frames;
        int height;
    };
    // The second frame claims 0x7FFFFFF0 bytes but has only 7, so the parser must keep the first
    // frame and drop this one.
    Bytes cut = avi(streamFormat(176, 144), {chunk("00dc", frame), chunk("00dc", frame, 0x7FFFFFF0)});
    Bytes deep = chunk("00dc", frame);
    // Each pass wraps the previous result in one more list, which puts the frame twelve lists deep
    // below movi. The file is still accepted, but that frame must not be found.
    for (int i = 0; i < 12; ++i) {
        deep = list("LIST", "rec ", {deep});
    }
    const Case cases[] = {
        {"top-down picture", avi(streamFormat(176, -144), {chunk("00dc", frame), chunk("00db", frame)}), true, 2, 144},
        {"height of INT32_MIN", avi(streamFormat(176, INT32_MIN), {chunk("00dc", frame)}), false, 0, 0},
        {"width beyond the core", avi(streamFormat(INT32_MAX, 144), {chunk("00dc", frame)}), false, 0, 0},
        {"no size", avi(streamFormat(0, 0), {chunk("00dc", frame)}), false, 0, 0},
        {"format record cut short", avi(Bytes(12, 1), {chunk("00dc", frame)}), false, 0, 0},
        {"chunk running past its list", cut, true, 1, 144},
        {"lists nested too deep", avi(streamFormat(176, 144), {deep}), true, 0, 144},
        {"file shorter than its RIFF size", Bytes(cut.begin(), cut.end() - 5), true, 1, 144},
    };
    for (const Case& c : cases) {
        VideoInput input;
        // A refused file must also leave an error text; the frame count and height of such a case
        // are not compared.
        std::string error;
        EXPECT_EQ(parseAvi(c.file, &input, &error), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(input.frames.size(), c.frames) << c.what;
            EXPECT_EQ(input.height, c.height) << c.what;
            for (const Bytes& f : input.frames) {
                // Equality with the 7 original bytes also shows that the padding byte is not taken
                // into the frame.
                EXPECT_EQ(f, frame) << c.what;
            }
        } else {
            EXPECT_FALSE(error.empty()) << c.what;
        }
    }
}

TEST(VideoInput, DamagedFilesAndStreamsNeverReadOutsideTheirBytes)
{
    // The sanitizer builds check every access; here each damaged copy of a
    // real file only has to be parsed or refused.
    const std::string path = codec_test::clipPath("mpeg4-176x144.avi");
    ASSERT_FALSE(path.empty());
    VideoInput original;
    std::string error;
    ASSERT_TRUE(readVideoInput(path, &original, &error)) << error;
    // The fixed seed makes each run of the test damage the files in the same way, so a failing
    // round can be repeated.
    std::mt19937 rng(4711);
    for (int round = 0; round < 400; ++round) {
        // Built anew in each round, so damage does not pile up. The 9-byte chunk between the two
        // frames has an odd length and brings a padding byte with it.
        Bytes damaged = avi(streamFormat(176, 144), {chunk("00dc", original.frames[0]), chunk("01wb", Bytes(9, 7)),
                                                      chunk("00dc", original.frames[1])});
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < edits; ++k) {
            const size_t at = rng() % damaged.size();
            // Either one bit flips or up to four bytes are overwritten, about a third of them with
            // 0xFF, which makes very large size fields likely.
            if (rng() % 2) {
                damaged[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
            } else {
                for (size_t i = at; i < at + 4 && i < damaged.size(); ++i) {
                    damaged[i] = static_cast<uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
                }
            }
        }
        // About one round in four also cuts the file, to anything from no bytes to one less than
        // it had.
        if (rng() % 4 == 0) {
            damaged.resize(rng() % damaged.size());
        }
        VideoInput input;
        if (parseAvi(damaged, &input, &error)) {
            EXPECT_GE(input.width, 1);
            EXPECT_LE(input.height, 4096);
        }
        // The splitter gets the second half of the same damaged bytes, so its input starts at an
        // arbitrary place. Its result is ignored: refusing is as good as splitting.
        Bytes stream(damaged.begin() + static_cast<long>(damaged.size() / 2), damaged.end());
        splitElementaryStream(stream, &input, &error);
    }
}
