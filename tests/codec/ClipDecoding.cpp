/*
 * Decodes whole clips through the tavlon entry point and supplies what the results are measured
 * against. decodeClip takes frames and size from an AVI file and hands them to decodeFrames, which
 * runs one instance from set-up to release and collects the pictures shown. Reference pictures
 * come from ffmpeg, either decoding the same clip or drawing a test pattern, and are kept as raw
 * files beside the clip for later runs. Other functions cut a frame at its start codes or change
 * its user data, and the last ones compare pictures by PSNR. Decoding uses one fixed handle and
 * the global funcs table, so decodes must follow one another and not overlap.
 */
#include "ClipDecoding.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "TestMedia.h"
#include "codec/cpu_dispatch.h"
#include "codec/tavlon.h"

namespace codec_test {

namespace {

constexpr uint32_t HANDLE = 4242;

bool readPictures(const std::string& path, int width, int height, Pictures* pictures)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A 4:2:0 picture has one luma plane and two quarter-size chroma planes: 64x64 takes 4096 + 2
    // * 1024 = 6144 bytes.
    const size_t size = static_cast<size_t>(width) * height * 3 / 2;
    // The size is tested for 0 before it divides. A file that is not a whole number of pictures is
    // refused, and pictures keeps its old content.
    if (size == 0 || data.empty() || data.size() % size != 0) {
        return false;
    }
    pictures->clear();
    for (size_t at = 0; at < data.size(); at += size) {
        pictures->emplace_back(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + size));
    }
    return true;
}

bool exists(const std::string& path)
{
    struct stat st;
    // An empty file counts as missing, so it is made again.
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Runs ffmpeg into a temporary name and moves the result into place.
bool makeOnce(const std::string& target, std::vector<std::string> args)
{
    // An existing file is taken as it is without looking at args, so whatever changes the output
    // belongs in the target name.
    if (exists(target)) {
        return true;
    }
    // The process id keeps test processes running side by side from writing the same file. The
    // temporary lies in the target's directory, so the rename replaces the name in one step and no
    // reader sees half a file.
    const std::string temporary = target + "." + std::to_string(getpid()) + ".tmp.yuv";
    // ffmpeg applies options to the input or output that follows them. The caller's arguments
    // therefore stand between these and the output options, which must come last, just before the
    // file name.
    args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-threads", "1"});
    args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "yuv420p", temporary});
    if (runProgram(args, nullptr) != 0) {
        return false;
    }
    return std::rename(temporary.c_str(), target.c_str()) == 0;
}

}  // namespace

bool decodeClip(const std::string& path, bool portable, DecodedClip* clip)
{
    AviVideo video;
    ProbeInfo probe;
    if (!readAviVideo(path, &video) || !probeVideo(path, &probe)) {
        return false;
    }
    return decodeFrames(video.frames, probe.width, probe.height, portable, clip);
}

bool decodeFrames(const std::vector<std::vector<uint8_t>>& frames, int width, int height, bool portable,
                  DecodedClip* clip, bool finalRepeat, bool bframeBuffering, size_t resetAt)
{
    *clip = DecodedClip();
    clip->width = width;
    clip->height = height;
    TavlonInitParams init{};
    init.width = width;
    init.height = height;
    init.output_format = TAVLON_FORMAT_PLANAR_UV;
    init.time_increment_resolution = 15;
    init.codec_version = 500;
    init.bframe_buffering = bframeBuffering ? 1 : 0;
    if (tavlon(HANDLE, TAVLON_INIT, &init, nullptr) != TAVLON_OK) {
        return false;
    }
    // Done after TAVLON_INIT, because instance set-up installs the process's own forms and would
    // overwrite these.
    if (portable) {
        fill_portable_functions(&funcs);
    }
    // All calls write into this one buffer, so a picture is copied into the clip before the next
    // decode.
    std::vector<uint8_t> output(static_cast<size_t>(width) * height * 3 / 2);
    auto decode = [&](const uint8_t* data, size_t length) {
        TavlonFrame f{};
        f.output = output.data();
        f.bitstream = data;
        f.length = static_cast<int32_t>(length);
        f.render = 1;
        return tavlon(HANDLE, TAVLON_DECODE, &f, nullptr);
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::vector<uint8_t>& frame = frames[i];
        // With resetAt 3, frames 0 to 2 are decoded without keeping pictures or counting refusals,
        // then the instance is reset and collecting starts at frame 3. With 0 there is no reset
        // and everything is collected.
        if (i == resetAt && resetAt > 0) {
            tavlon(HANDLE, TAVLON_RESET, nullptr, nullptr);
        }
        if (i < resetAt) {
            decode(frame.data(), frame.size());
        } else if (decode(frame.data(), frame.size()) == TAVLON_OK) {
            clip->pictures.push_back(output);
        } else {
            ++clip->refusedFrames;
        }
        TavlonFrameStatus after{};
        tavlon(HANDLE, TAVLON_FRAME_INFO, nullptr, &after);
        // One call returns one picture, so a second that is waiting has to be fetched by a further
        // call with a single byte. This keeps the pictures in the order they are shown.
        if (after.picture_waiting != 0) {
            const uint8_t repeat = 0x7F;
            decode(&repeat, 1);  // answers 3 after showing the picture
            if (i >= resetAt) {
                clip->pictures.push_back(output);
            }
        }
    }
    TavlonFrameStatus status{};
    // Read before the final repeat below, so it describes the state the last frame left behind.
    tavlon(HANDLE, TAVLON_FRAME_INFO, nullptr, &status);
    clip->referenceHeldAtEnd = status.reference_held != 0;
    if (finalRepeat) {
        const uint8_t repeat = 0x7F;
        decode(&repeat, 1);  // answers 3 after showing the picture
        clip->pictures.push_back(output);
    }
    tavlon(HANDLE, TAVLON_RELEASE, nullptr, nullptr);
    // The next instance set-up installs the forms of this process again.
    return true;
}

bool referencePictures(const std::string& path, int width, int height, Pictures* pictures,
                       const std::string& decoder, const std::string& bug)
{
    // Decoder and bug setting both go into the file name, so each combination has a file of its
    // own: the decoder mpeg4 gives path.ffmpeg.yuv and another one path.ffmpeg-name.yuv.
    std::string target = path + (decoder == "mpeg4" ? ".ffmpeg" : ".ffmpeg-" + decoder);
    std::vector<std::string> args = {"-c:v", decoder, "-i", path};
    if (!bug.empty()) {
        target += "-bug-" + bug;
        // Placed at the front because the option is meant for the decoder and has to come before
        // -i.
        args.insert(args.begin(), {"-bug", bug});
    }
    return makeOnce(target + ".yuv", args) && readPictures(target + ".yuv", width, height, pictures);
}

long startCode(const std::vector<uint8_t>& frame, uint8_t code, size_t from)
{
    // Returns the offset of the prefix, not of the code byte. At least one byte must follow the
    // code, so a start code in the last four bytes is not found.
    for (size_t i = from; i + 4 < frame.size(); ++i) {
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1 && frame[i + 3] == code) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

namespace {

// The next start code prefix from byte from on, or the frame's size.
size_t nextPrefix(const std::vector<uint8_t>& frame, size_t from)
{
    // Adding to i instead of subtracting from the size keeps frames shorter than three bytes from
    // wrapping around.
    for (size_t i = from; i + 3 <= frame.size(); ++i) {
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1) {
            return i;
        }
    }
    return frame.size();
}

}  // namespace

std::vector<std::vector<uint8_t>> startCodeSegments(const std::vector<uint8_t>& frame)
{
    std::vector<std::vector<uint8_t>> segments;
    size_t end = nextPrefix(frame, 0);
    // Bytes before the first start code form a segment of their own, so the segments joined in
    // order give the frame again. An empty frame gives none.
    if (end > 0) {
        segments.emplace_back(frame.begin(), frame.begin() + static_cast<long>(end));
    }
    while (end < frame.size()) {
        const size_t begin = end;
        // The search starts behind the segment's own prefix, which would otherwise be found again
        // and the loop would not advance.
        end = nextPrefix(frame, begin + 3);
        segments.emplace_back(frame.begin() + static_cast<long>(begin), frame.begin() + static_cast<long>(end));
    }
    return segments;
}

std::vector<uint8_t> withUserDataText(const std::vector<uint8_t>& frame, const std::string& text)
{
    const long at = startCode(frame, 0xB2);
    if (at < 0) {
        return {};
    }
    // The old text ends at the next prefix or the end of the frame. Only the first user data is
    // replaced, and the new text may have another length.
    const size_t end = nextPrefix(frame, static_cast<size_t>(at) + 4);
    std::vector<uint8_t> out(frame.begin(), frame.begin() + at + 4);
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), frame.begin() + static_cast<long>(end), frame.end());
    return out;
}

std::vector<uint8_t> withLayerUserData(const std::vector<uint8_t>& frame, const std::string& text)
{
    std::vector<uint8_t> out;
    size_t copied = 0;
    for (size_t at = nextPrefix(frame, 0); at + 4 <= frame.size(); at = nextPrefix(frame, at + 3)) {
        if ((frame[at + 3] & 0xF0) != 0x20) {
            continue;  // not a video object layer start code
        }
        const size_t end = nextPrefix(frame, at + 4);
        // Copies everything since the last insertion up to the end of this layer header, so the
        // user data lands right behind it. A frame with no layer header comes back unchanged.
        out.insert(out.end(), frame.begin() + static_cast<long>(copied), frame.begin() + static_cast<long>(end));
        const uint8_t code[4] = {0, 0, 1, 0xB2};
        out.insert(out.end(), code, code + 4);
        out.insert(out.end(), text.begin(), text.end());
        copied = end;
    }
    out.insert(out.end(), frame.begin() + static_cast<long>(copied), frame.end());
    return out;
}

bool sourcePictures(const std::string& path, int width, int height, int frames, Pictures* pictures)
{
    ProbeInfo probe;
    if (!probeVideo(path, &probe) || probe.rateDenominator <= 0) {
        return false;
    }
    const std::string target = path + ".source.yuv";
    // The pattern moves with time, so it is drawn at the clip's own frame rate; at another rate
    // picture n would show a different moment.
    const std::string source = "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
                               ":rate=" + std::to_string(probe.rateNumerator) + "/" +
                               std::to_string(probe.rateDenominator);
    return makeOnce(target, {"-f", "lavfi", "-i", source, "-frames:v", std::to_string(frames)}) &&
           readPictures(target, width, height, pictures);
}

double psnrY(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height)
{
    const size_t n = static_cast<size_t>(width) * height;
    if (a.size() < n || b.size() < n) {
        return 0;
    }
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    // Equal planes have no finite PSNR, and 99 stands for that. For scale, an error of 1 in every
    // sample gives about 48.1 dB.
    if (sum == 0) {
        return 99;
    }
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

double planePsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height, int plane)
{
    const size_t luma = static_cast<size_t>(width) * height;
    // Planes 1 and 2 follow the luma directly. At 64x64 they start at 4096 and 5120 and have 1024
    // samples each.
    const size_t start = plane == 0 ? 0 : luma + (plane - 1) * (luma / 4);
    const size_t count = plane == 0 ? luma : luma / 4;
    if (a.size() < start + count || b.size() < start + count) {
        return 0;
    }
    double sum = 0;
    for (size_t i = start; i < start + count; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(count) / sum);
}

double lowestPlanePsnr(const Pictures& ours, const Pictures& theirs, int width, int height, double bound,
                       const std::string& what)
{
    double lowest = 99;
    // Stops at the shorter list, so a differing number of pictures goes unreported here and
    // callers have to compare the counts. With nothing to compare the result is 99.
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        double planes[3];
        for (int c = 0; c < 3; ++c) {
            planes[c] = planePsnr(ours[i], theirs[i], width, height, c);
        }
        const double low = *std::min_element(planes, planes + 3);
        lowest = std::min(lowest, low);
        // An expectation and not an assertion, so the remaining pictures are still measured and
        // the returned minimum covers them all.
        EXPECT_GE(low, bound) << what << " picture " << i << ": Y " << planes[0] << " U " << planes[1] << " V "
                              << planes[2] << " dB";
    }
    return lowest;
}

}  // namespace codec_test
