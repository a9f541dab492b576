// Test clips of the decoder core: made on demand by
// tests/fixtures/make-video.sh into the build folder, read back as AVI video
// chunks, and described by ffprobe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace codec_test {

// Path of a clip of make-video.sh, made first when it is missing. Empty when
// it could not be made (the error is printed).
std::string clipPath(const std::string& name);

struct AviVideo {
    std::string fourcc;                          // biCompression of the video format
    std::vector<std::vector<uint8_t>> frames;    // video chunks in file order
};

// Reads the video chunks of stream 0 of an AVI file; false when the file is
// not a readable AVI.
bool readAviVideo(const std::string& path, AviVideo* video);

// The same for a clip that may also be an MPEG-4 elementary stream (.m4v),
// cut into frames at its picture start codes.
bool readClipVideo(const std::string& path, AviVideo* video);

struct ProbeInfo {
    int width = 0;
    int height = 0;
    int rateNumerator = 0;
    int rateDenominator = 0;
};

// Width, height and frame rate of the first video stream as ffprobe reports them.
bool probeVideo(const std::string& path, ProbeInfo* info);

using test_support::runProgram;

}  // namespace codec_test
