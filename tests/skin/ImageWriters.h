// Small writers of test images and archives: BMP files with any header
// field, and ZIP archives built byte by byte so that every field (sizes,
// offsets, CRC, names, extra fields) can be set to what no archiver writes.
#ifndef ZEMB_TESTS_SKIN_IMAGEWRITERS_H
#define ZEMB_TESTS_SKIN_IMAGEWRITERS_H

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace skin_test {

inline void putLe16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void putLe32(std::string& out, uint32_t v) {
    putLe16(out, v & 0xFFFF);
    putLe16(out, v >> 16);
}

inline void setLe32(std::string& out, size_t at, uint32_t v) {
    std::string bytes;
    putLe32(bytes, v);
    if (out.size() < at + 4) out.resize(at + 4, '\0');
    out.replace(at, 4, bytes);
}

// A BMP file. Rows are written bottom row first for a positive height, top
// row first for a negative one; pixel(x, y) answers the bytes of a pixel as
// stored (2, 3 or 4 of them, little-endian order), y counted from the top.
struct BmpWriter {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t infoSize = 40;
    std::optional<uint32_t> dataOffset;  // default: right after the headers
    std::function<std::vector<uint8_t>(int, int)> pixel = [](int, int) { return std::vector<uint8_t>(4, 0); };

    size_t stride() const { return (static_cast<size_t>(std::max(width, 0)) * bits / 8 + 3) & ~size_t{3}; }

    std::string bytes() const {
        const int rows = height < 0 ? -height : height;
        std::string out = "BM";
        putLe32(out, 0);  // file size, not read
        putLe32(out, 0);
        const uint32_t offset = dataOffset.value_or(14 + infoSize);
        putLe32(out, offset);
        putLe32(out, infoSize);
        putLe32(out, static_cast<uint32_t>(width));
        putLe32(out, static_cast<uint32_t>(height));
        putLe16(out, 1);
        putLe16(out, bits);
        putLe32(out, compression);
        for (int i = 0; i < 5; ++i) putLe32(out, 0);
        while (out.size() < 14 + infoSize) out.push_back('\0');
        if (out.size() < offset) out.resize(offset, '\0');
        for (int r = 0; r < rows; ++r) {
            const int y = height < 0 ? r : rows - 1 - r;
            std::string row;
            for (int x = 0; x < width; ++x) {
                const std::vector<uint8_t> p = pixel(x, y);
                for (int b = 0; b < bits / 8; ++b) row.push_back(static_cast<char>(p[b]));
            }
            row.resize(stride(), '\0');
            out += row;
        }
        setLe32(out, 2, static_cast<uint32_t>(out.size()));
        return out;
    }
};

inline std::string rawDeflate(const std::string& data, int level = 9) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline uint32_t crcOf(const std::string& data) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// One member of a hand-built archive; the optional fields replace what the
// writer would compute.
struct ZipMember {
    std::string name;
    std::string data;
    uint16_t method = 8;
    uint16_t flags = 0;
    std::optional<uint32_t> crc;
    std::optional<uint32_t> compressedSize;
    std::optional<uint32_t> uncompressedSize;
    std::optional<uint32_t> localOffset;
    std::optional<std::string> payload;  // the bytes after the local header
    std::string localExtra;
    std::string centralExtra;
};

struct ZipWriter {
    std::vector<ZipMember> members;
    std::string prefix;   // bytes in front of the archive (a stub)
    std::string comment;
    std::optional<uint16_t> count;
    std::optional<uint32_t> directoryOffset;
    std::optional<uint32_t> directorySize;

    std::string bytes() const {
        std::string out = prefix;
        std::vector<uint32_t> offsets;
        std::vector<std::string> payloads;
        for (const ZipMember& m : members) {
            const std::string payload = m.payload.value_or(m.method == 8 ? rawDeflate(m.data) : m.data);
            offsets.push_back(static_cast<uint32_t>(out.size() - prefix.size()));
            payloads.push_back(payload);
            putLe32(out, 0x04034B50);
            putLe16(out, 20);
            putLe16(out, m.flags);
            putLe16(out, m.method);
            putLe32(out, 0);
            putLe32(out, m.crc.value_or(crcOf(m.data)));
            putLe32(out, m.compressedSize.value_or(static_cast<uint32_t>(payload.size())));
            putLe32(out, m.uncompressedSize.value_or(static_cast<uint32_t>(m.data.size())));
            putLe16(out, static_cast<uint32_t>(m.name.size()));
            putLe16(out, static_cast<uint32_t>(m.localExtra.size()));
            out += m.name + m.localExtra + payload;
        }
        const uint32_t directoryAt = static_cast<uint32_t>(out.size() - prefix.size());
        std::string directory;
        for (size_t i = 0; i < members.size(); ++i) {
            const ZipMember& m = members[i];
            putLe32(directory, 0x02014B50);
            putLe16(directory, 20);
            putLe16(directory, 20);
            putLe16(directory, m.flags);
            putLe16(directory, m.method);
            putLe32(directory, 0);
            putLe32(directory, m.crc.value_or(crcOf(m.data)));
            putLe32(directory, m.compressedSize.value_or(static_cast<uint32_t>(payloads[i].size())));
            putLe32(directory, m.uncompressedSize.value_or(static_cast<uint32_t>(m.data.size())));
            putLe16(directory, static_cast<uint32_t>(m.name.size()));
            putLe16(directory, static_cast<uint32_t>(m.centralExtra.size()));
            putLe16(directory, 0);
            putLe16(directory, 0);
            putLe16(directory, 0);
            putLe32(directory, 0);
            putLe32(directory, m.localOffset.value_or(offsets[i]));
            directory += m.name + m.centralExtra;
        }
        out += directory;
        putLe32(out, 0x06054B50);
        putLe16(out, 0);
        putLe16(out, 0);
        putLe16(out, count.value_or(static_cast<uint16_t>(members.size())));
        putLe16(out, count.value_or(static_cast<uint16_t>(members.size())));
        putLe32(out, directorySize.value_or(static_cast<uint32_t>(directory.size())));
        putLe32(out, directoryOffset.value_or(directoryAt));
        putLe16(out, static_cast<uint32_t>(comment.size()));
        out += comment;
        return out;
    }
};

// One PNG chunk: length, type, data and the CRC over type and data.
inline std::string pngChunk(const std::string& type, const std::string& data) {
    std::string out;
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(length >> (8 * i)));
    out += type + data;
    const uint32_t crc = crcOf(type + data);
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(crc >> (8 * i)));
    return out;
}

// A PNG file written without libpng: the signature, IHDR, one IDAT of the
// given rows (each row prefixed with filter 0), IEND. rows holds height rows
// of raw samples in the layout of colour type and bit depth.
inline std::string pngBytes(uint32_t width, uint32_t height, uint8_t colourType, uint8_t bitDepth,
                            const std::string& rows, const std::string& extraChunks = std::string(),
                            uint8_t interlace = 0) {
    const auto chunk = pngChunk;
    std::string header;
    for (uint32_t v : {width, height}) {
        for (int i = 3; i >= 0; --i) header.push_back(static_cast<char>(v >> (8 * i)));
    }
    header += std::string{static_cast<char>(bitDepth), static_cast<char>(colourType), 0, 0, static_cast<char>(interlace)};
    const size_t rowBytes = height > 0 ? rows.size() / height : 0;
    std::string filtered;
    for (uint32_t y = 0; y < height; ++y) filtered += '\0' + rows.substr(y * rowBytes, rowBytes);
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    std::string compressed(size, '\0');
    compress(reinterpret_cast<Bytef*>(&compressed[0]), &size, reinterpret_cast<const Bytef*>(filtered.data()),
             static_cast<uLong>(filtered.size()));
    compressed.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + extraChunks + chunk("IDAT", compressed) +
           chunk("IEND", "");
}

}  // namespace skin_test

#endif
