// An AVI movie past 1 GB as ffmpeg's muxer writes it (a second RIFF part
// of type "AVIX" once the first passes 1 GB, standard index chunks at the
// end of each movi list, a super index in each stream header list, the
// extended header): zemb-play shows its whole length and, after a seek
// into the second part, its last pictures. It showed the length of the
// first part and stopped at its end.
//
// The movie is a clip of two seconds of noisy pictures at the highest
// quality (about 24 MB) copied 46 times over by ffmpeg (-stream_loop,
// -c copy) into a temporary folder: a few seconds on an idle machine,
// half a minute on a loaded one. ZEMB_SKIP_SLOW=1 skips it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ReferencePictures.h"
#include "RunProgram.h"
#include "TempFolder.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kClipPictures = 50;
constexpr int kCopies = 46;

std::string toolPath() { return std::string(ZEMB_BINARY_DIR) + "/tools/zemb-play/zemb-play"; }

int64_t fileSize(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
}

// The `count` bytes at a file position; empty where the file holds fewer.
std::string bytesAt(const std::string& path, int64_t position, size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(position);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    return in ? bytes : std::string();
}

uint32_t read32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

std::map<std::string, std::string> report(const std::string& output) { return test_support::reportFields(output); }

TEST(AviPastOneGigabyte, TheMuxersPartsPlayToTheEnd) {
    if (const char* skip = std::getenv("ZEMB_SKIP_SLOW"); skip != nullptr && std::string(skip) == "1") {
        GTEST_SKIP() << "ZEMB_SKIP_SLOW=1";
    }
    TempFolder folder;
    const std::string clip = folder.file("clip.avi");
    const std::string movie = folder.file("past-1-GB.avi");
    ASSERT_EQ(test_support::runProgram(
                  {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-threads", "1", "-f", "lavfi",
                   "-i", "testsrc2=size=640x480:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                   "-frames:v", std::to_string(kClipPictures), "-t", "2", "-vf", "noise=alls=100:allf=t", "-c:v",
                   "mpeg4", "-vtag", "ZB50", "-strict", "unofficial", "-q:v", "1", "-g", "25", "-c:a", "libmp3lame",
                   "-b:a", "64k", clip},
                  nullptr),
              0);
    ASSERT_EQ(test_support::runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                        "-stream_loop", std::to_string(kCopies - 1), "-i", clip, "-c", "copy", movie},
                                       nullptr),
              0);
    // The muxer went on in a second RIFF part.
    const std::string first = bytesAt(movie, 0, 12);
    ASSERT_EQ(first.substr(0, 4), "RIFF");
    const int64_t second = 8 + static_cast<int64_t>(read32(first, 4));
    ASSERT_GT(fileSize(movie), int64_t{1} << 30);
    ASSERT_EQ(bytesAt(movie, second, 12).substr(8, 4), "AVIX");

    std::string probed;
    test_support::runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=nb_frames,r_frame_rate", "-of", "default=noprint_wrappers=1", movie},
                             &probed);
    const std::map<std::string, std::string> stream = [&] {
        std::map<std::string, std::string> fields;
        std::istringstream lines(probed);
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return fields;
    }();
    ASSERT_EQ(stream.at("r_frame_rate"), "25/1");
    const long frames = std::stol(stream.at("nb_frames"));
    ASSERT_GE(frames, kClipPictures * kCopies);

    // The movie ends with the clip's last pictures.
    const std::vector<std::string> clipPictures = test_support::ffmpegLuma(clip, kWidth, kHeight);
    ASSERT_EQ(clipPictures.size(), static_cast<size_t>(kClipPictures));
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    const std::string pictures = folder.file("pictures.yuv");
    std::string output;
    const int status =
        test_support::runProgram({toolPath(), "--no-video", "--pictures", pictures, "--seek", "99", movie}, &output);
    SCOPED_TRACE(output);
    EXPECT_EQ(status, 0);
    std::map<std::string, std::string> fields = report(output);
    EXPECT_EQ(fields["opened"], "640x480, " + std::to_string(frames / 25) + " s, with sound");
    EXPECT_EQ(fields["first failure"], "none");

    const std::string raw = TempFolder::read(pictures);
    const size_t pictureBytes = kWidth * kHeight * 3 / 2;
    ASSERT_GE(raw.size(), pictureBytes);
    // The last picture shown is the clip's last, and those before it the
    // clip's in order (a late one may have been dropped).
    size_t expected = clipPictures.size();
    const size_t shown = raw.size() / pictureBytes;
    for (size_t k = 0; k < std::min<size_t>(shown, 10); ++k) {
        const std::string luma = raw.substr((shown - 1 - k) * pictureBytes, kWidth * kHeight);
        const test_support::Closest closest = test_support::closestPicture(luma, clipPictures);
        EXPECT_GE(closest.best, 40.0) << "picture " << k << " from the end";
        if (k == 0) {
            EXPECT_EQ(closest.index, clipPictures.size() - 1);
        } else {
            EXPECT_LT(closest.index, expected) << "picture " << k << " from the end";
        }
        expected = closest.index;
    }
}

}  // namespace
