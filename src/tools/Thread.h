#ifndef ZEMB_TOOLS_THREAD_H
#define ZEMB_TOOLS_THREAD_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class Mutex;

// A thread function receives a pointer to its Thread and answers null.
using ThreadFunction = void* (*)(void*);

// A POSIX thread that runs a plain function. The function finds its objects
// in the thread's named data (stored by the owner before `start`) and polls
// `isStopRequested` between passes, sleeping with TimeUtility::sleep.
class Thread {
public:
    Thread();
    explicit Thread(ThreadFunction function);
    // Stops a running thread first; the named pointers are not deleted.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void setThreadFunc(ThreadFunction function);
    // Stores a pointer under a name, replacing an earlier one; an empty name
    // is ignored. Both argument orders are offered.
    void setData(void* value, const std::string& name);
    void setData(const std::string& name, void* value) { setData(value, name); }
    // The pointer stored under the name, or null.
    void* getData(const std::string& name);

    // Creates the thread and marks it running. Answers the creation result
    // (EINVAL without a function); a failed start leaves it stopped. A thread
    // still running from an earlier start is stopped first and waited for;
    // started from within its own function (a run that starts the next one),
    // the run under way is waited for with the next one by the next stop.
    int start();
    // Sets the stop request and waits for the function to return, then clears
    // the flags; on a thread never started it only clears the flags. Called
    // from within the function itself it cannot wait for itself: it sets the
    // request and marks the thread stopped, and the next stop or start from
    // another thread waits for that function's last call. Two threads may
    // stop it at once: both wait until it has ended; a run started by
    // another thread while they wait (its start waits for the same end) is
    // not theirs, and goes on until the next stop.
    void stop();
    // Whether a run is held that no stop has waited for yet: running, or
    // stopped from within itself and perhaps still in its last call.
    bool hasThread();
    bool isStopRequested() const { return stopRequested_.load(); }
    // For the running function: sleeps that long or until a stop is
    // requested, whichever comes first, so a thread that waits long between
    // passes still stops at once. False when a stop was requested.
    bool sleepUnlessStopped(int64_t milliseconds);
    // Cuts the running function's sleep short (the one under way, or else
    // its next) without asking it to stop: it has something to do at once.
    void wake();
    bool isRunning() const { return running_.load(); }

    int lock();
    int unlock();
    Mutex* getMutex() { return mutex_; }

    void noOperation() {}

private:
    std::map<std::string, void*> data_;
    std::mutex dataLock_;  // the owner and the running function share the map
    Mutex* mutex_ = nullptr;
    ThreadFunction function_ = nullptr;
    std::atomic<bool> stopRequested_{false};
    bool wakeRequested_ = false;  // under wakeLock_
    std::mutex wakeLock_;
    std::condition_variable wake_;
    std::atomic<bool> running_{false};
    // The runs: the current one, and those that started their successor
    // from within themselves and are still to be waited for. Never
    // detached while an owner remains, so no stop joins what another
    // caller lets go.
    std::mutex runsLock_;
    std::condition_variable joined_;
    pthread_t thread_{};
    bool hasThread_ = false;  // under runsLock_, as the rest of the runs
    std::vector<pthread_t> earlierRuns_;
    std::vector<pthread_t> waitedFor_;  // the runs a stop has taken to wait for
};

#endif
