#ifndef ZEMB_MP4_MPEG4KEYFRAME_H
#define ZEMB_MP4_MPEG4KEYFRAME_H

#include <cstdint>

// Whether a sample of an MPEG-4 video stream holds an intra-coded picture:
// the first video object plane start code (00 00 01 B6) in the bytes
// decides, by the coding type in the two top bits of the byte after it.
// False without bytes, without a start code, and for a start code that ends
// the bytes.
bool isMpeg4KeyFrame(const unsigned char* bytes, int64_t length);

#endif
