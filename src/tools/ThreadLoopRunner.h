#ifndef ZEMB_TOOLS_THREADLOOPRUNNER_H
#define ZEMB_TOOLS_THREADLOOPRUNNER_H

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "framework/GraphNode.h"
#include "tools/CallThread.h"
#include "tools/Runner.h"

// Told when a loop of a ThreadLoopRunner has ended (on the loop's thread).
class ThreadLoopFinishListener {
public:
    virtual ~ThreadLoopFinishListener() = default;
    virtual void loopFinished() = 0;
};

// Repeats `step` on its own CallThread: once per start, or, when repeating,
// until `stop`. A subclass calls `stop` in its own destructor.
//
// A loop counts as running until its finish report has returned, so an
// owner that is its own finish listener may go once `stop` returns.
class ThreadLoopRunner : public Runner, public GraphNode {
public:
    ThreadLoopRunner() = default;
    ThreadLoopRunner(ThreadLoopFinishListener* finishListener, bool repeat)
        : finishListener_(finishListener), repeat_(repeat) {}
    ~ThreadLoopRunner() override;

    // Waits until no loop runs and no stop is under way (a stop that came
    // first ends its loop before the next begins), then starts one; answers
    // the thread creation result. From within its own loop (the finish
    // report) the loop runs again on its thread once the report has
    // returned (0), unless a stop is under way, which comes first
    // (ECANCELED).
    int start();
    // Asks the loop to end and waits until it has, its finish report
    // included. From within a step or the report it waits for every loop
    // but its own.
    void stop();
    bool isIdle() const { return loops_.load() == 0; }

    void setRepeat(bool repeat) { repeat_.store(repeat); }
    bool isRepeat() const { return repeat_.load(); }
    void setFinishListener(ThreadLoopFinishListener* listener) { finishListener_.store(listener); }

    void execute(void* argument) override;
    // The work of one pass.
    virtual void step() {}

private:
    // The loop's passes until a stop, or one pass.
    void runLoop();

    std::atomic<bool> stopRequested_{false};
    // Loops started whose last report has not yet returned (0 or 1);
    // changed under requestLock_.
    std::atomic<int> loops_{0};
    // Raises and clears the stop request against a start; starts and stops
    // wait on `changed_` for the loops and the stops to end.
    std::mutex requestLock_;
    std::condition_variable changed_;
    int stopping_ = 0;      // stops under way, under requestLock_
    bool runAgain_ = false;  // a start from within the loop, under requestLock_
    std::atomic<ThreadLoopFinishListener*> finishListener_{nullptr};
    std::atomic<bool> repeat_{false};
    // Last, so it is destroyed first: it joins the last loop while the lock
    // that loop last touched still exists.
    CallThread callThread_;
};

#endif
