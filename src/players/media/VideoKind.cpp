#include "players/media/VideoKind.h"

#include "players/media/SoundKind.h"

#include <cctype>
#include <cstdio>

namespace {

struct NameRow {
    const char* code;
    const char* name;
};

// Codes compared without regard to case: writers spell them either way.
const NameRow kFourCCNames[] = {
    {"H264", "H.264"}, {"X264", "H.264"}, {"AVC1", "H.264"},  {"DAVC", "H.264"}, {"HEVC", "HEVC"},
    {"H265", "HEVC"},  {"X265", "HEVC"},  {"HVC1", "HEVC"},   {"HEV1", "HEVC"},  {"MJPG", "MJPEG"},
    {"AVRN", "MJPEG"}, {"LJPG", "MJPEG"}, {"JPEG", "MJPEG"},  {"MPG1", "MPEG-1 video"},
    {"PIM1", "MPEG-1 video"}, {"MPG2", "MPEG-2 video"}, {"MP2V", "MPEG-2 video"}, {"MPEG", "MPEG-2 video"},
    {"H263", "H.263"}, {"U263", "H.263"}, {"S263", "H.263"},  {"VP80", "VP8"},   {"VP90", "VP9"},
    {"AV01", "AV1"},   {"WMV1", "Windows Media Video"}, {"WMV2", "Windows Media Video"},
    {"WMV3", "Windows Media Video"}, {"WVC1", "VC-1"}, {"THEO", "Theora"}, {"CVID", "Cinepak"},
};

// MP4 sample entries; "mp4v" is told by its objectTypeIndication.
const NameRow kSampleEntryNames[] = {
    {"avc1", "H.264"}, {"avc3", "H.264"}, {"hvc1", "HEVC"},  {"hev1", "HEVC"},         {"s263", "H.263"},
    {"h263", "H.263"}, {"jpeg", "MJPEG"}, {"mjpa", "MJPEG"}, {"mjpb", "MJPEG"},        {"vp08", "VP8"},
    {"vp09", "VP9"},   {"av01", "AV1"},   {"mp2v", "MPEG-2 video"}, {"mp1v", "MPEG-1 video"},
};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The kinds of video the MP4 registration authority numbers.
std::string ofObjectType(uint32_t objectTypeIndication) {
    switch (objectTypeIndication) {
    case 0x21:
    case 0x22: return "H.264";
    case 0x23: return "HEVC";
    case 0x6A: return "MPEG-1 video";
    case 0x6C: return "MJPEG";
    case 0x6D: return "PNG pictures";
    case 0x6E: return "JPEG 2000";
    case 0xA3: return "VC-1";
    case 0xA4: return "Dirac";
    default:
        if (objectTypeIndication >= 0x60 && objectTypeIndication <= 0x65) return "MPEG-2 video";
        return std::string();
    }
}

std::string refusal(const std::string& kind) { return "its video is " + kind + ", which this player does not decode"; }

const char* const damagedDescription = "the file's description of its video is missing or damaged";

// The code's bytes as the file holds them ("00 00 00 00").
std::string bytesOf(const std::string& code) {
    std::string text;
    for (const char c : code) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned char>(c));
        text += (text.empty() ? "" : " ") + std::string(byte);
    }
    return text;
}

// A FourCC of zeros, or of bytes that are no letters, names no kind: the
// header that holds it is damaged, or it was never filled in.
std::string unnamedFourCC(const std::string& fourCC) {
    const bool zeros = fourCC.find_first_not_of('\0') == std::string::npos;
    if (zeros) return std::string(damagedDescription) + ": it names no kind of video (its FourCC is empty)";
    return std::string(damagedDescription) + ": its FourCC, the bytes " + bytesOf(fourCC) + ", names no kind of video";
}

}  // namespace

std::string VideoKind::ofFourCC(const std::string& fourCC) {
    const std::string code = upper(fourCC);
    for (const NameRow& row : kFourCCNames) {
        if (code == row.code) return row.name;
    }
    return std::string();
}

std::string VideoKind::ofSampleEntry(const std::string& entry, uint32_t objectTypeIndication) {
    if (entry == "mp4v") return ofObjectType(objectTypeIndication);
    for (const NameRow& row : kSampleEntryNames) {
        if (entry == row.code) return row.name;
    }
    return std::string();
}

std::string VideoKind::quoted(const std::string& code) {
    std::string text = code;
    for (char& c : text) {
        if (c < 0x20 || c > 0x7e) c = '?';
    }
    return "\"" + text + "\"";
}

std::string VideoKind::ofStream(const unsigned char* bytes, int64_t size) {
    if (bytes == nullptr || size < 4) return std::string();
    if (bytes[0] == 0xFF && bytes[1] == 0xD8) return "MJPEG";
    // A start code: three bytes 00 00 01, or four with a zero before.
    int64_t at = bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1 ? 4 : 3;
    if (size < at + 2 || bytes[at - 3] != 0 || bytes[at - 2] != 0 || bytes[at - 1] != 1) return std::string();
    const unsigned char first = bytes[at];
    const unsigned char second = bytes[at + 1];
    if (first == 0xB3) return "MPEG-1 or MPEG-2 video";
    // An HEVC unit header: a zero bit, the type in six bits, layer 0 and a
    // temporal id of 1 (a second byte of 01); its parameter sets, access
    // unit delimiter, supplemental information and key pictures come first.
    const int hevcType = (first >> 1) & 0x3F;
    if ((first & 0x81) == 0 && second == 0x01 &&
        (hevcType == 32 || hevcType == 33 || hevcType == 34 || hevcType == 35 || hevcType == 39 || hevcType == 19 ||
         hevcType == 20)) {
        return "HEVC";
    }
    // An H.264 unit header: a zero bit, the reference level, the type.
    const int avcType = first & 0x1F;
    if ((first & 0x80) == 0 && (avcType == 7 || avcType == 9 || avcType == 6 || avcType == 5)) return "H.264";
    return std::string();
}

bool VideoKind::isNamed(const std::string& fourCC) {
    if (fourCC.empty()) return false;
    for (char c : fourCC) {
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

std::string VideoKind::refusalOfFourCC(const std::string& fourCC, const std::string& streamKind) {
    const std::string name = ofFourCC(fourCC);
    if (!name.empty()) return refusal(name + " (FourCC " + quoted(fourCC) + ")");
    // A code that names nothing: what the pictures are, where they tell,
    // else the code where the file gives one.
    if (!streamKind.empty()) {
        return refusal(isNamed(fourCC) ? streamKind + " (FourCC " + quoted(fourCC) + ")" : streamKind);
    }
    if (!isNamed(fourCC)) return unnamedFourCC(fourCC);
    return refusal("of kind " + quoted(fourCC));
}

std::string VideoKind::refusalOfSampleEntry(const std::string& entry, uint32_t objectTypeIndication) {
    const std::string name = ofSampleEntry(entry, objectTypeIndication);
    if (!name.empty()) return refusal(name);
    if (entry.empty() || !isNamed(entry)) return damagedDescription + std::string(": it names no kind of video");
    // The sound track's description in the video track (sample tables swapped
    // between tracks): the file is damaged, not of a kind the player lacks.
    // The tables cannot be paired back: each track's clock stays with it.
    if (SoundKind::isSoundEntry(entry)) {
        return damagedDescription + std::string(": its video track holds the description of sound (entry ") +
               quoted(entry) + ")";
    }
    // An "mp4v" entry without its decoder description has no object type.
    if (entry == "mp4v" && (objectTypeIndication & 0xFFu) == 0) {
        return damagedDescription + std::string(": its entry \"mp4v\" lacks the description of the decoder it needs");
    }
    // A number no kind has: the user is told what it means to them.
    if (entry == "mp4v") return "its video is of a kind this player does not know";
    return refusal("of kind " + quoted(entry));
}
