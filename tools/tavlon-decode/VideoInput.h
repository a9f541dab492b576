// The compressed video frames of a file, for the decoder tools: the chunks of
// the first video stream of an AVI file in file order, or the frames of an
// MPEG-4 elementary stream cut at its picture start codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavlon_tools {

// Where one compressed frame lies in the bytes of its file.
struct FrameSpan {
    size_t offset;
    size_t size;
};

// The frames of a file by position, without copies of them.
struct VideoIndex {
    std::string fourcc;
    int width = 0;
    int height = 0;
    std::vector<FrameSpan> frames;  // in file order, each inside the file
    // AVI: the stream headers the video format carries after its bitmap
    // header (an MP4 movie remuxed into AVI keeps them only there); size 0
    // when there are none.
    FrameSpan headers{0, 0};
};

// A whole file mapped read-only into memory (empty files map to nothing).
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // False with a message in error when the file cannot be mapped.
    bool open(const std::string& path, std::string* error);
    void close();
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Indexes the bytes of an AVI file or, for anything else, an elementary
// stream; false with a message in error when neither gives frames.
bool indexVideo(const uint8_t* data, size_t size, VideoIndex* index, std::string* error);
bool indexAvi(const uint8_t* data, size_t size, VideoIndex* index, std::string* error);
bool indexElementaryStream(const uint8_t* data, size_t size, VideoIndex* index, std::string* error);

// The frames copied out of the file.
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
