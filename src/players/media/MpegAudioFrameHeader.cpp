#include "players/media/MpegAudioFrameHeader.h"

namespace {

// By the header's version bits: MPEG-2.5 (0), reserved (1), MPEG-2 (2),
// MPEG-1 (3); then by its rate index (3 is reserved).
const uint32_t kSampleRates[4][3] = {
    {11025, 12000, 8000},
    {0, 0, 0},
    {22050, 24000, 16000},
    {44100, 48000, 32000},
};

// Kilobits a second by the header's bitrate index (0 is free format, 15
// invalid): MPEG-1 layers I, II, III, then MPEG-2 and 2.5 layer I, and
// layers II and III.
const uint16_t kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

constexpr int kMonoMode = 3;
constexpr int kLayerOne = 3;
constexpr int kLayerThree = 1;
constexpr int kMpeg1 = 3;

uint32_t frameSamples(int version, int layer) {
    if (layer == kLayerOne) return 384;
    return layer == kLayerThree && version != kMpeg1 ? 576 : 1152;
}

uint32_t bitrateOf(int version, int layer, int index) {
    // The header's layer bits count down: 3 is layer I, 1 layer III.
    const int table = version == kMpeg1 ? 3 - layer : (layer == kLayerOne ? 3 : 4);
    return 1000u * kBitrates[table][index];
}

}  // namespace

bool MpegAudioFrameHeader::parse(const unsigned char* bytes, int32_t length) {
    if (bytes == nullptr || length < 4) return false;
    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
    const int version = (bytes[1] >> 3) & 3;
    const int layer = (bytes[1] >> 1) & 3;
    const int bitrateIndex = bytes[2] >> 4;
    const int rateIndex = (bytes[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    sampleRate = kSampleRates[version][rateIndex];
    channels = (bytes[3] >> 6) == kMonoMode ? 1 : 2;
    samplesPerFrame = frameSamples(version, layer);
    // The header's layer bits count down: 3 is layer I, 1 layer III.
    this->layer = 4 - layer;
    bitrate = bitrateOf(version, layer, bitrateIndex);
    // A frame's bytes are its samples' share of the bit rate; layer I
    // counts in slots of four bytes.
    const uint32_t padding = (bytes[2] >> 1) & 1;
    if (layer == kLayerOne) {
        frameBytes = (12 * bitrate / sampleRate + padding) * 4;
    } else {
        frameBytes = samplesPerFrame / 8 * bitrate / sampleRate + padding;
    }
    return true;
}
