#ifndef ZEMB_PLAYERS_SKIN_BITMAP_H
#define ZEMB_PLAYERS_SKIN_BITMAP_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BMPReader;
class PNGReader;
class PlayerOptionsInterface;
class SkinReader;

// A named skin image in 32-bit pixels (0xAARRGGBB words, top row first),
// loaded from a BMP or PNG file. A bitmap whose file carries alpha is kept
// premultiplied, reports 4 bytes per pixel and is drawn by blending; every
// other one reports 3 and is drawn by copying.
class Bitmap {
public:
    Bitmap();
    virtual ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Weighs a picture by the width and height of its file's header, before
    // any pixel memory is taken: false refuses it.
    using SizeCheck = std::function<bool(int32_t width, int32_t height)>;

    // Reads a "bitmap" element up to "/bitmap"; the "file" line loads the
    // image from the skin folder at once, charging its pixels to the
    // reader's budget before they are decoded.
    bool parse(SkinReader* reader, const PlayerOptionsInterface* options);
    // Loads the file by its ending ("bmp"/"BMP" or "png"/"PNG"); true when
    // the bitmap now holds it. A failed load leaves the bitmap as it was.
    // A path that is no regular file (a FIFO, a device) is refused at once.
    // With a check, the picture is decoded only once the check took its size.
    bool load(const std::string& path, const SizeCheck& check = SizeCheck());

    std::string getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    std::string getFile() const { return file_; }
    int32_t getWidth() const { return width_; }
    int32_t getHeight() const { return height_; }
    int32_t getBitsPerPixel() const { return bitsPerPixel_; }
    int32_t getBytesPerPixel() const { return bytesPerPixel_; }
    const uint32_t* getData() const { return pixels_.empty() ? nullptr : pixels_.data(); }
    // The pixel at (x, y), or 0 outside the picture.
    uint32_t getPixel(int32_t x, int32_t y) const;
    // Why the last load failed.
    std::string getLoadError() const { return loadError_; }

private:
    bool loadBmp(const std::string& path, const SizeCheck& check);
    bool loadPng(const std::string& path, const SizeCheck& check);
    bool admits(const SizeCheck& check, int64_t width, int64_t height);

    std::unique_ptr<PNGReader> pngReader_;
    std::unique_ptr<BMPReader> bmpReader_;
    std::string name_;
    std::string file_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitsPerPixel_ = 0;
    int32_t bytesPerPixel_ = 0;
    std::vector<uint32_t> pixels_;
    std::string loadError_;
};

#endif
