// Hand-made S pictures (global motion compensation): no encoder at hand
// writes them, so the tests write the layer header, the picture header with
// its sprite trajectory and the macroblocks bit by bit, with the codes taken
// from the code tables of the decoder core.
#pragma once

#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BitReader.h"
#include "BitWriter.h"
#include "StreamBuilder.h"

namespace codec_test {

// The code of the line whose fields after the code are `fields` in a code
// table file; empty when there is none.
inline std::string tableCode(const std::string& file, const std::string& fields)
{
    std::ifstream in(std::string(ZEMB_SOURCE_DIR) + "/src/codec/tables/" + file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t space = line.find(' ');
        if (space != std::string::npos && line.substr(space + 1) == fields) {
            return line.substr(0, space);
        }
    }
    return std::string();
}

// One trajectory component: its length code and value bits.
inline std::string trajectoryCode(int v)
{
    int length = 0;
    for (int a = std::abs(v); a; a >>= 1) {
        ++length;
    }
    std::string bits = tableCode("mpeg4-sprite-trajectory.txt", std::to_string(length));
    const int value = v > 0 ? v : v + (1 << length) - 1;
    for (int i = length - 1; i >= 0; --i) {
        bits += ((value >> i) & 1) ? '1' : '0';
    }
    return bits;
}

// The trajectory component whose code comes next in the reader.
inline int readTrajectoryCode(BitReader& in)
{
    for (int length = 0; length <= 14; ++length) {
        const std::string code = tableCode("mpeg4-sprite-trajectory.txt", std::to_string(length));
        if (!code.empty() && in.nextBitsAre(code)) {
            in.get(static_cast<int>(code.size()));
            if (length == 0) {
                return 0;
            }
            const int v = static_cast<int>(in.get(length));
            return (v >> (length - 1)) ? v : v - ((1 << length) - 1);
        }
    }
    throw std::runtime_error("no trajectory length code");
}

// What a hand-made macroblock of an S picture is.
enum class SpriteMacroblock {
    NotCoded,       // warped
    Warped,         // coded, mcsel, no residual
    WarpedResidual, // coded, mcsel, level +3 in block 0 and -3 in block 5
    Predicted,      // coded, no mcsel, vector difference (0, 0) from the median prediction
    Intra,          // coded intra, every DC at its predictor (flat 128 beside non-intra neighbours)
};

struct SpritePicture {
    int points = 1;
    int accuracy = 0;
    int du[3] = {0, 0, 0};
    int dv[3] = {0, 0, 0};
    int rounding = 0;
    int brightness = 0;           // 0: the layer carries no brightness change
    bool dataPartitioned = false;
    int quant = 4;
    std::function<SpriteMacroblock(int mb_x, int mb_y)> layout = [](int, int) { return SpriteMacroblock::NotCoded; };
};

// The residual level of WarpedResidual macroblocks and the sample value it adds
// at quantiser 4 (4 * (2 * 3 + 1) - 1 = 27, a flat 27 / 8 after the transform).
constexpr int SPRITE_RESIDUAL_LEVEL = 3;

class SpriteStream {
public:
    SpriteStream(int width, int height) : width_(width), height_(height) {}

    // A frame with a layer header for the picture's sprite settings and one
    // S picture at time increment `increment` (the resolution is 30).
    std::vector<uint8_t> frame(const SpritePicture& p, int increment) const
    {
        BitWriter w;
        VolFields vol;
        vol.verid = 2;  // two sprite_enable bits
        vol.width = width_;
        vol.height = height_;
        vol.spriteEnable = 2;
        vol.warpingPoints = p.points;
        vol.warpingAccuracy = p.accuracy;
        vol.brightnessChange = p.brightness != 0;
        vol.dataPartitioned = p.dataPartitioned;
        writeVol(w, vol);
        VopFields vop;
        vop.type = 3;
        vop.increment = increment;
        vop.rounding = p.rounding;
        vop.quant = p.quant;
        for (int i = 0; i < p.points; ++i) {
            vop.trajectory += trajectoryCode(p.du[i]) + "1" + trajectoryCode(p.dv[i]) + "1";
        }
        if (p.brightness) {
            vop.brightness = brightnessCode(p.brightness);
        }
        writeVop(w, vop);
        if (p.dataPartitioned) {
            partitionedMacroblocks(w, p);
        } else {
            plainMacroblocks(w, p);
        }
        w.stuffing();
        return w.data();
    }

    int mbWidth() const { return (width_ + 15) / 16; }
    int mbHeight() const { return (height_ + 15) / 16; }

private:
    static std::string brightnessCode(int f)
    {
        // The 4-bit class covers -16..-1 and 1..16.
        std::string bits = f > 0 ? "01" : "00";
        const int v = f > 0 ? f - 1 : f + 16;
        for (int i = 3; i >= 0; --i) {
            bits += ((v >> i) & 1) ? '1' : '0';
        }
        return bits;
    }

    static std::string mcbpc(int type, int cbpc)
    {
        return tableCode("mpeg4-mcbpc-inter.txt", std::to_string(type) + " " + std::to_string(cbpc));
    }

    static std::string cbpyInter(int pattern)
    {
        return tableCode("mpeg4-cbpy.txt", std::to_string(15 - pattern) + " " + std::to_string(pattern));
    }

    static std::string intraDcSizesZero()
    {
        const std::string luma = tableCode("mpeg4-dc-size-luma.txt", "0");
        const std::string chroma = tableCode("mpeg4-dc-size-chroma.txt", "0");
        return luma + luma + luma + luma + chroma + chroma;
    }

    static std::string residualBlocks()
    {
        const std::string last = tableCode("mpeg4-tcoef-inter.txt", "1 0 " + std::to_string(SPRITE_RESIDUAL_LEVEL));
        return last + "0" + last + "1";  // block 0 positive, block 5 negative
    }

    // The motion-side bits of a coded macroblock: MCBPC, mcsel, vectors.
    static std::string motionPart(SpriteMacroblock kind)
    {
        switch (kind) {
        case SpriteMacroblock::Warped:
            return mcbpc(0, 0) + "1";
        case SpriteMacroblock::WarpedResidual:
            return mcbpc(0, 1) + "1";
        case SpriteMacroblock::Predicted:
            return mcbpc(0, 0) + "0" + "1" + "1";
        default:
            return mcbpc(3, 0);
        }
    }

    void plainMacroblocks(BitWriter& w, const SpritePicture& p) const
    {
        for (int my = 0; my < mbHeight(); ++my) {
            for (int mx = 0; mx < mbWidth(); ++mx) {
                const SpriteMacroblock kind = p.layout(mx, my);
                switch (kind) {
                case SpriteMacroblock::NotCoded:
                    w.bits("1");
                    break;
                case SpriteMacroblock::Warped:
                    w.bits("0").bits(mcbpc(0, 0)).bits("1").bits(cbpyInter(0));
                    break;
                case SpriteMacroblock::WarpedResidual:
                    w.bits("0").bits(mcbpc(0, 1)).bits("1").bits(cbpyInter(8)).bits(residualBlocks());
                    break;
                case SpriteMacroblock::Predicted:
                    w.bits("0").bits(mcbpc(0, 0)).bits("0").bits(cbpyInter(0)).bits("1").bits("1");
                    break;
                case SpriteMacroblock::Intra:
                    w.bits("0").bits(mcbpc(3, 0)).bits("0").bits(tableCode("mpeg4-cbpy.txt", "0 15"));
                    w.bits(intraDcSizesZero());
                    break;
                }
            }
        }
    }

    void partitionedMacroblocks(BitWriter& w, const SpritePicture& p) const
    {
        std::vector<SpriteMacroblock> kinds;
        for (int my = 0; my < mbHeight(); ++my) {
            for (int mx = 0; mx < mbWidth(); ++mx) {
                kinds.push_back(p.layout(mx, my));
            }
        }
        for (SpriteMacroblock kind : kinds) {
            w.bits(kind == SpriteMacroblock::NotCoded ? "1" : "0" + motionPart(kind));
        }
        w.put(0x1F001, 17);  // motion_marker
        for (SpriteMacroblock kind : kinds) {
            switch (kind) {
            case SpriteMacroblock::NotCoded:
                break;
            case SpriteMacroblock::WarpedResidual:
                w.bits(cbpyInter(8));
                break;
            case SpriteMacroblock::Intra:
                w.bits("0").bits(tableCode("mpeg4-cbpy.txt", "0 15")).bits(intraDcSizesZero());
                break;
            default:
                w.bits(cbpyInter(0));
                break;
            }
        }
        for (SpriteMacroblock kind : kinds) {
            if (kind == SpriteMacroblock::WarpedResidual) {
                w.bits(residualBlocks());
            }
        }
    }

    int width_;
    int height_;
};

}  // namespace codec_test
