/*
 * Opens an AVI file through a chain of linked filters, keeps its header and index, and then reads
 * single video frames to test that the index leads to them. The links must be set first;
 * checkFile() then fills the header and index that readFrame() and the duration depend on. Reads
 * are requested from the index filter, while seeks go straight to the source filter. The filters
 * share one buffer pool, which is made anew for each opened file and dropped after the filters are
 * reset.
 */
#include "players/media/AviMetaData.h"

#include <algorithm>
#include <limits>

#include "framework/ObjectPool.h"
#include "players/media/AviChunkFilter.h"
#include "players/media/AviException.h"
#include "players/media/HeaderChunk.h"
#include "players/media/IndexAVI.h"
#include "players/media/IndexFilter.h"
#include "players/media/MemoryBufferPoolImpl.h"
#include "players/media/ReadRequest.h"
#include "players/media/SourceFilter.h"
#include "tools/MemoryBuffer.h"

namespace {

constexpr int32_t kPoolBuffers = 10;
constexpr int32_t kPoolBufferSize = 10000;

// A null object passes through as null, so a link can be cleared; only an object of another class
// throws.
template <typename T>
T* linkOf(const std::string& name, GraphNodePattern* object) {
    auto* typed = dynamic_cast<T*>(object);
    if (object != nullptr && typed == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "AviMetaData::addObjectPointer " + name + " has the wrong class: " +
                                         object->getName());
    }
    return typed;
}

AviException frameSeekError(const std::string& message) {
    return AviException(ExceptionType::errorStop, AviException::frameSeekError, message);
}

}  // namespace

AviMetaData::AviMetaData() { setClassType("AviMetaData"); }

AviMetaData::~AviMetaData() {
    header_.reset();
    releasePool();
}

void AviMetaData::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "chunkFilter") {
        chunkFilter_ = linkOf<AviChunkFilter>(linkName, object);
    } else if (linkName == "indexAvi") {
        index_ = linkOf<IndexAVI>(linkName, object);
    } else if (linkName == "indexFilter") {
        indexFilter_ = linkOf<IndexFilter>(linkName, object);
    } else if (linkName == "sourceFilter") {
        sourceFilter_ = linkOf<SourceFilter>(linkName, object);
    } else {
        GraphNode::addObjectPointer(linkName, object);
    }
}

// open() calls this before it touches a filter, so a missing link throws with nothing yet reset.
void AviMetaData::requireLinks() {
    if (chunkFilter_ == nullptr || index_ == nullptr || indexFilter_ == nullptr || sourceFilter_ == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "AviMetaData needs chunkFilter, indexAvi, indexFilter and sourceFilter links");
    }
}

// The pool was built with a bare pointer to its maker, so the pool has to go before the maker
// does.
void AviMetaData::releasePool() {
    if (pool_) pool_->destroyAll();
    pool_.reset();
    poolMaker_.reset();
}

void AviMetaData::open(const std::string& fileName) {
    requireLinks();
    // The filters are reset while the earlier pool still exists, since they were given that pool
    // to work with; only then is it replaced.
    chunkFilter_->reset();
    indexFilter_->reset();
    sourceFilter_->reset();
    index_->clear();
    releasePool();
    poolMaker_ = std::make_unique<MemoryBufferPoolImpl>();
    poolMaker_->setInitialMemoryBufferSize(kPoolBufferSize);
    pool_ = std::make_unique<ObjectPool>(kPoolBuffers, poolMaker_.get());
    chunkFilter_->setPool(pool_.get());
    // The index has just been emptied, so the chunk filter gets none while the header and index
    // are being read; checkFile() hands it over afterwards.
    chunkFilter_->setIndex(nullptr);
    indexFilter_->setPool(pool_.get());
    sourceFilter_->open(fileName);
}

// Each link is tested for null, so this also works on an object that was never fully linked.
// Afterwards header_ is null, which makes readFrame() refuse until the next successful
// checkFile().
void AviMetaData::close() {
    if (chunkFilter_ != nullptr) {
        chunkFilter_->reset();
        chunkFilter_->setPool(nullptr);
        chunkFilter_->setIndex(nullptr);
    }
    if (indexFilter_ != nullptr) {
        indexFilter_->reset();
        indexFilter_->setPool(nullptr);
    }
    if (sourceFilter_ != nullptr) sourceFilter_->reset();
    // The index points at the header's format copies.
    if (index_ != nullptr) index_->clear();
    header_.reset();
    releasePool();
    if (sourceFilter_ != nullptr) sourceFilter_->close();
}

// Clearing the pointer lets the chunk outlive the pool without referring to a buffer it no longer
// holds.
void AviMetaData::giveBufferBack(AVIChunk& chunk) {
    if (pool_) pool_->release(chunk.getMemoryBuffer());
    chunk.setMemoryBuffer(nullptr);
}

// Takes one chunk at a time until the input ends or a chunk comes that is neither header nor
// index. The header is kept without its buffer; of an index chunk only the flag remains.
void AviMetaData::readHeaderAndIndex() {
    for (;;) {
        ReadRequest request(CHUNK, 1);
        indexFilter_->read(request);
        std::unique_ptr<Chunk> chunk(request.getChunk());
        if (request.getReturnedSize() != 1 || !chunk) return;
        auto* aviChunk = dynamic_cast<AVIChunk*>(chunk.get());
        // The type is copied because it is compared again after the chunk has been released.
        const std::string type = aviChunk != nullptr ? aviChunk->getType() : std::string();
        if (type == AVIChunk::headerChunk && dynamic_cast<HeaderChunk*>(aviChunk) != nullptr) {
            giveBufferBack(*aviChunk);
            header_.reset(static_cast<HeaderChunk*>(chunk.release()));
            continue;
        }
        releaseChunk(chunk.release(), pool_.get());
        if (type != AVIChunk::indexChunk) return;
        indexChunkFound_ = true;
    }
}

// On success the source stays open for readFrame(). A failure while reading, or a missing header
// or index, closes everything before the exception leaves.
void AviMetaData::checkFile(const std::string& fileName) {
    header_.reset();
    indexChunkFound_ = false;
    open(fileName);
    try {
        readHeaderAndIndex();
    } catch (...) {
        close();
        throw;
    }
    if (!header_) {
        close();
        throw AviException(ExceptionType::errorStop, AviException::headerChunkNotFound,
                           "AviIntegrityCheck::checkFile() HeaderChunk not found in file : " + fileName);
    }
    // The error code is the same as for a missing header; only the message tells the two apart.
    if (!indexChunkFound_) {
        close();
        throw AviException(ExceptionType::errorStop, AviException::headerChunkNotFound,
                           "AviIntegrityCheck::checkFile() IndexChunk not found in file : " + fileName);
    }
    // A frame whose chunk's name is damaged is read as its entry says, as
    // playback reads it.
    chunkFilter_->setIndex(index_);
}

// The caller owns the returned chunk, which carries its type and size but no data, as its buffer
// has gone back to the pool.
std::unique_ptr<AVIChunk> AviMetaData::readFrame(int32_t frame) {
    if (chunkFilter_ == nullptr || !header_) {
        throw frameSeekError("AviIntegrityCheck::readFrame() faild, readMetaData was not executed successfully ");
    }
    // The index answers the last entry for a frame past it, which is not the frame asked for.
    if (frame < 0 || frame >= index_->getVideoCount()) {
        throw frameSeekError("AviIntegrityCheck::readFrame() frame out of range: " + std::to_string(frame));
    }
    chunkFilter_->reset();
    // Index offsets count from the movi position, and the seek goes 8 bytes before the sum: offset
    // 500 with movi position 2000 seeks to 2492.
    const int64_t position = index_->getVideoOffset(frame) + header_->getMoviPosition() - 8;
    if (sourceFilter_->seekFromBeginning(position) != position) {
        throw frameSeekError("AviIntegrityCheck::readFrame() seek failed frame: " + std::to_string(frame) +
                             " position: " + std::to_string(position));
    }
    chunkFilter_->reset();
    ReadRequest request(CHUNK, 1);
    indexFilter_->read(request);
    std::unique_ptr<Chunk> chunk(request.getChunk());
    auto* aviChunk = dynamic_cast<AVIChunk*>(chunk.get());
    if (request.getReturnedSize() != 1 || aviChunk == nullptr) {
        releaseChunk(chunk.release(), pool_.get());
        throw frameSeekError("AviIntegrityCheck::readFrame() no chunk at frame: " + std::to_string(frame) +
                             " position: " + std::to_string(position));
    }
    // The buffer goes back before the size test, so a mismatch can throw without keeping it from
    // the pool.
    giveBufferBack(*aviChunk);
    const int32_t size = index_->getVideoSize(frame, 0);
    // The size read from the file must equal the index entry's; a difference means the position
    // does not hold the chunk the index describes.
    if (aviChunk->getSize() != size) {
        throw frameSeekError("AviIntegrityCheck::readFrame() seek railed frame: " + std::to_string(frame) +
                             " requested size: " + std::to_string(size) +
                             " returned size: " + std::to_string(aviChunk->getSize()));
    }
    chunk.release();
    return std::unique_ptr<AVIChunk>(aviChunk);
}

int32_t AviMetaData::getFrameCount() {
    if (index_ == nullptr) {
        throw AviException(ExceptionType::errorStop, AviException::headerChunkNotFound,
                           "AviMetaData::getFrameCount() this->indexAvi == NULL ");
    }
    // readFrame() checks its range against getVideoCount(), not against this number.
    return index_->getVideoFrameCount();
}

// Uses the first video stream's rate and drops the fraction: 2000 frames at 25 a second last 80
// seconds, which gives 1. Without a header or video stream it answers 0.
int32_t AviMetaData::getDurationMinutes() {
    if (!header_ || header_->getVideoStreamCount() == 0) return 0;
    const double rate = header_->getVideoFrameRate(0);
    // Written as a negation so that a NaN rate is turned away along with zero and negative ones.
    if (!(rate > 0.0)) return 0;
    const double minutes = getFrameCount() / rate / 60.0;
    // A tiny rate can give more minutes than an int32_t holds, and converting such a double is
    // undefined, so it is capped first.
    return static_cast<int32_t>(std::min(minutes, static_cast<double>(std::numeric_limits<int32_t>::max())));
}
