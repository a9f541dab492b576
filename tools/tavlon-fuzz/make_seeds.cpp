// Writes seed corpora of both fuzz targets from the test clips of
// tests/fixtures/make-video.sh (made on demand into the build folder) and from
// hand-made S pictures: every kind of MPEG-4 part 2 stream the clips hold (B
// pictures, quarter-sample and four vectors, data partitioning with video
// packets, custom matrices, short video header with and without GOB headers,
// codec version 311), each clip as a bitstream input with and without the
// B-picture buffering switch and (MPEG-4 clips) once more as codec version
// 412 or 450 with its own output format and post-processing level, and as two
// session inputs (settings and codec versions varied per clip; one with a new
// init, a reset, a repeat frame and a second instance).
//
//   tavlon-fuzz-seeds BITSTREAM_DIR SESSION_DIR
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "SpriteStream.h"
#include "TestMedia.h"

using namespace codec_test;

namespace {

using Frames = std::vector<std::vector<uint8_t>>;

struct Clip {
    const char* name;
    int width, height;
    bool v311;
};

const Clip CLIPS[] = {
    {"mpeg4-176x144.avi", 176, 144, false},         {"mpeg4-200x120.avi", 200, 120, false},
    {"mpeg4-320x240-bframes.avi", 320, 240, false}, {"mpeg4-qpel.avi", 176, 144, false},
    {"mpeg4-4mv.avi", 176, 144, false},             {"mpeg4-bframes-qpel.avi", 176, 144, false},
    {"mpeg4-bframes-4mv.avi", 176, 144, false},     {"mpeg4-bframes-qpel-4mv.avi", 200, 120, false},
    {"mpeg4-bframes-dp.avi", 320, 240, false},      {"mpeg4-interlaced.avi", 176, 144, false},
    {"mpeg4-dp.avi", 320, 240, false},              {"mpeg4-mpegquant.avi", 176, 144, false},
    {"mpeg4-ntsc.avi", 176, 144, false},            {"mpeg4-intra.avi", 200, 120, false},
    {"mpeg4-q2.avi", 176, 144, false},              {"mpeg4-q31.avi", 176, 144, false},
    {"mpeg4-qpel-ip.avi", 176, 144, false},         {"mpeg4-packets.avi", 176, 144, false},
    {"h263-176x144.avi", 176, 144, false},          {"h263-128x96.avi", 128, 96, false},
    {"h263-352x288.avi", 352, 288, false},          {"h263-176x144-gobs.avi", 176, 144, false},
    {"v311-320x240.avi", 320, 240, true},           {"v311-176x144-q2.avi", 176, 144, true},
    {"v311-200x120-q31.avi", 200, 120, true},       {"v311-352x288-intra.avi", 352, 288, true},
    {"v311-144x112-long.avi", 144, 112, true},      {"v311-18x34.avi", 18, 34, true},
};

// Render, deblocking and deringing on; bits 6 and 7 choose the codec version.
constexpr uint8_t FLAGS_500 = 0x1C;
constexpr uint8_t FLAGS_412 = 0x5C;
constexpr uint8_t FLAGS_450 = 0x9C;
constexpr uint8_t FLAGS_311 = 0xDC;
constexpr uint8_t BUFFERING = 0x20;

// A size word of a bitstream input with the 6 bits above the size.
int withTopBits(int size, int bits)
{
    return size | (bits & 0x3F) << 10;
}

bool write(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

// The leading frames that fit a session record and a total that keeps one
// input quick.
Frames leading(const Frames& in, size_t total, size_t count)
{
    Frames out;
    size_t sum = 0;
    for (const std::vector<uint8_t>& f : in) {
        if (f.size() > 0x7FFF || sum + f.size() > total || out.size() >= count) {
            break;
        }
        sum += f.size();
        out.push_back(f);
    }
    return out;
}

SessionSettings settingsFor(int k, const Clip& c, uint8_t flags)
{
    SessionSettings s;
    s.width = c.width;
    s.height = c.height;
    s.flags = flags;
    s.format = static_cast<uint8_t>(1 + k % 13);
    s.postprocessing = static_cast<uint8_t>((k * 37) % 101);
    s.extras = static_cast<uint8_t>(k * 0x2B);
    s.noise = static_cast<uint8_t>(k * 5);
    s.adjustment = static_cast<uint8_t>(k * 11);
    return s;
}

Frames spriteFrames(const std::vector<uint8_t>& intra, int variant)
{
    SpriteStream stream(176, 144);
    Frames frames = {intra};
    for (int j = 0; j < 4; ++j) {
        SpritePicture p;
        p.points = (j + variant) % 4;
        p.accuracy = (3 - j + variant) % 4;
        p.du[0] = 5 - 4 * j + variant;
        p.dv[0] = 2 * j - 3;
        p.du[1] = j * variant;
        p.dv[1] = -variant;
        p.du[2] = variant;
        p.dv[2] = -j;
        p.rounding = (j + variant) % 2;
        p.brightness = (j + variant) % 3 == 2 ? variant - 5 : 0;
        p.dataPartitioned = (j + variant) % 2 == 1;
        p.quant = 2 + variant * 3;
        p.layout = [variant](int mx, int my) { return static_cast<SpriteMacroblock>((mx * 7 + my * 3 + variant) % 5); };
        frames.push_back(stream.frame(p, j + 1));
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BITSTREAM_DIR SESSION_DIR\n", argv[0]);
        return 2;
    }
    const std::string bitstream = std::string(argv[1]) + "/";
    const std::string session = std::string(argv[2]) + "/";
    bool ok = true;
    std::vector<uint8_t> intra;
    int k = 0;
    for (const Clip& c : CLIPS) {
        AviVideo video;
        const std::string path = clipPath(c.name);
        if (path.empty() || !readAviVideo(path, &video)) {
            std::fprintf(stderr, "could not read %s\n", c.name);
            return 1;
        }
        if (intra.empty()) {
            intra = video.frames[0];
        }
        const uint8_t flags = c.v311 ? FLAGS_311 : FLAGS_500;
        const Frames frames = leading(video.frames, 60000, 14);
        ok = write(bitstream + c.name, fuzzInput(c.width, c.height, flags, frames)) && ok;
        if (!c.v311) {
            ok = write(bitstream + c.name + ".buffered", fuzzInput(c.width, c.height, flags | BUFFERING, frames)) && ok;
            // The versions of the other MPEG-4 FourCCs, with a post-processing
            // level and an output format of their own.
            const bool v412 = k % 2 == 0;
            const std::string name = bitstream + c.name + (v412 ? ".412" : ".450");
            ok = write(name, fuzzInput(withTopBits(c.width, 7 + k * 5), withTopBits(c.height, 1 + k % 13),
                                       (v412 ? FLAGS_412 : FLAGS_450) | (k % 3 == 0 ? BUFFERING : 0), frames)) &&
                 ok;
        }
        SessionSettings settings = settingsFor(k, c, c.v311 ? flags : k % 3 == 1 ? FLAGS_412 : k % 3 == 2 ? FLAGS_450 : flags);
        ok = write(session + c.name, sessionInput(settings, sessionFrames(leading(video.frames, 30000, 8)))) && ok;
        const std::vector<std::vector<uint8_t>> few = sessionFrames(leading(video.frames, 15000, 3));
        std::vector<std::vector<uint8_t>> records = few;
        records.push_back(sessionInit(c.width / 2 + 16, c.height / 2 + 16, flags));
        records.insert(records.end(), few.begin(), few.end());
        records.push_back({0x80, 0x01});  // reset
        records.push_back({0x80, 0x02});  // repeat frame
        records.push_back(sessionInit(c.width, c.height, flags ^ 0xC0, true));
        records.insert(records.end(), few.begin(), few.end());
        settings.extras ^= 0x70;
        settings.format = static_cast<uint8_t>(1 + (k * 5) % 13);
        ok = write(session + c.name + ".mixed", sessionInput(settings, records)) && ok;
        ++k;
    }
    // S pictures (no encoder writes them) after a real I picture.
    for (int variant = 0; variant < 4; ++variant) {
        const Frames frames = spriteFrames(intra, variant);
        const std::string name = "sprites-" + std::to_string(variant);
        ok = write(bitstream + name, fuzzInput(176, 144, FLAGS_500 | (variant & 1 ? BUFFERING : 0), frames)) && ok;
        SessionSettings settings;
        settings.format = static_cast<uint8_t>(3 + variant * 3);
        settings.postprocessing = static_cast<uint8_t>(variant * 30);
        settings.extras = static_cast<uint8_t>(variant * 0x41);
        ok = write(session + name, sessionInput(settings, sessionFrames(frames))) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "could not write the seeds\n");
        return 1;
    }
    return 0;
}
