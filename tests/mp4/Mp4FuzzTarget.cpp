#include "Mp4FuzzTarget.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "MemorySource.h"
#include "framework/GnpReference.h"
#include "framework/ZembException.h"
#include "mp4/MovieAtom.h"
#include "mp4/Mpeg4Atom.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4AtomFilter.h"
#include "mp4/Mpeg4FlexMuxFilter.h"
#include "mp4/Mpeg4PlayModelStrategy.h"
#include "mp4/Mpeg4PlayTrackFilter.h"
#include "mp4/Mpeg4ReadRequest.h"
#include "mp4/Mpeg4SyncLayerFilter.h"
#include "mp4/Mpeg4TreeDump.h"
#include "mp4/Mpeg4TrickPlayModelStrategy.h"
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
        const SampleRow row = table.getSample(sample);
        if (row.chunk >= static_cast<uint32_t>(table.getChunkCount())) return false;
        if (uint64_t{row.offset} + row.size > (uint64_t{1} << 32)) return false;
    }
    return true;
}

// One read; false when what it delivered is not the file's bytes of the
// samples it names, those past the end of the file passed over. `delivered`
// counts the bytes, `last` the unit's first sample.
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
        const SampleRow row = table.getSample(sample++);
        if (uint64_t{row.offset} + row.size > file.size()) continue;
        if (unit.compare(at, row.size, file, row.offset, row.size) != 0) return false;
        at += row.size;
    }
    *delivered += unit.size();
    return at == unit.size();
}

// Units read in one pass over a track: a table of 64k rows read unit by
// unit in every pass, twice over with its tracks repeated, took one input
// 9 s under the sanitizers. Every pass starts at a place of its own (the
// start, the middle, the last sample, the places moved to), so the rows
// read still reach across the table.
constexpr int32_t kMostUnitsAPass = 2048;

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
            for (int32_t reads = 0; reads <= std::min(samples, kMostUnitsAPass) && delivered <= 4 * file.size() + 4096;
                 ++reads) {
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

// Opens the file as the player does and reads every accepted track;
// `refused` says whether the open refused the file.
bool readSamples(const std::string& bytes, bool* refused) {
    mp4_test::MemorySource atomSource(bytes);
    mp4_test::MemorySource source(bytes);
    std::ostringstream log;
    Mpeg4AtomFilter atoms(&atomSource);
    atoms.getFactory().setLogStream(&log);
    ReadRequest request(CHUNK, 0);
    try {
        atoms.read(request);
    } catch (const ZembException&) {
        *refused = true;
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

// What the configuration's sync layer elements make.
class LayerReference : public GnpReference {
public:
    explicit LayerReference(int32_t chunkType) : chunkType_(chunkType) {}
    GraphNodePattern* getGraphNodePattern() override {
        auto* layer = new Mpeg4SyncLayerFilter();
        layer->setChunkType(chunkType_);
        return layer;
    }

private:
    int32_t chunkType_;
};

// A media model wired as the configuration wires it, over the input.
template <class Model>
struct WiredModel {
    explicit WiredModel(const std::string& bytes) : source(bytes), atoms(&source) {
        atoms.getFactory().setLogStream(&log);
        mux.setInputFilter(&source);
        model.addObjectPointer("inputFilter", &source);
        model.addObjectPointer("mpeg4Filter", &atoms);
        model.addObjectPointer("flexMuxFilter", &mux);
        model.addObjectPointer("videoFilterReference", new LayerReference(MPEG4_VIDEO_CHUNK));
    }
    std::ostringstream log;
    mp4_test::MemorySource source;
    Mpeg4AtomFilter atoms;
    Mpeg4FlexMuxFilter mux;
    Model model;
};

// Reads until the end, at most `limit` reads; false when a read answers
// something other than a chunk or the end.
bool drain(Filter* layer, int32_t size, int32_t limit) {
    for (int32_t reads = 0; reads < limit; ++reads) {
        ReadRequest request(CHUNK, size);
        layer->read(request);
        if (request.getReturnedSize() == 0) return request.getChunk() == nullptr;
        if (request.getChunk() == nullptr) return false;
        releaseChunk(request.getChunk(), nullptr);
    }
    return true;
}

// After a move the first picture delivered is the sample moved to, with the
// file's bytes at its place; a sample past the end of the file comes empty.
bool firstPictureIs(MediaModelInterface& model, SampleTable& table, const std::string& file, int32_t sample) {
    if (model.currentFrame(0) != sample) return false;
    ReadRequest request(CHUNK, 1);
    model.getVideoFilter()->read(request);
    Chunk* chunk = request.getChunk();
    if (request.getReturnedSize() == 0) return chunk == nullptr;
    const SampleRow& row = *table.getSampleRow(sample);
    const bool outside = uint64_t{row.offset} + row.size > file.size();
    const bool same = chunk != nullptr && (outside ? chunk->getSize() == 0
                                                   : static_cast<uint32_t>(chunk->getSize()) == row.size &&
                                                         file.compare(row.offset, row.size,
                                                                      reinterpret_cast<const char*>(chunk->getPayload()),
                                                                      row.size) == 0);
    releaseChunk(chunk, nullptr);
    return same && model.currentFrame(0) == sample;
}

bool playOpenModel(Mpeg4PlayModelStrategy& play, const std::string& bytes);

// Opens the input with the play model and plays it as the player does:
// to the end, after moves, and fast forward and backward. A refusal is a
// ZembException at open; once open, every read ends cleanly.
bool playThroughModels(const std::string& bytes) {
    WiredModel<Mpeg4PlayModelStrategy> play(bytes);
    play.model.addObjectPointer("audioFilterReference", new LayerReference(MPEG4_AUDIO_CHUNK));
    try {
        play.model.open("input", 0, nullptr, 0);
    } catch (const ZembException&) {
        return true;
    }
    try {
        return playOpenModel(play.model, bytes);
    } catch (const ZembException&) {
        return false;
    }
}

bool playOpenModel(Mpeg4PlayModelStrategy& play, const std::string& bytes) {
    MediaModelInterface& model = play;
    SampleTable& table = *play.getVideoTrack()->getSampleTable();
    const int32_t samples = table.getSampleCount();
    const auto limit = static_cast<int32_t>(std::min<size_t>(bytes.size(), kMostUnitsAPass)) + 2;
    auto drainAll = [&]() {
        return drain(model.getVideoFilter(), 1, limit) &&
               (model.getAudioFilter() == nullptr || drain(model.getAudioFilter(), 4096, limit));
    };
    if (!drainAll()) return false;
    for (int32_t sample : {samples / 2, samples - 1, 0}) {
        model.seekToFrame(sample);
        if (!firstPictureIs(model, table, bytes, sample) || !drainAll()) return false;
    }
    for (double percent : {0.0, 50.0, 100.0}) {
        model.seek(percent);
        if (!drainAll()) return false;
    }
    for (int32_t direction : {CONTROL_TO_MODEL_FASTFORWARD, CONTROL_TO_MODEL_REWIND}) {
        WiredModel<Mpeg4TrickPlayModelStrategy> trick(bytes);
        if (!trick.model.open("input", samples / 2, &play, direction)) continue;
        if (!drain(trick.model.getVideoFilter(), 1, table.getSyncCount() + 2)) return false;
    }
    return true;
}

// The input with the tracks of its movie box repeated (2 to 9 times, as
// the first byte says, but never beyond the reader's cap on tracks, where
// the file is refused before a row is read), all of them over the same
// media data: the tracks' rows add up, which the file's row budget must
// bound. Empty when the input has no movie box with a track and a plain
// 8-byte header inside the file, or when its tracks fill the cap already.
std::string withRepeatedTracks(const std::string& bytes, const Mpeg4Box& root) {
    const Mpeg4Box* movie = root.getChild("moov");
    if (movie == nullptr || movie->getHeaderSize() != 8 || movie->getEnd() > bytes.size()) return "";
    std::string tracks;
    uint64_t count = 0;
    for (const Mpeg4Box* child : movie->getChildList()) {
        if (child->getType() == "trak") ++count;
        if (child->getType() == "trak" && child->getEnd() <= movie->getEnd()) {
            tracks += bytes.substr(child->getOffset(), child->getEnd() - child->getOffset());
        }
    }
    if (tracks.empty()) return "";
    const uint64_t room = Mpeg4AtomFactory::defaultMaxTrackCount / count - 1;
    const int copies = static_cast<int>(std::min<uint64_t>(1 + static_cast<unsigned char>(bytes[0]) % 8, room));
    if (copies == 0) return "";
    const uint64_t size = movie->getEnd() - movie->getOffset() + copies * tracks.size();
    if (size > UINT32_MAX) return "";
    std::string header(4, '\0');
    for (int i = 0; i < 4; ++i) header[i] = static_cast<char>(size >> (24 - 8 * i));
    std::string repeated;
    for (int i = 0; i < copies; ++i) repeated += tracks;
    return bytes.substr(0, movie->getOffset()) + header +
           bytes.substr(movie->getOffset() + 4, movie->getEnd() - movie->getOffset() - 4) + repeated +
           bytes.substr(movie->getEnd());
}

// The play model opens the file through the same reader: a file that reader
// refuses is refused again, so it is not opened a second time.
bool opensAndPlays(const std::string& bytes) {
    bool refused = false;
    return readSamples(bytes, &refused) && (refused || playThroughModels(bytes));
}

}  // namespace

bool boxReader(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Reading whole;
    Reading pieces;
    if (!read(bytes, 0, &whole) || !read(bytes, 7, &pieces)) return false;
    if (whole.error != pieces.error || whole.shape != pieces.shape) return false;
    if (!opensAndPlays(bytes)) return false;
    const std::string repeated = withRepeatedTracks(bytes, *whole.root);
    if (repeated.empty()) return true;
    Reading more;
    return read(repeated, 0, &more) && opensAndPlays(repeated);
}

}  // namespace mp4_fuzz
