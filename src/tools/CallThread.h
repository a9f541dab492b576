#ifndef ZEMB_TOOLS_CALLTHREAD_H
#define ZEMB_TOOLS_CALLTHREAD_H

#include <pthread.h>

class Mutex;
class Runner;

// Runs a Runner's `execute` once per start on a new POSIX thread. Each start
// first waits for the previous run; the destructor waits for the last one.
// There is no way to stop a body: a body that should end early polls a flag
// of its own. Start, join and destruction belong to one owner at a time.
class CallThread {
public:
    CallThread() = default;
    CallThread(Runner* target, void* argument) : target_(target), argument_(argument) {}
    virtual ~CallThread();
    CallThread(const CallThread&) = delete;
    CallThread& operator=(const CallThread&) = delete;

    virtual void noOperation() {}
    // Joins the previous run, then runs the stored target. Answers the thread
    // creation result: 0, or the platform's error number (EINVAL without target).
    virtual int start();
    // Joins the previous run, stores target and argument, then starts.
    virtual int start(Runner* target, void* argument);
    // A new Mutex that the caller owns.
    virtual Mutex* createMutex();

    // Waits until the body of the last start has returned. Called on the
    // thread itself (a body deleting its own CallThread) it lets the thread
    // go instead of waiting for itself.
    void join();
    bool hasThread() const { return hasThread_; }

private:
    Runner* target_ = nullptr;
    void* argument_ = nullptr;
    pthread_t thread_{};
    bool hasThread_ = false;
};

#endif
