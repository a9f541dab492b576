/*
 * Locates the compressed frames inside a video file held in memory and records them as offset and
 * size pairs. Bytes that begin with RIFF go through a recursive chunk walk, which gathers stream
 * number, picture size, codec code and frame spans in one shared state; other bytes are scanned
 * for MPEG-4 start codes, then for H.263 ones if no picture turned up. Spans are plain offsets, so
 * they mean something only next to the bytes that were indexed. The mapped file must therefore
 * stay open while spans are in use, or the frames must be copied out first.
 */
#include "VideoInput.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlon_tools {

namespace {

// Largest file and chunk the tools accept.
constexpr uint64_t MAX_FILE_BYTES = uint64_t{1} << 31;
constexpr uint32_t MAX_CHUNK_BYTES = 64u << 20;
constexpr int MAX_LIST_DEPTH = 8;
constexpr int MAX_PICTURE_SIZE = 4096;

// The top byte is widened before its shift because a promoted int would run into the sign bit.
// Bytes 2C 01 00 00 give 0x2C + 0x100 = 300.
uint32_t le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool idIs(const uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// State carried through the recursion of walk(). currentIsVideo ties a strf to the strh before it,
// so the chunks have to be visited in file order.
struct AviWalk {
    const uint8_t* data;
    VideoIndex* input;
    int streamCount = 0;
    int videoStream = -1;       // number of the first video stream
    bool currentIsVideo = false;
    // Four characters and a terminator: stream 0 gives "00dc" and "00db". They are compared only
    // once videoStream is set.
    char chunkIds[2][5] = {{0}, {0}};
    bool tooLarge = false;
};

void noteStream(AviWalk& w, size_t body, size_t size)
{
    // strh: fccType at 0.
    if (size < 4) {
        return;
    }
    w.currentIsVideo = idIs(&w.data[body], "vids") && w.videoStream < 0;
    if (w.currentIsVideo) {
        w.videoStream = w.streamCount;
        // The remainder keeps the number at two digits, so the id always fits its five bytes.
        std::snprintf(w.chunkIds[0], 5, "%02udc", static_cast<unsigned>(w.videoStream) % 100u);
        std::snprintf(w.chunkIds[1], 5, "%02udb", static_cast<unsigned>(w.videoStream) % 100u);
    }
    // Streams of other types count too, since chunk ids carry the position among all streams, not
    // among the video ones.
    ++w.streamCount;
}

// Takes the first usable format of the chosen stream: once fourcc holds its four bytes, later
// calls return early. The 20-byte minimum covers the last field read, at 16 to 19.
void noteFormat(AviWalk& w, size_t body, size_t size)
{
    // strf of a video stream: BITMAPINFOHEADER, biWidth at 4, biHeight at 8, biCompression at 16.
    if (!w.currentIsVideo || size < 20 || !w.input->fourcc.empty()) {
        return;
    }
    // A negative biHeight marks a top-down picture; any value outside the
    // picture sizes becomes 0, which parseAvi refuses.
    const int64_t width = static_cast<int32_t>(le32(&w.data[body + 4]));
    // Widening to 64 bits comes before abs because the lowest 32-bit value has no positive
    // counterpart in 32 bits. It becomes 2147483648 here and then 0 through the limit below.
    const int64_t height = std::abs(int64_t{static_cast<int32_t>(le32(&w.data[body + 8]))});
    // A negative width passes this limit unchanged; indexAvi refuses it with its test for values
    // below 1.
    w.input->width = width <= MAX_PICTURE_SIZE ? static_cast<int>(width) : 0;
    w.input->height = height <= MAX_PICTURE_SIZE ? static_cast<int>(height) : 0;
    w.input->fourcc.assign(reinterpret_cast<const char*>(&w.data[body + 16]), 4);
    // Stream headers after the 40-byte bitmap header begin with a start code.
    constexpr size_t BITMAP_HEADER = 40;
    const uint8_t* after = &w.data[body + BITMAP_HEADER];
    if (size >= BITMAP_HEADER + 4 && after[0] == 0 && after[1] == 0 && after[2] == 1) {
        // The span runs to the end of the chunk: a 60-byte strf leaves 20 bytes of headers at body
        // + 40.
        w.input->headers = {body + BITMAP_HEADER, size - BITMAP_HEADER};
    }
}

// Visits the chunks between begin and end, descending into lists; begin must not exceed end. Lists
// nested MAX_LIST_DEPTH deep are passed over without being read.
void walk(AviWalk& w, size_t begin, size_t end, int depth)
{
    size_t pos = begin;
    // The pad byte of an odd last chunk can put pos one past end. The unsigned difference then
    // wraps to a huge value, and pos < end is what stops the loop.
    while (depth < MAX_LIST_DEPTH && end - pos >= 8 && pos < end) {
        const uint8_t* chunk = &w.data[pos];
        const uint32_t size = le32(chunk + 4);
        const size_t body = pos + 8;
        const bool isList = idIs(chunk, "LIST") || idIs(chunk, "RIFF");
        // Comparing with the remaining room, rather than adding size to body, cannot overflow: the
        // loop condition guarantees body <= end.
        if (size > end - body) {
            // A chunk that runs past its list: the file is cut short here. A
            // cut list still holds the chunks before the cut.
            if (isList && end - body >= 4) {
                // The four bytes skipped are the list's type, which precedes its first chunk.
                walk(w, body + 4, end, depth + 1);
            }
            return;
        }
        if (isList) {
            if (size >= 4) {
                walk(w, body + 4, body + size, depth + 1);
            }
        } else if (idIs(chunk, "strh")) {
            noteStream(w, body, size);
        } else if (idIs(chunk, "strf")) {
            noteFormat(w, body, size);
        } else if (w.videoStream >= 0 && (idIs(chunk, w.chunkIds[0]) || idIs(chunk, w.chunkIds[1]))) {
            if (size > MAX_CHUNK_BYTES) {
                // The return leaves just this level and outer lists are still walked, so the flag
                // is what makes indexAvi fail.
                w.tooLarge = true;
                return;
            }
            // Empty chunks are recorded as well, which keeps frame numbers in step with the file.
            w.input->frames.push_back({body, size});
        }
        // Chunks are padded to even length without counting the pad in size: a size of 5 moves on
        // by 6.
        const size_t next = body + size + (size & 1);
        // Stops the walk if the sum wrapped around, which would otherwise loop over the same
        // chunks again.
        if (next <= pos) {
            return;
        }
        pos = next;
    }
}

// Requires the code byte after the prefix to be in range too, so callers may read d[i + 3].
bool startCodeAt(const uint8_t* d, size_t size, size_t i)
{
    return i + 3 < size && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1;
}

// A start code that opens the headers of a new frame: visual object sequence,
// visual object, video object, video object layer, group of pictures, picture.
bool opensFrame(uint8_t code)
{
    return code <= 0x2F || code == 0xB0 || code == 0xB3 || code == 0xB5 || code == 0xB6;
}

}  // namespace

// The comparison is case-sensitive. The "mp4v" and "h263" set by indexElementaryStream fall
// through to 500.
int32_t codecVersionOf(const std::string& fourcc)
{
    if (fourcc == "ZEM3" || fourcc == "ZEM4" || fourcc == "ZEM5" || fourcc == "ZEM6") {
        return 311;
    }
    if (fourcc == "ZEMB") {
        return 412;
    }
    if (fourcc == "ZB45") {
        return 450;
    }
    return 500;
}

// Success means a video stream with a valid picture size; frames may still be empty.
bool indexAvi(const uint8_t* data, size_t size, VideoIndex* input, std::string* error)
{
    *input = VideoIndex();
    if (size < 12 || !idIs(&data[0], "RIFF") || !idIs(&data[8], "AVI ")) {
        *error = "not an AVI file";
        return false;
    }
    AviWalk w{data, input};
    // Takes the smaller of the real and the declared length, so bytes after the first RIFF chunk
    // are ignored. A size field of 1000 ends the walk at 1008 in a longer file.
    const size_t riffEnd = std::min<size_t>(size, 8 + static_cast<size_t>(le32(&data[4])));
    // A declared size below 4 would put the end before 12; raising it to 12 gives an empty range
    // instead of a wrapped one.
    walk(w, 12, riffEnd < 12 ? 12 : riffEnd, 0);
    if (w.tooLarge) {
        *error = "a video chunk is larger than " + std::to_string(MAX_CHUNK_BYTES) + " bytes";
        return false;
    }
    if (w.videoStream < 0) {
        *error = "the AVI file has no video stream";
        return false;
    }
    if (input->width < 1 || input->height < 1 || input->width > MAX_PICTURE_SIZE ||
        input->height > MAX_PICTURE_SIZE) {
        *error = "the AVI video size is missing or out of range";
        return false;
    }
    return true;
}

// Leaves width and height at 0, so a caller has to get the size from the stream itself.
bool indexElementaryStream(const uint8_t* data, size_t size, VideoIndex* input, std::string* error)
{
    *input = VideoIndex();
    size_t frameStart = 0;
    bool pictureInFrame = false;
    for (size_t i = 0; i + 3 < size; ++i) {
        // Start codes are rare: jump to the next 0x01 that could end a prefix.
        const void* one = i + 2 < size ? std::memchr(data + i + 2, 1, size - i - 2) : nullptr;
        if (!one) {
            break;
        }
        // Steps back from the 0x01 to where its two zeros would start: found at offset 10, i
        // becomes 8. If the zeros are missing, the next search starts just past that 0x01.
        i = static_cast<size_t>(static_cast<const uint8_t*>(one) - data) - 2;
        if (!startCodeAt(data, size, i)) {
            continue;
        }
        const uint8_t code = data[i + 3];
        // Headers stay with the picture after them. With 0xB0 at 0, 0xB6 at 40 and 900 and a size
        // of 1500, the frames are {0, 900} and {900, 600}.
        if (pictureInFrame && opensFrame(code)) {
            input->frames.push_back({frameStart, i - frameStart});
            frameStart = i;
            pictureInFrame = false;
        }
        if (code == 0xB6) {
            pictureInFrame = true;
        }
        // With the loop's own increment the scan resumes at the code byte, which may itself be the
        // first zero of the next prefix.
        i += 2;
    }
    // The last picture runs to the end of the data; headers with no picture after them yield no
    // frame.
    if (pictureInFrame) {
        input->frames.push_back({frameStart, size - frameStart});
    }
    if (!input->frames.empty()) {
        input->fourcc = "mp4v";
        return true;
    }
    // An H.263 stream (short video header): frames begin at the byte-aligned
    // picture start codes, 22 bits 0000 0000 0000 0000 1000 00.
    size_t previous = size;
    for (size_t i = 0; i + 2 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || (data[i + 2] & 0xFC) != 0x80) {
            continue;
        }
        // previous equals size until a first start code is found, so bytes before that code are
        // dropped.
        if (previous < i) {
            input->frames.push_back({previous, i - previous});
        }
        previous = i;
        i += 2;
    }
    if (previous < size) {
        input->frames.push_back({previous, size - previous});
    }
    if (input->frames.empty()) {
        *error = "no MPEG-4 or H.263 pictures found";
        return false;
    }
    input->fourcc = "h263";
    return true;
}

MappedFile::~MappedFile()
{
    close();
}

// Clearing both fields makes a second call harmless, which open() and the destructor rely on.
void MappedFile::close()
{
    if (data_ && size_ > 0) {
        munmap(const_cast<uint8_t*>(data_), size_);
    }
    data_ = nullptr;
    size_ = 0;
}

// Drops the earlier mapping first, so pointers from data() die even if the new open fails. An
// empty file succeeds with null data and size 0, as mmap rejects a zero length.
bool MappedFile::open(const std::string& path, std::string* error)
{
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + path;
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) {
        *error = "cannot read " + path;
    } else if (static_cast<uint64_t>(st.st_size) > MAX_FILE_BYTES) {
        *error = "the file is too large";
        ok = false;
    } else if (st.st_size > 0) {
        // Read-only and private: the pages come straight from the file cache.
        void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p == MAP_FAILED) {
            *error = "cannot read " + path;
            ok = false;
        } else {
            // The mapping outlives the descriptor, which is closed below on success and failure
            // alike.
            data_ = static_cast<const uint8_t*>(p);
            size_ = static_cast<size_t>(st.st_size);
        }
    }
    ::close(fd);
    return ok;
}

// A RIFF file of another kind fails in indexAvi and is not tried as an elementary stream.
bool indexVideo(const uint8_t* data, size_t size, VideoIndex* index, std::string* error)
{
    if (size >= 12 && idIs(data, "RIFF")) {
        return indexAvi(data, size, index, error);
    }
    return indexElementaryStream(data, size, index, error);
}

namespace {

void copyFrames(const uint8_t* data, const VideoIndex& index, VideoInput* input)
{
    input->fourcc = index.fourcc;
    input->width = index.width;
    input->height = index.height;
    input->frames.clear();
    for (const FrameSpan& f : index.frames) {
        input->frames.emplace_back(data + f.offset, data + f.offset + f.size);
    }
}

}  // namespace

bool parseAvi(const std::vector<uint8_t>& data, VideoInput* input, std::string* error)
{
    *input = VideoInput();
    VideoIndex index;
    if (!indexAvi(data.data(), data.size(), &index, error)) {
        return false;
    }
    copyFrames(data.data(), index, input);
    return true;
}

bool splitElementaryStream(const std::vector<uint8_t>& data, VideoInput* input, std::string* error)
{
    *input = VideoInput();
    VideoIndex index;
    if (!indexElementaryStream(data.data(), data.size(), &index, error)) {
        return false;
    }
    copyFrames(data.data(), index, input);
    return true;
}

bool readVideoInput(const std::string& path, VideoInput* input, std::string* error)
{
    *input = VideoInput();
    MappedFile file;
    VideoIndex index;
    if (!file.open(path, error) || !indexVideo(file.data(), file.size(), &index, error)) {
        return false;
    }
    // The copy has to happen here, because file unmaps its bytes when the function returns.
    copyFrames(file.data(), index, input);
    return true;
}

}  // namespace tavlon_tools
