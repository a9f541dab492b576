/*
 * Turns an uncompressed BMP file into 32-bit pixels in two steps. Opening reads and checks the
 * headers, works out the row length and confirms that the file is long enough; reading then takes
 * the memory and converts row by row. The open file handle links the steps: reading without a
 * successful open returns false, and so does a second read, because the first one closes the file.
 * Failures found while opening or reading go through one helper that records the reason, drops the
 * pixels and closes the file.
 */
#include "players/skin/BMPReader.h"

#include <cstring>

#include "players/skin/ImageLimits.h"
#include "tools/FileUtility.h"

namespace {

uint32_t le32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
    // run into the sign bit of an int.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Offsets into the 52 bytes that follow "BM".
constexpr size_t dataOffsetAt = 8;
// The two signature bytes are read apart, so each offset is 2 less than the position in the file:
// the width at 16 here is at byte 18 of the file.
constexpr size_t infoSizeAt = 12;
constexpr size_t widthAt = 16;
constexpr size_t heightAt = 20;
constexpr size_t bitsAt = 26;
constexpr size_t compressionAt = 28;

// Uncompressed rows, or rows whose channel masks are given (bit fields):
// the reader takes the 5-6-5 and 8-8-8 layouts whatever the masks say.
bool readableCompression(uint32_t compression) {
    return compression == 0 || compression == 3 || compression == 6;
}

}  // namespace

BMPReader::~BMPReader() {
    close();
}

// Returns false so that callers can leave with "return fail(...)". The sizes stay set, but with
// the file closed read() refuses to run.
bool BMPReader::fail(const std::string& error) {
    error_ = error;
    pixels_.clear();
    close();
    return false;
}

bool BMPReader::open(const std::string& path) {
    close();
    pixels_.clear();
    error_.clear();
    width_ = 0;
    height_ = 0;
    std::string why;
    file_ = FileUtility::openRegularFile(path, &why);
    if (file_ == nullptr) return fail(why == FileUtility::notRegularFile ? why : "cannot open the file");
    uint8_t signature[2];
    if (std::fread(signature, 1, 2, file_) != 2 || signature[0] != 'B' || signature[1] != 'M') {
        return fail("not a BMP file");
    }
    if (std::fread(header_, 1, headerSize, file_) != headerSize) return fail("BMP header is cut short");

    bitsPerPixel_ = le16(header_ + bitsAt);
    if (bitsPerPixel_ != 16 && bitsPerPixel_ != 24 && bitsPerPixel_ != 32) {
        return fail("BMP files of " + std::to_string(bitsPerPixel_) + " bits per pixel are not read");
    }
    // An old 12-byte core header keeps 16-bit sizes where the fields read here are.
    if (le32(header_ + infoSizeAt) < 40) return fail("BMP information header is too short");
    if (!readableCompression(le32(header_ + compressionAt))) return fail("compressed BMP files are not read");

    // The sizes are signed 32-bit fields, held in 64 bits so that negating the lowest height,
    // -2147483648, does not overflow.
    const int64_t width = static_cast<int32_t>(le32(header_ + widthAt));
    int64_t height = static_cast<int32_t>(le32(header_ + heightAt));
    // A negative height marks rows stored top row first.
    topDown_ = height < 0;
    if (topDown_) height = -height;
    if (!ImageLimits::accepts(width, height)) {
        return fail("BMP picture size " + std::to_string(width) + " x " + std::to_string(height) +
                    " is not accepted");
    }
    width_ = static_cast<int32_t>(width);
    height_ = static_cast<int32_t>(height);
    // Rows in the file are padded to a multiple of 4 bytes. A 24-bit picture 5 pixels wide has 15
    // bytes of pixels: 15 + 3 = 18, and clearing the low two bits gives 16.
    stride_ = (static_cast<size_t>(width_) * static_cast<size_t>(bitsPerPixel_) / 8 + 3) & ~size_t{3};
    dataOffset_ = le32(header_ + dataOffsetAt);

    // The rows must be in the file before memory is taken for them.
    if (std::fseek(file_, 0, SEEK_END) != 0) return fail("cannot read the BMP file");
    const long size = std::ftell(file_);
    // Summed in 64 bits, since the 32-bit offset plus the rows could wrap and pass for a small
    // number. A negative size means ftell failed, and must be ruled out before the cast to
    // unsigned.
    const uint64_t needed = uint64_t{dataOffset_} + uint64_t{stride_} * static_cast<uint64_t>(height_);
    if (size < 0 || needed > static_cast<uint64_t>(size)) return fail("BMP pixel data is cut short");
    return true;
}

void BMPReader::convertRow(const uint8_t* row, uint32_t* out) const {
    switch (bitsPerPixel_) {
    case 16:
        for (int32_t i = 0; i < width_; ++i) {
            const uint32_t word = le16(row + 2 * i);
            const uint32_t red = (word >> 11) & 0x1F;
            const uint32_t green = (word >> 5) & 0x3F;
            const uint32_t blue = word & 0x1F;
            // The 5 and 6 bit channels are shifted up and their low bits left 0, so the word
            // 0xFFFF becomes 0x00F8FCF8 and not full white.
            out[i] = (red << 3) << 16 | (green << 2) << 8 | (blue << 3);
        }
        break;
    case 24:
        for (int32_t i = 0; i < width_; ++i) {
            const uint8_t* p = row + 3 * i;
            // The file stores blue, green, red, which gives 0x00RRGGBB with the top byte 0.
            out[i] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
        }
        break;
    default:
        for (int32_t i = 0; i < width_; ++i) out[i] = le32(row + 4 * i);
        break;
    }
}

bool BMPReader::read() {
    if (file_ == nullptr || width_ <= 0 || height_ <= 0) return false;
    // open() left the position at the end of the file, so it has to be moved back to the rows.
    if (std::fseek(file_, static_cast<long>(dataOffset_), SEEK_SET) != 0) return fail("cannot read the BMP file");
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    std::vector<uint8_t> rows(stride_ * static_cast<size_t>(height_));
    if (std::fread(rows.data(), 1, rows.size(), file_) != rows.size()) return fail("BMP pixel data is cut short");
    for (int32_t r = 0; r < height_; ++r) {
        // Bottom row first in the file unless the height was negative.
        const int32_t fileRow = topDown_ ? r : height_ - 1 - r;
        convertRow(rows.data() + static_cast<size_t>(fileRow) * stride_,
                   pixels_.data() + static_cast<size_t>(r) * static_cast<size_t>(width_));
    }
    // Set only after the loop, because convertRow chooses the layout by this field.
    bitsPerPixel_ = 32;
    close();
    return true;
}

void BMPReader::close() {
    // The null test and reset make repeated calls harmless: open(), fail(), read() and the
    // destructor all call this.
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}
