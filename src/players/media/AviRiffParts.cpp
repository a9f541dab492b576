#include "players/media/AviRiffParts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/media/AVIChunk.h"
#include "players/media/AviByteBlock.h"
#include "players/media/RiffBytes.h"

namespace {

// A list header: FourCC, size and list type.
constexpr int64_t kListHeader = 12;
// Chunks (junk, mostly) looked at in a part before its movi list.
constexpr int32_t kChunksBeforeMovi = 16;
// The bytes read at a time for a search past damage, and for a look at a
// few bytes of a form.
constexpr int64_t kSearchBlock = 65536;
constexpr int64_t kLookBlock = 4096;

int64_t endOf(int64_t position, uint32_t size) { return position + 8 + AVIChunk::padToEven(size); }

bool isPartHeader(const unsigned char* bytes) {
    return riff::isFourCC(bytes, "RIFF") && riff::isFourCC(bytes + 8, "AVIX");
}

bool isMoviHeader(const unsigned char* bytes) {
    return riff::isFourCC(bytes, "LIST") && riff::isFourCC(bytes + 8, "movi");
}

// Rule 5: the start of another AVI file (one appended to this one): its
// movi list is no part of this movie.
bool isOtherFile(const unsigned char* bytes) {
    return riff::isFourCC(bytes, "RIFF") && riff::isFourCC(bytes + 8, "AVI ");
}

bool isFormHeader(const unsigned char* bytes) { return isPartHeader(bytes) || isOtherFile(bytes); }

// What may follow a data chunk in a movi list.
bool isFollowingId(const unsigned char* id) {
    return riff::isStreamDataId(id) || riff::isFourCC(id, "JUNK") || riff::isFourCC(id, "LIST") ||
           riff::isFourCC(id, "RIFF") || riff::isFourCC(id, "idx1") || (id[0] == 'i' && id[1] == 'x');
}

// The bytes of the file as the walk looks at them: a few at each form, and
// long stretches where it searches past damage. Both are read a block at a
// time, so a file of many small parts costs a read per block, not a read
// per look; the two kinds of look keep blocks of their own, since a search
// looks at a few bytes elsewhere for each chunk header it meets.
class FileBytes {
public:
    FileBytes(const AviByteReader& read, int64_t fileSize)
        : read_(read), fileSize_(fileSize), looks_(kLookBlock), searches_(kSearchBlock) {}

    int64_t size() const { return fileSize_; }

    // Copies the `count` bytes at `position` (at most kLookBlock); false when
    // the file does not hold them.
    bool look(int64_t position, unsigned char* out, int64_t count) {
        const unsigned char* bytes = held(position, count, looks_);
        if (bytes == nullptr) return false;
        std::memcpy(out, bytes, static_cast<size_t>(count));
        return true;
    }
    // The bytes from `position` on for a search, at least kListHeader of
    // them and up to a block; `count` receives how many. Null when the file
    // holds fewer. Looks elsewhere do not move them.
    const unsigned char* stretch(int64_t position, int64_t* count) {
        if (position < 0 || position > fileSize_ - kListHeader) return nullptr;
        const unsigned char* bytes = searches_.find(position, kListHeader, count);
        // Near the block's end a new block is read from here on.
        if (bytes != nullptr && (*count >= kSearchBlock / 2 || position + *count == fileSize_)) return bytes;
        if (!searches_.load(read_, fileSize_, position)) return nullptr;
        return searches_.find(position, kListHeader, count);
    }

private:
    const unsigned char* held(int64_t position, int64_t count, AviByteBlock& into) {
        if (position < 0 || count < 0 || position > fileSize_ - count) return nullptr;
        int64_t ignored = 0;
        if (const unsigned char* bytes = searches_.find(position, count, &ignored)) return bytes;
        if (const unsigned char* bytes = looks_.find(position, count, &ignored)) return bytes;
        if (!into.load(read_, fileSize_, position)) return nullptr;
        return into.find(position, count, &ignored);
    }

    const AviByteReader& read_;
    int64_t fileSize_;
    AviByteBlock looks_;
    AviByteBlock searches_;
};

// The damage the walk meets, told with one line for each run of forms
// damaged alike (a hostile file of thousands of damaged parts logs a line,
// not thousands).
class DamageLog {
public:
    enum Kind { damagedHeader, noPart, formSize, shortMoviList, unsizedMoviList, kinds };

    // The form at `form` has this damage, in the words `text` () gives:
    // asked for only where a run begins (a hostile file of 20,000 parts
    // damaged alike built 20,000 lines to keep one).
    template <typename Text>
    void note(Kind kind, int64_t form, const Text& text) {
        Run& run = runs_[kind];
        if (run.forms == 0) run.text = text();
        run.last = form;
        ++run.forms;
        noted_[kind] = true;
    }
    // The form looked at is done: a run that it did not go on with is told.
    void formDone() {
        for (int k = 0; k < kinds; ++k) {
            if (!noted_[k]) tell(runs_[k]);
            noted_[k] = false;
        }
    }
    void tellAll() {
        for (Run& run : runs_) tell(run);
    }

private:
    struct Run {
        std::string text;
        int64_t last = 0;
        int32_t forms = 0;
    };

    static void tell(Run& run) {
        if (run.forms == 0) return;
        std::string line = "AviRiffParts: " + run.text;
        if (run.forms > 1) {
            line += "; likewise the " + std::to_string(run.forms - 1) + " RIFF parts after it, to the one at byte " +
                    std::to_string(run.last);
        }
        writeProcessLog(line);
        run = Run();
    }

    std::array<Run, kinds> runs_;
    std::array<bool, kinds> noted_{};
};

// The walk over the forms, one rule a function.
class PartWalk {
public:
    PartWalk(const AviByteReader& read, int64_t fileSize, bool extendedHeader)
        : file_(read, fileSize), extendedHeader_(extendedHeader) {}

    std::vector<AviMoviPart> walk(int64_t riffStart, uint32_t riffSize, const AviMoviPart& first);

private:
    // Rule 0: the first part's end where the first form's movi list size
    // is damaged (a zeroed list header, a size that runs past the form or
    // into its index), the next part's form header standing where the
    // form's size leads, `formEnd`: where its "idx1" stands, else the form's
    // end. The part is left as it is otherwise.
    void mendFirstPart(int64_t formEnd, AviMoviPart* first);
    // Whether a movi list may end at `at`, within the form that ends at
    // `formEnd`: the form's end, its index or padding stands there.
    bool endsMoviList(int64_t at, int64_t formEnd);
    // The "idx1" chunk that ends the form at `formEnd` (padding may follow
    // it), looked for back from there to `from`, no further than
    // searchDistance; -1 when there is none.
    int64_t indexBefore(int64_t from, int64_t formEnd);
    // Rule 7: a form whose movi list has no size (a recording stopped
    // before its writer filled it in): the part runs to the form's end, else
    // to the next form header within searchDistance, else to the end of the
    // file.
    bool unsizedMoviList(int64_t form, const unsigned char* header, AviMoviPart* part, int64_t* next);
    // Where movie data from `dataStart` on end when their list gives no
    // size, the form's size leading to `formEnd` (-1 for unknown).
    int64_t unsizedEnd(int64_t dataStart, int64_t formEnd);
    // Rule 1: a form whose "RIFF" "AVIX" header and movi list header (among
    // its first chunks) stand whole, its movi list after the part before:
    // its part, and in `next` where the next form starts (rules 2 and 3).
    bool intactForm(int64_t form, const unsigned char* header, int64_t after, AviMoviPart* part, int64_t* next);
    // The movi list among the first chunks of the form at `form`, its end
    // as its size gives it. Not bounded by the form's size, which may be
    // what is damaged; a form header ends the look instead.
    bool findMoviList(int64_t form, AviMoviPart* part);
    // Rule 2: where the form after the one at `form`, whose size leads to
    // `formEnd` and whose movie data is `part`, begins.
    int64_t nextForm(int64_t form, int64_t formEnd, const AviMoviPart& part);
    // The next form header after the movi list, no further than where the
    // form's size leads (when that lies past the list) and searchDistance;
    // -1 when none is, or when the movi list runs past the file.
    int64_t formAfterMoviList(const AviMoviPart& part, int64_t formEnd);
    // An "AVIX" form header after the movi list and the index and padding
    // that follow it, before `formEnd`; -1 when none stands there.
    int64_t formAfterIndex(const AviMoviPart& part, int64_t formEnd);
    // The last "AVIX" form header before where both the form's size and
    // its movi list's lead, within nearDistance of it and after the part's
    // movie data start; -1 when none is.
    int64_t formBefore(const AviMoviPart& part, int64_t formEnd);
    // The "AVIX" form header that the part's chunks, walked by their sizes
    // from its movie data start, lead to, no further than nearDistance past
    // where the form's size leads; -1 where the walk meets anything else.
    int64_t formAfterChunks(const AviMoviPart& part, int64_t formEnd);
    // Whether a form ends at `at`: the next part's form header, another
    // file's or the end of the file stands there.
    bool endsForm(int64_t at);
    // Rule 3: runs the part on to `formEnd` when data chunks follow its
    // movi list within the form.
    void extendShortMoviList(int64_t form, int64_t formEnd, AviMoviPart* part);
    // Rule 4: after a damaged form header at `form`, the part that plainly
    // follows (empty when only the next form header does), and in `next`
    // where the next form is looked for; false when nothing follows.
    bool damagedForm(int64_t form, AviMoviPart* part, int64_t* next);
    // What plainly follows a damaged form header, within searchDistance.
    struct Follower {
        enum Kind { nothing, otherFile, nextForm, moviList, chunk } kind = nothing;
        int64_t at = -1;
    };
    Follower whatFollows(int64_t form);
    // Where the form at `form` ends when its header stands whole (its movi
    // list header is what is damaged); -1 otherwise.
    int64_t heldFormEnd(int64_t form);
    // The part of the movi list at `list`; the next form after it, or at
    // the form's end.
    bool partOfMoviList(int64_t list, int64_t formEnd, AviMoviPart* part, int64_t* next);
    // The part that a run of data chunks from `chunk` on makes: to the
    // form's end, else to the next form header or the end of the file.
    void partOfChunkRun(int64_t chunk, int64_t formEnd, AviMoviPart* part, int64_t* next);
    // A data chunk header at `position` whose size leads to another chunk
    // header or to the end of the file: no chance pattern in damaged bytes.
    bool startsChunkRun(int64_t position, const unsigned char* header);
    // The first position in [from, to) whose kListHeader bytes (those that
    // the file holds) `accept` takes; -1 when none is.
    template <typename Accept>
    int64_t search(int64_t from, int64_t to, Accept accept);

    FileBytes file_;
    // Whether the file's header was written for the extended format (a
    // super index, the extended header).
    bool extendedHeader_ = false;
    DamageLog log_;
};

std::vector<AviMoviPart> PartWalk::walk(int64_t riffStart, uint32_t riffSize, const AviMoviPart& first) {
    std::vector<AviMoviPart> parts{first};
    const int64_t firstFormEnd = endOf(riffStart, riffSize);
    mendFirstPart(firstFormEnd, &parts.front());
    if (parts.front().end <= parts.front().dataStart) return parts;
    int64_t form = nextForm(riffStart, firstFormEnd, parts.front());
    // Found elsewhere than where the form's size leads: the first part's
    // data end at its index before it, as they would at the form's end.
    if (form != firstFormEnd) mendFirstPart(form, &parts.front());
    unsigned char header[kListHeader];
    // Rule 6: the walk ends where nothing follows.
    while (form >= parts.back().end && file_.look(form, header, kListHeader)) {
        AviMoviPart part;
        int64_t next = 0;
        const bool intact = intactForm(form, header, parts.back().end, &part, &next);
        if (!intact && !damagedForm(form, &part, &next)) {
            if (isPartHeader(header)) {
                log_.tellAll();
                writeProcessLog("AviRiffParts: the RIFF part at byte " + std::to_string(form) +
                                " holds no movi list; the movie data ends before it");
            }
            break;
        }
        log_.formDone();
        // The first form's size led to no part, the next one stands further
        // on: the first part's data run on to its index before that one.
        if (!intact && part.end <= part.dataStart && parts.size() == 1) mendFirstPart(next, &parts.front());
        // Past damage, only movie data found makes a part.
        if (intact || part.end > part.dataStart) {
            if (static_cast<int32_t>(parts.size()) >= AviRiffParts::mostParts) {
                log_.tellAll();
                writeProcessLog("AviRiffParts: the AVI file holds more than " +
                                std::to_string(AviRiffParts::mostParts) +
                                " RIFF parts; the movie data ends with the last of them");
                break;
            }
            parts.push_back(part);
        }
        form = next;
    }
    log_.tellAll();
    return parts;
}

bool PartWalk::intactForm(int64_t form, const unsigned char* header, int64_t after, AviMoviPart* part,
                          int64_t* next) {
    if (!isPartHeader(header) || !findMoviList(form, part) || part->dataStart < after) return false;
    // A list's size counts its type: less than that was never written.
    if (part->end < part->dataStart) return unsizedMoviList(form, header, part, next);
    *next = nextForm(form, endOf(form, riff::read32(header + 4)), *part);
    part->end = std::min({part->end, *next, file_.size()});
    extendShortMoviList(form, *next, part);
    return true;
}

void PartWalk::mendFirstPart(int64_t formEnd, AviMoviPart* first) {
    // A file of one part (its form ends the file) is not looked into.
    unsigned char header[kListHeader];
    if (formEnd <= first->dataStart || !file_.look(formEnd, header, kListHeader) || !isPartHeader(header)) return;
    if (first->end > first->dataStart && endsMoviList(first->end, formEnd)) return;
    const int64_t index = indexBefore(first->dataStart, formEnd);
    const int64_t end = index >= 0 ? index : formEnd;
    writeProcessLog("AviRiffParts: the movi list of the first RIFF part " +
                    (first->end > 0 ? "ends at byte " + std::to_string(first->end) + " by its size"
                                    : std::string("has a damaged header")) +
                    "; its movie data taken to byte " + std::to_string(end) +
                    (index >= 0 ? ", where its index stands" : ", where the part ends"));
    first->end = end;
}

bool PartWalk::endsMoviList(int64_t at, int64_t formEnd) {
    if (at == formEnd || at == file_.size()) return true;
    unsigned char header[kListHeader];
    if (at > formEnd || !file_.look(at, header, kListHeader)) return false;
    return riff::isFourCC(header, "idx1") || riff::isFourCC(header, "JUNK") || riff::isFourCC(header, "LIST") ||
           isFormHeader(header);
}

int64_t PartWalk::indexBefore(int64_t from, int64_t formEnd) {
    const int64_t lowest = std::max(from, formEnd - AviRiffParts::searchDistance);
    for (int64_t to = formEnd; to - 8 >= lowest;) {
        const int64_t start = std::max(lowest, to - kSearchBlock);
        int64_t held = 0;
        const unsigned char* bytes = file_.stretch(start, &held);
        if (bytes == nullptr) return -1;
        const int64_t count = std::min(held, to - start);
        for (int64_t i = count - 8; i >= 0; --i) {
            if (!riff::isFourCC(bytes + i, "idx1")) continue;
            const uint32_t size = riff::read32(bytes + i + 4);
            // Entries of 16 bytes, up to the form's end or its padding.
            const int64_t end = endOf(start + i, size);
            unsigned char after[kListHeader];
            if (size % 16 == 0 && (end == formEnd || (end < formEnd && file_.look(end, after, 8) &&
                                                      riff::isFourCC(after, "JUNK")))) {
                return start + i;
            }
        }
        if (start == lowest) break;
        // A header across the block's start is looked at in the next.
        to = start + 7;
    }
    return -1;
}

int64_t PartWalk::unsizedEnd(int64_t dataStart, int64_t formEnd) {
    if (formEnd > dataStart && formEnd <= file_.size()) return formEnd;
    const int64_t limit = std::min(file_.size(), dataStart + AviRiffParts::searchDistance + kListHeader);
    const int64_t found =
        search(dataStart, limit, [](int64_t, const unsigned char* bytes) { return isFormHeader(bytes); });
    return found < 0 ? file_.size() : found;
}

bool PartWalk::unsizedMoviList(int64_t form, const unsigned char* header, AviMoviPart* part, int64_t* next) {
    part->end = unsizedEnd(part->dataStart, endOf(form, riff::read32(header + 4)));
    *next = part->end;
    log_.note(DamageLog::unsizedMoviList, form, [&] {
        return "the RIFF part at byte " + std::to_string(form) +
               " gives its movi list no size (a recording cut short); its movie data taken from byte " +
               std::to_string(part->dataStart) + " to byte " + std::to_string(part->end);
    });
    return true;
}

bool PartWalk::findMoviList(int64_t form, AviMoviPart* part) {
    unsigned char header[kListHeader];
    int64_t at = form + kListHeader;
    for (int32_t k = 0; k < kChunksBeforeMovi && file_.look(at, header, kListHeader); ++k) {
        if (isFormHeader(header)) return false;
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

int64_t PartWalk::nextForm(int64_t form, int64_t formEnd, const AviMoviPart& part) {
    int64_t found = -1;
    if (endsForm(formEnd)) {
        // A size that ends the file may be the file's, written over the
        // form's: the next part's form then follows this one's index. Only
        // a header written for the extended format says to look.
        if (formEnd != file_.size() || !extendedHeader_) return formEnd;
        found = formAfterIndex(part, formEnd);
        if (found < 0) return formEnd;
    }
    if (found < 0) found = formAfterMoviList(part, formEnd);
    // Chunks of different sizes swapped across the boundary shift it by the
    // difference: the next form's header stands a little before where the
    // sizes lead, inside what they give this part.
    if (found < 0) found = formBefore(part, formEnd);
    if (found < 0) found = formAfterChunks(part, formEnd);
    // Else the size may well be right, and the next form's header damaged.
    if (found < 0) return formEnd;
    log_.note(DamageLog::formSize, form, [&] {
        return "the size of the RIFF part at byte " + std::to_string(form) + " is damaged (it ends at byte " +
               std::to_string(formEnd) + "); the next part starts at byte " + std::to_string(found);
    });
    return found;
}

int64_t PartWalk::formAfterIndex(const AviMoviPart& part, int64_t formEnd) {
    if (part.end >= formEnd) return -1;
    // The chunks a writer puts between the movi list and the next form: the
    // index, padding. Looked at by their headers; nothing is searched.
    constexpr int32_t kChunksAfterMovi = 4;
    unsigned char header[kListHeader];
    int64_t at = part.end;
    try {
        for (int32_t k = 0; k <= kChunksAfterMovi && at < formEnd && file_.look(at, header, kListHeader); ++k) {
            if (isPartHeader(header)) {
                // A part holds movie data: a form of no pictures inside the
                // first one's bytes is no part of the movie.
                unsigned char list[kListHeader];
                const bool holdsData = file_.look(at + kListHeader, list, kListHeader) && isMoviHeader(list) &&
                                       riff::read32(list + 4) > 4;
                return holdsData ? at : -1;
            }
            if (!riff::isFourCC(header, "idx1") && !riff::isFourCC(header, "JUNK")) return -1;
            at = endOf(at, riff::read32(header + 4));
        }
    } catch (const ZembException&) {
        // A file that cannot be read past its movie data is read as one
        // part; reading its data tells what fails there.
    }
    return -1;
}

int64_t PartWalk::formAfterMoviList(const AviMoviPart& part, int64_t formEnd) {
    // A movi list that runs past the file as well tells a file cut short.
    if (formEnd == part.end || part.end > file_.size()) return -1;
    if (endsForm(part.end)) return part.end;
    // After the first form's index, say. Searched no further than where the
    // size leads: the next form's header may be what is damaged.
    int64_t to = std::min(file_.size(), part.end + AviRiffParts::searchDistance + kListHeader);
    if (formEnd > part.end) to = std::min(to, formEnd);
    return search(part.end, to, [](int64_t, const unsigned char* bytes) { return isFormHeader(bytes); });
}

int64_t PartWalk::formBefore(const AviMoviPart& part, int64_t formEnd) {
    const int64_t to = std::min({formEnd, part.end, file_.size()});
    const int64_t from = std::max(part.dataStart, to - AviRiffParts::nearDistance);
    if (to - from < kListHeader) return -1;
    int64_t last = -1;
    search(from, to, [&last](int64_t at, const unsigned char* bytes) {
        if (isPartHeader(bytes)) last = at;
        return false;
    });
    return last;
}

int64_t PartWalk::formAfterChunks(const AviMoviPart& part, int64_t formEnd) {
    const int64_t limit = std::min(file_.size(), formEnd + AviRiffParts::nearDistance);
    unsigned char header[kListHeader];
    for (int64_t at = part.dataStart; at <= limit && file_.look(at, header, kListHeader);) {
        if (isPartHeader(header)) return at;
        if (!isFollowingId(header) || riff::isFourCC(header, "RIFF")) return -1;
        at = endOf(at, riff::read32(header + 4));
    }
    return -1;
}

bool PartWalk::endsForm(int64_t at) {
    if (at == file_.size()) return true;
    unsigned char header[kListHeader];
    return file_.look(at, header, kListHeader) && isFormHeader(header);
}

void PartWalk::extendShortMoviList(int64_t form, int64_t formEnd, AviMoviPart* part) {
    // The movi list is the last list of an "AVIX" form.
    if (part->end >= formEnd || formEnd > file_.size()) return;
    const int64_t limit = std::min(formEnd, part->end + AviRiffParts::searchDistance + kListHeader);
    const int64_t chunk = search(part->end, limit, [this](int64_t at, const unsigned char* bytes) {
        return startsChunkRun(at, bytes);
    });
    if (chunk < 0) return;
    log_.note(DamageLog::shortMoviList, form, [&] {
        return "the movi list of the RIFF part at byte " + std::to_string(form) + " ends at byte " +
               std::to_string(part->end) + " by its size, yet its chunks run on to byte " + std::to_string(formEnd);
    });
    part->end = formEnd;
}

bool PartWalk::damagedForm(int64_t form, AviMoviPart* part, int64_t* next) {
    *part = AviMoviPart();
    const Follower follower = whatFollows(form);
    const int64_t formEnd = heldFormEnd(form);
    switch (follower.kind) {
        case Follower::nothing:
        case Follower::otherFile: return false;
        case Follower::nextForm:
            *next = follower.at;
            log_.note(DamageLog::noPart, form, [&] {
                return "the bytes at byte " + std::to_string(form) + " are no RIFF part; the next one starts at byte " +
                       std::to_string(follower.at);
            });
            return true;
        case Follower::moviList:
            if (!partOfMoviList(follower.at, formEnd, part, next)) return false;
            break;
        case Follower::chunk: partOfChunkRun(follower.at, formEnd, part, next); break;
    }
    log_.note(DamageLog::damagedHeader, form, [&] {
        return "the RIFF part at byte " + std::to_string(form) +
               " has a damaged header; its movie data taken from byte " + std::to_string(part->dataStart) +
               " to byte " + std::to_string(part->end);
    });
    return true;
}

PartWalk::Follower PartWalk::whatFollows(int64_t form) {
    Follower follower;
    const int64_t limit = std::min(file_.size(), form + AviRiffParts::searchDistance + kListHeader);
    follower.at = search(form, limit, [&](int64_t at, const unsigned char* bytes) {
        if (at > form && isPartHeader(bytes)) {
            follower.kind = Follower::nextForm;
        } else if (isOtherFile(bytes)) {
            follower.kind = Follower::otherFile;
        } else if (isMoviHeader(bytes)) {
            follower.kind = Follower::moviList;
        } else if (startsChunkRun(at, bytes)) {
            follower.kind = Follower::chunk;
        }
        return follower.kind != Follower::nothing;
    });
    return follower;
}

int64_t PartWalk::heldFormEnd(int64_t form) {
    unsigned char header[kListHeader];
    if (!file_.look(form, header, kListHeader) || !isPartHeader(header)) return -1;
    return std::min(endOf(form, riff::read32(header + 4)), file_.size());
}

bool PartWalk::partOfMoviList(int64_t list, int64_t formEnd, AviMoviPart* part, int64_t* next) {
    unsigned char header[kListHeader];
    if (!file_.look(list, header, kListHeader)) return false;
    part->dataStart = list + kListHeader;
    part->end = std::min(endOf(list, riff::read32(header + 4)), file_.size());
    if (part->end < part->dataStart) part->end = unsizedEnd(part->dataStart, formEnd);
    *next = std::max(formEnd, part->end);
    return true;
}

void PartWalk::partOfChunkRun(int64_t chunk, int64_t formEnd, AviMoviPart* part, int64_t* next) {
    part->dataStart = chunk;
    if (formEnd > chunk) {
        part->end = formEnd;
    } else {
        // The data runs on to the next form header, or to the end; the next
        // form starts there, so no byte is searched twice.
        const int64_t nextForm =
            search(chunk, file_.size(), [](int64_t, const unsigned char* bytes) { return isFormHeader(bytes); });
        part->end = nextForm < 0 ? file_.size() : nextForm;
    }
    *next = part->end;
}

bool PartWalk::startsChunkRun(int64_t position, const unsigned char* header) {
    if (!riff::isStreamDataId(header)) return false;
    const int64_t next = endOf(position, riff::read32(header + 4));
    if (next == file_.size()) return true;
    unsigned char id[4];
    return next < file_.size() && file_.look(next, id, sizeof(id)) && isFollowingId(id);
}

template <typename Accept>
int64_t PartWalk::search(int64_t from, int64_t to, Accept accept) {
    for (int64_t at = from; at + kListHeader <= to;) {
        int64_t held = 0;
        const unsigned char* bytes = file_.stretch(at, &held);
        if (bytes == nullptr) return -1;
        const int64_t count = std::min(held, to - at);
        for (int64_t i = 0; i + kListHeader <= count; ++i) {
            if (accept(at + i, bytes + i)) return at + i;
        }
        at += count - kListHeader + 1;
    }
    return -1;
}

}  // namespace

std::vector<AviMoviPart> AviRiffParts::find(const AviByteReader& read, int64_t fileSize, int64_t riffStart,
                                            uint32_t riffSize, const AviMoviPart& first, bool extendedHeader) {
    return PartWalk(read, fileSize, extendedHeader).walk(riffStart, riffSize, first);
}
