#include "players/media/VideoKind.h"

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

std::string ofObjectType(uint32_t objectTypeIndication) {
    if (objectTypeIndication >= 0x60 && objectTypeIndication <= 0x65) return "MPEG-2 video";
    if (objectTypeIndication == 0x6A) return "MPEG-1 video";
    if (objectTypeIndication == 0x6C) return "MJPEG";
    return std::string();
}

std::string refusal(const std::string& kind) { return "its video is " + kind + ", which this player does not decode"; }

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

std::string VideoKind::refusalOfFourCC(const std::string& fourCC) {
    const std::string name = ofFourCC(fourCC);
    if (name.empty()) return refusal("of kind " + quoted(fourCC));
    return refusal(name + " (FourCC " + quoted(fourCC) + ")");
}

std::string VideoKind::refusalOfSampleEntry(const std::string& entry, uint32_t objectTypeIndication) {
    const std::string name = ofSampleEntry(entry, objectTypeIndication);
    if (!name.empty()) return refusal(name);
    if (entry == "mp4v") {
        char kind[48];
        std::snprintf(kind, sizeof kind, "MP4 object type 0x%02x", objectTypeIndication & 0xFFu);
        return refusal(std::string("of ") + kind);
    }
    return refusal("of kind " + quoted(entry));
}
