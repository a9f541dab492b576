// Writes the global-motion benchmark clip as an MPEG-4 elementary stream:
// groups of one real I picture (taken from INTRA, a one-picture stream of
// ffmpeg's encoder) and eleven S pictures that warp the picture before them
// with one, two and three warping points in turn, at sixteenth-sample
// accuracy. No encoder at hand writes S pictures, so they are written bit
// by bit by the test suite's writer (tests/codec/SpriteStream.h): most
// macroblocks are warped without a residual, some with one, some predicted
// by a vector and a few intra.
//
//   codec-gmc-clip INTRA.m4v WIDTH HEIGHT OUT.m4v [PICTURES]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "SpriteStream.h"

using namespace codec_test;

namespace {

constexpr int GROUP = 12;

SpritePicture pictureFor(int index)
{
    SpritePicture p;
    p.points = 1 + index % 3;
    p.accuracy = 3;
    // Small warps that keep the picture in place on average: a slow pan,
    // a zoom and a rotation that change sign from picture to picture.
    const int s = index % 2 ? 1 : -1;
    p.du[0] = 3 * s;
    p.dv[0] = -2 * s;
    p.du[1] = 5 * s;
    p.dv[1] = 2;
    p.du[2] = -2;
    p.dv[2] = 4 * s;
    p.rounding = index % 2;
    p.quant = 5;
    p.layout = [index](int mx, int my) {
        const unsigned h = static_cast<unsigned>(mx * 73 + my * 151 + index * 29) % 20;
        if (h < 11) {
            return SpriteMacroblock::NotCoded;
        }
        if (h < 15) {
            return SpriteMacroblock::WarpedResidual;
        }
        if (h < 18) {
            return SpriteMacroblock::Warped;
        }
        return h < 19 ? SpriteMacroblock::Predicted : SpriteMacroblock::Intra;
    };
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 6) {
        std::fprintf(stderr, "usage: %s INTRA.m4v WIDTH HEIGHT OUT.m4v [PICTURES]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> intra((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (intra.empty()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int pictures = argc == 6 ? std::atoi(argv[5]) : 600;
    if (width < 16 || height < 16 || pictures < 1) {
        return 2;
    }
    const SpriteStream stream(width, height);
    std::ofstream out(argv[4], std::ios::binary);
    for (int i = 0; i < pictures; ++i) {
        if (i % GROUP == 0) {
            out.write(reinterpret_cast<const char*>(intra.data()), static_cast<std::streamsize>(intra.size()));
            continue;
        }
        const std::vector<uint8_t> frame = stream.frame(pictureFor(i), i % GROUP);
        out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    }
    return out ? 0 : 1;
}
