#include "mp4/Mpeg4SyncLayerThreadedFilter.h"

#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/media/Chunk.h"
#include "tools/TimeUtility.h"

namespace {

const char* const kWorkerError = "Mpeg4SyncLayerThreadedFilter::execute reported an error";

}  // namespace

Mpeg4SyncLayerThreadedFilter::Mpeg4SyncLayerThreadedFilter() { setClassType("Mpeg4SyncLayerThreadedFilter"); }

Mpeg4SyncLayerThreadedFilter::~Mpeg4SyncLayerThreadedFilter() {
    stopWorker();
    if (unitReady_.load(std::memory_order_acquire)) releaseChunk(prefetch_.getChunk(), getPool());
}

void Mpeg4SyncLayerThreadedFilter::read(ReadRequest& request) {
    if (firstRead_) {
        firstRead_ = false;
        prefetch_.copy(request);
        prefetch_.setChunk(nullptr);
        startWorker();
    }
    for (;;) {
        if (unitReady_.load(std::memory_order_acquire)) break;
        if (idle_.load(std::memory_order_acquire)) {
            request.setReturnedSize(0);
            request.setChunk(nullptr);
            if (!workerError_.empty()) {
                std::string error;
                error.swap(workerError_);
                throw ZembException(error);
            }
            return;
        }
        TimeUtility::sleep(pollMilliseconds);
    }
    unitReady_.store(false, std::memory_order_relaxed);
    request.copy(prefetch_);
    consumed_.store(true, std::memory_order_release);
}

void Mpeg4SyncLayerThreadedFilter::reset() {
    stopWorker();
    if (unitReady_.load(std::memory_order_acquire)) releaseChunk(prefetch_.getChunk(), getPool());
    prefetch_.setChunk(nullptr);
    Mpeg4SyncLayerFilter::reset();
    firstRead_ = true;
    unitReady_.store(false, std::memory_order_relaxed);
    consumed_.store(false, std::memory_order_relaxed);
    workerError_.clear();
}

// Idle is cleared before the worker starts, so that idle afterwards means
// that the worker has ended, whether or not it delivered a unit.
void Mpeg4SyncLayerThreadedFilter::startWorker() {
    stopWorker();
    stopRequested_.store(false, std::memory_order_relaxed);
    idle_.store(false, std::memory_order_release);
    if (worker_.start(this, nullptr) != 0) {
        idle_.store(true, std::memory_order_release);
        throw ZembException("Mpeg4SyncLayerThreadedFilter::read() cannot start its worker thread");
    }
    while (!unitReady_.load(std::memory_order_acquire) && !idle_.load(std::memory_order_acquire)) {
        TimeUtility::sleep(startPollMilliseconds);
    }
}

void Mpeg4SyncLayerThreadedFilter::stopWorker() {
    stopRequested_.store(true, std::memory_order_release);
    while (!idle_.load(std::memory_order_acquire)) TimeUtility::sleep(pollMilliseconds);
    worker_.join();
}

// No exception leaves the thread: a failure ends the worker as the end of
// the track would, and the caller's next read reports it.
void Mpeg4SyncLayerThreadedFilter::execute(void*) {
    try {
        prefetch();
    } catch (const ZembException& e) {
        workerError_ = std::string(kWorkerError) + ": " + e.getMessage();
        writeProcessLog(workerError_);
    } catch (...) {
        workerError_ = "StreamSourceThreadedFilter::execute caught something";
        writeProcessLog(workerError_);
    }
    idle_.store(true, std::memory_order_release);
}

void Mpeg4SyncLayerThreadedFilter::prefetch() {
    ReadRequest pattern;
    pattern.copy(prefetch_);
    do {
        prefetch_.copy(pattern);
        Mpeg4SyncLayerFilter::read(prefetch_);
        if (prefetch_.getReturnedSize() < 1) {
            unitReady_.store(false, std::memory_order_release);
            return;
        }
        unitReady_.store(true, std::memory_order_release);
        if (!waitUntilConsumed()) return;
    } while (!stopRequested_.load(std::memory_order_acquire));
}

bool Mpeg4SyncLayerThreadedFilter::waitUntilConsumed() {
    while (!consumed_.load(std::memory_order_acquire)) {
        if (stopRequested_.load(std::memory_order_acquire)) return false;
        TimeUtility::sleep(pollMilliseconds);
    }
    consumed_.store(false, std::memory_order_relaxed);
    return true;
}
