#ifndef ZEMB_TOOLS_THREADLOOPRUNNER_H
#define ZEMB_TOOLS_THREADLOOPRUNNER_H

#include <atomic>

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
class ThreadLoopRunner : public Runner, public GraphNode {
public:
    ThreadLoopRunner() = default;
    ThreadLoopRunner(ThreadLoopFinishListener* finishListener, bool repeat)
        : finishListener_(finishListener), repeat_(repeat) {}
    ~ThreadLoopRunner() override;

    // Waits until no loop runs, then starts one. Answers the thread creation
    // result.
    int start();
    // Asks the loop to end and waits until it has.
    void stop();
    bool isIdle() const { return idle_.load(); }

    void setRepeat(bool repeat) { repeat_.store(repeat); }
    bool isRepeat() const { return repeat_.load(); }
    void setFinishListener(ThreadLoopFinishListener* listener) { finishListener_.store(listener); }

    void execute(void* argument) override;
    // The work of one pass.
    virtual void step() {}

private:
    CallThread callThread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> idle_{true};
    std::atomic<ThreadLoopFinishListener*> finishListener_{nullptr};
    std::atomic<bool> repeat_{false};
};

#endif
