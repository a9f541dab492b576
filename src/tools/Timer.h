#ifndef ZEMB_TOOLS_TIMER_H
#define ZEMB_TOOLS_TIMER_H

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class Thread;

// A periodic timer on its own thread: it calls `tick` once `interval`
// milliseconds have passed since the previous tick began (a long tick
// shortens the wait for the next). Between ticks the thread sleeps until
// the next one is due rather than looking every few milliseconds, so an
// idle player costs one wake-up a tick; a stop cuts the sleep short. A
// subclass whose tick would find nothing to do says so in `hasWork`: its
// thread then sleeps until `wake` tells it that work was queued.
//
// `tick` runs on the timer thread; the subclass guards what it shares. A
// subclass calls `stop` in its own destructor, so that no tick reaches an
// object that is half destroyed.
class Timer {
public:
    // What a timer reads the time from and how it sleeps; tests give one
    // that moves by hand.
    class Clock {
    public:
        virtual ~Clock() = default;
        // Milliseconds.
        virtual int64_t now() = 0;
        // Sleeps that long (until woken, when negative) or until the
        // thread is asked to stop or woken, whichever comes first.
        virtual void sleep(Thread& thread, int64_t milliseconds) = 0;
    };
    // TimeUtility's clock, and sleeps on the thread's own wake-up.
    static Clock& monotonicClock();

    explicit Timer(int interval, Clock& clock = monotonicClock());
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Answers the thread creation result; a failed start leaves it stopped.
    virtual int start();
    // Returns at once, or after the tick that is running.
    virtual void stop();
    virtual bool isRunning() { return running_.load(); }
    virtual void tick() = 0;

    // Work was queued: a timer that sleeps for want of it takes up its
    // ticks again at once. Any thread may call it.
    void wake();

    int getInterval() const { return interval_; }
    // The timer's own named data: a null value or an empty name is ignored.
    void setData(void* value, const std::string& name);
    void* getData(const std::string& name);

protected:
    // False when a tick would do nothing now; the thread then sleeps until
    // `wake`. Called on the timer thread before every tick.
    virtual bool hasWork() { return true; }

private:
    static void* body(void* threadPointer);
    void run(Thread& thread);

    std::map<std::string, void*> data_;
    std::mutex dataLock_;
    const int interval_;
    Clock& clock_;
    std::atomic<bool> running_{false};
    Thread* thread_;
};

#endif
