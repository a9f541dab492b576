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

constexpr int kMonoMode = 3;
constexpr int kLayerOne = 3;
constexpr int kLayerThree = 1;
constexpr int kMpeg1 = 3;

uint32_t frameSamples(int version, int layer) {
    if (layer == kLayerOne) return 384;
    return layer == kLayerThree && version != kMpeg1 ? 576 : 1152;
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
    return true;
}
