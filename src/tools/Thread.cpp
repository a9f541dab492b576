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

bool isCallingThread(pthread_t thread) { return pthread_equal(thread, pthread_self()) != 0; }

// Whether the calling thread is one of the runs.
bool isRun(const std::vector<pthread_t>& runs) {
    for (pthread_t run : runs) {
        if (isCallingThread(run)) return true;
    }
    return false;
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
    stop();
    {
        // Left only where a run deletes its own Thread: nobody remains to
        // wait for it.
        std::lock_guard<std::mutex> runs(runsLock_);
        if (hasThread_) pthread_detach(thread_);
        for (pthread_t run : earlierRuns_) pthread_detach(run);
    }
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
    std::unique_lock<std::mutex> runs(runsLock_);
    for (;;) {
        // A run that a stop is waiting for starts no successor: the stop
        // came first.
        joined_.wait(runs, [this] { return waitedFor_.empty() || isRun(waitedFor_); });
        if (isRun(waitedFor_)) return ECANCELED;
        if (!hasThread_ || isCallingThread(thread_)) break;
        // A second thread on the same object would lose the first one's
        // handle: the run still held is stopped and waited for first.
        runs.unlock();
        stop();
        runs.lock();
    }
    if (hasThread_) {
        // Started from within the run itself, which ends as its function
        // returns: it is waited for with the new run.
        earlierRuns_.push_back(thread_);
        hasThread_ = false;
    }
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
    std::unique_lock<std::mutex> runs(runsLock_);
    if (hasThread_) {
        {
            // Under the lock, so a sleeper between its check and its wait
            // cannot miss the wake-up.
            std::lock_guard<std::mutex> guard(wakeLock_);
            stopRequested_.store(true);
        }
        wake_.notify_all();
    }
    running_.store(false);
    // A run cannot wait for itself: it ends when its function sees the
    // request, which therefore stays set, and the stop from elsewhere that
    // waits for the runs (under way, or the next) waits for that end.
    const auto itself = [this] { return (hasThread_ && isCallingThread(thread_)) || isRun(waitedFor_); };
    if (itself()) return;
    if (!waitedFor_.empty()) {
        // Another stop already waits for the runs: this one waits with it,
        // never for a run the other has taken. Then every run there was
        // when it was called has ended; one started since (by a start that
        // waited for the same end) is not its to wait for: nobody asked
        // that run to stop.
        joined_.wait(runs, [&] { return waitedFor_.empty() || itself(); });
        return;
    }
    // An earlier run that started the current one may stop it: it waits
    // for the current one, and stays for a later stop itself.
    std::vector<pthread_t> kept;
    for (pthread_t run : earlierRuns_) (isCallingThread(run) ? kept : waitedFor_).push_back(run);
    earlierRuns_ = kept;
    if (hasThread_) waitedFor_.push_back(thread_);
    hasThread_ = false;
    if (!waitedFor_.empty()) {
        // A run waiting for this stop to end must not wait for it now.
        joined_.notify_all();
        const std::vector<pthread_t> ends = waitedFor_;
        runs.unlock();
        for (pthread_t run : ends) pthread_join(run, nullptr);
        runs.lock();
        waitedFor_.clear();
        joined_.notify_all();
    }
    stopRequested_.store(false);
}

bool Thread::hasThread() {
    std::lock_guard<std::mutex> runs(runsLock_);
    return hasThread_;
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
