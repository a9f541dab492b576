#ifndef ZEMB_TESTS_CONTROL_CONTROLTESTSUPPORT_H
#define ZEMB_TESTS_CONTROL_CONTROLTESTSUPPORT_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/EnumMessages.h"
#include "framework/Listener.h"
#include "framework/ZembException.h"
#include "players/control/PlayerEnumMessages.h"
#include "players/media/MediaOpenRequest.h"
#include "players/media/PlaybackFacadeInterface.h"
#include "players/media/ViewInfo.h"
#include "support/Watchdog.h"
#include "tools/CallThread.h"

// The player's message table as the process-wide one, for the lifetime of a
// test (asynchronous event sources need it for their log lines).
class PlayerMessagesScope {
public:
    PlayerMessagesScope() : previous_(enumMessages.exchange(&table_)) {}
    ~PlayerMessagesScope() { enumMessages.store(previous_); }
    std::string name(int32_t id) { return table_.getName(id); }

private:
    PlayerEnumMessages table_;
    EnumMessages* previous_;
};

// "NAME payload" of an event, for readable comparisons.
inline std::string describe(const Event& event) {
    static PlayerEnumMessages names;
    return names.getName(event.getId()) + " [" + event.getPayload() + "]";
}

inline std::vector<std::string> describe(const std::vector<Event>& events) {
    std::vector<std::string> lines;
    for (const Event& event : events) lines.push_back(describe(event));
    return lines;
}

// Keeps every event it receives; usable from any thread. Told to hold a
// message, it records it and then keeps the delivering thread until it is
// released, as a slow listener would.
class Recorder : public Listener {
public:
    void propertyChange(Event event) override {
        std::unique_lock<std::mutex> lock(lock_);
        events_.push_back(event);
        if (event.getId() != holdId_) return;
        holding_ = true;
        released_.wait(lock, [this] { return holdId_ == 0; });
        holding_ = false;
    }
    void holdAt(int32_t id) {
        std::lock_guard<std::mutex> guard(lock_);
        holdId_ = id;
    }
    void release() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            holdId_ = 0;
        }
        released_.notify_all();
    }
    bool isHolding() {
        std::lock_guard<std::mutex> guard(lock_);
        return holding_;
    }
    std::vector<Event> events() {
        std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }
    size_t count() {
        std::lock_guard<std::mutex> guard(lock_);
        return events_.size();
    }
    std::vector<Event> since(size_t first) {
        std::lock_guard<std::mutex> guard(lock_);
        if (first >= events_.size()) return {};
        return std::vector<Event>(events_.begin() + static_cast<std::ptrdiff_t>(first), events_.end());
    }

private:
    std::mutex lock_;
    std::condition_variable released_;
    std::vector<Event> events_;
    int32_t holdId_ = 0;
    bool holding_ = false;
};

// Polls the condition until it holds or the time runs out.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The text form of the exception the fake facade throws.
inline std::string facadeFailureText(const std::string& message) {
    ZembException e(ExceptionType::errorStop, "facadeFailure", message);
    return e.toText();
}

// A playback facade that records its calls. It can be told to answer open
// with false, to throw from one operation, or to hold an operation at a gate
// until the test opens it. A successful open fills the kept view information
// as the real facade does.
class FakeFacade : public PlaybackFacadeInterface {
public:
    FakeFacade() { setClassType("FakeFacade"); }
    ~FakeFacade() override { openAllGates(); }

    bool open(const MediaOpenRequest& request) override {
        call("open", std::to_string(request.getFileType()) + " " + request.getFileName());
        std::lock_guard<std::mutex> guard(lock_);
        if (!openResult_ || viewInfo_ == nullptr) return false;
        viewInfo_->setVideoWidth(320);
        viewInfo_->setVideoHeight(240);
        viewInfo_->setDisplayWidth(320);
        viewInfo_->setDisplayHeight(180);
        viewInfo_->setColorKey(-1);
        viewInfo_->setTotalTime(totalTime);
        isOpen_ = true;
        return true;
    }
    std::string getOpenFailure() const override { return openFailure; }
    bool close() override {
        call("close", "");
        std::lock_guard<std::mutex> guard(lock_);
        const bool was = isOpen_;
        isOpen_ = false;
        return was;
    }
    bool play() override { return call("play", ""), false; }
    bool trickPlay(int direction) override { return call("trickPlay", std::to_string(direction)), true; }
    bool start() override { return call("start", ""), true; }
    bool pause() override { return call("pause", ""), true; }
    // The user's pause: recorded apart, held and failed as "pause".
    bool pauseWithTheSound() override { return call("pause", "with the sound"), true; }
    // The user's stop: recorded apart, held and failed as "pause".
    bool pauseDroppingTheSound() override { return call("pause", "dropping the sound"), true; }
    bool seek(double percent) override {
        char text[32];
        std::snprintf(text, sizeof text, "%g", percent);
        return call("seek", text), false;
    }
    bool reportPosition() override { return call("reportPosition", ""), true; }
    void setVisible(bool visible) override { call("setVisible", visible ? "1" : "0"); }
    bool applyViewInfo(ViewInfo* viewInfo) override {
        call("applyViewInfo", viewInfo == nullptr ? "none" : "record");
        std::lock_guard<std::mutex> guard(lock_);
        if (viewInfo != nullptr) viewInfo_ = viewInfo;
        if (viewInfo_ != nullptr) applied_.push_back(viewInfo_->toText());
        return true;
    }

    void setOpenResult(bool result) {
        std::lock_guard<std::mutex> guard(lock_);
        openResult_ = result;
    }
    void failOn(const std::string& operation, const std::string& message) {
        std::lock_guard<std::mutex> guard(lock_);
        failures_[operation] = message;
    }
    void clearFailures() {
        std::lock_guard<std::mutex> guard(lock_);
        failures_.clear();
    }
    void closeGate(const std::string& operation) {
        std::lock_guard<std::mutex> guard(lock_);
        gates_.insert(operation);
    }
    void openGate(const std::string& operation) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            gates_.erase(operation);
        }
        gateChanged_.notify_all();
    }
    void openAllGates() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            gates_.clear();
        }
        gateChanged_.notify_all();
    }
    // Whether a call is waiting at a gate now.
    bool isHeldAtGate() {
        std::lock_guard<std::mutex> guard(lock_);
        return waiting_ > 0;
    }
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    std::vector<std::string> takeCalls() {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::string> taken;
        taken.swap(calls_);
        return taken;
    }
    // The text of the kept record at each applyViewInfo.
    std::vector<std::string> applied() {
        std::lock_guard<std::mutex> guard(lock_);
        return applied_;
    }

    int32_t totalTime = 93;
    // What getOpenFailure answers.
    std::string openFailure;

private:
    void call(const std::string& operation, const std::string& argument) {
        std::unique_lock<std::mutex> lock(lock_);
        calls_.push_back(argument.empty() ? operation : operation + " " + argument);
        ++waiting_;
        gateChanged_.wait(lock, [&] { return gates_.count(operation) == 0; });
        --waiting_;
        auto failure = failures_.find(operation);
        if (failure != failures_.end()) {
            const std::string message = failure->second;
            lock.unlock();
            throw ZembException(ExceptionType::errorStop, "facadeFailure", message);
        }
    }

    std::mutex lock_;
    std::condition_variable gateChanged_;
    std::set<std::string> gates_;
    int waiting_ = 0;
    std::map<std::string, std::string> failures_;
    std::vector<std::string> calls_;
    std::vector<std::string> applied_;
    bool openResult_ = true;
    bool isOpen_ = false;
    ViewInfo* viewInfo_ = nullptr;
};

// A thread that runs posted jobs one after the other, as the view's GUI
// thread fires its commands. Exceptions of a job are kept as texts.
class JobThread {
public:
    JobThread() : thread_([this] { loop(); }) {}
    ~JobThread() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void post(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            jobs_.push_back(std::move(job));
            ++posted_;
        }
        wake_.notify_all();
    }
    bool idle() {
        std::lock_guard<std::mutex> guard(lock_);
        return done_ == posted_;
    }
    std::vector<std::string> failures() {
        std::lock_guard<std::mutex> guard(lock_);
        return failures_;
    }

private:
    void loop() {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            std::string failure;
            try {
                job();
            } catch (const ZembException& e) {
                failure = e.getMessage();
            } catch (const std::exception& e) {
                failure = e.what();
            }
            lock.lock();
            if (!failure.empty()) failures_.push_back(failure);
            ++done_;
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::string> failures_;
    size_t posted_ = 0;
    size_t done_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

#endif
