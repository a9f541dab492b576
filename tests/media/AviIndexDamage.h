// AVI movies whose index or chunk headers lie, as damaged downloads have
// them: each a few bytes of an ffmpeg movie changed, every chunk still in
// its place. Not part of the player.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "RiffWriter.h"

namespace avi_damage {

struct Damage {
    const char* what;
    std::string bytes;
};

inline uint32_t read32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// The 16-byte entries of the movie's "idx1" chunk.
inline std::vector<std::string> indexEntries(const std::string& avi) {
    const size_t at = avi.rfind("idx1");
    std::vector<std::string> entries;
    if (at == std::string::npos) return entries;
    const size_t count = read32(avi, at + 4) / 16;
    for (size_t k = 0; k < count; ++k) entries.push_back(avi.substr(at + 8 + 16 * k, 16));
    return entries;
}

// The movie with an "idx1" of these entries in place of its own.
inline std::string withIndex(const std::string& avi, const std::vector<std::string>& entries) {
    const size_t at = avi.rfind("idx1");
    std::string body;
    for (const std::string& entry : entries) body += entry;
    std::string out = avi.substr(0, at) + riff_test::chunk("idx1", body) + avi.substr(at + 8 + read32(avi, at + 4));
    out.replace(4, 4, riff_test::le32(static_cast<uint32_t>(out.size() - 8)));
    return out;
}

inline bool isPicture(const std::string& entry) { return entry[2] == 'd' && (entry[3] == 'c' || entry[3] == 'b'); }

// Each entry's field at `at` (8: offset, 12: size) changed by `change`.
template <typename Change>
std::vector<std::string> changed(std::vector<std::string> entries, size_t at, Change change) {
    for (std::string& entry : entries) entry.replace(at, 4, riff_test::le32(change(read32(entry, at))));
    return entries;
}

// The size field of every second picture chunk that holds more than 3
// bytes set to 3; the index keeps the true sizes.
inline std::string withShortSizeFields(std::string avi) {
    const size_t moviFourCC = avi.find("movi");
    int pictures = 0;
    for (const std::string& entry : indexEntries(avi)) {
        if (!isPicture(entry) || read32(entry, 12) <= 3) continue;
        if (pictures++ % 2 == 1) avi.replace(moviFourCC + read32(entry, 8) + 4, 4, riff_test::le32(3));
    }
    return avi;
}

// The movie without its "idx1" chunk: a movie whose index was never
// written.
inline std::string withoutIndex(const std::string& avi) {
    std::string out = avi.substr(0, avi.rfind("idx1"));
    out.replace(4, 4, riff_test::le32(static_cast<uint32_t>(out.size() - 8)));
    return out;
}

// The movie cut in the middle of its "idx1" chunk, whose size field still
// counts every entry: a download stopped in the index.
inline std::string withIndexCutShort(const std::string& avi) {
    const size_t at = avi.rfind("idx1");
    return avi.substr(0, at + 8 + read32(avi, at + 4) / 32 * 16);
}

// A picture chunk of the movie as its index gives it.
struct PictureChunk {
    size_t position;
    uint32_t size;
    bool key;
};

// The movie's picture chunks, in file order.
inline std::vector<PictureChunk> pictureChunks(const std::string& avi) {
    const size_t moviFourCC = avi.find("movi");
    std::vector<PictureChunk> out;
    for (const std::string& entry : indexEntries(avi)) {
        if (isPicture(entry)) out.push_back({moviFourCC + read32(entry, 8), read32(entry, 12), (read32(entry, 4) & 0x10) != 0});
    }
    return out;
}

// File positions of the movie's picture chunks, in file order.
inline std::vector<size_t> picturePositions(const std::string& avi) {
    std::vector<size_t> out;
    for (const PictureChunk& picture : pictureChunks(avi)) out.push_back(picture.position);
    return out;
}

// The first key picture chunk at or after `chunk`; the count when none.
inline size_t keyPictureFrom(const std::string& avi, size_t chunk) {
    const std::vector<PictureChunk> pictures = pictureChunks(avi);
    while (chunk < pictures.size() && !pictures[chunk].key) ++chunk;
    return chunk;
}

// The name of the chunk of picture `picture` written over.
inline std::string withPictureNamed(std::string avi, size_t picture, const std::string& name) {
    avi.replace(picturePositions(avi).at(picture), 4, name);
    return avi;
}

// `size` bytes of zeros that end where the chunk of picture `picture`
// begins: a hole a download left.
inline std::string withHoleBefore(std::string avi, size_t picture, size_t size) {
    const size_t end = picturePositions(avi).at(picture);
    avi.replace(end - size, size, std::string(size, '\0'));
    return avi;
}

// The movi list rewritten as older capture programs write it: each picture
// chunk with the chunks after it up to the next picture in a "LIST" record
// list, and an index that names each list ("rec ") and the chunks in it.
inline std::string withRecordLists(const std::string& avi) {
    const size_t moviFourCC = avi.find("movi");
    const size_t index = avi.rfind("idx1");
    const std::vector<std::string> entries = indexEntries(avi);
    std::vector<std::vector<std::string>> groups;
    for (const std::string& entry : entries) {
        if (isPicture(entry) || groups.empty()) groups.emplace_back();
        groups.back().push_back(entry);
    }
    std::string movi = "movi";
    std::string index1;
    for (const std::vector<std::string>& group : groups) {
        std::string contents = "rec ";
        std::string named;
        const size_t list = movi.size();
        for (const std::string& entry : group) {
            const size_t at = moviFourCC + read32(entry, 8);
            const size_t size = read32(entry, 12);
            std::string moved = entry;
            moved.replace(8, 4, riff_test::le32(static_cast<uint32_t>(list + 8 + contents.size())));
            named += moved;
            contents += avi.substr(at, 8 + size + size % 2);
        }
        index1 += "rec " + riff_test::le32(1) + riff_test::le32(static_cast<uint32_t>(list)) +
                  riff_test::le32(static_cast<uint32_t>(contents.size())) + named;
        movi += "LIST" + riff_test::le32(static_cast<uint32_t>(contents.size())) + contents;
    }
    std::string out = avi.substr(0, moviFourCC - 8) + "LIST" + riff_test::le32(static_cast<uint32_t>(movi.size())) +
                      movi + riff_test::chunk("idx1", index1) + avi.substr(index + 8 + read32(avi, index + 4));
    out.replace(4, 4, riff_test::le32(static_cast<uint32_t>(out.size() - 8)));
    return out;
}

// A movie that fails while it plays: from the first picture chunk from
// `picture` on that holds 16 bytes, a second RIFF form begins whose header
// list claims 2 GB, and enough bytes follow the index that the header is
// read far enough (100,000 bytes) to tell. The reads after the failure meet
// two more such forms, so that the reader of the other stream fails too.
// (Anything else the movie data holds is stepped over.) Empty when no such
// chunk follows, or the movie is too long for the forms after it.
inline std::string withChunkThatFails(std::string avi, size_t picture) {
    constexpr size_t kHeaderRead = 100000;
    const std::vector<PictureChunk> pictures = pictureChunks(avi);
    while (picture < pictures.size() && pictures[picture].size < 16) ++picture;
    if (picture >= pictures.size()) return std::string();
    const size_t at = pictures[picture].position;
    if (at + kHeaderRead < avi.size()) return std::string();
    avi.resize(at + 4 * kHeaderRead, '\0');
    const std::string form = "RIFF" + riff_test::le32(pictures[picture].size) + "AVI LIST" +
                             riff_test::le32(0x7FFFFFF0) + "hdrl";
    for (size_t k = 0; k < 3; ++k) avi.replace(at + k * kHeaderRead, form.size(), form);
    return avi;
}

// Zeros over the movi list's header ("LIST", its size and "movi"): a hole
// a download left where the movie data begins.
inline std::string withMoviListHeaderZeroed(std::string avi) {
    avi.replace(avi.find("movi") - 8, 12, std::string(12, '\0'));
    return avi;
}

// The size field of the sound chunk in the middle of the movie with bit 12
// set (4 KB more than the chunk holds), a bit the chunk's size lacks: the
// chunk claims the chunks after it. Its index entry keeps the true size.
inline std::string withSoundSizeBitFlipped(std::string avi) {
    const size_t moviFourCC = avi.find("movi");
    std::vector<size_t> sound;
    for (const std::string& entry : indexEntries(avi)) {
        if (entry[2] == 'w' && read32(entry, 12) > 0 && (read32(entry, 12) & 0x1000) == 0) {
            sound.push_back(moviFourCC + read32(entry, 8));
        }
    }
    const size_t at = sound.at(sound.size() / 2);
    avi.replace(at + 4, 4, riff_test::le32(read32(avi, at + 4) | 0x1000));
    return avi;
}

// A chunk of the movi list: its file position, name and payload size.
struct MoviChunk {
    size_t position;
    std::string name;
    uint32_t size;
};

// The chunks of the movi list as their headers lead from one to the next.
inline std::vector<MoviChunk> moviChunks(const std::string& avi) {
    const size_t moviFourCC = avi.find("movi");
    const size_t end = moviFourCC + read32(avi, moviFourCC - 4);
    std::vector<MoviChunk> out;
    for (size_t at = moviFourCC + 4; at + 8 <= end;) {
        const uint32_t size = read32(avi, at + 4);
        out.push_back({at, avi.substr(at, 4), size});
        at += 8 + size + size % 2;
    }
    return out;
}

// The movie as a writer that does not pad writes it: the odd chunks at the
// positions `unpadded` holds lose their pad byte, and the index, the movi
// list's size and the RIFF form's size follow. (The movi list then ends
// without a pad byte too when its size is odd.)
inline std::string withoutPadBytes(const std::string& avi, const std::vector<size_t>& unpadded) {
    const size_t moviFourCC = avi.find("movi");
    const size_t index = avi.rfind("idx1");
    std::string movi = "movi";
    std::vector<std::pair<uint32_t, uint32_t>> moved;  // offset from the movi FourCC: old, new
    for (const MoviChunk& c : moviChunks(avi)) {
        moved.emplace_back(static_cast<uint32_t>(c.position - moviFourCC), static_cast<uint32_t>(movi.size()));
        const bool pad = c.size % 2 == 1 &&
                         std::find(unpadded.begin(), unpadded.end(), c.position) == unpadded.end();
        movi += avi.substr(c.position, 8 + c.size + (pad ? 1 : 0));
    }
    std::vector<std::string> entries = indexEntries(avi);
    for (std::string& entry : entries) {
        for (const auto& [from, to] : moved) {
            if (read32(entry, 8) == from) entry.replace(8, 4, riff_test::le32(to));
        }
    }
    std::string body;
    for (const std::string& entry : entries) body += entry;
    std::string out = avi.substr(0, moviFourCC - 8) + "LIST" + riff_test::le32(static_cast<uint32_t>(movi.size())) +
                      movi + riff_test::chunk("idx1", body) + avi.substr(index + 8 + read32(avi, index + 4));
    out.replace(4, 4, riff_test::le32(static_cast<uint32_t>(out.size() - 8)));
    return out;
}

// The first odd picture chunk from the middle of the movie on without its
// pad byte.
inline std::string withOnePictureUnpadded(const std::string& avi) {
    const std::vector<MoviChunk> chunks = moviChunks(avi);
    for (size_t k = chunks.size() / 2; k < chunks.size(); ++k) {
        if (chunks[k].name[2] == 'd' && chunks[k].size % 2 == 1) return withoutPadBytes(avi, {chunks[k].position});
    }
    return std::string();
}

// Every odd chunk without its pad byte, but the first when that leaves the
// movi list's size even: the list then ends on an odd byte, with its index
// right after it.
inline std::string withEveryOddChunkUnpadded(const std::string& avi) {
    std::vector<size_t> odd;
    for (const MoviChunk& c : moviChunks(avi)) {
        if (c.size % 2 == 1) odd.push_back(c.position);
    }
    if (odd.size() % 2 == 0 && !odd.empty()) odd.erase(odd.begin());
    return withoutPadBytes(avi, odd);
}

// The damaged downloads made from an ffmpeg movie whose index counts its
// offsets from the "movi" FourCC, as ffmpeg writes it.
inline std::vector<Damage> damagedMovies(const std::string& avi) {
    const std::vector<std::string> entries = indexEntries(avi);
    std::vector<Damage> out;
    std::vector<std::string> farFirst = entries;
    farFirst[0].replace(8, 4, riff_test::le32(read32(farFirst[0], 8) + 0x7FFF0000u));
    out.push_back({"the first index entry 0x7FFF0000 bytes further", withIndex(avi, farFirst)});
    out.push_back({"the index reversed", withIndex(avi, {entries.rbegin(), entries.rend()})});
    std::vector<std::string> shuffled = entries;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    out.push_back({"the index shuffled", withIndex(avi, shuffled)});
    out.push_back({"every index offset 1 byte further",
                   withIndex(avi, changed(entries, 8, [](uint32_t offset) { return offset + 1; }))});
    out.push_back({"every second picture chunk's size field 3", withShortSizeFields(avi)});
    out.push_back({"every index size 0x7FFFFFFF",
                   withIndex(avi, changed(entries, 12, [](uint32_t) { return 0x7FFFFFFFu; }))});
    std::vector<std::string> sound;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(sound),
                 [](const std::string& entry) { return !isPicture(entry); });
    out.push_back({"no picture in the index", withIndex(avi, sound)});
    out.push_back({"no index", withoutIndex(avi)});
    out.push_back({"the index cut off in its middle", withIndexCutShort(avi)});
    const std::vector<size_t> pictures = picturePositions(avi);
    out.push_back({"a picture chunk's name zeroed", withPictureNamed(avi, pictures.size() / 2, std::string(4, '\0'))});
    out.push_back({"a picture chunk renamed to a palette change", withPictureNamed(avi, pictures.size() / 2, "00pc")});
    out.push_back({"record lists", withRecordLists(avi)});
    const auto first = std::find_if(entries.begin(), entries.end(), isPicture);
    out.push_back({"60,000 index entries, each naming the first picture",
                   withIndex(avi, std::vector<std::string>(60000, *first))});
    out.push_back({"zeros over the movi list's header", withMoviListHeaderZeroed(avi)});
    out.push_back({"a sound chunk's size field 4 KB larger", withSoundSizeBitFlipped(avi)});
    out.push_back({"an odd picture chunk without its pad byte", withOnePictureUnpadded(avi)});
    out.push_back({"every odd chunk without its pad byte, the movi list's size odd", withEveryOddChunkUnpadded(avi)});
    out.push_back({"every odd chunk without its pad byte, and no index",
                   withoutIndex(withEveryOddChunkUnpadded(avi))});
    return out;
}

// What the cases of damagedMovies are called in test names, in its order.
inline constexpr const char* kDamageNames[] = {
    "FarFirstEntry",   "ReversedIndex",  "ShuffledIndex", "OffsetsOneLate",   "ShortSizeFields",
    "HugeIndexSizes",  "NoPictureIndexed", "NoIndex",     "IndexCutShort",    "NameZeroed",
    "RenamedToPalette", "RecordLists",    "EveryEntryTheFirstPicture", "MoviListHeaderZeroed",
    "SoundSizeLarger",  "OnePictureUnpadded", "EveryOddChunkUnpadded", "UnpaddedWithoutIndex"};

}  // namespace avi_damage
