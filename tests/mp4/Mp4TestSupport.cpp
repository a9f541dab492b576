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
    if (configure) configure(factory);
    std::unique_ptr<Mpeg4Box> root = factory.getAtom("root", nullptr);
    result.root.reset(static_cast<RootAtom*>(root.release()));
    try {
        factory.parseFile(*result.root, bytes.size());
    } catch (const ZembException& e) {
        result.failed = true;
        result.errorType = e.getType();
        result.errorId = e.getId();
        result.errorMessage = e.getMessage();
    }
    result.log = log.str();
    return result;
}

std::string clipPath(const std::string& name) {
    const std::string folder = std::string(ZEMB_BINARY_DIR) + "/test-media/mp4";
    const std::string path = folder + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
    const std::string script = std::string(ZEMB_SOURCE_DIR) + "/tests/fixtures/make-mp4.sh";
    if (test_support::runProgram({"bash", script, folder, name}, nullptr) != 0 || stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "could not make the clip %s\n", name.c_str());
        return std::string();
    }
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string withoutSizeTrace(const std::string& log) {
    std::istringstream lines(log);
    std::string kept;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("SampleSizeAtom::parseHeader() at row: ", 0) != 0) kept += line + "\n";
    }
    return kept;
}

Mpeg4Box* find(const Mpeg4Box& root, const std::string& type) { return root.findAtom(type); }

namespace {

uint32_t wordAt(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void setWord(std::string& bytes, size_t at, uint32_t value) { bytes.replace(at, 4, u32(value)); }

// Where a box of the clip starts and ends, and the boxes around it.
struct BoxPlace {
    size_t start = 0;
    size_t end = 0;
    std::string type;
    std::vector<size_t> parents;
};

// Every box in file order, descending into the boxes that hold boxes.
void listBoxes(const std::string& bytes, size_t from, size_t to, std::vector<size_t> parents,
               std::vector<BoxPlace>& boxes) {
    static const std::string holders[] = {"moov", "trak", "edts", "mdia", "minf", "stbl"};
    while (from + 8 <= to) {
        BoxPlace place{from, from + wordAt(bytes, from), bytes.substr(from + 4, 4), parents};
        if (place.end <= from || place.end > to) break;
        boxes.push_back(place);
        if (std::find(std::begin(holders), std::end(holders), place.type) != std::end(holders)) {
            std::vector<size_t> inside = parents;
            inside.push_back(from);
            listBoxes(bytes, from + 8, place.end, inside, boxes);
        }
        from = place.end;
    }
}

}  // namespace

std::string withEditList(const std::string& file, size_t track, uint8_t version,
                         const std::vector<EditEntry>& entries) {
    std::vector<BoxPlace> boxes;
    listBoxes(file, 0, file.size(), {}, boxes);
    std::vector<const BoxPlace*> lists;
    for (const BoxPlace& place : boxes) {
        if (place.type == "elst") lists.push_back(&place);
    }
    if (track >= lists.size()) return file;
    const BoxPlace& list = *lists[track];
    std::string payload = u32(entries.size());
    for (const EditEntry& entry : entries) {
        const auto mediaTime = static_cast<uint64_t>(entry.mediaTime);
        payload += version == 1 ? u64(entry.duration) + u64(mediaTime) : u32(entry.duration) + u32(mediaTime);
        payload += u16(1) + u16(0);
    }
    const std::string replacement = fullBox("elst", version, 0, payload);
    const int64_t grown = static_cast<int64_t>(replacement.size()) - static_cast<int64_t>(list.end - list.start);
    std::string changed = file;
    for (size_t parent : list.parents) setWord(changed, parent, static_cast<uint32_t>(wordAt(file, parent) + grown));
    // Chunk offsets into data after the edit list move with it.
    for (const BoxPlace& place : boxes) {
        if (place.type != "stco") continue;
        const uint32_t count = wordAt(file, place.start + 12);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = place.start + 16 + 4 * size_t{i};
            if (wordAt(file, at) >= list.end) setWord(changed, at, static_cast<uint32_t>(wordAt(file, at) + grown));
        }
    }
    changed.replace(list.start, list.end - list.start, replacement);
    return changed;
}

}  // namespace mp4_test
