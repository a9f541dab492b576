/*
 * Holds one skin picture and fills it from a BMP or PNG file chosen by the end of the file name.
 * Both loaders go the same way: open the file, let the caller's check weigh the size from the
 * header, decode, and only then replace the picture held so far. When the picture comes from a
 * skin description, that check charges the pixel count to the reader's budget. A failed load
 * leaves its reason in the error text, which the parser passes on next to the file name.
 */
#include "players/skin/Bitmap.h"

#include <cstring>

#include "players/skin/BMPReader.h"
#include "players/skin/ImageLimits.h"
#include "players/skin/PNGReader.h"
#include "players/skin/PlayerOptionsInterface.h"
#include "players/skin/SkinPath.h"
#include "players/skin/SkinReader.h"

Bitmap::Bitmap() : pngReader_(std::make_unique<PNGReader>()), bmpReader_(std::make_unique<BMPReader>()) {}

Bitmap::~Bitmap() = default;

bool Bitmap::parse(SkinReader* reader, const PlayerOptionsInterface* options) {
    if (reader == nullptr) return false;
    for (;;) {
        // Lines without a tag are skipped. The element ends well only at its closing tag, so
        // running out of lines is an error even when the picture has already been loaded.
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing bitmap object");
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == "name") {
            name_ = reader->getValue();
        } else if (tag == "file") {
            const std::string value = reader->getValue();
            const std::string folder = options != nullptr ? options->getSkinFileName() : std::string();
            const std::string path = SkinPath::join(folder, value);
            // An empty result from the join is taken as a name that leads out of the skin folder,
            // and nothing is opened.
            if (path.empty()) {
                reader->addError("File name \"" + value + "\" leaves the skin folder!");
                return false;
            }
            file_ = path;
            const auto charge = [reader](int32_t width, int32_t height) {
                // Widened before multiplying, so the product of two 32-bit sizes is not cut to 32
                // bits.
                return reader->charge(0, int64_t{width} * height);
            };
            if (!load(path, charge)) {
                // A second line says which file and why: a skin names many,
                // and "wrong filename?" is only one of the reasons.
                reader->addError("Couldn't load bitmap file (wrong filename?)");
                reader->addError(value + ": " + loadError_);
                return false;
            }
        } else if (tag == "/bitmap") {
            return true;
        } else if (!tag.empty()) {
            reader->addError("Unexpected tag <" + tag + "> in <bitmap>!");
            return false;
        }
    }
}

bool Bitmap::load(const std::string& path, const SizeCheck& check) {
    // Compares the last three characters only, without asking for a dot, and in these two
    // spellings each: "Bmp" is refused.
    const std::string ending = path.size() >= 3 ? path.substr(path.size() - 3) : std::string();
    if (ending == "bmp" || ending == "BMP") return loadBmp(path, check);
    if (ending == "png" || ending == "PNG") return loadPng(path, check);
    loadError_ = "the file name ends neither in bmp nor in png";
    return false;
}

// Returns true when no check was given. A size beyond the limits also passes without being
// charged: for a BMP open() has already refused it, and loadPng tests the limits again after
// decoding.
bool Bitmap::admits(const SizeCheck& check, int64_t width, int64_t height) {
    // A size beyond the limits is the readers' to refuse, with their words.
    if (!check || !ImageLimits::accepts(width, height)) return true;
    if (check(static_cast<int32_t>(width), static_cast<int32_t>(height))) return true;
    loadError_ = "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " is not taken here";
    return false;
}

bool Bitmap::loadBmp(const std::string& path, const SizeCheck& check) {
    if (!bmpReader_->open(path)) {
        loadError_ = bmpReader_->getError();
        return false;
    }
    if (!admits(check, bmpReader_->getWidth(), bmpReader_->getHeight())) {
        // open() succeeded and left the file open, so a refusal here has to close it. A failing
        // read() closes it by itself.
        bmpReader_->close();
        return false;
    }
    if (!bmpReader_->read()) {
        loadError_ = bmpReader_->getError();
        return false;
    }
    width_ = bmpReader_->getWidth();
    height_ = bmpReader_->getHeight();
    // Asked after read(), so this is 32 whatever depth the file had.
    bitsPerPixel_ = bmpReader_->getBitsPerPixel();
    bytesPerPixel_ = bmpReader_->getBytesPerPixel();
    pixels_ = bmpReader_->takePixels();
    loadError_.clear();
    return true;
}

bool Bitmap::loadPng(const std::string& path, const SizeCheck& check) {
    PNGReader& reader = *pngReader_;
    if (reader.open(path) != PNGReader::success) {
        loadError_ = reader.getError();
        reader.close();
        return false;
    }
    if (!admits(check, reader.getWidth(), reader.getHeight())) {
        reader.close();
        return false;
    }
    // Success is judged by what the reader holds afterwards: data, 3 or 4 channels and an accepted
    // size. The conversion below relies on all three.
    reader.read();
    const int channels = reader.getChannels();
    if (reader.getData() == nullptr || (channels != 3 && channels != 4) ||
        !ImageLimits::accepts(reader.getWidth(), reader.getHeight())) {
        loadError_ = reader.getError().empty() ? "cannot read the PNG picture" : reader.getError();
        reader.close();
        return false;
    }
    const size_t width = reader.getWidth();
    const size_t height = reader.getHeight();
    // Filled apart from the bitmap's own pixels and moved in at the end, so the failures above
    // leave the old picture whole.
    std::vector<uint32_t> pixels(width * height);
    const unsigned char* in = reader.getData();
    uint8_t* out = reinterpret_cast<uint8_t*>(pixels.data());
    // The source is walked as tightly packed pixels of 3 or 4 bytes, the target in steps of 4.
    // Bytes written in the order blue, green, red, alpha form the word 0xAARRGGBB on a
    // little-endian machine.
    for (size_t i = 0; i < width * height; ++i, in += channels, out += 4) {
        const unsigned r = in[0];
        const unsigned g = in[1];
        const unsigned b = in[2];
        if (channels == 4) {
            // Premultiplied, rounding down, as the blend expects.
            const unsigned a = in[3];
            // For example, blue 200 at alpha 128 gives 25600 / 255 = 100. Alpha 255 leaves the
            // colour unchanged and alpha 0 makes it 0.
            out[0] = static_cast<uint8_t>(b * a / 255);
            out[1] = static_cast<uint8_t>(g * a / 255);
            out[2] = static_cast<uint8_t>(r * a / 255);
            out[3] = static_cast<uint8_t>(a);
        } else {
            out[0] = static_cast<uint8_t>(b);
            out[1] = static_cast<uint8_t>(g);
            out[2] = static_cast<uint8_t>(r);
            out[3] = 0;
        }
    }
    reader.close();
    width_ = static_cast<int32_t>(width);
    height_ = static_cast<int32_t>(height);
    bytesPerPixel_ = channels;
    // Gives 24 or 32, the depth of the source, although the pixels are stored as 32-bit words
    // either way.
    bitsPerPixel_ = 8 * channels;
    pixels_ = std::move(pixels);
    loadError_.clear();
    return true;
}

uint32_t Bitmap::getPixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty()) return 0;
    // Rows follow each other without padding: in a picture 10 wide, (3, 2) is element 2 * 10 + 3 =
    // 23.
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}
