// ffmpeg's decode of a movie's pictures, and how near a picture comes to
// one of them, for the tests that compare the decoder's pictures with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// ffmpeg's MPEG-4 decode of the movie's pictures in display order, the
// luma plane of each (width x height bytes).
std::vector<std::string> ffmpegLuma(const std::string& path, int32_t width, int32_t height);

// Peak signal to noise ratio of a plane against the reference plane of the
// same size, in dB; 99 for equal planes.
double psnr(const std::string& picture, const std::string& reference);

}  // namespace test_support
