#include "players/media/VideoDecoderTavlonStrategy.h"

#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "framework/ProcessLog.h"
#include "players/media/Chunk.h"
#include "players/media/ColorSpaceList.h"
#include "players/media/Filter.h"
#include "players/media/LayerHeaderChoice.h"
#include "players/media/ReadRequest.h"
#include "players/media/VideoFormat.h"
#include "players/media/VideoKind.h"
#include "tools/MemoryBuffer.h"

namespace {

// Pixels of the largest picture the decoder takes (4096 x 4096).
constexpr int64_t kLargestPictureArea = int64_t{4096} * 4096;

// The core's notes ("pp 40" as the level is set, a timing line as an
// instance goes) go to the log, without their line break: the terminal is
// for what the user is told.
void logCoreNote(const char* line) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) writeProcessLog("VideoDecoderTavlonStrategy: the decoder core notes: " + text);
}

}  // namespace

namespace {

// The core places its records in the buffers and reads pictures with
// vector loads: one alignment serves both.
constexpr size_t kBufferAlignment = 64;
// Pictures of a megabyte or more go into huge pages where the system offers
// them (transparent huge pages on request): the deblocking filter walks a
// picture down its columns, and with 4 KB pages nearly every row it reads
// misses the TLB (it took half as long again as with the core's own
// buffers, which are in huge pages).
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugePagesFrom = size_t{1} << 20;
constexpr int kPictureBuffers = 4;
constexpr int32_t kTimeIncrementResolution = 15;
// Where a video object ends the stream headers before it.
constexpr unsigned char kPictureStartCode = 0xB6;

struct VersionRow {
    const char* fourCC;
    int32_t version;
};

const VersionRow kVersions[] = {
    {"ZEM3", 311}, {"ZEM4", 311}, {"ZEM5", 311}, {"ZEM6", 311}, {"ZEMB", 412}, {"ZB45", 450}, {"ZB50", 500},
};

struct OutputRow {
    int32_t colorSpace;
    int32_t coreFormat;
};

const OutputRow kOutputFormats[] = {
    {ColorSpace::RGB555, TAVLON_FORMAT_RGB555}, {ColorSpace::RGB565, TAVLON_FORMAT_RGB565},
    {ColorSpace::RGB24, TAVLON_FORMAT_RGB24},   {ColorSpace::RGB32, TAVLON_FORMAT_RGB32},
    {ColorSpace::YUY2, TAVLON_FORMAT_YUY2},     {ColorSpace::UYVY, TAVLON_FORMAT_UYVY},
    {ColorSpace::YV12, TAVLON_FORMAT_PLANAR_VU},
};

void* asParameter(int32_t value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }

// A picture buffer holds the bordered luma plane, then the two chroma
// planes, then a margin: chroma 128 over luma 0 is black.
void blackPicture(unsigned char* buffer, uint32_t size, int32_t width, int32_t height) {
    const int64_t columns = (int64_t{width} + 15) / 16;
    const int64_t rows = (int64_t{height} + 15) / 16;
    const int64_t luma = (16 * columns + 32) * (16 * rows + 32);
    const int64_t chroma = (8 * columns + 16) * (8 * rows + 16);
    if (luma + 2 * chroma > size) return;
    std::memset(buffer + luma, 128, static_cast<size_t>(2 * chroma));
}

std::string fourCCText(const VideoFormat& format) {
    const char* code = format.getFourCC();
    return std::string(code, strnlen(code, 8));
}

// The four bytes as the file holds them, where they are no text of
// letters (a zero among them): for the refusal, which shows them.
std::string heldFourCC(const VideoFormat& format) {
    const std::string text = fourCCText(format);
    return text.size() >= 4 ? text : std::string(format.getFourCC(), 4);
}

std::string sizeText(int32_t width, int32_t height) { return std::to_string(width) + " x " + std::to_string(height); }

std::string cannotPlay(const VideoFormat& format, const std::string& why) {
    return "its pictures (" + format.describe() + ") cannot be played: " + why;
}

// Which of the two sides the decoder does not take, in the user's words.
std::string sizeRefusal(int32_t width, int32_t height) {
    if (width > TAVLON_MAX_PICTURE_SIDE || height > TAVLON_MAX_PICTURE_SIDE) {
        return "its pictures are " + sizeText(width, height) + "; the video decoder takes at most " +
               std::to_string(TAVLON_MAX_PICTURE_SIDE) + " on a side";
    }
    if (width < 1 || height < 1) return "its headers give no picture size (" + sizeText(width, height) + ")";
    return "its pictures are " + sizeText(width, height) + ", a size the video decoder does not take";
}

// The stream headers the format carries, as a frame for the core; of length
// 0 where it carries none, or for codec version 311, which has none (the
// core would read them as a picture).
TavlonFrame headersFrameOf(const VideoFormat& format, int32_t version) {
    TavlonFrame headers{};
    const auto* info = static_cast<const MemoryBuffer*>(format.getDecoderInfo());
    if (info == nullptr || info->getLength() == 0 || version == 0 || version == 311) return headers;
    headers.bitstream = info->getData();
    headers.length = static_cast<int32_t>(std::min<uint32_t>(info->getLength(), INT32_MAX));
    return headers;
}

// What the format's stream headers say of the pictures; all zero where
// there are none or they give no size.
TavlonStreamInfo streamInfoOf(const VideoFormat& format, int32_t version) {
    TavlonStreamInfo stream{};
    TavlonFrame headers = headersFrameOf(format, version);
    if (headers.length == 0) return stream;
    // Opcode 15 reads into a state of its own: no instance is touched.
    if (tavlon(VideoDecoderTavlonStrategy::handle, TAVLON_PARSE_HEADERS, &headers, &stream) != TAVLON_OK) {
        return TavlonStreamInfo{};
    }
    return stream;
}


// Whether a frame holds two pictures (a packed frame): two picture start codes.
bool holdsTwoPictures(const unsigned char* bytes, int32_t size) {
    static const unsigned char code[4] = {0x00, 0x00, 0x01, 0xB6};
    if (bytes == nullptr || size < 8) return false;
    const auto* first = static_cast<const unsigned char*>(memmem(bytes, static_cast<size_t>(size), code, sizeof code));
    if (first == nullptr) return false;
    const auto rest = static_cast<size_t>(bytes + size - (first + 4));
    return memmem(first + 4, rest, code, sizeof code) != nullptr;
}

// Whether a frame's first picture is a coded key picture: more bytes than
// a not-coded placeholder, which may be an I picture too.
bool opensKeyPicture(const unsigned char* bytes, int32_t size) {
    static const unsigned char code[4] = {0x00, 0x00, 0x01, 0xB6};
    if (bytes == nullptr || size <= 7) return false;
    const auto* first = static_cast<const unsigned char*>(memmem(bytes, static_cast<size_t>(size), code, sizeof code));
    return first != nullptr && first + 4 < bytes + size && (first[4] >> 6) == 0;
}

}  // namespace

void VideoDecoderTavlonStrategy::BufferDeleter::operator()(unsigned char* buffer) const { std::free(buffer); }

// A zeroed buffer of at least `size` bytes, or null.
unsigned char* VideoDecoderTavlonStrategy::allocateBuffer(size_t size, bool picture) {
    const bool huge = picture && size >= kHugePagesFrom;
    const size_t alignment = huge ? kHugePage : kBufferAlignment;
    const size_t rounded = (std::max<size_t>(size, 1) + alignment - 1) / alignment * alignment;
    void* buffer = nullptr;
    if (posix_memalign(&buffer, alignment, rounded) != 0) return nullptr;
#if defined(MADV_HUGEPAGE)
    if (huge) madvise(buffer, rounded, MADV_HUGEPAGE);
#endif
    std::memset(buffer, 0, rounded);
    return static_cast<unsigned char*>(buffer);
}

VideoDecoderTavlonStrategy::VideoDecoderTavlonStrategy() {
    setClassType("VideoDecoderTavlonStrategy");
    tavlon_set_note_sink(logCoreNote);
}

// The core keeps its instance inside the last buffer: freeing the buffers
// without releasing it would leave the core's list pointing into freed memory.
VideoDecoderTavlonStrategy::~VideoDecoderTavlonStrategy() { close(); }

int32_t VideoDecoderTavlonStrategy::codecVersionOf(const std::string& fourCC) {
    std::string upper = fourCC;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const VersionRow& row : kVersions) {
        if (upper == row.fourCC) return row.version;
    }
    return 0;
}

int32_t VideoDecoderTavlonStrategy::coreOutputFormatOf(int32_t colorSpace) {
    for (const OutputRow& row : kOutputFormats) {
        if (row.colorSpace == colorSpace) return row.coreFormat;
    }
    return 0;
}

// The core decodes only pictures of the size its instance was made for, and
// the stream's own headers give that size for every picture: where the
// file's headers say another, the instance (and the renderer after it) is
// made for the stream's, as ffmpeg decodes such a file, instead of refusing
// every picture and sizing buffers for pictures that never come.
bool VideoDecoderTavlonStrategy::open(VideoFormat* format) {
    if (open_ || format == nullptr) return false;
    refusal_.clear();
    const int32_t version = codecVersionOf(fourCCText(*format));
    if (version == 0) return refuseForUser(VideoKind::refusalOfFourCC(heldFourCC(*format), format->getStreamKind()));
    const TavlonStreamInfo stream = streamInfoOf(*format, version);
    if (stream.interlaced != 0) return refuseForUser(cannotPlay(*format, "interlaced pictures are not decoded"));
    bool streamSize = stream.width > 0 && stream.height > 0 &&
                      (stream.width != format->getWidth() || stream.height != format->getHeight());
    init_ = TavlonInitParams{};
    init_.width = streamSize ? stream.width : format->getWidth();
    init_.height = streamSize ? stream.height : format->getHeight();
    init_.output_format = initialOutputFormat;
    init_.codec_version = version;
    // The core refuses picture sizes it cannot decode before anything is
    // allocated for them. A first layer header damaged to a size of more
    // pixels than any picture the decoder takes (8191 x 8191) gives way to
    // the file's size, which the later key pictures' headers give: the
    // pictures from the first of those play. A stream merely wider or
    // taller than the decoder takes is refused below, as it is.
    const bool damagedSize = int64_t{stream.width} * stream.height > kLargestPictureArea;
    if (streamSize && damagedSize && call(TAVLON_MEMORY_SIZES, &init_, &sizes_) != TAVLON_OK &&
        format->getWidth() > 0 && format->getHeight() > 0) {
        writeProcessLog("VideoDecoderTavlonStrategy::open: the stream's first headers give pictures of " +
                        sizeText(stream.width, stream.height) + ", which no decoder takes; the file's " +
                        sizeText(format->getWidth(), format->getHeight()) +
                        " is used, and the pictures play from the first key picture whose headers give it");
        init_.width = format->getWidth();
        init_.height = format->getHeight();
        streamSize = call(TAVLON_MEMORY_SIZES, &init_, &sizes_) != TAVLON_OK;
        if (streamSize) {
            init_.width = stream.width;
            init_.height = stream.height;
        }
    }
    if (call(TAVLON_MEMORY_SIZES, &init_, &sizes_) != TAVLON_OK) {
        if (streamSize) {
            return refuseForUser(cannotPlay(*format, "the stream's own headers give pictures of " +
                                                         sizeText(stream.width, stream.height) + " (the file's headers " +
                                                         sizeText(format->getWidth(), format->getHeight()) +
                                                         "), a size the video decoder does not take"));
        }
        return refuseForUser(sizeRefusal(init_.width, init_.height));
    }
    if (!allocateBuffers()) return refuse("no memory for the pictures");
    init_.time_increment_resolution = kTimeIncrementResolution;
    init_.build = 0;
    if (call(TAVLON_INIT, &init_, nullptr) != TAVLON_OK) {
        freeBuffers();
        return refuse("the core did not start");
    }
    goodHeaders_.clear();
    goodLayer_.clear();
    scratch_.clear();
    warnedDamagedHeaders_ = false;
    const TavlonFrame given = headersFrameOf(*format, version);
    if (given.length > 0 && stream.width == init_.width && stream.height == init_.height) {
        goodHeaders_.assign(given.bitstream, given.bitstream + given.length);
        goodLayer_ = LayerHeaderChoice::section(given.bitstream, given.length);
        if (goodLayer_.empty()) goodHeaders_.clear();
    }
    passedOverLayer_ = format->getPassedOverLayer();
    openWidth_ = init_.width;
    openHeight_ = init_.height;
    warnedLargerStream_ = false;
    if (streamSize) {
        writeProcessLog("VideoDecoderTavlonStrategy::open: the stream's headers give pictures of " +
                        sizeText(init_.width, init_.height) + ", the file's headers " +
                        sizeText(format->getWidth(), format->getHeight()) + "; the stream's size is used");
        format->setWidth(init_.width);
        format->setHeight(init_.height);
    }
    format->getColorSpaces().clear();
    for (int32_t colorSpace = ColorSpace::RGB555; colorSpace <= ColorSpace::YV12; ++colorSpace) {
        format->getColorSpaces().add(colorSpace);
    }
    // A fresh instance starts with post-processing off and neutral picture
    // settings: what was requested goes to it with its first picture.
    appliedLevel_ = -1;
    brightnessApplied_ = contrastApplied_ = saturationApplied_ = 0;
    packedStream_ = false;
    bPictureSeen_ = false;
    fileExtraLate_ = 0;
    fileExtraLateKnown_ = false;
    firstPictureAhead_ = true;
    open_ = true;
    return true;
}

bool VideoDecoderTavlonStrategy::refuse(const std::string& reason) {
    writeProcessLog("VideoDecoderTavlonStrategy::open refused: " + reason);
    return false;
}

bool VideoDecoderTavlonStrategy::refuseForUser(const std::string& reason) {
    refusal_ = reason;
    return refuse(reason);
}

bool VideoDecoderTavlonStrategy::allocateBuffers() {
    // The four pictures lie one after the other in one block, as the core
    // lays out its own: buffers of their own would each start at the same
    // offset within a page, and the reference pictures read at the same
    // place as the picture written would contend for the same cache sets.
    const uint32_t pictureSizes[kPictureBuffers] = {sizes_.frame[0], sizes_.frame[1], sizes_.frame[2],
                                                    sizes_.frame[3]};
    size_t offsets[kPictureBuffers] = {};
    size_t block = 0;
    for (int i = 0; i < kPictureBuffers; ++i) {
        offsets[i] = block;
        block += (size_t{pictureSizes[i]} + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    }
    buffers_[0].reset(allocateBuffer(block, true));
    const uint32_t recordSizes[] = {sizes_.state, sizes_.tables, sizes_.bit_reader, sizes_.instance};
    // The records the core builds in the last four must start out zero.
    for (int i = kPictureBuffers; i < bufferCount; ++i) {
        buffers_[i].reset(allocateBuffer(recordSizes[i - kPictureBuffers], false));
    }
    for (int i = 0; i < bufferCount; ++i) {
        if (i == 0 || i >= kPictureBuffers) {
            if (!buffers_[i]) {
                freeBuffers();
                return false;
            }
        }
    }
    unsigned char* pictures[kPictureBuffers];
    for (int i = 0; i < kPictureBuffers; ++i) {
        pictures[i] = buffers_[0].get() + offsets[i];
        // The core may read a reference picture before any picture was
        // decoded into it: the pictures start out black, as the core's own
        // do, so what is shown never depends on what the memory held before.
        blackPicture(pictures[i], pictureSizes[i], init_.width, init_.height);
    }
    init_.reference_frame[0] = pictures[0];
    init_.reference_frame[1] = pictures[1];
    init_.reference_frame[2] = pictures[2];
    init_.display_frame = pictures[3];
    init_.state = buffers_[4].get();
    init_.tables = buffers_[5].get();
    init_.bit_reader = buffers_[6].get();
    init_.instance = buffers_[7].get();
    return true;
}

void VideoDecoderTavlonStrategy::freeBuffers() {
    for (Buffer& buffer : buffers_) buffer.reset();
    init_.reference_frame[0] = init_.reference_frame[1] = init_.reference_frame[2] = nullptr;
    init_.display_frame = init_.state = init_.tables = init_.bit_reader = init_.instance = nullptr;
}

bool VideoDecoderTavlonStrategy::close() {
    if (!open_) return false;
    chunkAhead_.reset();
    call(TAVLON_RELEASE, nullptr, nullptr);
    freeBuffers();
    open_ = false;
    return true;
}

void VideoDecoderTavlonStrategy::setPictureSettings(int32_t brightness, int32_t contrast, int32_t saturation) {
    brightnessRequested_ = brightness;
    contrastRequested_ = contrast;
    saturationRequested_ = saturation;
}

bool VideoDecoderTavlonStrategy::setOutputFormat(int32_t colorSpace) {
    const int32_t coreFormat = coreOutputFormatOf(colorSpace);
    if (!open_ || coreFormat == 0) return false;
    init_.output_format = coreFormat;
    call(TAVLON_SET_OUTPUT_FORMAT, &init_, nullptr);
    return true;
}

bool VideoDecoderTavlonStrategy::giveStreamHeaders(const VideoFormat& format) {
    TavlonFrame headers = headersFrameOf(format, codecVersionOf(fourCCText(format)));
    if (headers.length == 0) return false;
    TavlonFrameInfo answer{};
    return tavlon(handle, TAVLON_DECODE_HEADERS, &headers, &answer) == TAVLON_OK;
}

std::unique_ptr<MemoryBuffer> VideoDecoderTavlonStrategy::leadingStreamHeaders(const unsigned char* bytes,
                                                                              int32_t size) {
    if (bytes == nullptr || size < 4 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1 ||
        bytes[3] == kPictureStartCode) {
        return nullptr;
    }
    int32_t end = 4;
    while (end + 3 < size &&
           !(bytes[end] == 0 && bytes[end + 1] == 0 && bytes[end + 2] == 1 && bytes[end + 3] == kPictureStartCode)) {
        ++end;
    }
    if (end + 3 >= size) end = size;
    auto headers = std::make_unique<MemoryBuffer>();
    if (headers->set(bytes, static_cast<uint32_t>(end)) != 0) return nullptr;
    return headers;
}

namespace {

// The headers as the core reads them (opcode 15, a state of its own); zeroed
// when it does not take them.
TavlonStreamInfo parsedHeaders(const unsigned char* headers, int32_t length) {
    TavlonFrame frame{};
    frame.bitstream = headers;
    frame.length = length;
    TavlonStreamInfo stream{};
    if (length <= 0 || headers == nullptr ||
        tavlon(VideoDecoderTavlonStrategy::handle, TAVLON_PARSE_HEADERS, &frame, &stream) != TAVLON_OK) {
        return TavlonStreamInfo{};
    }
    return stream;
}

TavlonStreamInfo parsedHeaders(const MemoryBuffer& headers) {
    return parsedHeaders(headers.getData(), static_cast<int32_t>(std::min<uint32_t>(headers.getLength(), INT32_MAX)));
}

}  // namespace

bool VideoDecoderTavlonStrategy::pictureSizeOf(const unsigned char* headers, int32_t length, int32_t* width,
                                               int32_t* height) {
    const TavlonStreamInfo stream = parsedHeaders(headers, length);
    if (stream.width <= 0 || stream.height <= 0) return false;
    *width = stream.width;
    *height = stream.height;
    return true;
}

bool VideoDecoderTavlonStrategy::isImplausibleSize(int32_t width, int32_t height, int32_t besideWidth,
                                                   int32_t besideHeight) {
    if (width <= 0 || height <= 0 || besideWidth <= 0 || besideHeight <= 0) return false;
    if (int64_t{width} * height > kLargestPictureArea) return true;
    const double area = static_cast<double>(width) * height / (static_cast<double>(besideWidth) * besideHeight);
    const double shape = static_cast<double>(width) * besideHeight / (static_cast<double>(height) * besideWidth);
    return area <= 0.25 || area >= 4.0 || shape <= 0.5 || shape >= 2.0;
}

const unsigned char* VideoDecoderTavlonStrategy::passOverDamagedHeaders(const unsigned char* payload, int32_t size,
                                                                      int32_t* length) {
    *length = size;
    if (goodHeaders_.empty() || size < 4 || payload[0] != 0 || payload[1] != 0 || payload[2] != 1 ||
        payload[3] == kPictureStartCode) {
        return payload;
    }
    const std::unique_ptr<MemoryBuffer> headers = leadingStreamHeaders(payload, size);
    if (headers == nullptr) return payload;
    const auto own = static_cast<int32_t>(headers->getLength());
    int32_t begin = 0;
    int32_t end = 0;
    // The header the model passed over (it gave the first key picture's
    // pictures a size, or flags, the later ones contradict, or its start
    // code is damaged): the good one is read in its place, and the frame's
    // other headers as they stand.
    const bool passedOver = findPassedOver(payload, own, &begin, &end);
    if (!passedOver && !LayerHeaderChoice::sectionBounds(payload, own, &begin, &end)) return payload;
    int32_t width = 0;
    int32_t height = 0;
    const bool implausible = !passedOver && pictureSizeOf(payload, own, &width, &height) &&
                             (width != init_.width || height != init_.height) &&
                             isImplausibleSize(width, height, init_.width, init_.height);
    if (!passedOver && !implausible) return payload;
    if (!warnedDamagedHeaders_) {
        warnedDamagedHeaders_ = true;
        writeProcessLog("VideoDecoderTavlonStrategy: a frame's layer header " +
                        (passedOver ? std::string("is the damaged one the file's later key pictures contradict")
                                    : "gives pictures of " + sizeText(width, height) + " beside the stream's " +
                                          sizeText(init_.width, init_.height)) +
                        ": it is passed over for the one the stream was opened with");
    }
    scratch_.assign(payload, payload + begin);
    scratch_.insert(scratch_.end(), goodLayer_.begin(), goodLayer_.end());
    scratch_.insert(scratch_.end(), payload + end, payload + size);
    *length = static_cast<int32_t>(scratch_.size());
    return scratch_.data();
}

bool VideoDecoderTavlonStrategy::findPassedOver(const unsigned char* headers, int32_t length, int32_t* begin,
                                                int32_t* end) const {
    if (passedOverLayer_.empty()) return false;
    const unsigned char* found =
        std::search(headers, headers + length, passedOverLayer_.begin(), passedOverLayer_.end());
    if (found == headers + length) return false;
    *begin = static_cast<int32_t>(found - headers);
    *end = *begin + static_cast<int32_t>(passedOverLayer_.size());
    return true;
}

void VideoDecoderTavlonStrategy::followStreamSize(const unsigned char* bytes, int32_t length) {
    if (length < 4 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1 || bytes[3] == kPictureStartCode) return;
    const std::unique_ptr<MemoryBuffer> headers = leadingStreamHeaders(bytes, length);
    int32_t width = 0;
    int32_t height = 0;
    if (headers == nullptr ||
        !pictureSizeOf(headers->getData(), static_cast<int32_t>(headers->getLength()), &width, &height) ||
        (width == init_.width && height == init_.height)) {
        return;
    }
    // The core decodes only pictures of its instance's size. A key picture
    // whose header gives another (movies joined, or the good header after a
    // damaged first one the file could not tell) starts the instance anew at
    // that size, as far as the pictures fit where the movie was opened;
    // larger ones cannot be shown there, and the log says so.
    if (width > openWidth_ || height > openHeight_) {
        if (!warnedLargerStream_) {
            warnedLargerStream_ = true;
            writeProcessLog("VideoDecoderTavlonStrategy: the stream goes on with pictures of " + sizeText(width, height) +
                            ", larger than the " + sizeText(openWidth_, openHeight_) +
                            " it was opened at: they are not shown");
        }
        return;
    }
    if (!remakeInstance(width, height)) return;
    writeProcessLog("VideoDecoderTavlonStrategy: the stream goes on with pictures of " + sizeText(width, height) +
                    " (opened at " + sizeText(openWidth_, openHeight_) + "): the decoder follows it");
    goodHeaders_.assign(headers->getData(), headers->getData() + headers->getLength());
    goodLayer_ = LayerHeaderChoice::section(headers->getData(), static_cast<int32_t>(headers->getLength()));
}

bool VideoDecoderTavlonStrategy::remakeInstance(int32_t width, int32_t height) {
    TavlonInitParams next = init_;
    next.width = width;
    next.height = height;
    TavlonMemorySizes sizes{};
    if (call(TAVLON_MEMORY_SIZES, &next, &sizes) != TAVLON_OK) return false;
    call(TAVLON_RELEASE, nullptr, nullptr);
    freeBuffers();
    const int32_t outputFormat = init_.output_format;
    init_.width = width;
    init_.height = height;
    sizes_ = sizes;
    if (!allocateBuffers() || call(TAVLON_INIT, &init_, nullptr) != TAVLON_OK) {
        // Nothing to decode with: every later frame is refused, as before.
        freeBuffers();
        open_ = false;
        writeProcessLog("VideoDecoderTavlonStrategy: the decoder could not be made anew for " + sizeText(width, height));
        return false;
    }
    init_.output_format = outputFormat;
    call(TAVLON_SET_OUTPUT_FORMAT, &init_, nullptr);
    // The new instance starts with post-processing off and neutral settings.
    appliedLevel_ = -1;
    brightnessApplied_ = contrastApplied_ = saturationApplied_ = 0;
    return true;
}

bool VideoDecoderTavlonStrategy::isPlanarOutput() const {
    return init_.output_format == TAVLON_FORMAT_PLANAR_UV || init_.output_format == TAVLON_FORMAT_PLANAR_VU;
}

namespace {

// The bytes of a planar picture of `height` rows at `stride`, and where its
// two chroma planes begin, as the core lays them out.
struct PlanarLayout {
    size_t firstChroma;
    size_t secondChroma;
    size_t firstBytes;
    size_t secondBytes;
};

PlanarLayout planarLayout(int64_t stride, int64_t height) {
    const auto luma = static_cast<size_t>(stride * height);
    const auto first = static_cast<size_t>(height * stride / 4);
    const auto second = static_cast<size_t>((height / 2) * (stride / 2));
    return PlanarLayout{luma, luma + first, first, second};
}

}  // namespace

unsigned char* VideoDecoderTavlonStrategy::planarScratch(int32_t stride) {
    // The same buffer every time: the core leaves macroblocks that did not
    // change as it drew them into the picture it drew last.
    const PlanarLayout layout = planarLayout(stride > 0 ? stride : init_.width, init_.height);
    const size_t bytes = layout.secondChroma + layout.secondBytes;
    if (planar_.size() != bytes) planar_.assign(bytes, 0);
    return planar_.data();
}

void VideoDecoderTavlonStrategy::copyPlanarPicture(const VideoFormat& format) {
    // The planes of the smaller picture go where the frame the movie was
    // opened at has them; the rest of the frame keeps what it held.
    unsigned char* frame = format.getFrameBuffer();
    if (frame == nullptr || planar_.empty()) return;
    const int32_t stride = format.getStride() > 0 ? format.getStride() : openWidth_;
    const PlanarLayout from = planarLayout(stride, init_.height);
    const PlanarLayout to = planarLayout(stride, openHeight_);
    std::memcpy(frame, planar_.data(), from.firstChroma);
    std::memcpy(frame + to.firstChroma, planar_.data() + from.firstChroma, std::min(from.firstBytes, to.firstBytes));
    std::memcpy(frame + to.secondChroma, planar_.data() + from.secondChroma, std::min(from.secondBytes, to.secondBytes));
}

bool VideoDecoderTavlonStrategy::givesPictureSize(const MemoryBuffer& headers) {
    const TavlonStreamInfo stream = parsedHeaders(headers);
    return stream.width > 0 && stream.height > 0;
}

int32_t VideoDecoderTavlonStrategy::timeIncrementResolution(const MemoryBuffer& headers) {
    return std::max(parsedHeaders(headers).time_increment_resolution, 0);
}

void VideoDecoderTavlonStrategy::reset() {
    if (open_) call(TAVLON_RESET, nullptr, nullptr);
    chunkAhead_.reset();
    joinedKey_.clear();
    hasPreviousChunk_ = false;
    hasFrameTime_ = false;
    chunksSinceReset_ = 0;
    pictureSlot_ = 0.0;
    emptyRun_ = 0;
    emptyBefore_ = 0;
    shortestDuration_ = 0.0;
    pictureWaiting_ = false;
    pictureDelay_ = 0;
    pictureDelayEnded_ = false;
    hasPackedFrame_ = false;
    firstPictureAhead_ = true;
    firstReferenceShown_ = false;
    leadingLost_ = false;
    referenceWaiting_ = false;
    chunkShownTime_ = std::numeric_limits<double>::quiet_NaN();
    heldShownTime_ = std::numeric_limits<double>::quiet_NaN();
    firstReferenceBeforeStart_ = false;
}

void VideoDecoderTavlonStrategy::noteChunkTime(const Chunk& chunk) {
    const double time = chunk.getTime();
    // A track that leaves out the empty frames of a packed stream's delay
    // (MP4) keeps their time as a gap: each picture time missing before the
    // chunk counts as the empty chunk an AVI file holds there.
    const double duration = chunk.getDuration();
    // (A chunk after a gap may last longer too: a remux of parts joined in
    // AVI gives the key picture of a packed part part of its delay.)
    const double slot = shortestDuration_ > 0.0 ? std::min(duration, shortestDuration_) : duration;
    if (duration > 0.0) shortestDuration_ = shortestDuration_ > 0.0 ? std::min(shortestDuration_, duration) : duration;
    if (hasPreviousChunk_ && duration > 0.0 && time > previousChunkTime_) {
        // (Bounded before it is rounded: a file's times may put chunks
        // further apart than any integer counts slots.)
        const double slots = std::min((time - previousChunkTime_) / slot, double{TAVLON_MAX_SHOWN_LATE} + 1.0);
        const int64_t missing = std::llround(slots) - 1;
        for (int64_t k = 1; k <= missing; ++k) {
            chunkTimes_[chunksSinceReset_ % chunkTimes_.size()] = previousChunkTime_ + static_cast<double>(k) * slot;
            ++chunksSinceReset_;
            ++emptyRun_;
        }
    }
    const bool empty = chunk.getSize() <= 0 || chunk.getPayload() == nullptr;
    emptyBefore_ = emptyRun_;
    emptyRun_ = empty ? emptyRun_ + 1 : 0;
    // The first frame's own duration counts too: a movie of one picture
    // shows it that long.
    if (duration > 0.0) {
        pictureSlot_ = duration;
    } else if (hasPreviousChunk_) {
        pictureSlot_ = time - previousChunkTime_;
    }
    previousChunkTime_ = time;
    hasPreviousChunk_ = true;
    chunkShownTime_ = chunk.getShownTime();
    timesCountDelay_ = chunk.getTimeCountsReorderDelay();
    pictureDelay_ = pictureDelayEnded_ ? 0 : chunk.getPictureDelay();
    chunkDuration_ = duration;
    chunkTimes_[chunksSinceReset_ % chunkTimes_.size()] = time;
    ++chunksSinceReset_;
}

double VideoDecoderTavlonStrategy::noteFrameTime(double time) {
    // The empty chunks of a packed stream's delay come before the pictures
    // they delay, at the start of the movie and where the delay grows: a
    // picture never takes a time before theirs, which the play thread would
    // take for a picture come late, and drop the pictures after it.
    if (packedStream_ && hasFrameTime_) time = std::max(time, lastFrameTime_);
    lastFrameTime_ = time;
    hasFrameTime_ = true;
    return time;
}

double VideoDecoderTavlonStrategy::chunkTimeBefore(int32_t late, bool beforeReset) const {
    if (chunksSinceReset_ == 0) return 0.0;
    const size_t kept = std::min(chunksSinceReset_, chunkTimes_.size());
    const auto wanted = static_cast<size_t>(std::max(late, 0));
    const size_t back = std::min(wanted, kept - 1);
    const double time = chunkTimes_[(chunksSinceReset_ - 1 - back) % chunkTimes_.size()];
    if (!beforeReset || wanted <= back || chunksSinceReset_ > kept) return time;
    return time - static_cast<double>(wanted - back) * chunkDuration_;
}

bool VideoDecoderTavlonStrategy::leadingDelay() {
    // Before the first B picture of a stream that says it reorders, an empty
    // chunk is a picture of a packed stream's delay, not yet known as one:
    // it stands at the time of the picture before, so the pictures it holds
    // back keep their own times instead of coming at once after it.
    if (bPictureSeen_ || !hasFrameTime_) return false;
    TavlonFrameStatus status{};
    call(TAVLON_FRAME_INFO, nullptr, &status);
    return status.reorders != 0;
}

void VideoDecoderTavlonStrategy::learnFileExtraLate(int32_t late) {
    // The empty chunks before the first packed frame are the delay the file
    // holds the pictures back by. A muxer that interleaves sound writes one
    // more than the encoder's own delay, which the decoder learns from the
    // pictures: every picture after them is that much later in the file.
    // One that writes none (and delays the sound instead) holds no picture
    // back: each stands at its own frame, however late the encoder held it.
    // After a seek into the packed pictures no empty chunk comes before
    // them: the seek's delay holds there.
    if (fileExtraLateKnown_ || late <= 0 || (emptyBefore_ == 0 && pictureDelay_ > 0)) return;
    fileEmpties_ = emptyBefore_;
    fileExtraLate_ = std::clamp(fileEmpties_ - late, 0, TAVLON_MAX_SHOWN_LATE - late);
    fileExtraLateKnown_ = true;
}

void VideoDecoderTavlonStrategy::noteAnotherStream() {
    // Movies joined without coding again: the new stream's packing, and
    // how many empty chunks its file holds before its first packed frame,
    // are its own. The delay a seek found belongs to the stream of its key
    // picture; one that starts after it holds its pictures back as its own
    // empty chunks say.
    bPictureSeen_ = false;
    fileExtraLateKnown_ = false;
    if (chunksSinceReset_ > 1) {
        pictureDelayEnded_ = true;
        pictureDelay_ = 0;
    }
}

void VideoDecoderTavlonStrategy::notePacking(const TavlonFrameStatus& status) {
    if (status.stream_changed != 0) noteAnotherStream();
    packedStream_ = status.packed != 0;
    bPictureSeen_ = bPictureSeen_ || status.picture_type == 2 || packedStream_;
    if (packedStream_) {
        packedLate_ = status.shown_late;
        // Where the core shows the key picture with the first packed frame
        // (the held reference of the stream before took the key picture's
        // own call), the key picture is a call later than the B picture
        // that waits behind it, and the pictures after: the file holds
        // them back by the B picture's delay. (Taken from the key picture,
        // a packed part joined after a part with B pictures came a picture
        // time late in AVI; in its MP4 remux, whose gap before the key
        // sample was counted to make up for it, a picture time early.)
        learnFileExtraLate(status.picture_waiting != 0 ? status.shown_late - 1 : status.shown_late);
    }
}

void VideoDecoderTavlonStrategy::sendRepeatFrame(VideoFormat* format) {
    // A repeat frame: the core shows the picture it holds back (the waiting
    // B picture, else the held reference) and answers that it decoded none.
    sendChangedSettings();
    static const unsigned char repeatFrame[] = {0x7F};
    frame_.output = format->getFrameBuffer();
    frame_.bitstream = repeatFrame;
    frame_.length = 1;
    frame_.render = 1;
    frame_.stride = format->getStride();
    call(TAVLON_DECODE, &frame_, nullptr);
}

int32_t VideoDecoderTavlonStrategy::showHeldPicture(VideoFormat* format) {
    // After a reset nothing is held (the first reference shows itself), and
    // once the repeat frame has shown the held reference, nothing either:
    // the next call answers the end.
    TavlonFrameStatus status{};
    if (!open_ || format == nullptr || getInputFilter() == nullptr || !hasPreviousChunk_) return noInput;
    call(TAVLON_FRAME_INFO, nullptr, &status);
    // A key picture that its leading B pictures follow to the end of the
    // stream was shown only as it was decoded, before the seek's start
    // (a seek there showed nothing): it comes now, in its place.
    const bool keyNotShown = firstReferenceBeforeStart_;
    firstReferenceBeforeStart_ = false;
    if (status.reference_held == 0 && !keyNotShown) return noInput;
    sendRepeatFrame(format);
    // Its place is that of the call after the last chunk: where a picture
    // shown late takes the time of the chunk before (AVI), the last chunk's
    // time; where the times count the delay (MP4), one slot after it; in a
    // packed stream that of the chunk as many before that call as the
    // pictures are late.
    // Where the container says where that reference is shown (MP4
    // composition times), it stands there: in a track that leaves pictures
    // out, the last one may follow the picture before by more than a slot
    // (it came as early as the gap before it was long).
    const double time = packedStream_ && hasPackedFrame_ ? heldReferenceTime()
                        : timesCountDelay_ && !packedStream_
                            ? (std::isnan(heldShownTime_) ? previousChunkTime_ + pictureSlot_ : heldShownTime_)
                            : previousChunkTime_;
    format->setFrameTime(noteFrameTime(time));
    return pictureDecoded;
}

void VideoDecoderTavlonStrategy::ChunkReleaser::operator()(Chunk* chunk) const { releaseChunk(chunk, pool); }

Chunk* VideoDecoderTavlonStrategy::nextChunk() {
    if (chunkAhead_ && open_) return chunkAhead_.release();
    chunkAhead_.reset();
    return readChunk();
}

Chunk* VideoDecoderTavlonStrategy::readChunk() {
    Filter* input = getInputFilter();
    if (!open_ || input == nullptr) return nullptr;
    ReadRequest request(CHUNK, 1);
    input->read(request);
    Chunk* chunk = request.getChunk();
    if (request.getReturnedSize() == 0 || chunk == nullptr || chunk->getMemoryBuffer() == nullptr) {
        releaseChunk(chunk, getMemoryBufferPool());
        return nullptr;
    }
    return chunk;
}

void VideoDecoderTavlonStrategy::sendAdjustment(int32_t which, const std::atomic<int32_t>& requested,
                                                int32_t& applied) {
    const int32_t value = requested;
    if (value == applied) return;
    applied = value;
    call(TAVLON_SET_ADJUSTMENT, asParameter(which), asParameter(value));
}

void VideoDecoderTavlonStrategy::sendChangedSettings() {
    const int32_t level = requestedLevel_;
    if (level != appliedLevel_) {
        // A level the core refuses counts as sent all the same: it is not
        // tried again until the request changes.
        appliedLevel_ = level;
        postProcessingValue_ = level * 10;
        call(TAVLON_SET_POSTPROCESSING, &postProcessingValue_, nullptr);
    }
    sendAdjustment(0, brightnessRequested_, brightnessApplied_);
    sendAdjustment(1, contrastRequested_, contrastApplied_);
    sendAdjustment(2, saturationRequested_, saturationApplied_);
}

int32_t VideoDecoderTavlonStrategy::showWaitingPicture(VideoFormat* format) {
    pictureWaiting_ = false;
    sendRepeatFrame(format);
    TavlonFrameStatus status{};
    call(TAVLON_FRAME_INFO, nullptr, &status);
    format->setFrameTime(noteFrameTime(pictureTime(status.shown_late, previousChunkTime_, timesCountDelay_)));
    return pictureDecoded;
}

int32_t VideoDecoderTavlonStrategy::packedLateness(int32_t shownLate) const {
    // Where the file holds no empty chunk before its first packed frame,
    // every picture stands at its own frame, whatever the decoder's delay
    // (which it learns over the first frames).
    // Pictures after a reference that waits for B pictures in frames of
    // their own (an encoder's last group, unpacked) stand a frame late
    // there too, up to the placeholder that shows it: its frame showed none.
    if (fileExtraLateKnown_ && fileEmpties_ == 0) return referenceWaiting_ ? 1 : 0;
    return shownLate + fileExtraLate_;
}

double VideoDecoderTavlonStrategy::heldReferenceTime() const {
    // The encoder gives the reference of a packed frame the place of that
    // frame (the B picture before it comes its delay earlier), which a file
    // that holds the pictures back further, by more empty chunks at its
    // start than the encoder's delay, moves on by as many frames.
    // Where the file's own empty chunks told how many, the pictures were
    // shown that much later (packedLateness): so is the last reference. (In
    // a packed part joined after a gap in the decoding times, the decoder's
    // delay when the file's was learnt may differ from its last one: the
    // last reference came a picture time early, 40 ms after the B picture
    // before it where a picture the file lacks lies between them.)
    // A file that holds none moves it back by the encoder's delay.
    const int32_t extra = !fileExtraLateKnown_ ? std::max(pictureDelay_ - packedLate_, 0)
                          : fileEmpties_ == 0  ? -packedLate_
                                               : fileExtraLate_;
    return packedFrameTime_ - static_cast<double>(extra) * (chunkDuration_ > 0.0 ? chunkDuration_ : pictureSlot_);
}

double VideoDecoderTavlonStrategy::pictureTime(int32_t shownLate, double chunkTime, bool timeCountsDelay) const {
    // A packed stream's times are the chunks' own places in MP4 as in AVI
    // (it has no composition offsets): its pictures come late by calls.
    const int32_t late = shownLate > 0 ? (packedStream_ ? packedLateness(shownLate) : shownLate) : 0;
    // After a seek inside a packed stream every picture is that late, the
    // key picture too, though the decoder learns the packing only from the
    // frames after it; those the seek met before the key picture is shown
    // take places before the seek's.
    if (pictureDelay_ > 0) return chunkTimeBefore(std::max(late, pictureDelay_), true);
    return late > 0 && (!timeCountsDelay || packedStream_) ? chunkTimeBefore(late) : chunkTime;
}

bool VideoDecoderTavlonStrategy::endsPackedStream(const unsigned char* payload, int32_t size) {
    // Within a packed stream every reference is shown by its placeholder
    // before the next reference comes; a key picture that finds one still
    // held begins another stream joined to one that ended before its last
    // placeholder.
    if (!packedStream_ || !hasPackedFrame_ || !opensKeyPicture(payload, size)) return false;
    TavlonFrameStatus status{};
    call(TAVLON_FRAME_INFO, nullptr, &status);
    return status.reference_held != 0;
}

int32_t VideoDecoderTavlonStrategy::decode(VideoFormat* format) {
    // A picture the last frame left waiting behind the one it showed comes
    // before the next chunk is read; so does the key picture held back
    // behind the last reference of the stream before it.
    if (pictureWaiting_ && open_ && format != nullptr) return showWaitingPicture(format);
    if (!joinedKey_.empty() && open_ && format != nullptr) return decodeJoinedKey(format);
    Chunk* chunk = format != nullptr ? nextChunk() : nullptr;
    if (chunk == nullptr) return showHeldPicture(format);
    const double time = chunk->getTime();
    const bool timeCountsDelay = chunk->getTimeCountsReorderDelay();
    noteChunkTime(*chunk);
    reorderingStarted_ = startReordering(*chunk);
    if (chunk->getLeadingPicturesLost()) leadingLost_ = true;
    const unsigned char* payload = chunk->getPayload();
    if (endReordering(*chunk)) {
        // The reference the stream before holds back for B pictures comes
        // first, a picture time after the picture shown last (the chunk
        // before may last longer: the decoding times of the stream before
        // run a picture ahead of those of the key picture's); then the key
        // picture, at once.
        joinedKey_.assign(payload, payload + chunk->getSize());
        joinedKeyTime_ = time;
        joinedKeyCountsDelay_ = timeCountsDelay;
        releaseChunk(chunk, getMemoryBufferPool());
        sendRepeatFrame(format);
        format->setFrameTime(noteFrameTime(lastFrameTime_ + pictureSlot_));
        return pictureDecoded;
    }
    if (chunk->getSize() > 0 && payload != nullptr && endsPackedStream(payload, chunk->getSize())) {
        // The stream before it ends here: its last reference comes first,
        // then the key picture, at its own place, as a stream's first.
        joinedKey_.assign(payload, payload + chunk->getSize());
        joinedKeyTime_ = time;
        joinedKeyCountsDelay_ = timeCountsDelay;
        releaseChunk(chunk, getMemoryBufferPool());
        sendRepeatFrame(format);
        format->setFrameTime(noteFrameTime(heldReferenceTime()));
        return pictureDecoded;
    }
    if (chunk->getSize() <= 0 || payload == nullptr) {
        // An empty frame (a dropped picture) has its time like any other, so
        // the play thread keeps the pace instead of dropping what follows. In
        // a packed stream it stands for a picture of the encoder's delay,
        // which comes later: it is as late as the pictures are.
        const bool delayed = (packedStream_ || pictureDelay_ > 0) && !timeCountsDelay;
        const int32_t late = std::max(packedLateness(packedLate_), pictureDelay_);
        format->setFrameTime(noteFrameTime(delayed ? chunkTimeBefore(late, pictureDelay_ > 0)
                                                   : leadingDelay() ? lastFrameTime_ : time));
        releaseChunk(chunk, getMemoryBufferPool());
        return nothingToShow;
    }
    const int32_t result = decodeFrame(format, payload, chunk->getSize(), time, timeCountsDelay, false);
    releaseChunk(chunk, getMemoryBufferPool());
    return result;
}

bool VideoDecoderTavlonStrategy::startReordering(const Chunk& chunk) {
    if (!chunk.getStartsReordering() || !open_ || chunk.getSize() <= 0) return false;
    TavlonFrameStatus status{};
    call(TAVLON_FRAME_INFO, nullptr, &status);
    if (status.reorders != 0) return false;
    call(TAVLON_REORDERS, reinterpret_cast<void*>(intptr_t{1}), nullptr);
    return true;
}

bool VideoDecoderTavlonStrategy::endReordering(const Chunk& chunk) {
    if (!chunk.getStartsInOrder() || !open_ || packedStream_ || chunk.getSize() <= 0 || chunk.getPayload() == nullptr) {
        return false;
    }
    TavlonFrameStatus status{};
    call(TAVLON_FRAME_INFO, nullptr, &status);
    if (status.reorders == 0 || status.packed != 0) return false;
    call(TAVLON_REORDERS, nullptr, nullptr);
    return status.reference_held != 0;
}

int32_t VideoDecoderTavlonStrategy::decodeJoinedKey(VideoFormat* format) {
    const std::vector<unsigned char> bytes = std::move(joinedKey_);
    joinedKey_.clear();
    return decodeFrame(format, bytes.data(), static_cast<int32_t>(bytes.size()), joinedKeyTime_, joinedKeyCountsDelay_,
                       true);
}

int32_t VideoDecoderTavlonStrategy::decodeFrame(VideoFormat* format, const unsigned char* payload, int32_t size,
                                                double time, bool timeCountsDelay, bool joinedKey) {
    sendChangedSettings();
    int32_t length = 0;
    frame_.output = format->getFrameBuffer();
    frame_.bitstream = passOverDamagedHeaders(payload, size, &length);
    frame_.length = length;
    frame_.render = 1;
    frame_.stride = format->getStride();
    followStreamSize(frame_.bitstream, frame_.length);
    const bool planarCopy = isOtherSize() && isPlanarOutput();
    if (planarCopy) frame_.output = planarScratch(format->getStride());
    const bool twoPictures = holdsTwoPictures(payload, size);
    const int32_t result = call(TAVLON_DECODE, &frame_, nullptr);
    if (planarCopy) copyPlanarPicture(*format);
    // (The reference held before this frame: learnFromFrame moves on to
    // this one's.)
    const double heldShownTime = heldShownTime_;
    // Where the core reorders B pictures, the picture it showed is the one
    // of a chunk before in display order (the one before, or in a packed
    // stream as many before as the encoder held it back): shown at that
    // time it is in step with the sound instead of pictures behind.
    const TavlonFrameStatus status = learnFromFrame(twoPictures, time, joinedKey);
    pictureWaiting_ = status.picture_waiting != 0 && result == TAVLON_OK;
    format->setFrameTime(noteFrameTime(joinedKey ? time : pictureTime(status.shown_late, time, timeCountsDelay)));
    // A held reference the container places (MP4 composition times) stands
    // there, not at the decoding time of the reference that shows it: a
    // join (-stream_loop, concat) puts its gap in the duration of the last
    // B picture, so the next part's key picture is decoded that much after
    // the last reference's place (it came 22.9 ms late at each join).
    if (!joinedKey && timeCountsDelay && !packedStream_ && status.picture_type != 2 && status.shown_late == 1 &&
        status.reorders != 0 &&
        !std::isnan(heldShownTime)) {
        format->setFrameTime(noteFrameTime(heldShownTime));
    }
    if (status.reference_held == 0) referenceWaiting_ = false;
    // The reference the stream before held back comes with the key picture
    // that begins another one; across a gap in the decoding times (MP4) or
    // empty chunks (AVI) before that key picture it is in its place where
    // the gap begins. (In AVI it came at the last empty chunk, two picture
    // times late.)
    if (status.stream_changed != 0 && status.shown_late == 1 && emptyBefore_ > 0 && !joinedKey) {
        format->setFrameTime(noteFrameTime(chunkTimeBefore(emptyBefore_ + (timeCountsDelay ? 0 : 1))));
    }
    // A stream that reorders (not packed) shows its first reference as the
    // core decodes it, and again with the next reference, at the same time:
    // the second showing is none, and the frame after it takes its call.
    // (Where the first lay before the movie's start, the second is the one
    // seen.)
    const bool reference = result == TAVLON_OK && status.picture_type != 2;
    const bool reorders = reference && status.reorders != 0 && !packedStream_;
    const bool shownAgain = firstReferenceShown_ && reorders && status.shown_late == 1;
    const bool joinedAhead =
        reference && !firstPictureAhead_ && !joinedKey && joinsReorderingStreamAhead(status);
    // Shown before the start, the key picture comes again with the next
    // reference; where its leading B pictures end the stream, none does,
    // unless another picture was shown meanwhile (an MP4 track's times show
    // it so).
    if (reference && firstPictureAhead_) {
        firstReferenceBeforeStart_ = reorders && status.shown_late == 0 && format->getFrameTime() < 0.0;
    } else if (result == TAVLON_OK && format->getFrameTime() >= 0.0) {
        firstReferenceBeforeStart_ = false;
    }
    if (reference) {
        firstReferenceShown_ = firstPictureAhead_ && reorders && status.shown_late == 0 && format->getFrameTime() >= 0.0;
        firstPictureAhead_ = false;
    }
    // Told that the stream reorders from this key picture on, the core
    // shows the reference before it again, which was shown at its own
    // decoding: the key picture comes with the next frame's call.
    const bool shownBefore = reorderingStarted_ && reference && status.shown_late == 1;
    reorderingStarted_ = false;
    // (A packed stream joined so shows its key picture once: by its next
    // frame the decoder knows it packs, and nothing is passed over.)
    if (joinedAhead) firstReferenceShown_ = true;
    if (shownAgain || shownBefore) return decode(format);
    if (leadingLost_ && result == TAVLON_OK && passesOverLostLead(reference, status)) return nothingToShow;
    // A frame the core refuses is skipped: the frame buffer holds no new
    // picture, but the stream goes on.
    return result == TAVLON_OK ? pictureDecoded : nothingToShow;
}

bool VideoDecoderTavlonStrategy::passesOverLostLead(bool reference, const TavlonFrameStatus& status) {
    // A movie cut at the key picture of an open group: shown as it is
    // decoded, the key picture stood at the movie's start, and the B
    // pictures after it, whose forward reference the cut left behind, could
    // show only it again (it came three times, for 120 ms, before its own
    // place). It is shown once, with the next reference, at its place; the
    // B pictures' places stay empty. (ffmpeg shows the key picture once
    // there.)
    if (reference && status.shown_late == 0) {
        firstReferenceShown_ = false;
        return true;
    }
    if (status.picture_type == 2 && status.reference_held == 0) return true;
    leadingLost_ = false;
    return false;
}

// Another stream joined after one in order, with its layer header in its
// key picture (parts joined in AVI, and their MP4 remux), that reorders: the
// core shows the key picture as it decodes it, as after a reset, and again
// with the next reference. As at the first reference after a reset the
// second showing is none: the key picture came twice, at its decoding and
// a picture time later in MP4, both at its decoding's time in AVI.
// (Whether the stream packs is known only from the frame after the key
// picture, so the first showing stands.)
bool VideoDecoderTavlonStrategy::joinsReorderingStreamAhead(const TavlonFrameStatus& status) const {
    return status.stream_changed != 0 && status.reorders != 0 && !packedStream_ && status.shown_late == 0 &&
           status.picture_type != 2;
}

int32_t VideoDecoderTavlonStrategy::skip() {
    // The decoder gives up a waiting picture with the next frame.
    pictureWaiting_ = false;
    // The first reference of a stream that reorders, shown as decoded,
    // comes again with the next reference, whose call the frame after it
    // takes (see decode): a skip there drops that frame's picture too, or
    // it would count a picture already shown as dropped.
    const bool secondShowingAhead = firstReferenceShown_;
    // A picture skipped shows none: the next reference is no second showing.
    // (An empty chunk skipped tells the core nothing: the second showing
    // is still ahead, and is none.)
    const auto skipsAPicture = [this] {
        firstPictureAhead_ = false;
        firstReferenceShown_ = false;
    };
    if (!joinedKey_.empty() && open_) {
        skipsAPicture();
        // The key picture held back behind the last stream's reference:
        // skipped, it still starts the stream joined there.
        const std::vector<unsigned char> bytes = std::move(joinedKey_);
        joinedKey_.clear();
        skipFrame(bytes.data(), static_cast<int32_t>(bytes.size()), joinedKeyTime_, true);
        return pictureDecoded;
    }
    Chunk* chunk = nextChunk();
    if (chunk == nullptr || (chunk->getSize() > 0 && chunk->getPayload() != nullptr)) skipsAPicture();
    if (chunk == nullptr) return noInput;
    // The movie's last picture stands at the end however late the player
    // is: the last frame holds it, or shows it (a packed stream's
    // placeholder, the reference it held back), and skipped it would leave
    // an older picture there.
    Chunk* after = readChunk();
    if (after == nullptr) {
        chunkAhead_ = HeldChunk(chunk, ChunkReleaser{getMemoryBufferPool()});
        return noInput;
    }
    chunkAhead_ = HeldChunk(after, ChunkReleaser{getMemoryBufferPool()});
    noteChunkTime(*chunk);
    startReordering(*chunk);
    // (The reference held back there is the picture skipped.)
    endReordering(*chunk);
    const unsigned char* payload = chunk->getPayload();
    const int32_t size = chunk->getSize();
    if (payload != nullptr && size > 0 && endsPackedStream(payload, size)) {
        // The reference the stream before still holds is the picture
        // skipped; the key picture comes with the next call.
        joinedKey_.assign(payload, payload + size);
        joinedKeyTime_ = chunk->getTime();
        joinedKeyCountsDelay_ = chunk->getTimeCountsReorderDelay();
    } else if (payload != nullptr && size > 0) {
        // (An empty chunk tells the core nothing: its last status is no
        // news of the packing.)
        const bool shownAgain = skipFrame(payload, size, chunk->getTime(), false);
        if (secondShowingAhead && shownAgain) {
            // What the next frame's skip answers is this skip's: where that
            // frame is the last, kept for the decode, nothing new was dropped.
            releaseChunk(chunk, getMemoryBufferPool());
            return skip();
        }
    }
    releaseChunk(chunk, getMemoryBufferPool());
    return pictureDecoded;
}

bool VideoDecoderTavlonStrategy::skipFrame(const unsigned char* payload, int32_t size, double time, bool joinedKey) {
    int32_t length = 0;
    frame_.output = nullptr;
    frame_.bitstream = passOverDamagedHeaders(payload, size, &length);
    frame_.length = length;
    followStreamSize(frame_.bitstream, frame_.length);
    frame_.render = 0;
    frame_.stride = 0;
    const int32_t result = call(TAVLON_DECODE, &frame_, nullptr);
    // A slow start may skip the first packed frame, the only one that
    // tells how many empty chunks the file holds beyond the encoder's
    // delay: learnt here, the pictures after it keep their places. A
    // skipped packed frame's reference is still shown at its place.
    const TavlonFrameStatus status = learnFromFrame(holdsTwoPictures(payload, size), time, joinedKey);
    if (status.reference_held == 0) referenceWaiting_ = false;
    // (Whether the core showed the reference before again.)
    return result == TAVLON_OK && status.picture_type != 2 && status.reorders != 0 && !packedStream_ &&
           status.shown_late == 1;
}

TavlonFrameStatus VideoDecoderTavlonStrategy::learnFromFrame(bool twoPictures, double time, bool joinedKey) {
    TavlonFrameStatus status{};
    call(TAVLON_FRAME_INFO, nullptr, &status);
    notePacking(status);
    if (status.reference_waits != 0) referenceWaiting_ = true;
    if (status.picture_type != 2) heldShownTime_ = chunkShownTime_;
    if (joinedKey) {
        // The first picture of the stream joined here stands at its own
        // chunk, and its packing, with the empty chunks after it, is learnt
        // afresh, as at the movie's start.
        if (status.stream_changed == 0) noteAnotherStream();
        hasPackedFrame_ = false;
    }
    if (packedStream_ && status.reference_held != 0 && twoPictures) {
        packedFrameTime_ = time;
        hasPackedFrame_ = true;
    }
    return status;
}
