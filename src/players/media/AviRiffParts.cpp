#include "players/media/AviRiffParts.h"

#include <algorithm>

#include "framework/ProcessLog.h"
#include "players/media/AVIChunk.h"
#include "players/media/RiffBytes.h"

namespace {

// A list header: FourCC, size and list type.
constexpr int64_t kListHeader = 12;
// Chunks (junk, mostly) looked at in a part before its movi list.
constexpr int32_t kChunksBeforeMovi = 16;

int64_t endOf(int64_t position, uint32_t size) { return position + 8 + AVIChunk::padToEven(size); }

}  // namespace

std::vector<AviMoviPart> AviRiffParts::find(const AviByteReader& read, int64_t fileSize, int64_t riffStart,
                                            uint32_t riffSize, const AviMoviPart& first) {
    std::vector<AviMoviPart> parts{first};
    if (first.end <= first.dataStart) return parts;
    int64_t form = endOf(riffStart, riffSize);
    unsigned char header[kListHeader];
    while (form + kListHeader <= fileSize && read(form, header, kListHeader)) {
        if (!riff::isFourCC(header, "RIFF") || !riff::isFourCC(header + 8, "AVIX")) break;
        if (static_cast<int32_t>(parts.size()) >= mostParts) {
            writeProcessLog("AviRiffParts: the AVI file holds more than " + std::to_string(mostParts) +
                            " RIFF parts; the movie data ends with the last of them");
            break;
        }
        const int64_t formEnd = std::min(endOf(form, riff::read32(header + 4)), fileSize);
        AviMoviPart part;
        if (!findMoviList(read, form, formEnd, &part) || part.dataStart < parts.back().end) {
            writeProcessLog("AviRiffParts: the RIFF part at byte " + std::to_string(form) +
                            " holds no movi list; the movie data ends before it");
            break;
        }
        parts.push_back(part);
        form = endOf(form, riff::read32(header + 4));
    }
    return parts;
}

bool AviRiffParts::findMoviList(const AviByteReader& read, int64_t form, int64_t formEnd, AviMoviPart* part) {
    unsigned char header[kListHeader];
    int64_t at = form + kListHeader;
    for (int32_t k = 0; k < kChunksBeforeMovi && at + kListHeader <= formEnd; ++k) {
        if (!read(at, header, kListHeader)) return false;
        const uint32_t size = riff::read32(header + 4);
        if (riff::isFourCC(header, "LIST") && riff::isFourCC(header + 8, "movi")) {
            part->dataStart = at + kListHeader;
            part->end = std::min(endOf(at, size), formEnd);
            return true;
        }
        at = endOf(at, size);
    }
    return false;
}
