// AVI movies whose index or chunk headers lie, as damaged downloads have
// them: each a few bytes of an ffmpeg movie changed, every chunk still in
// its place. Not part of the player.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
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
    return out;
}

}  // namespace avi_damage
