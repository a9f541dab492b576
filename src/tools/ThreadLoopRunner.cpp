#include "tools/ThreadLoopRunner.h"

#include "tools/TimeUtility.h"

ThreadLoopRunner::~ThreadLoopRunner() { stop(); }

int ThreadLoopRunner::start() {
    while (!idle_.load()) TimeUtility::sleep(1);
    stopRequested_.store(false);
    // Marked busy before the thread exists: a loop that ends at once must
    // not leave `start` waiting for a busy state it never sees.
    idle_.store(false);
    int result = callThread_.start(this, nullptr);
    if (result != 0) idle_.store(true);
    return result;
}

void ThreadLoopRunner::stop() {
    stopRequested_.store(true);
    while (!idle_.load()) TimeUtility::sleep(1);
}

void ThreadLoopRunner::execute(void*) {
    idle_.store(false);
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
    // The owner may go away once idle is set: read the listener first.
    ThreadLoopFinishListener* listener = finishListener_.load();
    idle_.store(true);
    if (listener != nullptr) listener->loopFinished();
}
