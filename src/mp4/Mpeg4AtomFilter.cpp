#include "mp4/Mpeg4AtomFilter.h"

#include <algorithm>

#include "framework/ElementParser.h"
#include "mp4/MovieAtom.h"
#include "mp4/Mpeg4Exception.h"
#include "mp4/SampleTable.h"
#include "mp4/TrackAtom.h"
#include "mp4/TrackTimes.h"
#include "players/media/ReadRequest.h"
#include "players/media/SourceFilter.h"
#include "tools/MemoryBuffer.h"

// A damaged track costs only itself: the models play the tracks that are
// whole and tell what they leave out.
Mpeg4AtomFilter::Mpeg4AtomFilter() {
    setClassType("Mpeg4AtomFilter");
    factory_.setReadsDamage(true);
    factory_.setLogStream(&processLog_);
}

Mpeg4AtomFilter::Mpeg4AtomFilter(Filter* inputFilter) : Mpeg4AtomFilter() { setInputFilter(inputFilter); }

Mpeg4AtomFilter::~Mpeg4AtomFilter() = default;

void Mpeg4AtomFilter::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName != "fieldParser") {
        Filter::addObjectPointer(linkName, object);
        return;
    }
    auto* parser = dynamic_cast<ElementParser*>(object);
    if (object != nullptr && parser == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "Mpeg4AtomFilter::addObjectPointer fieldParser is not a field parser: " +
                                         object->getName());
    }
    fieldParser_ = parser;
    factory_.setFieldParser(parser);
}

std::unique_ptr<Mpeg4AtomFilter> Mpeg4AtomFilter::createFresh() const {
    auto fresh = std::make_unique<Mpeg4AtomFilter>(getInputFilter());
    fresh->fieldParser_ = fieldParser_;
    fresh->factory_.setFieldParser(fieldParser_);
    // A stream set by the caller serves the fresh filter too; otherwise each
    // filter has its own, so that files read on two threads keep their
    // lines apart.
    if (&factory_.getLogStream() != &processLog_) fresh->factory_.setLogStream(&factory_.getLogStream());
    fresh->setPool(getPool());
    return fresh;
}

void Mpeg4AtomFilter::read(ReadRequest& request) {
    request.setReturnedSize(0);
    request.setChunk(nullptr);
    if (root_ != nullptr) return;
    std::unique_ptr<RootAtom> root;
    try {
        root = parse();
    } catch (const ZembException&) {
        throw;
    } catch (...) {
        throw ZembException(ExceptionType::errorStop, ExceptionType::unknownSystemExceptionType,
                            "Unknown Exception caught by Mpeg4AtomFilter::read");
    }
    // The byte count of a file beyond 2 GiB does not fit the returned size;
    // what matters to the caller is that it is above 0.
    const uint64_t bytes = root->getSize();
    request.setReturnedSize(bytes > INT32_MAX ? INT32_MAX : bytes == 0 ? 1 : static_cast<int32_t>(bytes));
    root_ = std::move(root);
    request.setChunk(root_.get());
}

std::unique_ptr<RootAtom> Mpeg4AtomFilter::parse() {
    auto* source = dynamic_cast<SourceFilter*>(getInputFilter());
    if (source == nullptr) {
        throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4DataTypeNotSupported,
                             "Mpeg4AtomFilter::read() the input filter is not a byte source that knows its size");
    }
    const int64_t size = source->getSize();
    const uint64_t fileSize = size > 0 ? static_cast<uint64_t>(size) : 0;
    factory_.setSource(source);
    std::unique_ptr<Mpeg4Box> made = factory_.getAtom("root", nullptr);
    std::unique_ptr<RootAtom> root(static_cast<RootAtom*>(made.release()));
    if (fileSize > 0) source->seekFromBeginning(0);
    factory_.parseFile(*root, fileSize);
    Mpeg4Box::BoxList movies = root->getChildren("moov");
    auto* movie = movies.empty() ? nullptr : dynamic_cast<MovieAtom*>(movies.front());
    if (movie == nullptr) {
        throw Mpeg4Exception(root->isCut() ? Mpeg4Exception::Cause::cutShort : Mpeg4Exception::Cause::unreadable, ExceptionType::errorStop, Mpeg4Exception::AtomNotFound,
                             root->isCut() ? "Mpeg4AtomFilter::read() the file ends inside its media data (\"mdat\") "
                                             "before its movie box (\"moov\"): it is cut short"
                                           : "Mpeg4AtomFilter::read() the file has no movie box (\"moov\")");
    }
    if (root->isCut() || (root->getSkippedBytes() > 0 && endsPastTheFile(*movie, fileSize))) {
        keepSamplesInFile(*movie, fileSize);
    }
    leaveOutTracksPastTheEnd(*movie, fileSize);
    TrackTimes::mend(*movie);
    scanVideoSyncSamples(*movie, fileSize);
    return root;
}

// A file cut inside its media data keeps, per track, the samples before the
// first one that does not lie whole inside the file: the movie plays up to
// the cut and ends there as at its end.
void Mpeg4AtomFilter::keepSamplesInFile(const MovieAtom& movie, uint64_t fileSize) {
    for (TrackAtom* track : movie.getTracks()) {
        SampleTable* table = track->getSampleTable();
        if (table == nullptr || !table->isIndexed()) continue;
        const int32_t beyond = table->findSampleEndingBeyond(fileSize);
        if (beyond >= 0) table->keepSamples(beyond);
    }
}

// The media data of a file cut short may lie where the reading of the
// boxes never came (past the thousand boxes read after the movie box, which
// the caller asks first): where every track's samples from one on to its
// last lie past the end of the file, and the first of them begins inside
// it, the file is cut there. (Tables damaged past the end leave out runs
// of one track, or samples that lie anywhere; a file read to its end says
// itself whether its media data is cut.)
bool Mpeg4AtomFilter::endsPastTheFile(const MovieAtom& movie, uint64_t fileSize) {
    bool cut = false;
    uint64_t earliest = UINT64_MAX;
    for (const TrackAtom* track : movie.getTracks()) {
        const SampleTable* table = track->getSampleTable();
        if (track->isDamaged() || table == nullptr || !table->isIndexed() || table->getSampleCount() == 0) continue;
        const SampleTable::RunsBeyond beyond = table->findRunsEndingBeyond(fileSize, 1);
        if (beyond.runCount != 1 || beyond.runs[0].first + beyond.runs[0].count != table->getSampleCount()) {
            return false;
        }
        earliest = std::min<uint64_t>(earliest, table->getSample(beyond.runs[0].first).offset);
        cut = true;
    }
    if (!cut || earliest > fileSize) return false;
    factory_.getLogStream() << "Mpeg4AtomFilter::read() every track's samples end past the end of the file ("
                            << fileSize << " bytes): the file is cut short\n";
    return true;
}

// A track none of whose samples lies inside the file (every chunk offset
// damaged) has nothing to play: it is left out as damaged, so that the
// other tracks play and the user is told.
void Mpeg4AtomFilter::leaveOutTracksPastTheEnd(const MovieAtom& movie, uint64_t fileSize) {
    for (TrackAtom* track : movie.getTracks()) {
        SampleTable* table = track->getSampleTable();
        if (table == nullptr || !table->isIndexed() || table->getSampleCount() == 0) continue;
        if (table->findSampleEndingBeyond(fileSize) != 0) continue;
        int32_t inside = 0;
        for (int32_t sample = 0; sample < table->getSampleCount() && inside == 0; ++sample) {
            const SampleRow row = table->getSample(sample);
            if (uint64_t{row.offset} + row.size <= fileSize) ++inside;
        }
        if (inside > 0) continue;
        track->markDamaged("its " + std::to_string(table->getSampleCount()) +
                           " samples all lie past the end of the file (the first at byte " +
                           std::to_string(table->getSample(0).offset) + " of " + std::to_string(fileSize) + ")",
                           true);
    }
}

// Video tracks whose file lists no key samples (every picture a key frame,
// or a damaged file) get them by testing every sample's picture type.
void Mpeg4AtomFilter::scanVideoSyncSamples(const MovieAtom& movie, uint64_t fileSize) {
    for (TrackAtom* track : movie.getTracks()) {
        SampleTable* table = track->getSampleTable();
        if (track->getHandlerType() != "vide" || table == nullptr || !table->isIndexed()) continue;
        if (table->getSyncCount() > 0 || table->getSampleCount() == 0) continue;
        scanTrack(*table, fileSize);
    }
}

// Passes over a sample that lies beyond the end of the file (a damaged
// table: the readers pass over it too), and stops once the samples read
// hold more bytes than the file: the samples of a track do not overlap, and
// a table whose samples do is not read over and over.
void Mpeg4AtomFilter::scanTrack(SampleTable& table, uint64_t fileSize) {
    Filter& input = *getInputFilter();
    MemoryBuffer work;
    work.allocate(1000);
    uint64_t position = UINT64_MAX;
    uint64_t scanned = 0;
    for (int32_t sample = 0; sample < table.getSampleCount(); ++sample) {
        const SampleRow row = table.getSample(sample);
        if (uint64_t{row.offset} + row.size > fileSize) continue;
        scanned += row.size;
        if (scanned > fileSize) return;
        if (!ensureBufferSize(work, row.size)) {
            throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4IndexOutOfRange,
                                 "Mpeg4AtomFilter::read() no memory for sample " + std::to_string(sample) + " of " +
                                     std::to_string(row.size) + " bytes");
        }
        if (position != row.offset) input.seekFromBeginning(row.offset);
        ReadRequest request(RAW_BYTES, static_cast<int32_t>(row.size));
        request.setBuffer(work.getData());
        input.read(request);
        const int32_t got = request.getReturnedSize() > 0 ? request.getReturnedSize() : 0;
        position = uint64_t{row.offset} + static_cast<uint64_t>(got);
        if (keyframeIndicator_.isKeyFrame(work.getData(), got)) table.addSyncSample(static_cast<uint32_t>(sample));
    }
}
