#include "tools/ThreadLoopRunner.h"

#include <cerrno>

namespace {

// The runner whose loop the calling thread runs, if any.
thread_local const ThreadLoopRunner* ownLoop = nullptr;

}  // namespace

ThreadLoopRunner::~ThreadLoopRunner() {
    stop();
    // Destroyed from within its own report: the loop touches nothing of it
    // once the report returns.
    if (ownLoop == this) ownLoop = nullptr;
}

int ThreadLoopRunner::start() {
    if (ownLoop == this) {
        // From within its own loop (its report): the loop runs again on its
        // thread once the report has returned, unless a stop came first.
        std::lock_guard<std::mutex> guard(requestLock_);
        if (stopping_ > 0) return ECANCELED;
        stopRequested_.store(false);
        runAgain_ = true;
        return 0;
    }
    std::unique_lock<std::mutex> guard(requestLock_);
    // A stop under way waits for the loop it asked to end; a loop started
    // meanwhile, with the request cleared, it would wait for in vain.
    changed_.wait(guard, [this] { return loops_.load() == 0 && stopping_ == 0; });
    stopRequested_.store(false);
    // Counted before the thread exists: a loop that ends at once must not
    // leave a stop waiting for a loop it never sees.
    loops_.fetch_add(1);
    // Under the lock, so a start from elsewhere finds the thread started.
    const int result = callThread_.start(this, nullptr);
    if (result != 0) {
        loops_.fetch_sub(1);
        changed_.notify_all();
    }
    return result;
}

void ThreadLoopRunner::stop() {
    std::unique_lock<std::mutex> guard(requestLock_);
    ++stopping_;
    stopRequested_.store(true);
    runAgain_ = false;
    // A loop cannot wait for itself.
    const int own = ownLoop == this ? 1 : 0;
    changed_.wait(guard, [this, own] { return loops_.load() <= own; });
    --stopping_;
    // A start waits for the stops to end.
    changed_.notify_all();
}

void ThreadLoopRunner::execute(void*) {
    ownLoop = this;
    for (bool again = true; again;) {
        runLoop();
        ThreadLoopFinishListener* listener = finishListener_.load();
        if (listener != nullptr) listener->loopFinished();
        // The report deleted the runner: nothing of it is left to touch.
        if (ownLoop != this) return;
        std::lock_guard<std::mutex> guard(requestLock_);
        again = runAgain_;
        runAgain_ = false;
    }
    ownLoop = nullptr;
    // Last: the owner may go as soon as no loop is counted (and joins this
    // thread before the lock goes).
    std::lock_guard<std::mutex> guard(requestLock_);
    loops_.fetch_sub(1);
    changed_.notify_all();
}

void ThreadLoopRunner::runLoop() {
    try {
        do {
            try {
                step();
            } catch (...) {
                // Made for its log line; the loop ends here.
                ZembException failure("ThreadLoopRunner::execute reported an error");
                stopRequested_.store(true);
            }
            if (!repeat_.load()) stopRequested_.store(true);
        } while (!stopRequested_.load());
    } catch (...) {
        ZembException failure("ThreadLoopRunner::execute loop ended by an error");
    }
}
