// tavlon-decode IN OUT [--frames N] [--pp LEVEL] [--format CODE] [--pace FPS] [--seek FRAME]
//
// Decodes the video of an AVI file (its first video stream, chunks in file
// order) or of an MPEG-4 or H.263 elementary stream through the decoder core and
// writes every picture the core shows, in display order (stream headers an
// AVI file keeps in its video format go to the core first): as raw I420, or
// with --format as the bytes of that output format (1 YUY2, 2 UYVY, 3 and 13
// planar, 4 and 5 RGB32, 6 and 7 RGB24, 8 and 9 RGB555, 10 and 11 RGB565,
// 14 ARGB; codes 4, 6, 8, 10 and 14 bottom-up) at a stride of the picture
// width. --pp sets the post-processing level (0..100). Prints the pictures
// written, the seconds spent in the decoder and the pictures per second.
// Frames the decoder refuses are counted on standard error; the exit status
// is 1 when any frame was refused or no picture was written (and one asked
// for), 2 for bad arguments. ZEMB_CPU (portable, sse2, ssse3, avx2) chooses
// the core's kernel forms. --pace holds each picture until its time on a
// schedule of FPS pictures a second, as a player does, so the decoder's cost
// can be compared with and without the pauses between pictures. --seek
// decodes the frames before FRAME without writing them, resets the decoder as
// a player does on a seek, and writes the pictures shown from FRAME on.

#include <sys/mman.h>

#include <chrono>
#include <thread>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "VideoInput.h"
#include "codec/tavlon.h"

namespace {

constexpr uint32_t HANDLE = 32769;

// The output picture, written once for every picture: in huge pages where
// the system offers them, so that its first pictures do not fault page by page.
class OutputBuffer {
public:
    void resize(size_t bytes)
    {
        constexpr size_t HUGE_PAGE = size_t{2} << 20;
        const size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        void* p = nullptr;
        if (posix_memalign(&p, HUGE_PAGE, rounded) != 0) {
            throw std::bad_alloc();
        }
#if defined(MADV_HUGEPAGE)
        madvise(p, rounded, MADV_HUGEPAGE);
#endif
        std::memset(p, 0, bytes);
        data_.reset(static_cast<uint8_t*>(p));
        size_ = bytes;
    }
    uint8_t* data() { return data_.get(); }
    size_t size() const { return size_; }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> data_;
    size_t size_ = 0;
};
// The largest picture the core decodes; the output buffer is sized before init.
constexpr int MAX_PICTURE_SIZE = 4096;

struct Options {
    std::string input;
    std::string output;
    long frames = -1;   // -1: all
    int pp = -1;        // -1: leave the core's default
    int format = 0;     // 0: I420
    int pace = 0;       // 0: as fast as the decoder goes
    long seek = 0;      // first frame written, after a reset
};

int usage()
{
    std::fprintf(stderr,
                 "usage: tavlon-decode IN OUT [--frames N] [--pp LEVEL] [--format CODE] [--pace FPS] [--seek FRAME]\n");
    return 2;
}

bool parseNumber(const char* text, long low, long high, long* value)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end != 0 || end == text || v < low || v > high) {
        return false;
    }
    *value = v;
    return true;
}

bool parseOptions(int argc, char** argv, Options* o)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        long v = 0;
        if (a == "--frames" && i + 1 < argc && parseNumber(argv[i + 1], 0, 1L << 30, &v)) {
            o->frames = v;
            ++i;
        } else if (a == "--pp" && i + 1 < argc && parseNumber(argv[i + 1], 0, 100, &v)) {
            o->pp = static_cast<int>(v);
            ++i;
        } else if (a == "--format" && i + 1 < argc && parseNumber(argv[i + 1], 1, 14, &v) && v != 12) {
            o->format = static_cast<int>(v);
            ++i;
        } else if (a == "--pace" && i + 1 < argc && parseNumber(argv[i + 1], 1, 1000, &v)) {
            o->pace = static_cast<int>(v);
            ++i;
        } else if (a == "--seek" && i + 1 < argc && parseNumber(argv[i + 1], 0, 1L << 30, &v)) {
            o->seek = v;
            ++i;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) {
        return false;
    }
    o->input = positional[0];
    o->output = positional[1];
    return true;
}

// Bytes of one picture in a packed or planar output format at a stride of
// the picture width (RGB24 rows padded to 4 bytes).
size_t formatBytes(int format, int width, int height)
{
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    switch (format) {
    case TAVLON_FORMAT_PLANAR_UV:
    case TAVLON_FORMAT_PLANAR_VU:
        return w * h + h * w / 4 + (h / 2) * (w / 2);
    case TAVLON_FORMAT_RGB32_BOTTOM_UP:
    case TAVLON_FORMAT_RGB32:
    case TAVLON_FORMAT_ARGB_BOTTOM_UP:
        return 4 * w * h;
    case TAVLON_FORMAT_RGB24_BOTTOM_UP:
    case TAVLON_FORMAT_RGB24:
        return ((3 * w + 3) & ~size_t{3}) * h;
    default:
        return 2 * w * h;
    }
}

// Writes the picture the core left in the output: the chosen format's bytes,
// or I420 by default: planar output (format 3) for even sizes, the core's
// own planes (format 12) otherwise.
class PictureWriter {
public:
    PictureWriter(int width, int height, int format) : width_(width), height_(height), format_(format)
    {
        if (format_ == 0) {
            planar_ = width % 2 == 0 && height % 2 == 0;
            format_ = planar_ ? TAVLON_FORMAT_PLANAR_UV : TAVLON_FORMAT_USER_PLANES;
            buffer_.resize(planar_ ? static_cast<size_t>(width) * height * 3 / 2 : sizeof(TavlonUserPlanes));
        } else {
            planar_ = true;  // the buffer is written as it stands
            buffer_.resize(formatBytes(format_, width, height));
        }
    }
    int32_t format() const { return format_; }
    void* output() { return buffer_.data(); }

    bool write(std::FILE* out)
    {
        if (planar_) {
            return std::fwrite(buffer_.data(), 1, buffer_.size(), out) == buffer_.size();
        }
        TavlonUserPlanes planes;
        std::memcpy(&planes, buffer_.data(), sizeof planes);
        if (!planes.y) {
            return true;
        }
        const int cw = (width_ + 1) / 2;
        const int ch = (height_ + 1) / 2;
        bool ok = writePlane(out, planes.y, planes.y_stride, width_, height_);
        ok = ok && writePlane(out, planes.u, planes.uv_stride, cw, ch);
        return ok && writePlane(out, planes.v, planes.uv_stride, cw, ch);
    }

private:
    static bool writePlane(std::FILE* out, const uint8_t* p, int stride, int w, int h)
    {
        for (int y = 0; y < h; ++y) {
            if (std::fwrite(p + static_cast<std::ptrdiff_t>(y) * stride, 1, static_cast<size_t>(w), out) !=
                static_cast<size_t>(w)) {
                return false;
            }
        }
        return true;
    }

    int width_;
    int height_;
    int format_;
    bool planar_;
    OutputBuffer buffer_;
};

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        return usage();
    }
    // The file stays mapped; the decoder reads each frame where it lies.
    tavlon_tools::MappedFile file;
    tavlon_tools::VideoIndex input;
    std::string error;
    if (!file.open(options.input, &error) || !tavlon_tools::indexVideo(file.data(), file.size(), &input, &error)) {
        std::fprintf(stderr, "tavlon-decode: %s\n", error.c_str());
        return 1;
    }
    // The stream's own headers give the size the decoder takes (the file's
    // headers may say another, or, for an elementary stream, none): they are
    // kept apart from the pictures or open the first frame.
    const bool versionWithHeaders = tavlon_tools::codecVersionOf(input.fourcc) != 311;
    tavlon_tools::FrameSpan first = input.headers;
    if (first.size == 0 && !input.frames.empty()) first = input.frames[0];
    TavlonFrame firstHeaders{};
    firstHeaders.bitstream = file.data() + first.offset;
    firstHeaders.length = static_cast<int32_t>(first.size);
    TavlonStreamInfo info{};
    if (versionWithHeaders && tavlon(HANDLE, TAVLON_PARSE_HEADERS, &firstHeaders, &info) == TAVLON_OK) {
        if (info.interlaced) {
            std::fprintf(stderr, "tavlon-decode: interlaced pictures are not decoded\n");
            return 1;
        }
        if (info.width > 0 && info.height > 0 && (info.width != input.width || info.height != input.height)) {
            if (input.width != 0) {
                std::fprintf(stderr, "tavlon-decode: the file says %dx%d, the stream %dx%d: decoded at %dx%d\n",
                             input.width, input.height, info.width, info.height, info.width, info.height);
            }
            input.width = info.width;
            input.height = info.height;
        }
    }
    if (input.width < 1 || input.height < 1 || input.width > MAX_PICTURE_SIZE || input.height > MAX_PICTURE_SIZE) {
        std::fprintf(stderr, "tavlon-decode: the stream does not say a picture size the decoder takes\n");
        return 1;
    }

    PictureWriter writer(input.width, input.height, options.format);
    TavlonInitParams init{};
    init.width = input.width;
    init.height = input.height;
    init.output_format = writer.format();
    init.time_increment_resolution = 15;
    init.codec_version = tavlon_tools::codecVersionOf(input.fourcc);
    if (tavlon(HANDLE, TAVLON_INIT, &init, nullptr) != TAVLON_OK) {
        std::fprintf(stderr, "tavlon-decode: the decoder refused %dx%d\n", input.width, input.height);
        return 1;
    }
    if (options.pp >= 0) {
        int32_t level = options.pp;
        tavlon(HANDLE, TAVLON_SET_POSTPROCESSING, &level, nullptr);
    }
    // Headers kept apart from the pictures hold for all of them; codec
    // version 311 has none (the core would read them as a picture).
    if (input.headers.size > 0 && init.codec_version != 311) {
        TavlonFrame headers{};
        headers.bitstream = file.data() + input.headers.offset;
        headers.length = static_cast<int32_t>(input.headers.size);
        TavlonFrameInfo answer{};
        tavlon(HANDLE, TAVLON_DECODE_HEADERS, &headers, &answer);
    }
    std::FILE* out = std::fopen(options.output.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "tavlon-decode: cannot write %s\n", options.output.c_str());
        tavlon(HANDLE, TAVLON_RELEASE, nullptr, nullptr);
        return 1;
    }

    long written = 0;
    long refused = 0;
    long firstRefused = -1;
    bool writeFailed = false;
    bool seekReset = false;
    std::chrono::steady_clock::duration spent{};
    auto decode = [&](const uint8_t* data, size_t length) {
        TavlonFrame f{};
        f.output = writer.output();
        f.bitstream = data;
        f.length = static_cast<int32_t>(length);
        f.render = 1;
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = tavlon(HANDLE, TAVLON_DECODE, &f, nullptr);
        spent += std::chrono::steady_clock::now() - start;
        return result;
    };
    const auto paceStart = std::chrono::steady_clock::now();
    for (size_t i = 0; i < input.frames.size(); ++i) {
        const tavlon_tools::FrameSpan& frame = input.frames[i];
        if (options.pace > 0) {
            std::this_thread::sleep_until(paceStart + std::chrono::microseconds(1000000 * static_cast<int64_t>(i) /
                                                                                 options.pace));
        }
        if (options.frames >= 0 && written >= options.frames) {
            break;
        }
        if (frame.size == 0) {
            continue;
        }
        const bool beforeSeek = static_cast<long>(i) < options.seek;
        // The seek's frame may be empty (a dropped picture): the reset comes
        // before whichever frame is decoded first from there on.
        if (!beforeSeek && options.seek > 0 && !seekReset) {
            tavlon(HANDLE, TAVLON_RESET, nullptr, nullptr);
            seekReset = true;
        }
        if (decode(file.data() + frame.offset, frame.size) != TAVLON_OK) {
            // A reference that waits for the B pictures before it shows
            // nothing yet; it was not refused.
            TavlonFrameStatus waiting{};
            tavlon(HANDLE, TAVLON_FRAME_INFO, nullptr, &waiting);
            if (waiting.reference_waits == 0) firstRefused = refused++ == 0 ? static_cast<long>(i) : firstRefused;
            continue;
        }
        if (beforeSeek) {
            continue;
        }
        if (!writer.write(out)) {
            writeFailed = true;
            break;
        }
        ++written;
        // A frame may leave a second picture waiting behind the one it
        // showed (a packed stream found late): a repeat frame shows it.
        TavlonFrameStatus after{};
        tavlon(HANDLE, TAVLON_FRAME_INFO, nullptr, &after);
        if (after.picture_waiting != 0 && (options.frames < 0 || written < options.frames)) {
            const uint8_t repeat = 0x7F;
            decode(&repeat, 1);
            if (!writer.write(out)) {
                writeFailed = true;
                break;
            }
            ++written;
        }
    }
    // With B pictures the newest reference is shown one call late: where the
    // core says it still holds one, a repeat frame shows it, as the player
    // does at the end of the stream.
    TavlonFrameStatus status{};
    tavlon(HANDLE, TAVLON_FRAME_INFO, nullptr, &status);
    if (status.reference_held != 0 && !writeFailed && (options.frames < 0 || written < options.frames)) {
        const uint8_t repeat = 0x7F;
        decode(&repeat, 1);
        writeFailed = !writer.write(out);
        written += writeFailed ? 0 : 1;
    }
    if (std::fclose(out) != 0 || writeFailed) {
        std::fprintf(stderr, "tavlon-decode: writing %s failed\n", options.output.c_str());
        tavlon(HANDLE, TAVLON_RELEASE, nullptr, nullptr);
        return 1;
    }
    tavlon(HANDLE, TAVLON_RELEASE, nullptr, nullptr);
    const double seconds = std::chrono::duration<double>(spent).count();
    std::printf("frames %ld, seconds %.3f, fps %.1f\n", written, seconds, seconds > 0 ? written / seconds : 0.0);
    std::fflush(stdout);
    if (refused > 0) {
        std::fprintf(stderr, "tavlon-decode: %ld of %zu frames refused by the decoder (the first: frame %ld)\n",
                     refused, input.frames.size(), firstRefused);
    }
    if (written == 0 && options.frames != 0) {
        std::fprintf(stderr, "tavlon-decode: no picture written\n");
    }
    return refused > 0 || (written == 0 && options.frames != 0) ? 1 : 0;
}
