#include "mp4/Mpeg4SyncLayerThreadedFilter.h"

#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/media/Chunk.h"

namespace {

const char* const kWorkerError = "Mpeg4SyncLayerThreadedFilter::execute reported an error";

}  // namespace

Mpeg4SyncLayerThreadedFilter::Mpeg4SyncLayerThreadedFilter() { setClassType("Mpeg4SyncLayerThreadedFilter"); }

Mpeg4SyncLayerThreadedFilter::~Mpeg4SyncLayerThreadedFilter() {
    stopWorker();
    dropUnit();
}

bool Mpeg4SyncLayerThreadedFilter::isWorkerRunning() {
    std::lock_guard<std::mutex> guard(lock_);
    return workerRunning_;
}

void Mpeg4SyncLayerThreadedFilter::read(ReadRequest& request) {
    if (firstRead_) {
        firstRead_ = false;
        startWorker(request);
    }
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return unitReady_ || !workerRunning_; });
    if (unitReady_) {
        request.copy(prefetch_);
        unitReady_ = false;
        // The worker reads the next unit.
        changed_.notify_all();
        return;
    }
    request.setReturnedSize(0);
    request.setChunk(nullptr);
    if (!workerError_.empty()) {
        std::string error;
        error.swap(workerError_);
        throw ZembException(error);
    }
}

void Mpeg4SyncLayerThreadedFilter::reset() {
    stopWorker();
    dropUnit();
    Mpeg4SyncLayerFilter::reset();
    firstRead_ = true;
    std::lock_guard<std::mutex> guard(lock_);
    workerError_.clear();
}

void Mpeg4SyncLayerThreadedFilter::startWorker(const ReadRequest& request) {
    stopWorker();
    {
        std::lock_guard<std::mutex> guard(lock_);
        prefetch_.copy(request);
        prefetch_.setChunk(nullptr);
        stopRequested_ = false;
        // Running from before the start, so a reader that finds it not
        // running knows that it has ended, whether or not it delivered.
        workerRunning_ = true;
    }
    if (worker_.start(this, nullptr) != 0) {
        std::lock_guard<std::mutex> guard(lock_);
        workerRunning_ = false;
        throw ZembException("Mpeg4SyncLayerThreadedFilter::read() cannot start its worker thread");
    }
}

void Mpeg4SyncLayerThreadedFilter::stopWorker() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopRequested_ = true;
        changed_.notify_all();
    }
    worker_.join();
}

void Mpeg4SyncLayerThreadedFilter::dropUnit() {
    std::lock_guard<std::mutex> guard(lock_);
    if (unitReady_) releaseChunk(prefetch_.getChunk(), getPool());
    unitReady_ = false;
    prefetch_.setChunk(nullptr);
}

// No exception leaves the thread: a failure ends the worker as the end of
// the track would, and the caller's next read reports it.
void Mpeg4SyncLayerThreadedFilter::execute(void*) {
    std::string error;
    try {
        prefetch();
    } catch (const ZembException& e) {
        error = std::string(kWorkerError) + ": " + e.getMessage();
    } catch (...) {
        error = "StreamSourceThreadedFilter::execute caught something";
    }
    if (!error.empty()) writeProcessLog(error);
    // Told under the lock: the owner goes only after joining this thread,
    // which may be waiting for this very change.
    std::lock_guard<std::mutex> guard(lock_);
    workerError_ = error;
    workerRunning_ = false;
    changed_.notify_all();
}

void Mpeg4SyncLayerThreadedFilter::prefetch() {
    ReadRequest pattern;
    {
        std::lock_guard<std::mutex> guard(lock_);
        pattern.copy(prefetch_);
    }
    for (;;) {
        ReadRequest unit;
        unit.copy(pattern);
        Mpeg4SyncLayerFilter::read(unit);
        if (unit.getReturnedSize() < 1 || !handOver(unit)) return;
    }
}

bool Mpeg4SyncLayerThreadedFilter::handOver(const ReadRequest& unit) {
    std::unique_lock<std::mutex> guard(lock_);
    // Ready even when a stop came during the read: the stop gives it back.
    prefetch_.copy(unit);
    unitReady_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return !unitReady_ || stopRequested_; });
    return !stopRequested_;
}
