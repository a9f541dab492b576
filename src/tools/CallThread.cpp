/*
 * Runs a Runner on a POSIX thread, with hasThread_ recording whether that thread still has to be
 * joined. Target and argument travel in a heap Launch, which callThreadEntry owns once the thread
 * exists.
 */
#include "tools/CallThread.h"

#include <cerrno>
#include <memory>

#include "tools/Mutex.h"
#include "tools/Runner.h"
#include "tools/ThreadBodyGuard.h"

namespace {

// What the new thread needs; the thread never touches its CallThread, which
// may be gone before the body returns.
struct Launch {
    Runner* target;
    void* argument;
};

void* callThreadEntry(void* data) {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
    runThreadBody("CallThread", [&] { launch->target->execute(launch->argument); });
    return nullptr;
}

}  // namespace

CallThread::~CallThread() { join(); }

void CallThread::join() {
    if (!hasThread_) return;
    // Cleared first, because a thread may be joined or detached only once.
    hasThread_ = false;
    if (pthread_equal(thread_, pthread_self())) {
        pthread_detach(thread_);
        return;
    }
    pthread_join(thread_, nullptr);
}

int CallThread::start(Runner* target, void* argument) {
    join();
    target_ = target;
    argument_ = argument;
    return start();
}

int CallThread::start() {
    join();
    if (target_ == nullptr) return EINVAL;
    auto* launch = new Launch{target_, argument_};
    int result = pthread_create(&thread_, nullptr, callThreadEntry, launch);
    if (result != 0) {
        // No thread came into being to take launch over, so it is freed here.
        delete launch;
        return result;
    }
    hasThread_ = true;
    return 0;
}

Mutex* CallThread::createMutex() { return new Mutex(); }
