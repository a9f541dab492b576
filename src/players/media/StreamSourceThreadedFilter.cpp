/*
 * Decouples stream reading from consumption with two memory blocks that change places: a reader
 * thread fills one while the consumer drains the other. While the thread runs, the stream, its
 * position and the block fields belong to it; the consumer may touch them only after seeing
 * blockReady_ or finished_, or after stopping the thread. Seeks within the held block just move an
 * offset. Other valid seeks that the read buffer cannot answer stop the thread, reposition the
 * stream and start a new run. Errors on the thread are stored as text and thrown from the
 * consumer's next read that finds no bytes left.
 */
#include "players/media/StreamSourceThreadedFilter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/media/ReadRequest.h"
#include "tools/TimeUtility.h"
#include "players/media/MediaException.h"

namespace {
constexpr int32_t kSmallestBlock = 1000;
const char* const kReadError = "StreamSourceThreadedFilter::execute reported an error";
const char* const kUnexpected = "StreamSourceThreadedFilter::execute caught something";
}  // namespace

StreamSourceThreadedFilter::StreamSourceThreadedFilter()
    : readAhead_(std::make_unique<MemoryBuffer>()), held_(std::make_unique<MemoryBuffer>()) {
    setClassType("StreamSourceThreadedFilter");
    growBlocks();
}

StreamSourceThreadedFilter::StreamSourceThreadedFilter(Filter* inputFilter, std::unique_ptr<std::istream> stream,
                                                       int32_t maxBufferSize, bool bufferReads)
    : StreamSourceFilter(inputFilter, std::move(stream), maxBufferSize, bufferReads),
      readAhead_(std::make_unique<MemoryBuffer>()),
      held_(std::make_unique<MemoryBuffer>()) {
    setClassType("StreamSourceThreadedFilter");
    growBlocks();
    // Started last, because the reader writes into the block that growBlocks has just allocated.
    if (stream_ != nullptr) startReadAhead();
}

// The thread uses the stream and the blocks, so it must have ended before they are destroyed.
StreamSourceThreadedFilter::~StreamSourceThreadedFilter() { stopReadAhead(); }

// A maximum buffer size of 200 gives blocks of 1000 bytes, one of 4096 gives 4096.
int32_t StreamSourceThreadedFilter::blockSize() const { return std::max(kSmallestBlock, getMaxBufferSize()); }

void StreamSourceThreadedFilter::growBlocks() {
    const auto size = static_cast<uint32_t>(blockSize());
    // Blocks only grow; when both are large enough a running reader is left undisturbed.
    if (readAhead_->getData() != nullptr && readAhead_->getSize() >= size && held_->getData() != nullptr &&
        held_->getSize() >= size) {
        return;
    }
    // The reader must not be writing while its buffer is replaced; the held
    // bytes are kept.
    const bool wasActive = active_;
    stopReadAhead();
    held_->setLength(static_cast<uint32_t>(heldLength_));
    const int heldResult = held_->getData() == nullptr ? held_->allocate(size) : held_->resize(size);
    readAhead_->deallocate();
    if (heldResult != 0 || readAhead_->allocate(size) != 0) {
        throw MediaMemoryException("StreamSourceThreadedFilter cannot allocate blocks of " + std::to_string(size) + " bytes");
    }
    // A block read ahead but not yet taken went with the old buffer, so reading resumes right
    // behind the held bytes: a held block of 1000 bytes at 5000 continues at 6000.
    if (wasActive && positionStream(heldStart_ + heldLength_)) startReadAhead();
}

void StreamSourceThreadedFilter::init() {
    StreamSourceFilter::init();
    growBlocks();
}

void StreamSourceThreadedFilter::setInputStream(std::unique_ptr<std::istream> stream) {
    // Must come before attachStream, which destroys the old stream that the reader may still be
    // using.
    reset();
    attachStream(std::move(stream));
    if (stream_ != nullptr) startReadAhead();
}

void StreamSourceThreadedFilter::reset() {
    stopReadAhead();
    // With this false, seekTo cannot mistake the empty block at position 0 for bytes at hand, so a
    // seek to 0 restarts the reader.
    active_ = false;
    blockTaken_.store(false);
    blockReady_.store(false);
    streamPosition_ = 0;
    blockEnd_ = 0;
    blockStart_ = 0;
    heldStart_ = 0;
    heldLength_ = 0;
    heldOffset_ = 0;
    readerError_.clear();
    StreamSourceFilter::reset();
}

void StreamSourceThreadedFilter::startReadAhead() {
    // The earlier run must be over before its flags are cleared, or it could miss its stop
    // request.
    stopReadAhead();
    active_ = true;
    if (stream_ == nullptr) return;
    stopRequested_.store(false);
    blockTaken_.store(false);
    blockReady_.store(false);
    readerError_.clear();
    // Cleared here, not by the thread: a finished flag seen after this point
    // always belongs to the run started below.
    finished_.store(false, std::memory_order_release);
    if (readerThread_.start(this, nullptr) != 0) {
        readerError_ = "StreamSourceThreadedFilter::startReadAhead could not start its reader thread";
        writeProcessLog(readerError_);
        // Marks the run as ended, so that readSource reports the error and stopReadAhead does not
        // wait for a thread that never ran.
        finished_.store(true, std::memory_order_release);
        return;
    }
    while (!blockReady_.load(std::memory_order_acquire) && !finished_.load(std::memory_order_acquire)) {
        TimeUtility::sleep(pollMilliseconds);
    }
}

void StreamSourceThreadedFilter::stopReadAhead() {
    if (!finished_.load(std::memory_order_acquire)) {
        // A reader waiting for its block to be taken sees this at its next poll; one inside a
        // stream read finishes that read first.
        stopRequested_.store(true, std::memory_order_release);
        while (!finished_.load(std::memory_order_acquire)) TimeUtility::sleep(pollMilliseconds);
    }
    // Also needed when the run ended by itself: finished_ is set while the thread is still on its
    // way out.
    readerThread_.join();
}

void StreamSourceThreadedFilter::execute(void*) {
    try {
        // Nothing may escape from here: without finished_ being set below, the consumer and
        // stopReadAhead would poll forever.
        readBlocks();
    } catch (const ZembException& e) {
        readerError_ = kUnexpected;
        writeProcessLog(std::string(kUnexpected) + ": " + e.getMessage());
    } catch (...) {
        readerError_ = kUnexpected;
        writeProcessLog(kUnexpected);
    }
    // Withdraws a block that a stop left untaken. Cleared before finished_ is set, so whoever sees
    // the run ended does not find a stale block.
    blockReady_.store(false, std::memory_order_release);
    finished_.store(true, std::memory_order_release);
}

void StreamSourceThreadedFilter::readBlocks() {
    while (!stopRequested_.load(std::memory_order_acquire)) {
        blockStart_ = blockEnd_ = streamPosition_;
        // With blocks of 1000 bytes, a limit of 2500 and the position at 2000, 500 bytes are read;
        // at the limit the run ends.
        const int64_t count =
            std::min<int64_t>(readAhead_->getSize(), readLimit_.load() - streamPosition_);
        if (count <= 0) return;
        stream_->read(reinterpret_cast<char*>(readAhead_->getData()), static_cast<std::streamsize>(count));
        const int64_t got = static_cast<int64_t>(stream_->gcount());
        // A short read at the end of the stream leaves its fail bits set, so the next round gets 0
        // bytes and ends here without an error.
        if (got <= 0) {
            if (stream_->bad()) {
                readerError_ = kReadError;
                writeProcessLog(kReadError);
            }
            return;
        }
        blockLength_ = static_cast<int32_t>(got);
        streamPosition_ += got;
        blockEnd_ = streamPosition_;
        // Set after the block's bytes, start and length are in place; the release order makes them
        // visible to the consumer that sees the flag.
        blockReady_.store(true, std::memory_order_release);
        if (!waitUntilTaken()) return;
    }
}

bool StreamSourceThreadedFilter::waitUntilTaken() {
    while (!blockTaken_.load(std::memory_order_acquire)) {
        if (stopRequested_.load(std::memory_order_acquire)) return false;
        TimeUtility::sleep(pollMilliseconds);
    }
    blockTaken_.store(false, std::memory_order_relaxed);
    return true;
}

void StreamSourceThreadedFilter::takeBlock() {
    // The reader does not touch its buffer until it sees the block taken, so
    // the two buffers can change places.
    std::swap(held_, readAhead_);
    heldStart_ = blockStart_;
    heldLength_ = blockLength_;
    heldOffset_ = 0;
    // Cleared before blockTaken_ is set: the other way round, the reader could announce its next
    // block and have that flag wiped.
    blockReady_.store(false, std::memory_order_relaxed);
    blockTaken_.store(true, std::memory_order_release);
}

void StreamSourceThreadedFilter::readSource(ReadRequest& request) {
    request.setReturnedSize(0);
    const int32_t wanted = request.getRequestedSize();
    if (wanted <= 0 || request.getBuffer() == nullptr) return;
    for (;;) {
        if (heldOffset_ < heldLength_) {
            // A lowered read limit also ends the bytes already read ahead.
            const int64_t allowed = getReadLimit() - (heldStart_ + heldOffset_);
            // With 300 bytes wanted and 100 left in the held block, 100 are returned; blocks are
            // not joined within one read.
            const auto count = static_cast<int32_t>(std::min<int64_t>({wanted, heldLength_ - heldOffset_, allowed}));
            if (count <= 0) return;
            std::memcpy(request.getBuffer(), held_->getData() + heldOffset_, static_cast<size_t>(count));
            heldOffset_ += count;
            addSourceCount(count);
            request.setReturnedSize(count);
            return;
        }
        if (blockReady_.load(std::memory_order_acquire)) {
            takeBlock();
            continue;
        }
        if (finished_.load(std::memory_order_acquire)) {
            if (blockReady_.load(std::memory_order_acquire)) continue;
            if (!readerError_.empty()) {
                std::string error;
                // Emptied as it is thrown, so the error is raised once and later reads return 0
                // bytes.
                error.swap(readerError_);
                throw ZembException(error);
            }
            return;
        }
        TimeUtility::sleep(pollMilliseconds);
    }
}

int64_t StreamSourceThreadedFilter::restartAt(int64_t position) {
    // The stream may be moved only when no reader is using it.
    stopReadAhead();
    dropBuffer();
    if (!positionStream(position)) {
        // The stream refused: nothing is at hand and nothing is read ahead.
        heldStart_ = streamPosition_;
        heldLength_ = 0;
        heldOffset_ = 0;
        return -1;
    }
    heldStart_ = position;
    heldLength_ = 0;
    heldOffset_ = 0;
    blockStart_ = blockEnd_ = position;
    startReadAhead();
    // The stream position belongs to the reader thread from here on.
    return position;
}

int64_t StreamSourceThreadedFilter::seekTo(int64_t target) {
    if (target < 0 || target > getReadLimit()) return -1;
    if (getBufferReads() && moveInsideBuffer(target)) return target;
    // The end of the held block counts as at hand: for 1000 bytes at 2000, a seek to 3000 sets the
    // offset to 1000 and the next read takes the block read ahead, which starts there.
    if (active_ && target >= heldStart_ && target <= heldStart_ + heldLength_) {
        dropBuffer();
        heldOffset_ = static_cast<int32_t>(target - heldStart_);
        return target;
    }
    return restartAt(target);
}

int64_t StreamSourceThreadedFilter::seekFromBeginning(int64_t position) { return seekTo(position); }

int64_t StreamSourceThreadedFilter::seekRelative(int64_t offset) {
    int64_t target = -1;
    // Only the arithmetic is checked here, hence the widest bound; seekTo applies the read limit.
    if (!targetInRange(nextByte(), offset, std::numeric_limits<int64_t>::max(), &target)) return -1;
    return seekTo(target);
}
