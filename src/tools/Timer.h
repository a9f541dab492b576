#ifndef ZEMB_TOOLS_TIMER_H
#define ZEMB_TOOLS_TIMER_H

#include <atomic>
#include <map>
#include <mutex>
#include <string>

class Thread;

// A periodic timer on its own thread: the thread wakes every 5 ms and calls
// `tick` once `interval` milliseconds have passed since the previous tick.
// `tick` runs on the timer thread; the subclass guards what it shares. A
// subclass calls `stop` in its own destructor, so that no tick reaches an
// object that is half destroyed.
class Timer {
public:
    static constexpr int pollStep = 5;

    explicit Timer(int interval);
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Answers the thread creation result; a failed start leaves it stopped.
    virtual int start();
    // Returns within about one poll step, or after the tick that is running.
    virtual void stop();
    virtual bool isRunning() { return running_.load(); }
    virtual void tick() = 0;

    int getInterval() const { return interval_; }
    // The timer's own named data: a null value or an empty name is ignored.
    void setData(void* value, const std::string& name);
    void* getData(const std::string& name);

private:
    static void* body(void* threadPointer);

    std::map<std::string, void*> data_;
    std::mutex dataLock_;
    const int interval_;
    std::atomic<bool> running_{false};
    Thread* thread_;
};

#endif
