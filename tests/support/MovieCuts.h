// Movies cut short, as a download stopped half way leaves them: the cut
// falls inside the picture of a given frame, so the frames before it stay
// whole and the file's header and tables still give the whole length. And
// movies whose headers say other than their stream.
#pragma once

#include <cstdint>
#include <string>

namespace test_support {

// The bytes of an AVI file cut in the middle of the chunk of video entry
// `entry` (the picture chunks counted from 0 in file order, empty ones
// included); empty when the movi list holds no such chunk.
std::string cutAviInsidePicture(const std::string& bytes, int entry);

// The bytes of the MP4 file at `path` cut in the middle of video sample
// `sample`, found with ffprobe; empty when there is no such sample.
std::string cutMp4InsidePicture(const std::string& path, int sample);

// The AVI file with the picture size its main header and its video stream
// format give written over (the stream itself unchanged); empty when it has
// no video stream.
std::string withHeaderPictureSize(std::string avi, uint32_t width, uint32_t height);

// The MP4 file with the picture size of its first track header and first
// MPEG-4 visual sample entry written over (the stream itself unchanged);
// empty when it has neither.
std::string withTrackPictureSize(std::string mp4, uint16_t width, uint16_t height);

// The movie with the picture size of its first `count` MPEG-4 video object
// layer headers that give width x height written over with 8191 x 8191, as
// a damaged header says (the 13-bit fields between their marker bits);
// empty when no header gives that size.
std::string withDamagedLayerSize(std::string movie, uint32_t width, uint32_t height, int count);
// The same with another size: a bit flipped in a side (64 x 48 read as
// 64 x 4144) is such a size.
std::string withLayerSize(std::string movie, uint32_t width, uint32_t height, uint32_t newWidth, uint32_t newHeight,
                          int count);

// The AVI file with `extra` bytes (an even count) after its video stream
// format's bitmap header, as some muxers leave bytes of their own there;
// empty when it has no video stream.
std::string withVideoFormatBytes(const std::string& avi, const std::string& extra);

}  // namespace test_support

namespace test_support {

// A field of an MPEG-4 video object layer header, as a damaged header has
// one of its bits flipped.
enum class LayerField { width, height, interlaced, quantType, timeResolution, identifier, objectType };

// The movie with bit `bit` (0 the field's lowest) of `field` flipped in
// its first video object layer header; empty when it has none or the
// header is of a form the reader here does not follow.
std::string withLayerBitFlipped(std::string movie, LayerField field, int bit);

}  // namespace test_support
