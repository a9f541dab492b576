#include "Mp4FuzzTarget.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "MemorySource.h"
#include "framework/GnpReference.h"
#include "framework/ObjectPool.h"
#include "framework/ZembException.h"
#include "mp4/MovieAtom.h"
#include "mp4/Mpeg4Atom.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4AtomFilter.h"
#include "mp4/Mpeg4Exception.h"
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
#include "players/media/MemoryBufferPoolImpl.h"
#include "tools/MemoryBuffer.h"

namespace mp4_fuzz {

namespace {

// The buffers of the units read, recycled as the player's chain recycles
// them (a buffer made and freed for each of thousands of units was a fifth
// of an input's time under the sanitizers).
struct BufferPool {
    BufferPool() : pool(0, &buffers) {}
    MemoryBufferPoolImpl buffers;
    ObjectPool pool;
};

struct Reading {
    std::unique_ptr<Mpeg4Box> root;
    std::string error;
    std::string shape;
    // Refused for holding more than the reader takes (tracks, boxes,
    // fields, depth).
    bool beyondLimits = false;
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
        const auto* read = dynamic_cast<const Mpeg4Exception*>(&e);
        reading->beyondLimits = read != nullptr && read->getCause() == Mpeg4Exception::Cause::beyondLimits;
    }
    std::ostringstream dump;
    Mpeg4TreeDump(dump).write(*reading->root);
    useTracks(*reading->root);
    return check(*reading->root, bytes.size(), &reading->shape);
}

// Units read in one pass over a track: a table of 64k rows read unit by
// unit in every pass, twice over with its tracks repeated, took one input
// 9 s under the sanitizers (2048 a pass, 2.6 s). Every pass starts at a
// place of its own (the start, the middle, the last sample, the places
// moved to), so the rows read still reach across the table.
constexpr int32_t kMostUnitsAPass = 1024;

// Every row of an accepted table lies inside it: every key sample, every
// sample's bytes (by the table's own walk over its chunks), and the chunks
// of the samples at the start and the end of the table and of every 64th
// between (a row composed for each of 64k samples, pass after pass, cost
// more than the reading checked).
bool rowsFit(SampleTable& table) {
    const int32_t samples = table.getSampleCount();
    for (int32_t row = 0; row < table.getSyncCount(); ++row) {
        if (table.getSyncRow(row)->syncSample >= static_cast<uint32_t>(samples)) return false;
    }
    if (table.findSampleEndingBeyond(uint64_t{1} << 32) >= 0) return false;
    for (int32_t sample = 0; sample < samples;) {
        const SampleRow row = table.getSample(sample);
        if (row.chunk >= static_cast<uint32_t>(table.getChunkCount())) return false;
        if (uint64_t{row.offset} + row.size > (uint64_t{1} << 32)) return false;
        const bool edge = sample < kMostUnitsAPass || sample >= samples - kMostUnitsAPass;
        sample = edge ? sample + 1 : std::min(sample + 64, samples - kMostUnitsAPass);
    }
    return true;
}

// One read; false when what it delivered is not the file's bytes of the
// samples it names, those past the end of the file passed over. `delivered`
// counts the bytes, `last` the unit's first sample.
bool readUnit(Filter& reader, SampleTable& table, const std::string& file, int32_t perRead, uint64_t* delivered,
              int32_t* last, bool* end, ObjectPool* pool) {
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
    releaseChunk(chunk, pool);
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
                if (!readUnit(reader, table, file, perRead, &delivered, &first, &end, reader.getPool())) return false;
                if (end) break;
                if (first <= previous) return false;
                previous = first;
            }
        }
    }
    return true;
}

// Steps over the key samples from the middle, each way, as far as a pass
// reads: to the end where there are no more key samples than that.
bool trickTrack(Mpeg4TrickPlayTrackFilter& reader, SampleTable& table, const std::string& file) {
    if (table.getSyncCount() == 0) return true;
    const int32_t steps = std::min(table.getSyncCount(), kMostUnitsAPass);
    for (int32_t direction : {CONTROL_TO_MODEL_FASTFORWARD, CONTROL_TO_MODEL_REWIND}) {
        reader.reset();
        reader.setDirection(direction);
        reader.seekToSample(table.getSampleCount() / 2);
        uint64_t delivered = 0;
        bool end = false;
        for (int32_t reads = 0; reads <= steps && !end; ++reads) {
            int32_t sample = -1;
            if (!readUnit(reader, table, file, 1, &delivered, &sample, &end, reader.getPool())) return false;
        }
        if (!end && steps == table.getSyncCount()) return false;
    }
    return true;
}

// The reading from a source that answers in pieces of 7 bytes, which split
// every header and field, is compared with the whole reading up to 64 KiB:
// the pieces of a larger input take the same paths, and those of a movie
// box of 128 tracks cost a third of a second under the sanitizers.
constexpr size_t kMostReadInPieces = 64u << 10;

// Checks the rows of every accepted track of the movie and reads the first
// `played` of them through readers of their own.
bool readTracks(const MovieAtom& movie, const std::string& bytes, size_t played = SIZE_MAX) {
    mp4_test::MemorySource source(bytes);
    Mpeg4FlexMuxFilter mux;
    mux.setInputFilter(&source);
    BufferPool buffers;
    size_t tracks = 0;
    for (TrackAtom* track : movie.getTracks()) {
        SampleTable* table = track->getSampleTable();
        if (table == nullptr || !table->isIndexed()) continue;
        if (!rowsFit(*table)) return false;
        if (tracks++ >= played) continue;
        Mpeg4PlayTrackFilter play;
        Mpeg4TrickPlayTrackFilter trick;
        for (Mpeg4TrackFilter* reader : {static_cast<Mpeg4TrackFilter*>(&play), static_cast<Mpeg4TrackFilter*>(&trick)}) {
            reader->setTrackId(track->getTrackId());
            reader->setSampleTable(table);
            reader->setInputFilter(&mux);
            reader->setPool(&buffers.pool);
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

// Opens the file with the player's reader and reads its tracks (readTracks);
// a refusal is a ZembException of the reader, which leaves no tree.
bool readSamples(const std::string& bytes, size_t played = SIZE_MAX) {
    mp4_test::MemorySource atomSource(bytes);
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
    auto* movie = dynamic_cast<MovieAtom*>(atoms.getRoot()->getChildren("moov").front());
    return movie != nullptr && readTracks(*movie, bytes, played);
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
        model.setMemoryBufferPool(&buffers.pool);
        mux.setInputFilter(&source);
        model.addObjectPointer("inputFilter", &source);
        model.addObjectPointer("mpeg4Filter", &atoms);
        model.addObjectPointer("flexMuxFilter", &mux);
        model.addObjectPointer("videoFilterReference", new LayerReference(MPEG4_VIDEO_CHUNK));
    }
    std::ostringstream log;
    BufferPool buffers;
    mp4_test::MemorySource source;
    Mpeg4AtomFilter atoms;
    Mpeg4FlexMuxFilter mux;
    Model model;
};

// Reads until the end, at most `limit` reads; false when a read answers
// something other than a chunk or the end.
bool drain(Filter* layer, int32_t size, int32_t limit, ObjectPool* pool) {
    for (int32_t reads = 0; reads < limit; ++reads) {
        ReadRequest request(CHUNK, size);
        layer->read(request);
        if (request.getReturnedSize() == 0) return request.getChunk() == nullptr;
        if (request.getChunk() == nullptr) return false;
        releaseChunk(request.getChunk(), pool);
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
    releaseChunk(chunk, model.getMemoryBufferPool());
    return same && model.currentFrame(0) == sample;
}

bool playOpenModel(Mpeg4PlayModelStrategy& play, const std::string& bytes);

// Opens the input with the play model, reads its tracks from the model's
// reading of the file (the player's reader's: a second reading of a movie
// of 128 tracks cost a third of a second under the sanitizers) and plays
// it as the player does: to the end, after moves, and fast forward and
// backward. A refusal is a ZembException at open; the tracks the reader
// read are read all the same (the sound of a movie without pictures, say).
// Where the reader refused the file, the model's reading met what the
// reader alone meets; it is asked again (that its refusal leaves no tree)
// for an input no larger than those read in pieces. Once open, every read
// ends cleanly.
bool opensAndPlays(const std::string& bytes) {
    WiredModel<Mpeg4PlayModelStrategy> play(bytes);
    play.model.addObjectPointer("audioFilterReference", new LayerReference(MPEG4_AUDIO_CHUNK));
    try {
        play.model.open("input", 0, nullptr, 0);
    } catch (const ZembException&) {
        if (play.model.getMovie() != nullptr) return readTracks(*play.model.getMovie(), bytes);
        return bytes.size() > kMostReadInPieces || readSamples(bytes);
    }
    try {
        return readTracks(*play.model.getMovie(), bytes) && playOpenModel(play.model, bytes);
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
        return drain(model.getVideoFilter(), 1, limit, model.getMemoryBufferPool()) &&
               (model.getAudioFilter() == nullptr ||
                drain(model.getAudioFilter(), 4096, limit, model.getMemoryBufferPool()));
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
        if (!drain(trick.model.getVideoFilter(), 1, std::min(table.getSyncCount(), kMostUnitsAPass) + 2,
                   trick.model.getMemoryBufferPool())) {
            return false;
        }
    }
    return true;
}

uint64_t wordAt(const std::string& bytes, uint64_t at) {
    return (uint64_t{static_cast<unsigned char>(bytes[at])} << 24) |
           (uint64_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
           (uint64_t{static_cast<unsigned char>(bytes[at + 2])} << 8) | static_cast<unsigned char>(bytes[at + 3]);
}

// The input for the plain readings of the boxes: the top-level boxes after
// the first maxBoxesAfterMovie of those after the movie box made one
// padding box to the end of the file, where they are boxes of plain 32-bit
// sizes. The file keeps its size (the row budget) and the samples their
// bytes but for one header's. The player's reader passes over those boxes
// (they only tell whether the media data is cut), and they take the paths
// of the boxes before them; read one by one, they cost the plain reader its
// box classes and fields each: 8,192 empty pairs of "mdat" and "moov" after
// a movie box of 195 KB, read so once and again with the tracks repeated,
// took a unit 2.3 s under the sanitizers on a loaded machine.
std::string withBoxesAfterMovieAsOne(std::string bytes) {
    uint64_t at = 0;
    int64_t after = -1;
    while (at + 8 <= bytes.size()) {
        const uint64_t size = wordAt(bytes, at);
        if (size < 8 || size > bytes.size() - at) return bytes;
        if (after == static_cast<int64_t>(Mpeg4AtomFactory::maxBoxesAfterMovie)) {
            const uint64_t rest = bytes.size() - at;
            if (rest > UINT32_MAX || rest == size) return bytes;
            for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(rest >> (24 - 8 * i));
            bytes.replace(at + 4, 4, "free");
            return bytes;
        }
        if (after >= 0) ++after;
        if (after < 0 && bytes.compare(at + 4, 4, "moov") == 0) after = 0;
        at += size;
    }
    return bytes;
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

// The input with its tracks repeated: what is new to it is the row budget
// the copies share, which the reading of the boxes and the player's reader
// meet: the rows of every track are checked. Their samples are the first
// pass's, and playing them again over every move and pass cost an input
// of 64k samples 1.2 of its 2.6 s under the sanitizers, and reached
// nothing new.
bool readsRepeated(const std::string& repeated) { return readSamples(repeated, 0); }


}  // namespace

bool boxReader(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string plain = withBoxesAfterMovieAsOne(bytes);
    Reading whole;
    Reading pieces;
    if (!read(plain, 0, &whole)) return false;
    if (plain.size() <= kMostReadInPieces) {
        if (!read(plain, 7, &pieces) || whole.error != pieces.error || whole.shape != pieces.shape) return false;
    }
    // Read to a limit of the reader without damage before it, the file is
    // refused by the player's reader at the same place, after the same
    // reading (of 128 tracks, say, a third of a second each).
    if (whole.beyondLimits) return true;
    if (!opensAndPlays(bytes)) return false;
    const std::string repeated = withRepeatedTracks(bytes, *whole.root);
    if (repeated.empty()) return true;
    Reading more;
    return read(withBoxesAfterMovieAsOne(repeated), 0, &more) && readsRepeated(repeated);
}

}  // namespace mp4_fuzz
