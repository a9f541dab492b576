#ifndef ZEMB_PLAYERS_MEDIA_MPEG4KEYFRAMEINDICATOR_H
#define ZEMB_PLAYERS_MEDIA_MPEG4KEYFRAMEINDICATOR_H

#include <cstdint>

// Tells whether a piece of an MPEG-4 video stream holds an intra-coded
// picture: the first video object plane start code (00 00 01 B6) in the
// bytes decides, by the coding type in the two top bits of the byte after it.
class Mpeg4KeyframeIndicator {
public:
    virtual ~Mpeg4KeyframeIndicator() = default;
    // False without bytes, without a start code, and for a start code that
    // ends the bytes.
    bool isKeyFrame(const unsigned char* bytes, int64_t length) const;
    // The same for a picture of the older variant bitstream (codec version
    // 311), which has no start codes: its first two bits give the coding
    // type (0 intra), the five after them a quantiser, never 0.
    bool isOlderVariantKeyFrame(const unsigned char* bytes, int64_t length) const;
};

#endif
