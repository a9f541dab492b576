/*
 * Makes altered copies of AVI, MP4 and MPEG-4 video bytes: cut in the middle of a picture, or with
 * picture sizes, format bytes or a single header bit changed. Places are found by searching for
 * tags and start codes, except in the MP4 cut, which asks ffprobe where the packets lie. The size
 * and bit patches overwrite bytes in place; adding format bytes moves the rest along, so the
 * enclosing sizes have to grow with them. An empty string means that the wanted place was not
 * found or the request could not be met.
 */
#include "MovieCuts.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>
#include <sstream>
#include <vector>

#include "RunProgram.h"

namespace test_support {

namespace {

// Reads through unsigned char so that bytes from 0x80 up are not sign-extended. The caller must
// make sure that four bytes are there.
uint32_t le32At(const std::string& bytes, size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace

std::string cutAviInsidePicture(const std::string& bytes, int entry) {
    const size_t movi = bytes.find("movi");
    if (movi == std::string::npos) return std::string();
    int pictures = 0;
    // A chunk is a four-byte tag, a four-byte size and its data, so at least eight bytes must be
    // left to read another one.
    for (size_t at = movi + 4; at + 8 <= bytes.size();) {
        const size_t size = le32At(bytes, at + 4);
        if (bytes.compare(at, 4, "idx1") == 0) break;
        // Matches the end of the tag, since its first two characters are the stream number, as in
        // "00dc"; pictures count from 0. For 1000 bytes of data in a chunk at 5000, the copy ends
        // at 5000 + 8 + 500 = 5508.
        if (bytes.compare(at + 2, 2, "dc") == 0 && pictures++ == entry) return bytes.substr(0, at + 8 + size / 2);
        // Chunk data is padded to an even length that the size does not count: a size of 7 moves
        // on by 8 + 7 + 1 = 16.
        at += 8 + size + (size & 1);
    }
    return std::string();
}

std::string cutMp4InsidePicture(const std::string& path, int sample) {
    std::string text;
    if (runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pos,size", "-of",
                    "default=noprint_wrappers=1", path},
                   &text) != 0) {
        return std::string();
    }
    // One "name=value" line per field; both fields of a packet come before
    // the next packet's.
    long long position = -1;
    long long size = -1;
    int packet = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("pos=", 0) == 0) position = std::stoll(line.substr(4));
        if (line.rfind("size=", 0) == 0) size = std::stoll(line.substr(5));
        // Goes on only when both fields are known; setting them back to -1 below keeps one
        // packet's position from being paired with the next one's size.
        if (position < 0 || size < 0) continue;
        if (packet++ == sample) {
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto end = static_cast<size_t>(position + size / 2);
            // The cut has to fall inside the file, so a result that is not empty is shorter than
            // the original.
            return end < bytes.size() ? bytes.substr(0, end) : std::string();
        }
        position = -1;
        size = -1;
    }
    return std::string();
}

std::string withHeaderPictureSize(std::string avi, uint32_t width, uint32_t height) {
    const size_t main = avi.find("avih");
    // Starting at "vids" passes over the format of an audio stream that comes first. Without
    // "vids" the search starts at npos and finds nothing, so the check below covers that too.
    const size_t format = avi.find("strf", avi.find("vids"));
    if (main == std::string::npos || format == std::string::npos || format + 20 > avi.size()) return std::string();
    const auto put = [&avi](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) avi[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    // avih: width and height after eight fields; the bitmap header: after its size.
    put(main + 8 + 32, width);
    put(main + 8 + 36, height);
    put(format + 8 + 4, width);
    put(format + 8 + 8, height);
    return avi;
}

std::string withDamagedLayerSize(std::string movie, uint32_t width, uint32_t height, int count) {
    // 8191 sets all 13 bits, the largest value a size field can hold.
    return withLayerSize(std::move(movie), width, height, 8191, 8191, count);
}

std::string withLayerSize(std::string movie, uint32_t width, uint32_t height, uint32_t newWidth, uint32_t newHeight,
                          int count) {
    // width, marker, height, marker: 28 bits somewhere in the header's first bytes.
    const uint64_t mask = (uint64_t{1} << 28) - 1;
    // The layout is 13 bits of width, a 1, 13 bits of height and a 1. For 16 by 16 that is 0x80000
    // + 0x4000 + 0x20 + 1 = 0x84021.
    const uint64_t sizes = uint64_t{width} << 15 | uint64_t{1} << 14 | uint64_t{height} << 1 | 1;
    const uint64_t damaged = uint64_t{newWidth & 8191} << 15 | uint64_t{1} << 14 | uint64_t{newHeight & 8191} << 1 | 1;
    int done = 0;
    // The length is given because the code begins with zero bytes, at which a plain C string would
    // end.
    const std::string start("\x00\x00\x01\x20", 4);
    for (size_t at = movie.find(start); at != std::string::npos && done < count; at = movie.find(start, at + 4)) {
        // The fields before the size vary in length, so each bit position after the start code is
        // tried, up to byte 40. At worst 7 bits come before the 28, which makes 35, so five bytes
        // hold them wherever they start.
        for (size_t bit = 32; bit < 8 * 40 && at + bit / 8 + 5 <= movie.size(); ++bit) {
            uint64_t word = 0;
            for (size_t i = 0; i < 5; ++i) word = word << 8 | static_cast<unsigned char>(movie[at + bit / 8 + i]);
            // The number of bits in the 40-bit word that follow the size: starting at bit 3 of a
            // byte, 40 - 28 - 3 = 9.
            const unsigned shift = 40 - 28 - static_cast<unsigned>(bit % 8);
            if ((word >> shift & mask) != sizes) continue;
            // Replaces the 28 bits alone; the bits around them in the five bytes go back as they
            // were read.
            word = (word & ~(mask << shift)) | damaged << shift;
            for (size_t i = 0; i < 5; ++i) movie[at + bit / 8 + i] = static_cast<char>(word >> (8 * (4 - i)) & 0xff);
            ++done;
            break;
        }
    }
    // Fewer headers than `count` is still a success; only none at all gives an empty string.
    return done > 0 ? movie : std::string();
}

std::string withTrackPictureSize(std::string mp4, uint16_t width, uint16_t height) {
    const size_t track = mp4.find("tkhd");
    const size_t entry = mp4.find("mp4v");
    if (track < 4 || track == std::string::npos || entry == std::string::npos) return std::string();
    // MP4 numbers have their highest byte first, the reverse of AVI.
    const auto put = [&mp4](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) mp4[at + i] = static_cast<char>((value >> (8 * (bytes - 1 - i))) & 0xff);
    };
    // The box size stands in the four bytes before the tag and counts from there. With the tag at
    // 104 and a size of 92, the box runs from 100 to 192, so the width goes to 184 and the height
    // to 188.
    size_t trackSize = 0;
    for (int i = 0; i < 4; ++i) trackSize = trackSize << 8 | static_cast<unsigned char>(mp4[track - 4 + i]);
    // The track header ends with its width and height, 16.16 fixed point.
    put(track - 4 + trackSize - 8, uint32_t{width} << 16, 4);
    put(track - 4 + trackSize - 4, uint32_t{height} << 16, 4);
    // The sample entry: six reserved bytes, its reference index, sixteen bytes
    // of nothing, then the width and height.
    put(entry + 4 + 24, width, 2);
    put(entry + 4 + 26, height, 2);
    return mp4;
}

std::string withVideoFormatBytes(const std::string& avi, const std::string& extra) {
    const size_t format = avi.find("strf", avi.find("vids"));
    // Searching backwards from the format finds the list of the video stream itself, not that of
    // an earlier stream.
    const size_t list = avi.rfind("strl", format);
    const size_t header = avi.find("hdrl");
    // An odd number of extra bytes is refused, because chunks start at even offsets and it would
    // shift all that follows.
    if (format == std::string::npos || list == std::string::npos || header == std::string::npos || list < 8 ||
        header < 8 || extra.size() % 2 != 0) {
        return std::string();
    }
    const auto get = [](const std::string& bytes, size_t at) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
        return value;
    };
    const auto grow = [&get](std::string& bytes, size_t at, size_t by) {
        const uint32_t value = get(bytes, at) + static_cast<uint32_t>(by);
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    const size_t formatEnd = format + 8 + get(avi, format + 4);
    std::string out = avi.substr(0, formatEnd) + extra + avi.substr(formatEnd);
    // The format, the stream's list, the header list and the file grow by
    // the bytes added; the index counts from the movi list and stays.
    grow(out, format + 4, extra.size());
    // A list's size stands just before its type, hence the minus 4; the size of the whole file is
    // at byte 4, after "RIFF".
    grow(out, list - 4, extra.size());
    grow(out, header - 4, extra.size());
    grow(out, 4, extra.size());
    return out;
}

}  // namespace test_support

namespace test_support {

namespace {

// Reads a layer header's fields in the order the stream holds them.
class LayerBits {
public:
    LayerBits(const std::string& bytes, size_t bit) : bytes_(bytes), bit_(bit) {}
    // Takes the highest bit of each byte first, so three bits of 0xA0 give 5. At the end of the
    // bytes it returns what it has so far and stops moving.
    uint32_t get(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit_) {
            if (bit_ / 8 >= bytes_.size()) return value;
            value = value << 1 | ((static_cast<unsigned char>(bytes_[bit_ / 8]) >> (7 - bit_ % 8)) & 1u);
        }
        return value;
    }
    size_t at() const { return bit_; }

private:
    // A reference, not a copy: the string has to outlive the reader.
    const std::string& bytes_;
    size_t bit_;
};

// Where each field begins (its first bit) and how many bits it has.
struct FieldPlace {
    size_t at = 0;
    int bits = 0;
};

// Walks the header from its start, because optional fields shift the later ones. mark() notes the
// position without reading, so it has to stand just before the get() that passes the field. The
// walk does not stop at the wanted field, so a layer that is not rectangular is refused even when
// the field came earlier.
bool placeOf(const std::string& movie, size_t start, LayerField field, FieldPlace* place) {
    LayerBits b(movie, 8 * (start + 4));
    const auto mark = [&](LayerField which, int bits) {
        if (which == field) *place = FieldPlace{b.at(), bits};
    };
    b.get(1);
    mark(LayerField::objectType, 8);
    b.get(8);
    mark(LayerField::identifier, 1);
    int verid = 1;
    if (b.get(1) != 0) {
        verid = static_cast<int>(b.get(4));
        b.get(3);
    }
    if (b.get(4) == 15) b.get(16);
    if (b.get(1) != 0) {
        b.get(3);
        // Read only to move on: 79 bits do not fit the result, which is not used.
        if (b.get(1) != 0) b.get(79);
    }
    if (b.get(2) != 0) return false;  // only rectangular layers
    b.get(1);
    mark(LayerField::timeResolution, 16);
    const uint32_t resolution = b.get(16);
    b.get(1);
    if (b.get(1) != 0) {
        // Finds the width of the next field, the fewest bits, at least one, with 2^bits not below
        // the resolution: 25 needs 5 and 30000 needs 15.
        int bits = 1;
        while ((uint32_t{1} << bits) < resolution) ++bits;
        b.get(bits);
    }
    b.get(1);
    mark(LayerField::width, 13);
    // One bit more than the field has, to pass the marker bit after it as well.
    b.get(14);
    mark(LayerField::height, 13);
    b.get(14);
    mark(LayerField::interlaced, 1);
    b.get(2);
    // The length of this field depends on the identifier read above, and a wrong one would put
    // quantType a bit off.
    b.get(verid == 1 ? 1 : 2);
    if (b.get(1) != 0) b.get(8);
    mark(LayerField::quantType, 1);
    return place->bits > 0;
}

}  // namespace

std::string withLayerBitFlipped(std::string movie, LayerField field, int bit) {
    const size_t start = movie.find(std::string("\x00\x00\x01\x20", 4));
    FieldPlace place;
    if (start == std::string::npos || !placeOf(movie, start, field, &place) || bit < 0 || bit >= place.bits) {
        return std::string();
    }
    // `bit` counts from the field's lowest bit, but the stream holds the highest first. For 13
    // bits beginning at 50, bit 12 is at 50 + 13 - 1 - 12 = 50, which is mask 0x20 in byte 6.
    const size_t flipped = place.at + static_cast<size_t>(place.bits - 1 - bit);
    movie[flipped / 8] = static_cast<char>(movie[flipped / 8] ^ (0x80 >> (flipped % 8)));
    return movie;
}

}  // namespace test_support
