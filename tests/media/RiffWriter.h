// A small writer of RIFF/AVI files for the tests: the files no encoder
// writes (odd indexes, truncation, bad sizes) and large generated movies.
// Not part of the player.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace riff_test {

inline std::string le32(uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

inline std::string le16(uint16_t value) {
    return std::string{static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
}

// A chunk with its header and the pad byte after an odd payload.
inline std::string chunk(const std::string& fourCC, const std::string& payload) {
    std::string out = fourCC + le32(static_cast<uint32_t>(payload.size())) + payload;
    if (payload.size() % 2 != 0) out.push_back('\0');
    return out;
}

// A chunk header whose size field says what the caller wants.
inline std::string chunkHeader(const std::string& fourCC, uint32_t size) { return fourCC + le32(size); }

inline std::string list(const std::string& type, const std::string& contents) {
    return "LIST" + le32(static_cast<uint32_t>(contents.size() + 4)) + type + contents;
}

struct VideoStream {
    std::string fourCC = "ZB50";
    int32_t width = 64;
    int32_t height = 48;
    uint32_t scale = 1;
    uint32_t rate = 25;
    uint32_t length = 0;  // 0: the count of video chunks
};

struct AudioStream {
    uint16_t formatTag = 0x55;
    uint16_t channels = 2;
    uint32_t sampleRate = 44100;
    uint32_t averageBytesPerSecond = 8000;
    uint16_t blockAlign = 1152;
    uint16_t bitsPerSample = 0;
    uint32_t scale = 1152;
    uint32_t rate = 44100;
    uint32_t sampleSize = 0;
    uint32_t length = 0;  // 0: the count of audio chunks
    // The stream header's start, in its units (scale over rate).
    uint32_t start = 0;
    // The wave format's bytes after its extra-size field.
    std::string extra;
};

inline std::string videoStreamList(const VideoStream& v, uint32_t length) {
    std::string strh = "vids" + v.fourCC + le32(0) + le32(0) + le32(0) + le32(v.scale) + le32(v.rate) + le32(0) +
                       le32(length) + le32(0) + le32(0xFFFFFFFF) + le32(0) + std::string(8, '\0');
    std::string strf = le32(40) + le32(static_cast<uint32_t>(v.width)) + le32(static_cast<uint32_t>(v.height)) +
                       le16(1) + le16(24) + v.fourCC + le32(0) + std::string(16, '\0');
    return list("strl", chunk("strh", strh) + chunk("strf", strf));
}

inline std::string audioStreamList(const AudioStream& a, uint32_t length) {
    std::string strh = "auds" + le32(0) + le32(0) + le32(0) + le32(0) + le32(a.scale) + le32(a.rate) + le32(a.start) +
                       le32(length) + le32(0) + le32(0xFFFFFFFF) + le32(a.sampleSize) + std::string(8, '\0');
    std::string strf = le16(a.formatTag) + le16(a.channels) + le32(a.sampleRate) + le32(a.averageBytesPerSecond) +
                       le16(a.blockAlign) + le16(a.bitsPerSample) + le16(static_cast<uint16_t>(a.extra.size())) + a.extra;
    return list("strl", chunk("strh", strh) + chunk("strf", strf));
}

// One piece of the movi list: a chunk with its FourCC and payload, or raw
// bytes placed as they stand (a record list, a bad header).
struct MoviPiece {
    std::string fourCC;
    std::string payload;
    uint32_t flags = 0;
    bool indexed = true;
    bool raw = false;
};

enum class IndexForm { relative, absolute, none, truncated, longerThanFile };

struct AviLayout {
    bool withVideo = true;
    VideoStream video;
    bool withAudio = false;
    AudioStream audio;
    std::vector<MoviPiece> movi;
    IndexForm index = IndexForm::relative;
    // Bytes after the index chunk.
    std::string afterIndex;
    // Bytes of a JUNK chunk in the header list.
    size_t headerJunk = 0;
    // Bytes of a JUNK chunk between the header list and the movi list.
    size_t moviJunk = 0;
};

struct AviFile {
    std::string bytes;
    int64_t moviDataStart = 0;
    // File position of each chunk header of the movi list, in order.
    std::vector<int64_t> positions;
};

// An MPEG-4 picture: a plane start code, the coding type (0 intra, 1
// predicted) in the top bits, then `size` bytes in all.
inline std::string mpeg4Picture(bool intra, size_t size, char fill = 'v') {
    std::string out = std::string("\0\0\x01\xB6", 4) + static_cast<char>(intra ? 0x10 : 0x50);
    if (out.size() < size) out.append(size - out.size(), fill);
    return out;
}

inline AviFile buildAvi(const AviLayout& layout) {
    uint32_t videoChunks = 0;
    uint32_t audioChunks = 0;
    for (const MoviPiece& piece : layout.movi) {
        if (piece.raw || piece.fourCC.size() != 4) continue;
        const char c2 = static_cast<char>(std::tolower(static_cast<unsigned char>(piece.fourCC[2])));
        const char c3 = static_cast<char>(std::tolower(static_cast<unsigned char>(piece.fourCC[3])));
        if (c2 == 'd' && (c3 == 'c' || c3 == 'b')) ++videoChunks;
        if (c2 == 'w' && c3 == 'b') ++audioChunks;
    }
    std::string header = chunk("avih", std::string(56, '\0'));
    if (layout.withVideo) {
        header += videoStreamList(layout.video, layout.video.length != 0 ? layout.video.length : videoChunks);
    }
    if (layout.withAudio) {
        header += audioStreamList(layout.audio, layout.audio.length != 0 ? layout.audio.length : audioChunks);
    }
    if (layout.headerJunk > 0) header += chunk("JUNK", std::string(layout.headerJunk, '\0'));
    std::string headerList = list("hdrl", header);

    // Written as part of what comes before the movi list.
    if (layout.moviJunk > 0) headerList += chunk("JUNK", std::string(layout.moviJunk, 'J'));

    AviFile file;
    // "RIFF" size "AVI " | hdrl | JUNK | "LIST" size "movi"
    const int64_t moviFourCC = 12 + static_cast<int64_t>(headerList.size()) + 8;
    file.moviDataStart = moviFourCC + 4;
    std::string movi;
    std::string entries;
    for (const MoviPiece& piece : layout.movi) {
        const int64_t position = file.moviDataStart + static_cast<int64_t>(movi.size());
        file.positions.push_back(position);
        const uint32_t offset = static_cast<uint32_t>(layout.index == IndexForm::absolute ? position
                                                                                         : position - moviFourCC);
        if (piece.indexed && !piece.raw) {
            entries += piece.fourCC + le32(piece.flags) + le32(offset) +
                       le32(static_cast<uint32_t>(piece.payload.size()));
        }
        movi += piece.raw ? piece.payload : chunk(piece.fourCC, piece.payload);
    }
    std::string index;
    switch (layout.index) {
        case IndexForm::relative:
        case IndexForm::absolute: index = chunk("idx1", entries); break;
        case IndexForm::none: break;
        // The size field counts every entry, but the file ends in the middle.
        case IndexForm::truncated: index = chunkHeader("idx1", static_cast<uint32_t>(entries.size())) +
                                           entries.substr(0, entries.size() / 2); break;
        case IndexForm::longerThanFile: index = chunkHeader("idx1", 0x7FFFFFF0) + entries; break;
    }
    std::string body = "AVI " + headerList + list("movi", movi) + index + layout.afterIndex;
    file.bytes = "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
    return file;
}

// A movie of `frames` video chunks of `size` bytes (an intra picture every
// `keyEvery`), with `audioPerFrame` audio chunks of `audioSize` bytes after
// each one, and its "idx1".
inline AviLayout plainMovie(int frames, size_t size = 24, int keyEvery = 12, int audioPerFrame = 0,
                            size_t audioSize = 16) {
    AviLayout layout;
    layout.withAudio = audioPerFrame > 0;
    layout.movi.reserve(static_cast<size_t>(frames) * static_cast<size_t>(1 + audioPerFrame));
    for (int i = 0; i < frames; ++i) {
        const bool key = i % keyEvery == 0;
        layout.movi.push_back({"00dc", mpeg4Picture(key, size), key ? 0x10u : 0u});
        for (int a = 0; a < audioPerFrame; ++a) layout.movi.push_back({"01wb", std::string(audioSize, 'a'), 0x10u});
    }
    return layout;
}

// Hostile files of the extended format: a movie of two pictures with its
// index, then `parts` "AVIX" forms, each
// - damagedSize: a picture chunk whose size claims 4 GB, then a picture of
//   8 bytes (48 bytes a part);
// - empty: an empty movi list (24 bytes);
// - damagedHeader: 12 damaged bytes where the form header belongs, then a
//   movi list holding a picture of 6 bytes (38 bytes);
// - unsized: a form and a movi list whose sizes are 0, as a recording
//   stopped before its writer filled them in, holding a picture of 6 bytes
//   (38 bytes).
enum class PartShape { damagedSize, empty, damagedHeader, unsized };

inline std::string manyPartsMovie(PartShape shape, int parts) {
    std::string part;
    switch (shape) {
        case PartShape::damagedSize: {
            const std::string movi = list("movi", chunkHeader("00dc", 0xFFFFFFF0u) + chunk("00dc", mpeg4Picture(false, 8)));
            part = "RIFF" + le32(static_cast<uint32_t>(4 + movi.size())) + "AVIX" + movi;
            break;
        }
        case PartShape::empty: part = "RIFF" + le32(16) + "AVIX" + list("movi", ""); break;
        case PartShape::damagedHeader:
            part = std::string(12, 'x') + list("movi", chunk("00dc", mpeg4Picture(false, 6)));
            break;
        case PartShape::unsized:
            part = "RIFF" + le32(0) + "AVIX" + "LIST" + le32(0) + "movi" + chunk("00dc", mpeg4Picture(false, 6));
            break;
    }
    std::string bytes = buildAvi(plainMovie(2)).bytes;
    bytes.reserve(bytes.size() + part.size() * static_cast<size_t>(parts));
    for (int p = 0; p < parts; ++p) bytes += part;
    return bytes;
}

// A movie of the extended format in two parts of `framesPerPart` pictures
// each, its video stream's super index naming the standard index at the
// end of each movi list, then a third entry at `lastEntry` (a damaged
// one: 0xFFFFFFFFFFFFFFFF, past the largest file position).
inline std::string superIndexedMovie(int framesPerPart, uint64_t lastEntry) {
    const VideoStream video;
    const auto frames = static_cast<uint32_t>(2 * framesPerPart);
    const std::string streamList = videoStreamList(video, frames);
    // The stream list without its list header, then the super index: 24
    // bytes of header and three entries of 16.
    const std::string superHeader = le16(4) + std::string(2, '\0') + le32(3) + "00dc" + std::string(12, '\0');
    const std::string header = chunk("avih", std::string(56, '\0')) +
                               list("strl", streamList.substr(12) + chunkHeader("indx", 24 + 3 * 16));
    const size_t superAt = 12 + 12 + header.size();
    std::string bytes = "RIFF" + le32(0) + "AVI " + list("hdrl", header + superHeader + std::string(3 * 16, '\0'));
    // The header list's size and the stream list's, now that the index is in.
    const auto listSize = [&bytes](size_t at, size_t size) { bytes.replace(at + 4, 4, le32(static_cast<uint32_t>(size))); };
    listSize(12, bytes.size() - 20);
    listSize(12 + 12 + chunk("avih", std::string(56, '\0')).size(),
             bytes.size() - (12 + 12 + chunk("avih", std::string(56, '\0')).size()) - 8);
    bytes.replace(superAt, superHeader.size(), superHeader);
    std::vector<std::pair<size_t, size_t>> indexes;
    for (int part = 0; part < 2; ++part) {
        const size_t form = part == 0 ? 0 : bytes.size();
        if (part > 0) bytes += "RIFF" + le32(0) + "AVIX";
        const size_t moviList = bytes.size();
        bytes += "LIST" + le32(0) + "movi";
        std::string entries;
        for (int k = 0; k < framesPerPart; ++k) {
            const std::string picture = mpeg4Picture(k == 0, 24);
            entries += le32(static_cast<uint32_t>(bytes.size() + 8 - moviList)) +
                       le32(static_cast<uint32_t>(picture.size()) | (k == 0 ? 0u : 0x80000000u));
            bytes += chunk("00dc", picture);
        }
        std::string standard = le16(2) + std::string(1, '\0') + std::string(1, '\x01') +
                               le32(static_cast<uint32_t>(framesPerPart)) + "00dc" + le32(static_cast<uint32_t>(moviList)) +
                               le32(0) + le32(0) + entries;
        indexes.push_back({bytes.size(), 8 + standard.size()});
        bytes += chunk("ix00", standard);
        bytes.replace(moviList + 4, 4, le32(static_cast<uint32_t>(bytes.size() - moviList - 8)));
        bytes.replace(form + 4, 4, le32(static_cast<uint32_t>(bytes.size() - form - 8)));
    }
    const auto put64 = [&bytes](size_t at, uint64_t value) {
        bytes.replace(at, 4, le32(static_cast<uint32_t>(value)));
        bytes.replace(at + 4, 4, le32(static_cast<uint32_t>(value >> 32)));
    };
    for (size_t k = 0; k < 3; ++k) {
        const size_t entry = superAt + superHeader.size() + 16 * k;
        put64(entry, k < 2 ? indexes[k].first : lastEntry);
        bytes.replace(entry + 8, 4, le32(static_cast<uint32_t>(k < 2 ? indexes[k].second : 0)));
        bytes.replace(entry + 12, 4, le32(static_cast<uint32_t>(framesPerPart)));
    }
    return bytes;
}

}  // namespace riff_test
