// The compressed video frames of a file, for the decoder tools: the chunks of
// the first video stream of an AVI file in file order, or the frames of an
// MPEG-4 elementary stream cut at its picture start codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavlon_tools {

struct VideoInput {
    std::string fourcc;                        // AVI: the video format's compression code
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> frames;  // compressed frames in file order
};

// Reads the file; false with a message in error when it is neither a usable
// AVI file nor an MPEG-4 elementary stream.
bool readVideoInput(const std::string& path, VideoInput* input, std::string* error);

// Parses an AVI file held in memory.
bool parseAvi(const std::vector<uint8_t>& data, VideoInput* input, std::string* error);

// Cuts an MPEG-4 elementary stream into frames: each frame holds the headers
// before its picture and the picture itself. A stream without MPEG-4
// pictures is cut at H.263 picture start codes (short video header).
bool splitElementaryStream(const std::vector<uint8_t>& data, VideoInput* input, std::string* error);

// The decoder's codec version for a four-character code: the player's own
// codes, and 500 for other MPEG-4 codes.
int32_t codecVersionOf(const std::string& fourcc);

}  // namespace tavlon_tools
