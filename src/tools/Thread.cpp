#include "tools/Thread.h"

#include <cerrno>
#include <chrono>

#include "tools/Mutex.h"
#include "tools/ThreadBodyGuard.h"

namespace {

struct Launch {
    ThreadFunction function;
    Thread* thread;
};

void* threadEntry(void* data) {
    Launch launch = *static_cast<Launch*>(data);
    delete static_cast<Launch*>(data);
    runThreadBody("Thread", [&] { launch.function(launch.thread); });
    return nullptr;
}

}  // namespace

Thread::Thread() {
    mutex_ = new Mutex();
    data_["mutex"] = mutex_;
}

Thread::Thread(ThreadFunction function) : function_(function) {
    data_["threadfunc"] = reinterpret_cast<void*>(function);
    mutex_ = new Mutex();
    data_["mutex"] = mutex_;
}

Thread::~Thread() {
    if (hasThread_ || running_.load()) stop();
    delete mutex_;
}

void Thread::setThreadFunc(ThreadFunction function) {
    std::lock_guard<std::mutex> guard(dataLock_);
    function_ = function;
    data_["threadfunc"] = reinterpret_cast<void*>(function);
}

void Thread::setData(void* value, const std::string& name) {
    if (name.empty()) return;
    std::lock_guard<std::mutex> guard(dataLock_);
    data_[name] = value;
}

void* Thread::getData(const std::string& name) {
    std::lock_guard<std::mutex> guard(dataLock_);
    auto it = data_.find(name);
    return it == data_.end() ? nullptr : it->second;
}

int Thread::start() {
    // A second thread on the same object would lose the first one's handle.
    if (hasThread_) stop();
    ThreadFunction function;
    {
        std::lock_guard<std::mutex> guard(dataLock_);
        function = function_;
    }
    if (function == nullptr) return EINVAL;
    stopRequested_.store(false);
    auto* launch = new Launch{function, this};
    int result = pthread_create(&thread_, nullptr, threadEntry, launch);
    if (result != 0) {
        delete launch;
        return result;
    }
    hasThread_ = true;
    running_.store(true);
    return 0;
}

void Thread::stop() {
    bool fromItself = hasThread_ && pthread_equal(thread_, pthread_self());
    if (hasThread_) {
        {
            // Under the lock, so a sleeper between its check and its wait
            // cannot miss the wake-up.
            std::lock_guard<std::mutex> guard(wakeLock_);
            stopRequested_.store(true);
        }
        wake_.notify_all();
        if (fromItself) {
            // It cannot wait for itself: it ends when its function sees the
            // request, which therefore stays set.
            pthread_detach(thread_);
        } else {
            pthread_join(thread_, nullptr);
        }
    }
    hasThread_ = false;
    running_.store(false);
    if (!fromItself) stopRequested_.store(false);
}

bool Thread::sleepUnlessStopped(int64_t milliseconds) {
    std::unique_lock<std::mutex> guard(wakeLock_);
    if (milliseconds > 0) {
        wake_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                       [this] { return stopRequested_.load() || wakeRequested_; });
    }
    wakeRequested_ = false;
    return !stopRequested_.load();
}

void Thread::wake() {
    {
        std::lock_guard<std::mutex> guard(wakeLock_);
        wakeRequested_ = true;
    }
    wake_.notify_all();
}

int Thread::lock() { return mutex_->lock(); }

int Thread::unlock() { return mutex_->unlock(); }
