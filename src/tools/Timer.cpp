#include "tools/Timer.h"

#include "tools/Thread.h"
#include "tools/TimeUtility.h"

namespace {

class MonotonicTimerClock : public Timer::Clock {
public:
    int64_t now() override { return TimeUtility::getCurrentTime(); }
    void sleep(Thread& thread, int64_t milliseconds) override {
        // A wait for work has no end of its own; an hour at a time.
        constexpr int64_t longest = 3600 * 1000;
        thread.sleepUnlessStopped(milliseconds < 0 ? longest : milliseconds);
    }
};

}  // namespace

Timer::Clock& Timer::monotonicClock() {
    static MonotonicTimerClock clock;
    return clock;
}

Timer::Timer(int interval, Clock& clock) : interval_(interval), clock_(clock), thread_(new Thread()) {
    thread_->setThreadFunc(&Timer::body);
    thread_->setData(this, "timer");
}

Timer::~Timer() {
    stop();
    delete thread_;
}

int Timer::start() {
    int result = thread_->start();
    running_.store(result == 0);
    return result;
}

void Timer::stop() {
    thread_->stop();
    running_.store(false);
}

void Timer::wake() { thread_->wake(); }

void Timer::setData(void* value, const std::string& name) {
    if (value == nullptr || name.empty()) return;
    std::lock_guard<std::mutex> guard(dataLock_);
    data_[name] = value;
}

void* Timer::getData(const std::string& name) {
    std::lock_guard<std::mutex> guard(dataLock_);
    auto it = data_.find(name);
    return it == data_.end() ? nullptr : it->second;
}

void* Timer::body(void* threadPointer) {
    auto* thread = static_cast<Thread*>(threadPointer);
    auto* timer = static_cast<Timer*>(thread->getData("timer"));
    if (timer != nullptr) timer->run(*thread);
    return nullptr;
}

void Timer::run(Thread& thread) {
    int64_t last = clock_.now();
    while (!thread.isStopRequested()) {
        if (!hasWork()) {
            // A `wake` between the test and the sleep is kept by the thread,
            // and cuts this sleep short.
            clock_.sleep(thread, -1);
            continue;
        }
        const int64_t now = clock_.now();
        // The difference as an unsigned 32-bit count, as the clock once wrapped.
        const auto elapsed = static_cast<uint32_t>(now - last);
        const auto interval = static_cast<uint32_t>(interval_);
        if (elapsed >= interval) {
            last = now;
            tick();
        } else {
            // A sleep cut short by a wake finds its tick not yet due and
            // sleeps again for the rest.
            clock_.sleep(thread, static_cast<int64_t>(interval - elapsed));
        }
    }
}
