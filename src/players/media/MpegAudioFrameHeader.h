#ifndef ZEMB_PLAYERS_MEDIA_MPEGAUDIOFRAMEHEADER_H
#define ZEMB_PLAYERS_MEDIA_MPEGAUDIOFRAMEHEADER_H

#include <cstdint>

// The four-byte header that starts every MPEG audio frame (MPEG-1, 2 and
// 2.5, layers I to III): what a container that does not describe its sound
// (MP4 sound tracks give no channel count) can learn from the first frame.
struct MpegAudioFrameHeader {
    // 1 for a mono frame, else 2.
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    // The sound one frame decodes to, in samples per channel: 384 for
    // layer I, 1152 for layer II and for layer III of MPEG-1, 576 for
    // layer III of MPEG-2 and 2.5.
    uint32_t samplesPerFrame = 0;
    // 1, 2 or 3 (layer III: MP3).
    int layer = 0;
    // Bits a second; 0 for a free-format frame, whose length its header
    // does not tell.
    uint32_t bitrate = 0;
    // The frame's bytes, its header and padding included; 0 for a
    // free-format frame.
    uint32_t frameBytes = 0;

    // Reads the header at the start of the bytes; false (and the fields
    // left as they were) when they hold no valid frame header.
    bool parse(const unsigned char* bytes, int32_t length);
};

#endif
