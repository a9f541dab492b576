#include "players/media/AviRiffParts.h"

#include <algorithm>
#include <string>

#include "framework/ProcessLog.h"
#include "players/media/AVIChunk.h"
#include "players/media/RiffBytes.h"

namespace {

// A list header: FourCC, size and list type.
constexpr int64_t kListHeader = 12;
// Chunks (junk, mostly) looked at in a part before its movi list.
constexpr int32_t kChunksBeforeMovi = 16;
// The bytes read at a time while searching past damage: at first, and at
// most.
constexpr int64_t kFirstSearchBlock = 2048;
constexpr int64_t kSearchBlock = 65536;

int64_t endOf(int64_t position, uint32_t size) { return position + 8 + AVIChunk::padToEven(size); }

bool isPartHeader(const unsigned char* bytes) {
    return riff::isFourCC(bytes, "RIFF") && riff::isFourCC(bytes + 8, "AVIX");
}

bool isMoviHeader(const unsigned char* bytes) {
    return riff::isFourCC(bytes, "LIST") && riff::isFourCC(bytes + 8, "movi");
}

// The start of another AVI file (one appended to this one): its movi list
// is no part of this movie.
bool isOtherFile(const unsigned char* bytes) {
    return riff::isFourCC(bytes, "RIFF") && riff::isFourCC(bytes + 8, "AVI ");
}

// What may follow a data chunk in a movi list.
bool isFollowingId(const unsigned char* id) {
    return riff::isStreamDataId(id) || riff::isFourCC(id, "JUNK") || riff::isFourCC(id, "LIST") ||
           riff::isFourCC(id, "RIFF") || riff::isFourCC(id, "idx1") || (id[0] == 'i' && id[1] == 'x');
}

// A data chunk header at `position` whose size leads to another chunk
// header or to the end of the file: no chance pattern in damaged bytes.
bool startsChunkRun(const AviByteReader& read, int64_t fileSize, int64_t position, const unsigned char* header) {
    if (!riff::isStreamDataId(header)) return false;
    const int64_t next = endOf(position, riff::read32(header + 4));
    if (next == fileSize) return true;
    unsigned char id[4];
    return next < fileSize && read(next, id, sizeof(id)) && isFollowingId(id);
}

// Whether a RIFF form ends at `at`: the next part's form header, another
// file's or the end of the file stands there.
bool endsForm(const AviByteReader& read, int64_t fileSize, int64_t at) {
    if (at == fileSize) return true;
    unsigned char header[kListHeader];
    return at >= 0 && at + kListHeader <= fileSize && read(at, header, kListHeader) &&
           (isPartHeader(header) || isOtherFile(header));
}

// The first position in [from, to) whose kListHeader bytes (those that the
// file holds) `accept` takes; -1 when none is. The blocks read grow from a
// few KB: what is looked for mostly lies close by, and a file of many small
// damaged parts must not cost a large read for each.
template <typename Accept>
int64_t search(const AviByteReader& read, int64_t from, int64_t to, Accept accept) {
    std::vector<unsigned char> block(static_cast<size_t>(kSearchBlock + kListHeader));
    int64_t blockSize = kFirstSearchBlock;
    for (int64_t at = from; at + kListHeader <= to; at += blockSize) {
        blockSize = std::min(2 * blockSize, kSearchBlock);
        const int64_t count = std::min(blockSize + kListHeader - 1, to - at);
        if (!read(at, block.data(), count)) return -1;
        for (int64_t i = 0; i + kListHeader <= count; ++i) {
            if (accept(at + i, block.data() + i)) return at + i;
        }
    }
    return -1;
}

}  // namespace

std::vector<AviMoviPart> AviRiffParts::find(const AviByteReader& read, int64_t fileSize, int64_t riffStart,
                                            uint32_t riffSize, const AviMoviPart& first) {
    std::vector<AviMoviPart> parts{first};
    if (first.end <= first.dataStart) return parts;
    int64_t form = nextForm(read, fileSize, riffStart, endOf(riffStart, riffSize), first);
    unsigned char header[kListHeader];
    while (form + kListHeader <= fileSize && form >= parts.back().end && read(form, header, kListHeader)) {
        AviMoviPart part;
        int64_t next = endOf(form, riff::read32(header + 4));
        if (isPartHeader(header) && findMoviList(read, fileSize, form, &part) && part.dataStart >= parts.back().end) {
            next = nextForm(read, fileSize, form, next, part);
            part.end = std::min({part.end, next, fileSize});
            extendShortMoviList(read, fileSize, form, next, &part);
        } else {
            if (!findPartAfterDamage(read, fileSize, form, &part, &next)) {
                if (isPartHeader(header)) {
                    writeProcessLog("AviRiffParts: the RIFF part at byte " + std::to_string(form) +
                                    " holds no movi list; the movie data ends before it");
                }
                break;
            }
            if (part.end <= part.dataStart) {
                writeProcessLog("AviRiffParts: the bytes at byte " + std::to_string(form) +
                                " are no RIFF part; the next one starts at byte " + std::to_string(next));
                form = next;
                continue;
            }
            writeProcessLog("AviRiffParts: the RIFF part at byte " + std::to_string(form) +
                            " has a damaged header; its movie data taken from byte " +
                            std::to_string(part.dataStart) + " to byte " + std::to_string(part.end));
        }
        if (static_cast<int32_t>(parts.size()) >= mostParts) {
            writeProcessLog("AviRiffParts: the AVI file holds more than " + std::to_string(mostParts) +
                            " RIFF parts; the movie data ends with the last of them");
            break;
        }
        parts.push_back(part);
        form = next;
    }
    return parts;
}

bool AviRiffParts::findMoviList(const AviByteReader& read, int64_t fileSize, int64_t form, AviMoviPart* part) {
    // Not bounded by the form's size, which may be what is damaged; the
    // next form header bounds it instead.
    unsigned char header[kListHeader];
    int64_t at = form + kListHeader;
    for (int32_t k = 0; k < kChunksBeforeMovi && at + kListHeader <= fileSize; ++k) {
        if (!read(at, header, kListHeader) || isPartHeader(header) || isOtherFile(header)) return false;
        const uint32_t size = riff::read32(header + 4);
        if (isMoviHeader(header)) {
            part->dataStart = at + kListHeader;
            part->end = endOf(at, size);
            return true;
        }
        at = endOf(at, size);
    }
    return false;
}

int64_t AviRiffParts::nextForm(const AviByteReader& read, int64_t fileSize, int64_t form, int64_t formEnd,
                               const AviMoviPart& part) {
    if (endsForm(read, fileSize, formEnd)) return formEnd;
    int64_t found = -1;
    if (part.end != formEnd && endsForm(read, fileSize, part.end)) {
        found = part.end;
    } else if (part.end <= fileSize && formEnd != part.end) {
        // The next form follows the movi list (after the first form's
        // index): one found there tells a size that runs past the file or
        // into the movi list, or too far. Searched no further than where the
        // size leads: the next form's header may be what is damaged. (A movi
        // list that runs past the file as well tells a file cut short.)
        int64_t to = std::min(fileSize, part.end + searchDistance + kListHeader);
        if (formEnd > part.end) to = std::min(to, formEnd);
        found = search(read, part.end, to,
                       [](int64_t, const unsigned char* bytes) { return isPartHeader(bytes) || isOtherFile(bytes); });
    }
    // Else the size may well be right, and the next form's header damaged.
    if (found < 0) return formEnd;
    writeProcessLog("AviRiffParts: the size of the RIFF part at byte " + std::to_string(form) +
                    " is damaged (it ends at byte " + std::to_string(formEnd) + "); the next part starts at byte " +
                    std::to_string(found));
    return found;
}

void AviRiffParts::extendShortMoviList(const AviByteReader& read, int64_t fileSize, int64_t form, int64_t formEnd,
                                       AviMoviPart* part) {
    // The movi list is the last list of an "AVIX" form: data chunks after
    // it, within the form, tell that its size is damaged.
    if (part->end >= formEnd || formEnd > fileSize) return;
    const int64_t limit = std::min(formEnd, part->end + searchDistance + kListHeader);
    const int64_t chunk = search(read, part->end, limit, [&](int64_t at, const unsigned char* bytes) {
        return startsChunkRun(read, fileSize, at, bytes);
    });
    if (chunk < 0) return;
    writeProcessLog("AviRiffParts: the movi list of the RIFF part at byte " + std::to_string(form) +
                    " ends at byte " + std::to_string(part->end) + " by its size, yet its chunks run on to byte " +
                    std::to_string(formEnd));
    part->end = formEnd;
}

bool AviRiffParts::findPartAfterDamage(const AviByteReader& read, int64_t fileSize, int64_t form, AviMoviPart* part,
                                       int64_t* next) {
    unsigned char header[kListHeader];
    // A form header that stands whole (its movi list header is what is
    // damaged) still tells where the form ends.
    const bool formHeld = read(form, header, kListHeader) && isPartHeader(header);
    const int64_t formEnd = formHeld ? std::min(endOf(form, riff::read32(header + 4)), fileSize) : fileSize;
    enum class Met { nothing, otherFile, nextForm, moviList, chunk } met = Met::nothing;
    const int64_t limit = std::min(fileSize, form + searchDistance + kListHeader);
    const int64_t found = search(read, form, limit, [&](int64_t at, const unsigned char* bytes) {
        if (at > form && isPartHeader(bytes)) {
            met = Met::nextForm;
        } else if (isOtherFile(bytes)) {
            met = Met::otherFile;
        } else if (isMoviHeader(bytes)) {
            met = Met::moviList;
        } else if (startsChunkRun(read, fileSize, at, bytes)) {
            met = Met::chunk;
        }
        return met != Met::nothing;
    });
    *part = AviMoviPart();
    switch (met) {
        case Met::nothing:
        case Met::otherFile: return false;
        case Met::nextForm: *next = found; return true;
        case Met::moviList: {
            if (!read(found, header, kListHeader)) return false;
            part->dataStart = found + kListHeader;
            part->end = std::min(endOf(found, riff::read32(header + 4)), fileSize);
            *next = formHeld && formEnd > part->end ? formEnd : part->end;
            return true;
        }
        case Met::chunk: {
            part->dataStart = found;
            if (formHeld && formEnd > found) {
                part->end = formEnd;
            } else {
                // The data runs on to the next form header, or to the end.
                const int64_t nextForm = search(read, found, fileSize, [](int64_t, const unsigned char* bytes) {
                    return isPartHeader(bytes) || isOtherFile(bytes);
                });
                part->end = nextForm < 0 ? fileSize : nextForm;
            }
            *next = part->end;
            return true;
        }
    }
    return false;
}
