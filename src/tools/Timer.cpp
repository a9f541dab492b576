#include "tools/Timer.h"

#include <cstdint>

#include "tools/Thread.h"
#include "tools/TimeUtility.h"

Timer::Timer(int interval) : interval_(interval), thread_(new Thread()) {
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
    int64_t last = TimeUtility::getCurrentTime();
    while (!thread->isStopRequested()) {
        int64_t now = TimeUtility::getCurrentTime();
        // The difference as an unsigned 32-bit count, as the clock once wrapped.
        if (static_cast<uint32_t>(now - last) >= static_cast<uint32_t>(timer->interval_)) {
            last = now;
            timer->tick();
        } else {
            TimeUtility::sleep(pollStep);
        }
    }
    return nullptr;
}
