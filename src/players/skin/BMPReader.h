#ifndef ZEMB_PLAYERS_SKIN_BMPREADER_H
#define ZEMB_PLAYERS_SKIN_BMPREADER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Reads uncompressed BMP files of 16 (5-6-5), 24 and 32 bits per pixel into
// 32-bit pixels, top row first. Palette images (1, 4 and 8 bits) and
// run-length or embedded JPEG/PNG files are refused; so is a file whose
// rows end before its header says, and a picture beyond ImageLimits.
class BMPReader {
public:
    // Bytes after the "BM" signature that make up the file and information
    // headers as far as the reader uses them.
    static constexpr size_t headerSize = 52;

    BMPReader() = default;
    ~BMPReader();
    BMPReader(const BMPReader&) = delete;
    BMPReader& operator=(const BMPReader&) = delete;

    // Opens the file and checks its headers; false with getError() set when
    // the file cannot be read as a BMP this reader takes (a FIFO or a device
    // included: it is refused at once). Takes no pixel memory yet, so the
    // caller can weigh the picture's size first.
    bool open(const std::string& path);
    // Takes the pixel memory, reads the rows into it and closes the file.
    bool read();
    void close();

    int32_t getWidth() const { return width_; }
    // Positive for top-down files too.
    int32_t getHeight() const { return height_; }
    // The file's bit count until read(), 32 afterwards.
    int32_t getBitsPerPixel() const { return bitsPerPixel_; }
    // Always 3: the fourth byte carries no meaning and the pixels are copied.
    int32_t getBytesPerPixel() const { return 3; }
    const uint32_t* getData() const { return pixels_.empty() ? nullptr : pixels_.data(); }
    // Hands the pixels over, leaving the reader without any.
    std::vector<uint32_t> takePixels() { return std::move(pixels_); }
    const std::string& getError() const { return error_; }

private:
    bool fail(const std::string& error);
    void convertRow(const uint8_t* row, uint32_t* out) const;

    std::FILE* file_ = nullptr;
    uint8_t header_[headerSize] = {};
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool topDown_ = false;
    int32_t bitsPerPixel_ = 0;
    uint32_t dataOffset_ = 0;
    size_t stride_ = 0;
    std::vector<uint32_t> pixels_;
    std::string error_;
};

#endif
