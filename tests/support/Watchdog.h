#ifndef ZEMB_TESTS_SUPPORT_WATCHDOG_H
#define ZEMB_TESTS_SUPPORT_WATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Ends the test program when a test does not finish in time, so a deadlock
// fails at once with a message saying what hung instead of hanging the
// suite until its time-out.
class Watchdog {
public:
    Watchdog(const std::string& what, int seconds)
        : thread_([this, what, seconds] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
              std::unique_lock<std::mutex> lock(lock_);
              if (!wake_.wait_until(lock, deadline, [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: %s did not finish within %d s (deadlock?)\n", what.c_str(),
                               seconds);
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

#endif
