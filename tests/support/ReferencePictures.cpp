/*
 * Has ffmpeg decode a movie and cuts its raw output into luma planes, or its log into one type
 * letter per picture; both are in display order, so an index means the same picture in either. The
 * type letters lead to the file order, and the planes are scored against the decoder's by squared
 * error. The exit status of ffmpeg is not looked at, so callers have to judge a run by how many
 * pictures came back.
 */
#include "ReferencePictures.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "RunProgram.h"

namespace test_support {

std::vector<std::string> ffmpegLuma(const std::string& path, int32_t width, int32_t height) {
    std::string raw;
    // Each picture once, as decoded: at a constant rate ffmpeg would repeat
    // the first picture of an AVI with B pictures, whose packets have no
    // times of their own to start the pictures from.
    runProgram({"ffmpeg", "-v", "error", "-nostdin", "-c:v", "mpeg4", "-i", path, "-f", "rawvideo", "-pix_fmt",
                "yuv420p", "-fps_mode", "passthrough", "-"},
               &raw);
    const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<std::string> pictures;
    // A yuv420p picture carries two quarter-size chroma planes after its luma: 64 x 48 gives 3072
    // bytes of luma and steps of 4608. An incomplete picture at the end is dropped.
    for (size_t at = 0; at + luma * 3 / 2 <= raw.size(); at += luma * 3 / 2) pictures.push_back(raw.substr(at, luma));
    return pictures;
}

std::string ffmpegPictureTypes(const std::string& path) {
    std::string log;
    runProgramWithInput({"ffmpeg", "-hide_banner", "-nostdin", "-c:v", "mpeg4", "-i", path, "-map", "0:v:0", "-vf",
                         "showinfo", "-f", "null", "-"},
                        "", Input::closed, &log);
    std::string types;
    const std::regex line(R"(\bn:\s*(\d+)\s.*\btype:([IPBS]))");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        // The picture number must equal the count so far, so a gap or a repeat ends the list and
        // letters stay matched to indices.
        if (std::stoul((*it)[1].str()) != types.size()) break;
        types += (*it)[2].str();
    }
    return types;
}

std::vector<size_t> displayPlaces(const std::string& typesShown) {
    std::vector<size_t> places;
    std::vector<size_t> waiting;
    for (size_t shown = 0; shown < typesShown.size(); ++shown) {
        if (typesShown[shown] == 'B') {
            waiting.push_back(shown);
            continue;
        }
        // A reference picture goes ahead of the B pictures held back before it: IBBP gives 0, 3,
        // 1, 2.
        places.push_back(shown);
        places.insert(places.end(), waiting.begin(), waiting.end());
        waiting.clear();
    }
    places.insert(places.end(), waiting.begin(), waiting.end());
    return places;
}

double psnr(const std::string& picture, const std::string& reference) {
    double error = 0.0;
    for (size_t i = 0; i < reference.size(); ++i) {
        const double d = static_cast<double>(static_cast<unsigned char>(picture[i])) -
                         static_cast<double>(static_cast<unsigned char>(reference[i]));
        error += d * d;
    }
    // Equal planes would divide by zero below. For scale, every byte off by one gives about 48.1
    // dB.
    if (error == 0.0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(reference.size()) / error);
}

Closest closestPicture(const std::string& picture, const std::vector<std::string>& reference, std::size_t from,
                       std::size_t to) {
    Closest closest;
    closest.index = from;
    for (std::size_t i = from; i < std::min(to, reference.size()); ++i) {
        const double value = psnr(picture, reference[i]);
        // Strictly greater, so the earliest of equal matches wins. An empty range leaves `from`
        // and -1.
        if (value > closest.best) {
            closest.best = value;
            closest.index = i;
        }
    }
    return closest;
}

}  // namespace test_support
