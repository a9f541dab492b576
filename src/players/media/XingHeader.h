#ifndef ZEMB_PLAYERS_MEDIA_XINGHEADER_H
#define ZEMB_PLAYERS_MEDIA_XINGHEADER_H

#include <cstdint>

// The Xing VBR header that may stand in the first frame of an MP3 stream:
// frame and byte counts and a 100-entry seek table. Only bytes inside the
// given length are looked at; a field that would lie beyond them is not
// read and its flag bit is cleared.
class XingHeader {
public:
    static constexpr int32_t framesFlag = 1;
    static constexpr int32_t bytesFlag = 2;
    static constexpr int32_t tocFlag = 4;
    static constexpr int32_t vbrScaleFlag = 8;
    static constexpr int32_t tocSize = 100;

    // True when the frame starting at `bytes` carries the "Xing" tag where
    // its kind of frame puts it.
    static bool detect(const unsigned char* frame, int32_t length);
    // Reads the header of such a frame; flags stay 0 without the tag.
    void parse(const unsigned char* frame, int32_t length);
    // The byte position for a percentage of the playing time in a stream of
    // `fileBytes` bytes, interpolated in the seek table.
    int64_t seekPoint(double percent, int64_t fileBytes) const;
    static uint32_t readBigEndian32(const unsigned char* bytes);

    // Sound samples in one frame: MPEG-1 layer III frames hold 1152,
    // MPEG-2 and 2.5 frames 576.
    int32_t getSamplesPerFrame() const { return isMpeg1 != 0 ? 1152 : 576; }

    int32_t isMpeg1 = 0;
    int32_t sampleRate = 0;
    int32_t flags = 0;
    int32_t frames = 0;
    int32_t bytes = 0;
    int32_t vbrScale = -1;
    unsigned char toc[tocSize] = {};

private:
    // Where the tag stands in the frame; -1 when the bytes hold no frame header.
    static int32_t tagOffset(const unsigned char* frame, int32_t length);
};

#endif
