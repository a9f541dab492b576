/*
 * Names the kind of a movie's sound for messages to the user. An MP4 sample entry decides where
 * there is one; the wave format tag, with the extra bytes behind it, is looked at only when the
 * entry is empty. An empty name means the kind is unknown, and notPlayed words its sentence by
 * that. The table of entries also serves isSoundEntry, so a row added there changes both answers.
 */
#include "players/media/SoundKind.h"

#include <cstdio>

#include "players/media/AudioFormat.h"
#include "players/media/VideoKind.h"

namespace {

struct TagRow {
    uint16_t tag;
    const char* name;
};

// Searched from the top by ofTag. Tags whose kind depends on the extra bytes have no row here and
// are settled in SoundKind::of.
const TagRow kTagNames[] = {
    {0x0001, "PCM"},          {0x0002, "ADPCM"},      {0x0003, "PCM"},          {0x0006, "A-law"},
    {0x0007, "mu-law"},       {0x0011, "IMA ADPCM"},  {0x0055, "MP3"},          {0x00FF, "AAC"},
    {0x0160, "Windows Media Audio"}, {0x0161, "Windows Media Audio"}, {0x0162, "Windows Media Audio"},
    {AudioFormat::mpeg4Audio, "AAC"}, {0x1600, "AAC"}, {0x1610, "AAC"},      {0x706D, "AAC"},
    {0x2000, "AC-3"},         {0x2001, "DTS"},        {0x674F, "Vorbis"},       {0x6750, "Vorbis"},
    {0x6751, "Vorbis"},       {0xF1AC, "FLAC"},
    // ffmpeg writes Vorbis into AVI files under the tag "oV".
    {0x566F, "Vorbis"},       {0x0163, "Windows Media Audio"},
    {0x0031, "GSM"},          {0x0045, "G.726"},      {0x028F, "G.722"},       {0xA109, "Speex"},
    {0x0092, "AC-3"},         {0x0022, "TrueSpeech"}, {0x0040, "G.721"},        {0x0064, "G.726"},
};

// MP4 sample entries; "mp4a" carries its objectTypeIndication after a dot.
struct EntryRow {
    // Compared whole and with case counting, so the trailing space of "raw " and the lower-case
    // hex digits of "mp4a.6b" matter.
    const char* entry;
    const char* name;
};

const EntryRow kEntryNames[] = {
    {"mp4a.40", "AAC"},   {"mp4a.66", "AAC"},   {"mp4a.67", "AAC"},  {"mp4a.68", "AAC"},  {"mp4a.69", "MP3"},
    {"mp4a.6b", "MP3"},   {"mp4a.a5", "AC-3"},  {"mp4a.a6", "E-AC-3"}, {"mp4a.a9", "DTS"}, {"mp4a.dd", "Vorbis"},
    {"ac-3", "AC-3"},     {"ec-3", "E-AC-3"},   {"Opus", "Opus"},    {"fLaC", "FLAC"},   {"alac", "ALAC"},
    {"dtsc", "DTS"},      {"samr", "AMR"},      {"sowt", "PCM"},     {"twos", "PCM"},    {"lpcm", "PCM"},
    {"raw ", "PCM"},      {"in24", "PCM"},      {"in32", "PCM"},     {"fl32", "PCM"},    {"fl64", "PCM"},
    {"ulaw", "mu-law"},   {"alaw", "A-law"},    {".mp3", "MP3"},     {"sawb", "AMR-WB"}, {"ima4", "IMA ADPCM"},
};

constexpr uint16_t kMpegLayer12 = 0x50;
constexpr uint16_t kExtensible = 0xFFFE;
// Where the layer stands in the extra bytes of an MPEG wave format, and
// where the sub-format's tag stands in those of an extensible one.
constexpr uint16_t kLayerAt = 0;
constexpr uint16_t kSubFormatAt = 6;
// The first field of the extensible sub-format that names E-AC-3.
constexpr uint32_t kEac3SubFormat = 0xA7FB87AF;

// Gives 0 when the field does not lie wholly within the extra bytes, so callers read 0 as "not
// told". At offset 6 it needs at least 8 bytes.
uint16_t extra16(const AudioFormat& format, uint16_t at) {
    const unsigned char* bytes = format.getExtraBytes();
    if (bytes == nullptr || format.getExtraSize() < at + 2) return 0;
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::string mpegLayer(const AudioFormat& format) {
    // The values are flags, one bit for each layer. A missing field (0) or a combination such as 3
    // gets the vaguer name.
    switch (extra16(format, kLayerAt)) {
    case 1:
        return "MPEG Layer I";
    case 2:
        return "MPEG Layer II";
    case 4:
        return "MP3";
    default:
        return "MPEG Layer I or II";
    }
}

uint32_t extra32(const AudioFormat& format, uint16_t at) {
    // Low half first: the bytes AF 87 FB A7 give 0x87AF and 0xA7FB, joined to 0xA7FB87AF. With
    // only 8 extra bytes at offset 6 the upper half reads as 0.
    return extra16(format, at) | static_cast<uint32_t>(extra16(format, at + 2)) << 16;
}

std::string ofTag(uint16_t tag) {
    for (const TagRow& row : kTagNames) {
        if (row.tag == tag) return row.name;
    }
    return std::string();
}

}  // namespace

std::string SoundKind::of(const AudioFormat& format) {
    const std::string& entry = format.getSampleEntry();
    for (const EntryRow& row : kEntryNames) {
        if (entry == row.entry) return row.name;
    }
    // An entry without a row ends the search as unknown; the tag is not consulted in its place.
    if (!entry.empty()) return std::string();
    const uint16_t tag = format.getFormatTag();
    if (tag == kMpegLayer12) return mpegLayer(format);
    // Must come before the 16-bit lookup below, which would see only 0x87AF, find no row for it
    // and report the kind as unknown.
    if (tag == kExtensible && extra32(format, kSubFormatAt) == kEac3SubFormat) return "E-AC-3";
    // For an extensible format the sub-format's low 16 bits serve as an ordinary tag: 0x0001 there
    // gives "PCM". Where they are 0 or missing, the lookup falls to 0xFFFE itself, which has no
    // row, so the name is empty.
    if (tag == kExtensible && extra16(format, kSubFormatAt) != 0) return ofTag(extra16(format, kSubFormatAt));
    return ofTag(tag);
}

std::string SoundKind::detail(const AudioFormat& format) {
    if (!format.getSampleEntry().empty()) return "MP4 sample entry " + VideoKind::quoted(format.getSampleEntry());
    // The longer of the two texts takes 41 characters and its terminator, so it fits.
    char text[48];
    if (format.getFormatTag() == kExtensible) {
        std::snprintf(text, sizeof text, "wave format 0xfffe, sub-format 0x%08x", extra32(format, kSubFormatAt));
    } else {
        std::snprintf(text, sizeof text, "wave format 0x%04x", format.getFormatTag());
    }
    return text;
}

std::string SoundKind::notPlayed(const AudioFormat& format) {
    const std::string name = of(format);
    if (name.empty()) return "its sound is of a kind this player does not know";
    return "its sound is " + name + ", which this player does not play";
}

bool SoundKind::isSoundEntry(const std::string& type) {
    // The table holds "mp4a" only with an object type after it, so the bare type needs its own
    // test.
    if (type == "mp4a") return true;
    for (const EntryRow& row : kEntryNames) {
        if (type == row.entry) return true;
    }
    return false;
}
