/*
 * Reads byte strings as MP4 files into box trees, makes the test clips and rewrites clips into the
 * damaged or rearranged forms that the tests need. The rewriting functions share one path:
 * listBoxes walks the file into a flat list of places, findBox picks one by type and index, and
 * the change is made in a copy. A replacement that may alter a box's length goes through withBox,
 * which corrects the sizes and chunk offsets around it; the other changes write over bytes or move
 * them. The listed places are offsets into the unchanged input, so they hold in the copy just
 * until its length changes.
 */
#include "Mp4TestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "BoxWriter.h"
#include "MemorySource.h"
#include "RunProgram.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4Exception.h"

namespace mp4_test {

TreeRead readTree(const std::string& bytes, int32_t maxRead,
                  const std::function<void(Mpeg4AtomFactory&)>& configure) {
    TreeRead result;
    MemorySource source(bytes, maxRead);
    std::ostringstream log;
    Mpeg4AtomFactory factory;
    factory.setSource(&source);
    factory.setLogStream(&log);
    // Called once the source and the log are set, so it can replace these as well as the limits.
    if (configure) configure(factory);
    std::unique_ptr<Mpeg4Box> root = factory.getAtom("root", nullptr);
    // The root goes into the result before the parsing starts, so an exception leaves the boxes
    // attached so far with the caller. The cast relies on getAtom("root") giving a RootAtom.
    result.root.reset(static_cast<RootAtom*>(root.release()));
    // Only the program's own exceptions become fields of the result; a std::exception from
    // elsewhere passes through and fails the test.
    try {
        factory.parseFile(*result.root, bytes.size());
    } catch (const ZembException& e) {
        result.failed = true;
        result.errorType = e.getType();
        result.errorId = e.getId();
        result.errorMessage = e.getMessage();
    }
    // Copied after the catch, so a failed reading brings its log too.
    result.log = log.str();
    return result;
}

std::string clipPath(const std::string& name) {
    const std::string folder = std::string(ZEMB_BINARY_DIR) + "/test-media/mp4";
    const std::string path = folder + "/" + name;
    struct stat st;
    // A clip file without bytes counts as missing and is made again.
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
    const std::string script = std::string(ZEMB_SOURCE_DIR) + "/tests/fixtures/make-mp4.sh";
    if (test_support::runProgram({"bash", script, folder, name}, nullptr) != 0 || stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "could not make the clip %s\n", name.c_str());
        return std::string();
    }
    return path;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string withoutSizeTrace(const std::string& log) {
    std::istringstream lines(log);
    std::string kept;
    std::string line;
    while (std::getline(lines, line)) {
        // Searching backwards from position 0 can match at the start of the line alone, so this is
        // a prefix test. Kept lines get their newline back, and a last line that had none gains
        // one.
        if (line.rfind("SampleSizeAtom::parseHeader() at row: ", 0) != 0) kept += line + "\n";
    }
    return kept;
}

Mpeg4Box* find(const Mpeg4Box& root, const std::string& type) { return root.findAtom(type); }

size_t ffmpegPictures(const std::string& path) {
    std::string output;
    test_support::runProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                              "stream=nb_read_frames", "-of", "csv=p=0", path},
                             &output);
    // stoul reads the digits and stops at the newline. It throws when the output starts with no
    // number, as when ffprobe failed and printed nothing, and that counts as 0 pictures.
    try {
        return static_cast<size_t>(std::stoul(output));
    } catch (const std::exception&) {
        return 0;
    }
}

// There is no range check: four bytes must exist from `at` on. The bytes 00 00 01 10 give 256 + 16
// = 272.
uint32_t wordAt(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

namespace {

// Four bytes replace four, so the length stays and places found earlier remain valid.
void setWord(std::string& bytes, size_t at, uint32_t value) { bytes.replace(at, 4, u32(value)); }

// Where a box of the clip starts and ends, and the boxes around it.
struct BoxPlace {
    size_t start = 0;
    size_t end = 0;
    std::string type;
    // Start offsets of the enclosing boxes, outermost first. withBox needs them to correct the
    // size field of every box around a replaced one.
    std::vector<size_t> parents;
};

// Where the boxes inside a box start: after its header, and after the
// fields of a sample description and its sample entries.
size_t childrenStart(const std::string& type) {
    // 8 bytes of header, 4 of version and flags, 4 of entry count.
    if (type == "stsd") return 16;
    if (type == "mp4v") return 8 + 78;
    if (type == "mp4a") return 8 + 28;
    if (type == "moov" || type == "trak" || type == "edts" || type == "mdia" || type == "minf" || type == "stbl") {
        return 8;
    }
    // 0 tells listBoxes not to go into the box.
    return 0;
}

// Every box in file order, descending into the boxes that hold boxes.
void listBoxes(const std::string& bytes, size_t from, size_t to, std::vector<size_t> parents,
               std::vector<BoxPlace>& boxes) {
    while (from + 8 <= to) {
        BoxPlace place{from, from + wordAt(bytes, from), bytes.substr(from + 4, 4), parents};
        // A size of 0 would keep the walk at the same place for ever, and an end past `to` would
        // take it outside the parent. Either ends the walk at this level, while the levels above
        // go on.
        if (place.end <= from || place.end > to) break;
        // Listed before its children, which keeps the list in the order of the start offsets.
        boxes.push_back(place);
        const size_t inside = childrenStart(place.type);
        // A box too short for its own fields is listed but not entered.
        if (inside > 0 && from + inside <= place.end) {
            std::vector<size_t> holders = parents;
            holders.push_back(from);
            listBoxes(bytes, from + inside, place.end, holders, boxes);
        }
        from = place.end;
    }
}

const BoxPlace* findBox(const std::vector<BoxPlace>& boxes, const std::string& type, size_t index) {
    for (const BoxPlace& place : boxes) {
        // The index counts down on matching types alone, because && skips the decrement for the
        // others. Index 2 passes two matches and returns the third. The pointer is into `boxes`,
        // which must outlive it.
        if (place.type == type && index-- == 0) return &place;
    }
    return nullptr;
}

}  // namespace

std::string boxOf(const std::string& file, const std::string& type, size_t index) {
    std::vector<BoxPlace> boxes;
    listBoxes(file, 0, file.size(), {}, boxes);
    const BoxPlace* place = findBox(boxes, type, index);
    return place == nullptr ? std::string() : file.substr(place->start, place->end - place->start);
}

std::string withBox(const std::string& file, const std::string& type, size_t index, const std::string& replacement) {
    std::vector<BoxPlace> boxes;
    listBoxes(file, 0, file.size(), {}, boxes);
    const BoxPlace* found = findBox(boxes, type, index);
    if (found == nullptr) return file;
    const BoxPlace& place = *found;
    // Signed, since the replacement may be shorter. A box of 28 bytes replaced by one of 40 gives
    // 12, and the other way round -12.
    const int64_t grown = static_cast<int64_t>(replacement.size()) - static_cast<int64_t>(place.end - place.start);
    std::string changed = file;
    // Sizes are read from the untouched `file` and written to the copy, so no correction is added
    // twice.
    for (size_t parent : place.parents) setWord(changed, parent, static_cast<uint32_t>(wordAt(file, parent) + grown));
    // Chunk offsets into data after the box move with it.
    for (const BoxPlace& table : boxes) {
        if (table.type != "stco") continue;
        const uint32_t count = wordAt(file, table.start + 12);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = table.start + 16 + 4 * size_t{i};
            // Offsets to data before the box stay as they are, as that data does not move.
            if (wordAt(file, at) >= place.end) setWord(changed, at, static_cast<uint32_t>(wordAt(file, at) + grown));
        }
    }
    // Done last: up to here the copy has the length of `file`, so the listed places fit it.
    // Corrections written inside the replaced box are lost here, so a replacement "stco" stands
    // exactly as given.
    changed.replace(place.start, place.end - place.start, replacement);
    return changed;
}

std::string withBoxSize(const std::string& file, const std::string& type, size_t index, uint32_t size) {
    std::vector<BoxPlace> boxes;
    listBoxes(file, 0, file.size(), {}, boxes);
    const BoxPlace* place = findBox(boxes, type, index);
    std::string changed = file;
    if (place != nullptr) setWord(changed, place->start, size);
    return changed;
}

std::string withZeroedBox(const std::string& file, const std::string& type, size_t index) {
    std::vector<BoxPlace> boxes;
    listBoxes(file, 0, file.size(), {}, boxes);
    const BoxPlace* place = findBox(boxes, type, index);
    std::string changed = file;
    if (place != nullptr) changed.replace(place->start + 8, place->end - place->start - 8, zeros(place->end - place->start - 8));
    return changed;
}

std::string withDamagedPayload(const std::string& file, const std::string& type, size_t index,
                               const std::function<void(std::string& payload)>& damage) {
    std::vector<BoxPlace> boxes;
    listBoxes(file, 0, file.size(), {}, boxes);
    const BoxPlace* place = findBox(boxes, type, index);
    if (place == nullptr) return file;
    std::string payload = file.substr(place->start + 8, place->end - place->start - 8);
    const size_t size = payload.size();
    damage(payload);
    // Cuts what `damage` added, or fills up with zero bytes what it removed, so that nothing after
    // the box moves.
    payload.resize(size);
    std::string changed = file;
    changed.replace(place->start + 8, size, payload);
    return changed;
}

std::string withMovieBoxLast(const std::string& file) {
    std::vector<BoxPlace> boxes;
    listBoxes(file, 0, file.size(), {}, boxes);
    const BoxPlace* movie = findBox(boxes, "moov", 0);
    if (movie == nullptr || movie->end == file.size()) return file;
    const size_t moved = movie->end - movie->start;
    std::string box = file.substr(movie->start, moved);
    for (const BoxPlace& table : boxes) {
        if (table.type != "stco") continue;
        const uint32_t count = wordAt(file, table.start + 12);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = table.start + 16 + 4 * size_t{i};
            // The data that followed the movie box moves forward by its length: with a box of 1000
            // bytes, an offset of 1048 becomes 48. This holds when all the offsets point past the
            // movie box. The table's place is taken relative to the box, as `box` holds just its
            // bytes.
            setWord(box, at - movie->start, static_cast<uint32_t>(wordAt(file, at) - moved));
        }
    }
    return file.substr(0, movie->start) + file.substr(movie->end) + box;
}

std::string withChunkRunsDamaged(const std::string& file, size_t index, ChunkRunsDamage damage) {
    if (damage == ChunkRunsDamage::zeroed) return withZeroedBox(file, "stsc", index);
    std::string runs = boxOf(file, "stsc", index);
    // 16 bytes up to the entries and 12 for one entry; the cases below write into the first entry.
    // A missing table gives an empty string and ends here too.
    if (runs.size() < 28) return file;
    // Header, version and flags, entry count; then entries of three words.
    const size_t entries = 16;
    switch (damage) {
    case ChunkRunsDamage::entriesZeroed:
        runs.replace(entries, runs.size() - entries, zeros(runs.size() - entries));
        break;
    case ChunkRunsDamage::noSamplesPerChunk:
        setWord(runs, entries + 4, 0);
        break;
    case ChunkRunsDamage::moreSamplesPerChunk:
        setWord(runs, entries + 4, 2 * wordAt(runs, entries + 4));
        break;
    default:
        // Entry three starts 24 bytes after the first.
        if (wordAt(runs, 12) >= 3) {
            setWord(runs, entries + 24, 1);
        } else {
            setWord(runs, entries, 2);
        }
        break;
    }
    // The table has kept its length, so withBox changes no size and no chunk offset.
    return withBox(file, "stsc", index, runs);
}

std::string withMediaDuration(const std::string& file, size_t track, uint64_t duration) {
    const std::string header = boxOf(file, "mdhd", track);
    // Version 0: version and flags, creation and change times, time scale,
    // duration, language and a reserved word.
    if (header.size() < 32 || header[8] != 0) return file;
    // The two times widen from 4 to 8 bytes each, and so does the duration, so a header of 32
    // bytes becomes one of 44.
    const std::string times = u64(wordAt(header, 12)) + u64(wordAt(header, 16));
    return withBox(file, "mdhd", track,
                   fullBox("mdhd", 1, 0, times + header.substr(20, 4) + u64(duration) + header.substr(28, 4)));
}

std::string withEditList(const std::string& file, size_t track, uint8_t version,
                         const std::vector<EditEntry>& entries) {
    std::string payload = u32(entries.size());
    for (const EditEntry& entry : entries) {
        // An empty edit's -1 becomes all one bits, and its low 32 bits are -1 again in a version-0
        // entry.
        const auto mediaTime = static_cast<uint64_t>(entry.mediaTime);
        payload += version == 1 ? u64(entry.duration) + u64(mediaTime) : u32(entry.duration) + u32(mediaTime);
        // The media rate, 1.0, as whole part and fraction. An entry takes 20 bytes in version 1
        // and 12 in version 0.
        payload += u16(1) + u16(0);
    }
    return withBox(file, "elst", track, fullBox("elst", version, 0, payload));
}

}  // namespace mp4_test
