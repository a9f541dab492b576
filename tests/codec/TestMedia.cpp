/*
 * Supplies the codec tests with video clips and with what is known about them. A test first gets a
 * path from clipPath(), which runs a shell script if the clip is not yet in the build folder, and
 * has to check that path for being empty. It then passes the path to one of the readers, which
 * load the whole file and move the frames out of the parser's result, or to probeVideo(), which
 * runs ffprobe and parses its text. The functions share no state except the clips on disk.
 */
#include "TestMedia.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "VideoInput.h"

namespace codec_test {

std::string clipPath(const std::string& name)
{
    const std::string folder = std::string(ZEMB_BINARY_DIR) + "/test-media/codec";
    const std::string path = folder + "/" + name;
    struct stat st;
    // A file of size 0 counts as missing and is made again. Any other existing file is reused as
    // it is, so a change to the script shows only after the old clip is deleted.
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0) {
        return path;
    }
    const std::string script = std::string(ZEMB_SOURCE_DIR) + "/tests/fixtures/make-video.sh";
    if (runProgram({"bash", script, folder, name}, nullptr) != 0 || stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "could not make the clip %s\n", name.c_str());
        return std::string();
    }
    return path;
}

bool readAviVideo(const std::string& path, AviVideo* video)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration. A file that
    // cannot be opened gives empty data, which then goes to the parser.
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tavlon_tools::VideoInput input;
    std::string error;
    if (!tavlon_tools::parseAvi(data, &input, &error)) {
        return false;
    }
    video->fourcc = input.fourcc;
    video->frames = std::move(input.frames);
    // A file that parses but holds no video chunk also counts as unreadable.
    return !video->frames.empty();
}

bool readClipVideo(const std::string& path, AviVideo* video)
{
    const std::string suffix = ".m4v";
    // The length is tested first because the subtraction would wrap around for a path shorter than
    // the suffix. The comparison is case-sensitive.
    if (path.size() < suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return readAviVideo(path, video);
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tavlon_tools::VideoInput input;
    std::string error;
    if (!tavlon_tools::splitElementaryStream(data, &input, &error)) {
        return false;
    }
    // A raw elementary stream has no container header to take a FourCC from, so a fixed one is
    // set.
    video->fourcc = "ZB50";
    video->frames = std::move(input.frames);
    return !video->frames.empty();
}

bool probeVideo(const std::string& path, ProbeInfo* info)
{
    std::string text;
    // With these options ffprobe prints one key=value pair per line, such as width=320.
    if (runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=width,height,r_frame_rate", "-of", "default=noprint_wrappers=1", path},
                   &text) != 0) {
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "width") {
            info->width = std::stoi(value);
        } else if (key == "height") {
            info->height = std::stoi(value);
        } else if (key == "r_frame_rate") {
            // The rate is a fraction: 30000/1001 sets the numerator to 30000 and the denominator
            // to 1001. The result of the function depends on width and height alone, so a missing
            // rate leaves the earlier values in place.
            std::sscanf(value.c_str(), "%d/%d", &info->rateNumerator, &info->rateDenominator);
        }
    }
    return info->width > 0 && info->height > 0;
}

}  // namespace codec_test
