// Hand-made MPEG-4 headers for the decoder core tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "codec/headers.h"

namespace codec_test {

// Values for writeVol; the defaults describe a rectangular 176x144 layer. Some fields depend on
// others: spriteEnable 2 and quarterSample need a verid other than 1, the warping fields need
// sprites, quantPrecision needs not8Bit, and reversibleVlc needs dataPartitioned. Without these
// the value is cut or left out.
struct VolFields {
    bool videoObjectStartCode = true;
    int verid = 1;                  // 1 writes no object layer identifier
    bool vbv = false;
    int shape = 0;
    int resolution = 30;
    bool fixedRate = false;
    int fixedIncrement = 1;
    int width = 176;
    int height = 144;
    bool interlaced = false;
    bool obmcDisable = true;
    int spriteEnable = 0;
    int warpingPoints = 0;
    int warpingAccuracy = 0;
    bool brightnessChange = false;
    bool not8Bit = false;
    int quantPrecision = 5;
    bool quantType = false;
    // No terminating zero is added, so a list shorter than 64 values must bring its own.
    std::vector<int> intraMatrix;     // zigzag order as written; empty: not loaded
    std::vector<int> nonIntraMatrix;
    bool quarterSample = false;
    bool complexityEstimation = false;
    bool resyncMarkerDisable = true;
    bool dataPartitioned = false;
    bool reversibleVlc = false;
    bool lowDelay = true;             // no B pictures (off: the decoder holds references back for them)
};

inline void writeVol(BitWriter& w, const VolFields& f)
{
    if (f.videoObjectStartCode) {
        w.put(0x00000100, 32);
    }
    w.put(0x00000120, 32);
    w.put(0, 1);      // random_accessible_vol
    w.put(1, 8);      // video_object_type_indication
    if (f.verid != 1) {
        w.put(1, 1).put(static_cast<uint32_t>(f.verid), 4).put(1, 3);
    } else {
        w.put(0, 1);
    }
    w.put(1, 4);      // aspect_ratio_info
    w.put(1, 1);      // vol_control_parameters
    w.put(1, 2).put(f.lowDelay ? 1 : 0, 1).put(f.vbv ? 1 : 0, 1);
    if (f.vbv) {
        // Marker bits split the long values into halves. The bit rate comes as 100 in its upper 15
        // bits and 0 in its lower 15, that is 100 << 15.
        w.put(100, 15).marker().put(0, 15).marker().put(50, 15).marker().put(0, 3).put(0, 11).marker().put(0, 15).marker();
    }
    w.put(static_cast<uint32_t>(f.shape), 2);
    w.marker().put(static_cast<uint32_t>(f.resolution), 16).marker();
    w.put(f.fixedRate ? 1 : 0, 1);
    if (f.fixedRate) {
        w.put(static_cast<uint32_t>(f.fixedIncrement), time_increment_bits(f.resolution));
    }
    // Shape 2 ends the header here, so the size, sprite and quantiser settings have no effect.
    if (f.shape == 2) {
        w.stuffing();
        return;
    }
    if (f.shape == 0) {
        w.marker().put(static_cast<uint32_t>(f.width), 13).marker().put(static_cast<uint32_t>(f.height), 13).marker();
    }
    w.put(f.interlaced ? 1 : 0, 1).put(f.obmcDisable ? 1 : 0, 1);
    // The field is one bit wide for verid 1 and two bits otherwise; value 2 needs the wider form.
    w.put(static_cast<uint32_t>(f.spriteEnable), f.verid == 1 ? 1 : 2);
    if (f.spriteEnable == 1) {
        for (int i = 0; i < 4; ++i) {
            w.put(0, 13).marker();
        }
    }
    if (f.spriteEnable == 1 || f.spriteEnable == 2) {
        w.put(static_cast<uint32_t>(f.warpingPoints), 6).put(static_cast<uint32_t>(f.warpingAccuracy), 2);
        w.put(f.brightnessChange ? 1 : 0, 1);
        // Only sprite type 1 has this extra bit, as it alone has the four geometry fields above.
        if (f.spriteEnable == 1) {
            w.put(0, 1);
        }
    }
    w.put(f.not8Bit ? 1 : 0, 1);
    if (f.not8Bit) {
        w.put(static_cast<uint32_t>(f.quantPrecision), 4).put(8, 4);
    }
    w.put(f.quantType ? 1 : 0, 1);
    if (f.quantType) {
        // The order is fixed, intra first. An empty list writes just a 0 flag, which leaves the
        // decoder with its default matrix.
        for (const std::vector<int>* m : {&f.intraMatrix, &f.nonIntraMatrix}) {
            w.put(m->empty() ? 0 : 1, 1);
            for (int v : *m) {
                w.put(static_cast<uint32_t>(v), 8);
            }
        }
    }
    if (f.verid != 1) {
        w.put(f.quarterSample ? 1 : 0, 1);
    }
    // The bit is a disable flag, hence the inverted value; the single zeros of the groups below
    // enable them in the same way.
    w.put(f.complexityEstimation ? 0 : 1, 1);
    if (f.complexityEstimation) {
        // method 0; every group enabled
        w.put(0, 2).put(0, 1).put(0x3F, 6).put(0, 1).put(0xF, 4).marker().put(0, 1).put(0xF, 4);
        w.put(0, 1).put(0x3F, 6).marker();
    }
    w.put(f.resyncMarkerDisable ? 1 : 0, 1);
    w.put(f.dataPartitioned ? 1 : 0, 1);
    if (f.dataPartitioned) {
        w.put(f.reversibleVlc ? 1 : 0, 1);
    }
    if (f.verid != 1) {
        w.put(0, 1).put(0, 1);  // newpred_enable, reduced_resolution_vop_enable
    }
    w.put(0, 1);  // scalability
    w.stuffing();
}

// Values for writeVop. resolution and quantPrecision set field widths and must equal those of the
// layer header, or the decoder reads all later bits shifted.
struct VopFields {
    int type = 0;
    int moduloOnes = 0;
    int increment = 0;
    int resolution = 30;
    bool coded = true;
    int rounding = 0;
    int intraDcVlcThr = 0;
    int quant = 4;
    int quantPrecision = 5;
    int fcodeForward = 1;
    int fcodeBackward = 1;
    std::string trajectory;         // bits of the sprite trajectory, written as given
    std::string brightness;         // bits of the brightness change factor
};

// Writes the picture header and leaves the writer at the bit where the macroblocks begin. A coded
// picture is therefore not padded here; the caller adds macroblocks and then stuffing, as
// SpriteStream::frame does.
inline void writeVop(BitWriter& w, const VopFields& f)
{
    w.put(0x000001B6, 32).put(static_cast<uint32_t>(f.type), 2);
    // Each 1 stands for a whole second and a 0 ends the run, so moduloOnes 2 gives 110.
    for (int i = 0; i < f.moduloOnes; ++i) {
        w.put(1, 1);
    }
    w.put(0, 1).marker().put(static_cast<uint32_t>(f.increment), time_increment_bits(f.resolution)).marker();
    w.put(f.coded ? 1 : 0, 1);
    if (!f.coded) {
        // A picture that is not coded has no macroblocks, so it is padded at once.
        w.stuffing();
        return;
    }
    if (f.type == 1 || f.type == 3) {
        w.put(static_cast<uint32_t>(f.rounding), 1);
    }
    w.put(static_cast<uint32_t>(f.intraDcVlcThr), 3);
    // Empty strings add no bits. The two must match the layer's warping points and brightness
    // flag, because the decoder decides from those whether to read them.
    w.bits(f.trajectory).bits(f.brightness);
    w.put(static_cast<uint32_t>(f.quant), f.quantPrecision);
    if (f.type != 0) {
        w.put(static_cast<uint32_t>(f.fcodeForward), 3);
    }
    if (f.type == 2) {
        w.put(static_cast<uint32_t>(f.fcodeBackward), 3);
    }
}

// The writer must be at a byte boundary, as it is after writeVol. Nothing is padded afterwards
// because the start code and text are whole bytes.
inline void writeUserData(BitWriter& w, const std::string& text)
{
    w.put(0x000001B2, 32).bytes(text);
}

}  // namespace codec_test
