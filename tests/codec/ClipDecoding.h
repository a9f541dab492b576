// Decoding of whole test clips through the entry, and the pictures ffmpeg
// makes of the same clips, for picture comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace codec_test {

// One I420 picture per entry.
using Pictures = std::vector<std::vector<uint8_t>>;

struct DecodedClip {
    int width = 0;
    int height = 0;
    Pictures pictures;       // every picture the core showed, in order
    int refusedFrames = 0;   // decode calls that returned anything but 0
    // What opcode 17 said after the last frame: whether the newest reference
    // still waits to be shown.
    bool referenceHeldAtEnd = false;
};

// Decodes every video chunk of the AVI clip with render 1 into planar output
// (format 3). With portable set, the function table holds the portable forms
// while the clip decodes.
bool decodeClip(const std::string& path, bool portable, DecodedClip* clip);

// The same for compressed frames held in memory, at the given size; with
// finalRepeat a repeat frame (0x7F) follows them, which shows the newest
// reference once more (it comes one call late when B pictures are not
// packed); bframeBuffering is the init switch that keeps the B picture of a
// packed frame for the next call. With resetAt above 0 the frames before it
// are decoded and shown but not kept, and the decoder is reset before frame
// resetAt, as a player seeks.
bool decodeFrames(const std::vector<std::vector<uint8_t>>& frames, int width, int height, bool portable,
                  DecodedClip* clip, bool finalRepeat = false, bool bframeBuffering = false, size_t resetAt = 0);

// ffmpeg's own decode of the clip (its mpeg4 decoder, or the one named: h263
// for short-header clips, which its mpeg4 decoder does not take from AVI
// files), cached beside the clip; bug names the encoder faults ffmpeg is to
// reproduce (its -bug option), none when empty.
bool referencePictures(const std::string& path, int width, int height, Pictures* pictures,
                       const std::string& decoder = "mpeg4", const std::string& bug = "");

// The testsrc2 pictures the clip was encoded from: frames pictures at the
// clip's size and rate, cached beside the clip.
bool sourcePictures(const std::string& path, int width, int height, int frames, Pictures* pictures);

// Byte index of the first start code (0x000001 and this byte) in a frame
// from byte from on, or -1.
long startCode(const std::vector<uint8_t>& frame, uint8_t code, size_t from = 0);

// The parts of a frame: the bytes before its first start code, then each
// start code with the bytes up to the next. Joined they are the frame.
std::vector<std::vector<uint8_t>> startCodeSegments(const std::vector<uint8_t>& frame);

// The frame with the text of its first user data replaced; empty when it
// holds no user data.
std::vector<uint8_t> withUserDataText(const std::vector<uint8_t>& frame, const std::string& text);

// The frame with a user data of this text after each of its video object
// layer headers, as an encoder that signs its streams writes them.
std::vector<uint8_t> withLayerUserData(const std::vector<uint8_t>& frame, const std::string& text);

// PSNR of the luma planes in dB (99 for identical planes).
double psnrY(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height);

// PSNR of plane 0 (Y), 1 (U) or 2 (V) of two I420 pictures in dB (99 for
// identical planes).
double planePsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height, int plane);

// The lowest PSNR of any plane of any picture; every picture below bound
// fails the running test, reported with its planes and what.
double lowestPlanePsnr(const Pictures& ours, const Pictures& theirs, int width, int height, double bound,
                       const std::string& what);

}  // namespace codec_test
