// ffmpeg's decode of a movie's pictures, and how near a picture comes to
// one of them, for the tests that compare the decoder's pictures with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// ffmpeg's MPEG-4 decode of the movie's pictures in display order, the
// luma plane of each (width x height bytes).
std::vector<std::string> ffmpegLuma(const std::string& path, int32_t width, int32_t height);

// ffmpeg's picture types of the movie's pictures in display order ('I',
// 'P', 'B', 'S'), from its MPEG-4 decode.
std::string ffmpegPictureTypes(const std::string& path);

// For each picture in the order the file stores them (decoding order), its
// place in display order, from the types in display order: each reference
// picture is stored before the B pictures shown just before it.
std::vector<std::size_t> displayPlaces(const std::string& typesShown);

// Peak signal to noise ratio of a plane against the reference plane of the
// same size, in dB; 99 for equal planes.
double psnr(const std::string& picture, const std::string& reference);

// The reference picture most like the picture among reference[from, to)
// (the whole list by default), and how near it comes (dB) in `best`.
struct Closest {
    std::size_t index = 0;
    double best = -1.0;
};
Closest closestPicture(const std::string& picture, const std::vector<std::string>& reference, std::size_t from = 0,
                       std::size_t to = static_cast<std::size_t>(-1));

}  // namespace test_support
