// Rewrites an AVI file of one RIFF form into the extended format that
// writers go on in once a file passes 1 GB, at any size: further "RIFF"
// forms of type "AVIX" with movi lists of their own, a standard index chunk
// ("ix00", "ix01") per stream at the end of each movi list, a super index
// ("indx") in each stream header list naming them, the extended header
// ("odml"/"dmlh") with the whole frame count, and an "idx1" for the first
// form only. And damages its indexes. Not part of the player.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "RiffWriter.h"

namespace avi_extended {

inline uint32_t read32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

inline void write32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

inline void write64(std::string& bytes, size_t at, uint64_t value) {
    write32(bytes, at, static_cast<uint32_t>(value));
    write32(bytes, at + 4, static_cast<uint32_t>(value >> 32));
}

inline size_t padded(uint32_t size) { return size + (size & 1u); }

struct DataChunk {
    std::string id;
    std::string payload;
    bool key = false;
};

// What the rewrite takes of the original: the main header, the stream
// headers and formats, and the data chunks in file order with the key
// flags of its "idx1".
struct Movie {
    std::string mainHeader;
    std::vector<std::string> streamHeaders;
    std::vector<std::string> streamFormats;
    std::vector<DataChunk> chunks;
};

// Calls `take` (position, FourCC, size, list type or "") for each chunk of
// bytes [from, to), without stepping into lists.
template <typename Take>
void forEachChunk(const std::string& bytes, size_t from, size_t to, Take take) {
    for (size_t at = from; at + 8 <= to && at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = read32(bytes, at + 4);
        take(at, id, size, id == "LIST" || id == "RIFF" ? bytes.substr(at + 8, 4) : std::string());
        at += 8 + padded(size);
    }
}

inline Movie readMovie(const std::string& avi) {
    Movie movie;
    size_t moviList = 0;
    size_t index = 0;
    forEachChunk(avi, 12, avi.size(), [&](size_t at, const std::string& id, uint32_t size, const std::string& type) {
        if (type == "hdrl") {
            forEachChunk(avi, at + 12, at + 8 + size, [&](size_t in, const std::string& inner, uint32_t innerSize,
                                                          const std::string& listType) {
                if (inner == "avih") movie.mainHeader = avi.substr(in + 8, innerSize);
                if (listType != "strl") return;
                forEachChunk(avi, in + 12, in + 8 + innerSize, [&](size_t s, const std::string& name, uint32_t n,
                                                                   const std::string&) {
                    if (name == "strh") movie.streamHeaders.push_back(avi.substr(s + 8, n));
                    if (name == "strf") movie.streamFormats.push_back(avi.substr(s + 8, n));
                });
            });
        }
        if (type == "movi") moviList = at;
        if (id == "idx1") index = at;
    });
    std::vector<uint32_t> keyOffsets;
    for (size_t e = index + 8; index > 0 && e + 16 <= index + 8 + read32(avi, index + 4); e += 16) {
        if ((read32(avi, e + 4) & 0x10u) != 0) keyOffsets.push_back(read32(avi, e + 8));
    }
    forEachChunk(avi, moviList + 12, moviList + 8 + read32(avi, moviList + 4),
                 [&](size_t at, const std::string& id, uint32_t size, const std::string&) {
                     if (id[2] != 'd' && id[2] != 'w') return;
                     const auto offset = static_cast<uint32_t>(at - moviList - 8);
                     bool key = false;
                     for (uint32_t k : keyOffsets) key = key || k == offset;
                     movie.chunks.push_back({id, avi.substr(at + 8, size), key});
                 });
    return movie;
}

// How the indexes of the rewritten file are damaged; each leaves the
// chunks as they are.
enum class Damage {
    none,
    // The video super index counts more entries than it holds.
    superIndexCount,
    // The video super index names a standard index past the end of the file.
    superIndexPastEnd,
    // The video standard index of the second part counts from 2 bytes on.
    standardIndexBase,
    // The video standard index of the third part counts more entries than
    // its bytes hold.
    standardIndexCount,
    // The sound's standard index of the last part is missing (junk in its
    // place).
    standardIndexMissing,
    // The video standard index of the second part counts half its entries.
    standardIndexCountHalved,
    // The video standard index of the second part names one more picture:
    // after its second entry, a chunk 8 bytes into that picture.
    pictureOverlapsPicture,
    // ... or the sound chunk that follows its second picture.
    pictureOverlapsSound,
};

struct Layout {
    int parts = 3;
    Damage damage = Damage::none;
    // The video stream header counts the pictures of the first part only,
    // as some writers have it; else those of the whole movie, as ffmpeg has.
    bool firstPartCounted = false;
    // Without indexes: no "idx1", no super index, no standard index chunks,
    // as a writer that was stopped before it wrote them leaves the file.
    bool indexes = true;
};

// The rewritten file and where its parts begin.
struct ExtendedFile {
    std::string bytes;
    // The index in Movie::chunks of the first chunk of each part.
    std::vector<size_t> firstChunks;
    // The video frame each part begins with.
    std::vector<int> firstFrames;
    // The file position of each picture chunk.
    std::vector<size_t> picturePositions;
    // The file position of each sound chunk.
    std::vector<size_t> soundPositions;
    // The file position of each part's RIFF form and of its movi list.
    std::vector<size_t> forms;
    std::vector<size_t> moviLists;
};

namespace detail {

constexpr uint32_t kReservedSuperEntries = 16;

inline bool isVideo(const std::string& id) { return id[2] == 'd'; }

inline std::string streamId(size_t stream, const std::string& header) {
    const std::string number{static_cast<char>('0' + stream / 10), static_cast<char>('0' + stream % 10)};
    return number + (header.compare(0, 4, "vids") == 0 ? "dc" : "wb");
}

// A super index with room for kReservedSuperEntries, none in use yet.
inline std::string superIndex(const std::string& id) {
    return riff_test::le16(4) + std::string(1, '\0') + std::string(1, '\0') + riff_test::le32(0) + id +
           std::string(12, '\0') + std::string(16 * kReservedSuperEntries, '\0');
}

// A standard index of the chunks at `positions` (their headers) with
// `sizes`, counted from `base`; with one entry more after the second when
// `extra` (its position and size) is given.
inline std::string standardIndex(const std::string& id, uint64_t base, const std::vector<size_t>& positions,
                                 const std::vector<const DataChunk*>& chunks,
                                 const std::pair<size_t, uint32_t>* extra = nullptr) {
    const size_t count = positions.size() + (extra != nullptr ? 1 : 0);
    std::string out = riff_test::le16(2) + std::string(1, '\0') + std::string(1, '\x01') +
                      riff_test::le32(static_cast<uint32_t>(count)) + id + std::string(12, '\0');
    write64(out, 12, base);
    for (size_t k = 0; k < positions.size(); ++k) {
        const auto size = static_cast<uint32_t>(chunks[k]->payload.size());
        out += riff_test::le32(static_cast<uint32_t>(positions[k] + 8 - base)) +
               riff_test::le32(size | (chunks[k]->key ? 0u : 0x80000000u));
        if (k == 1 && extra != nullptr) {
            out += riff_test::le32(static_cast<uint32_t>(extra->first + 8 - base)) + riff_test::le32(extra->second | 0x80000000u);
        }
    }
    return out;
}

}  // namespace detail

inline ExtendedFile extendedForm(const Movie& movie, const Layout& layout) {
    using riff_test::chunk;
    using riff_test::le32;
    using riff_test::list;
    const size_t streams = movie.streamHeaders.size();
    std::vector<std::string> ids;
    for (size_t s = 0; s < streams; ++s) ids.push_back(detail::streamId(s, movie.streamHeaders[s]));

    ExtendedFile file;
    int frames = 0;
    std::vector<int> frameOfChunk;
    for (const DataChunk& c : movie.chunks) {
        frameOfChunk.push_back(frames);
        frames += detail::isVideo(c.id) ? 1 : 0;
    }
    for (int p = 0; p < layout.parts; ++p) {
        const int frame = frames * p / layout.parts;
        size_t k = 0;
        // The first part holds whatever comes before the first picture.
        while (p > 0 && k < movie.chunks.size() && !(frameOfChunk[k] == frame && detail::isVideo(movie.chunks[k].id))) {
            ++k;
        }
        file.firstChunks.push_back(k);
        file.firstFrames.push_back(frame);
    }
    file.firstChunks.push_back(movie.chunks.size());

    std::string mainHeader = movie.mainHeader;
    // The main header counts the frames of the first part.
    write32(mainHeader, 16, static_cast<uint32_t>(file.firstFrames.size() > 1 ? file.firstFrames[1] : frames));
    std::string header = chunk("avih", mainHeader);
    std::vector<size_t> superAt;
    for (size_t s = 0; s < streams; ++s) {
        std::string streamHeader = movie.streamHeaders[s];
        if (layout.firstPartCounted && streamHeader.compare(0, 4, "vids") == 0) {
            write32(streamHeader, 32, static_cast<uint32_t>(file.firstFrames.size() > 1 ? file.firstFrames[1] : frames));
        }
        const std::string strl = chunk("strh", streamHeader) + chunk("strf", movie.streamFormats[s]);
        // "LIST" size "strl" + the two chunks + "indx" size, then the payload.
        superAt.push_back(12 + 12 + header.size() + 12 + strl.size() + 8);
        header += list("strl", layout.indexes ? strl + chunk("indx", detail::superIndex(ids[s])) : strl);
    }
    header += list("odml", chunk("dmlh", le32(static_cast<uint32_t>(frames)) + std::string(244, '\0')));

    std::string& out = file.bytes;
    out = "RIFF" + le32(0) + "AVI " + list("hdrl", header);
    std::vector<std::vector<size_t>> indexAt(streams);
    std::vector<std::vector<size_t>> indexSize(streams);
    std::vector<std::vector<uint32_t>> indexCount(streams);
    size_t form = 0;
    for (int p = 0; p < layout.parts; ++p) {
        if (p > 0) {
            form = out.size();
            out += "RIFF" + le32(0) + "AVIX";
        }
        file.forms.push_back(form);
        const size_t moviList = out.size();
        file.moviLists.push_back(moviList);
        out += "LIST" + le32(0) + "movi";
        std::vector<std::vector<size_t>> positions(streams);
        std::vector<std::vector<const DataChunk*>> named(streams);
        std::string entries;
        for (size_t k = file.firstChunks[static_cast<size_t>(p)]; k < file.firstChunks[static_cast<size_t>(p) + 1];
             ++k) {
            const DataChunk& c = movie.chunks[k];
            const auto s = static_cast<size_t>((c.id[0] - '0') * 10 + (c.id[1] - '0'));
            positions[s].push_back(out.size());
            (detail::isVideo(c.id) ? file.picturePositions : file.soundPositions).push_back(out.size());
            named[s].push_back(&c);
            entries += c.id + le32(c.key ? 0x10u : 0u) + le32(static_cast<uint32_t>(out.size() - moviList - 8)) +
                       le32(static_cast<uint32_t>(c.payload.size()));
            out += chunk(c.id, c.payload);
        }
        for (size_t s = 0; s < streams && layout.indexes; ++s) {
            indexAt[s].push_back(out.size());
            const std::string name = "ix" + ids[s].substr(0, 2);
            // The chunk the second part's video index names besides its own.
            std::pair<size_t, uint32_t> extra;
            const bool extraEntry = p == 1 && s == 0 && positions[s].size() > 2 &&
                                    (layout.damage == Damage::pictureOverlapsPicture ||
                                     layout.damage == Damage::pictureOverlapsSound);
            if (extraEntry && layout.damage == Damage::pictureOverlapsPicture) {
                extra = {positions[s][1] + 8, 8};
            } else if (extraEntry) {
                const size_t sound = streams - 1;
                const auto after = std::upper_bound(positions[sound].begin(), positions[sound].end(), positions[s][1]);
                extra = {*after, static_cast<uint32_t>(named[sound][static_cast<size_t>(after - positions[sound].begin())]
                                                           ->payload.size())};
            }
            const std::string standard =
                detail::standardIndex(ids[s], moviList, positions[s], named[s], extraEntry ? &extra : nullptr);
            indexSize[s].push_back(8 + standard.size());
            indexCount[s].push_back(static_cast<uint32_t>(positions[s].size()));
            out += chunk(name, standard);
        }
        write32(out, moviList + 4, static_cast<uint32_t>(out.size() - moviList - 8));
        if (p == 0 && layout.indexes) out += chunk("idx1", entries);
        write32(out, form + 4, static_cast<uint32_t>(out.size() - form - 8));
    }
    for (size_t s = 0; s < streams && layout.indexes; ++s) {
        write32(out, superAt[s] + 4, static_cast<uint32_t>(layout.parts));
        for (int p = 0; p < layout.parts; ++p) {
            const size_t entry = superAt[s] + 24 + 16 * static_cast<size_t>(p);
            write64(out, entry, indexAt[s][static_cast<size_t>(p)]);
            write32(out, entry + 8, static_cast<uint32_t>(indexSize[s][static_cast<size_t>(p)]));
            write32(out, entry + 12, indexCount[s][static_cast<size_t>(p)]);
        }
    }

    const size_t video = 0;
    const size_t sound = streams - 1;
    const size_t last = static_cast<size_t>(layout.parts) - 1;
    switch (layout.damage) {
        case Damage::none: break;
        case Damage::superIndexCount: write32(out, superAt[video] + 4, 0x7FFFFFFFu); break;
        case Damage::superIndexPastEnd: write64(out, superAt[video] + 24 + 16, out.size() + 4096); break;
        case Damage::standardIndexBase: {
            const size_t base = indexAt[video][1] + 8 + 12;
            write32(out, base, read32(out, base) + 2);
            break;
        }
        case Damage::standardIndexCount: write32(out, indexAt[video][last] + 8 + 4, 0x10000000u); break;
        case Damage::standardIndexMissing: out.replace(indexAt[sound][last], 4, "JUNK"); break;
        case Damage::standardIndexCountHalved: {
            const size_t count = indexAt[video][1] + 8 + 4;
            write32(out, count, read32(out, count) / 2);
            break;
        }
        case Damage::pictureOverlapsPicture:
        case Damage::pictureOverlapsSound: break;
    }
    return file;
}

}  // namespace avi_extended
