#include "Mp4FuzzTarget.h"

#include <sstream>
#include <string>

#include "MemorySource.h"
#include "framework/ZembException.h"
#include "mp4/MovieAtom.h"
#include "mp4/Mpeg4Atom.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4AtomFilter.h"
#include "mp4/Mpeg4FlexMuxFilter.h"
#include "mp4/Mpeg4PlayTrackFilter.h"
#include "mp4/Mpeg4ReadRequest.h"
#include "mp4/Mpeg4TreeDump.h"
#include "mp4/Mpeg4TrickPlayTrackFilter.h"
#include "mp4/SampleTable.h"
#include "mp4/TrackAtom.h"
#include "players/control/PlayerEventId.h"
#include "players/media/Chunk.h"
#include "tools/MemoryBuffer.h"

namespace mp4_fuzz {

namespace {

struct Reading {
    std::unique_ptr<Mpeg4Box> root;
    std::string error;
    std::string shape;
};

// Every box lies inside its parent's payload, and inside the file.
bool placed(const Mpeg4Box& box, uint64_t fileSize) {
    const Mpeg4Box* parent = box.getParent();
    if (parent == nullptr) return false;
    const uint64_t start = parent->getParent() == nullptr ? 0 : parent->getOffset() + parent->getHeaderSize();
    if (box.getOffset() < start || box.getEnd() > parent->getEnd() || box.getEnd() > fileSize) return false;
    return box.getEnd() - box.getOffset() == box.getHeaderSize() + box.getPayloadSize();
}

bool check(const Mpeg4Box& box, uint64_t fileSize, std::string* shape) {
    *shape += box.getType() + "@" + std::to_string(box.getOffset()) + ":" + std::to_string(box.getSize()) + " ";
    for (const Mpeg4Box* child : box.getChildList()) {
        if (child->getParent() != &box || !placed(*child, fileSize) || !check(*child, fileSize, shape)) return false;
    }
    for (const Mpeg4Box* descriptor : box.getDescriptors("")) {
        if (descriptor->getParent() != &box || !placed(*descriptor, fileSize) || !check(*descriptor, fileSize, shape)) {
            return false;
        }
    }
    return true;
}

// Reads everything a user of a track reads.
void useTracks(const Mpeg4Box& box) {
    for (const Mpeg4Box* child : box.getChildList()) {
        if (const auto* track = dynamic_cast<const TrackAtom*>(child)) {
            const MemoryBuffer* info = track->getDecoderSpecificInfo();
            volatile uint64_t sum = track->getTrackId() + track->getTimeScale() + track->getObjectTypeIndication() +
                                    track->getHandlerType().size() + (info == nullptr ? 0 : info->getSize());
            (void)sum;
        }
        useTracks(*child);
    }
}

bool read(const std::string& bytes, int32_t maxRead, Reading* reading) {
    mp4_test::MemorySource source(bytes, maxRead);
    std::ostringstream log;
    Mpeg4AtomFactory factory;
    factory.setSource(&source);
    factory.setLogStream(&log);
    reading->root = factory.getAtom("root", nullptr);
    try {
        factory.parseFile(static_cast<RootAtom&>(*reading->root), bytes.size());
    } catch (const ZembException& e) {
        reading->error = e.getId() + " " + e.getMessage();
    }
    std::ostringstream dump;
    Mpeg4TreeDump(dump).write(*reading->root);
    useTracks(*reading->root);
    return check(*reading->root, bytes.size(), &reading->shape);
}

// Every row of an accepted table lies inside it.
bool rowsFit(SampleTable& table) {
    const int32_t samples = table.getSampleCount();
    for (int32_t row = 0; row < table.getSyncCount(); ++row) {
        if (table.getSyncRow(row)->syncSample >= static_cast<uint32_t>(samples)) return false;
    }
    for (int32_t sample = 0; sample < samples; ++sample) {
        const SampleRow& row = *table.getSampleRow(sample);
        if (row.chunk >= static_cast<uint32_t>(table.getChunkCount())) return false;
        if (uint64_t{row.offset} + row.size > (uint64_t{1} << 32)) return false;
    }
    return true;
}

// One read; false when what it delivered is not the file's bytes of the
// samples it names. `delivered` counts the bytes, `last` the unit's first sample.
bool readUnit(Filter& reader, SampleTable& table, const std::string& file, int32_t perRead, uint64_t* delivered,
              int32_t* last, bool* end) {
    Mpeg4ReadRequest request(MPEG4_VIDEO_CHUNK, 0);
    request.setSamplesPerRead(perRead);
    reader.read(request);
    *end = request.getReturnedSize() == 0;
    Chunk* chunk = request.getChunk();
    if (*end) return chunk == nullptr;
    if (chunk == nullptr || request.getReturnedSize() != 1) return false;
    const std::string unit(reinterpret_cast<const char*>(chunk->getData()), static_cast<size_t>(chunk->getSize()));
    const bool padded = chunk->getMemoryBuffer()->getSize() >= unit.size() + 8 &&
                        std::string(reinterpret_cast<const char*>(chunk->getData()) + unit.size(), 8) ==
                            std::string(8, '\0');
    releaseChunk(chunk, nullptr);
    if (!padded) return false;
    size_t at = 0;
    int32_t sample = request.getSampleIndex();
    *last = sample;
    while (at < unit.size()) {
        if (sample < 0 || sample >= table.getSampleCount()) return false;
        const SampleRow& row = *table.getSampleRow(sample++);
        if (uint64_t{row.offset} + row.size > file.size() || unit.compare(at, row.size, file, row.offset, row.size) != 0) {
            return false;
        }
        at += row.size;
    }
    *delivered += unit.size();
    return at == unit.size();
}

// Reads a track from its start (and from its middle) with units of one and
// of five samples; a table whose samples overlap is read only as far as
// a few times the file's size.
bool playTrack(Mpeg4TrackFilter& reader, SampleTable& table, const std::string& file) {
    const int32_t samples = table.getSampleCount();
    for (int32_t perRead : {1, 5}) {
        for (int32_t from : {0, samples / 2}) {
            reader.reset();
            if (from > 0) reader.seekToSample(from);
            uint64_t delivered = 0;
            int32_t previous = -1;
            bool end = false;
            for (int32_t reads = 0; reads <= samples && delivered <= 4 * file.size() + 4096; ++reads) {
                int32_t first = -1;
                if (!readUnit(reader, table, file, perRead, &delivered, &first, &end)) return false;
                if (end) break;
                if (first <= previous) return false;
                previous = first;
            }
        }
    }
    return true;
}

bool trickTrack(Mpeg4TrickPlayTrackFilter& reader, SampleTable& table, const std::string& file) {
    if (table.getSyncCount() == 0) return true;
    for (int32_t direction : {CONTROL_TO_MODEL_FASTFORWARD, CONTROL_TO_MODEL_REWIND}) {
        reader.reset();
        reader.setDirection(direction);
        reader.seekToSample(table.getSampleCount() / 2);
        uint64_t delivered = 0;
        bool end = false;
        for (int32_t reads = 0; reads <= table.getSyncCount() && !end; ++reads) {
            int32_t sample = -1;
            if (!readUnit(reader, table, file, 1, &delivered, &sample, &end)) return false;
        }
        if (!end) return false;
    }
    return true;
}

// Opens the file as the player does and reads every accepted track.
bool readSamples(const std::string& bytes) {
    mp4_test::MemorySource atomSource(bytes);
    mp4_test::MemorySource source(bytes);
    std::ostringstream log;
    Mpeg4AtomFilter atoms(&atomSource);
    atoms.getFactory().setLogStream(&log);
    ReadRequest request(CHUNK, 0);
    try {
        atoms.read(request);
    } catch (const ZembException&) {
        return atoms.getRoot() == nullptr && request.getChunk() == nullptr;
    }
    if (atoms.getRoot() == nullptr || request.getChunk() != atoms.getRoot()) return false;
    Mpeg4FlexMuxFilter mux;
    mux.setInputFilter(&source);
    auto* movie = dynamic_cast<MovieAtom*>(atoms.getRoot()->getChildren("moov").front());
    if (movie == nullptr) return false;
    for (TrackAtom* track : movie->getTracks()) {
        SampleTable* table = track->getSampleTable();
        if (table == nullptr || !table->isIndexed()) continue;
        if (!rowsFit(*table)) return false;
        Mpeg4PlayTrackFilter play;
        Mpeg4TrickPlayTrackFilter trick;
        for (Mpeg4TrackFilter* reader : {static_cast<Mpeg4TrackFilter*>(&play), static_cast<Mpeg4TrackFilter*>(&trick)}) {
            reader->setTrackId(track->getTrackId());
            reader->setSampleTable(table);
            reader->setInputFilter(&mux);
        }
        try {
            if (table->getSampleCount() > 0 && !playTrack(play, *table, bytes)) return false;
            if (!trickTrack(trick, *table, bytes)) return false;
        } catch (const ZembException&) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool boxReader(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Reading whole;
    Reading pieces;
    if (!read(bytes, 0, &whole) || !read(bytes, 7, &pieces)) return false;
    if (whole.error != pieces.error || whole.shape != pieces.shape) return false;
    return readSamples(bytes);
}

}  // namespace mp4_fuzz
