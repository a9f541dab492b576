#include "players/skin/DrawQueue.h"

#include <algorithm>

#include <QMetaObject>
#include <QThread>

#include "players/skin/Callback.h"
#include "players/skin/UIWindow.h"
#include "tools/ZembLock.h"

DrawQueue::DrawQueue(UIWindow* window)
    : Timer(tickInterval), window_(window), stepper_(window != nullptr ? std::make_unique<DrawQueueStepper>(*this) : nullptr) {}

DrawQueue::~DrawQueue() {
    // No tick may reach the list once it starts to go. A step already handed
    // to the window's thread goes with the stepper's posted events.
    stop();
}

bool DrawQueue::walkedByThisThread() const {
    return walker_.load() == std::this_thread::get_id();
}

void DrawQueue::add(Callback* callback) {
    if (callback == nullptr) return;
    if (walkedByThisThread()) {
        callbacks_.push_back(callback);
    } else {
        ZembLock hold(&lock_);
        callbacks_.push_back(callback);
    }
    wake();
}

void DrawQueue::remove(Callback* callback) {
    auto erase = [this, callback] {
        callbacks_.erase(std::remove(callbacks_.begin(), callbacks_.end(), callback), callbacks_.end());
    };
    if (walkedByThisThread()) {
        erase();
        return;
    }
    ZembLock hold(&lock_);
    erase();
}

int DrawQueue::count() {
    if (walkedByThisThread()) return static_cast<int>(callbacks_.size());
    ZembLock hold(&lock_);
    return static_cast<int>(callbacks_.size());
}

bool DrawQueue::stepCallbacks() {
    ZembLock hold(&lock_);
    if (callbacks_.empty()) return false;
    struct Walk {
        std::atomic<std::thread::id>& walker;
        explicit Walk(std::atomic<std::thread::id>& w) : walker(w) { walker.store(std::this_thread::get_id()); }
        ~Walk() { walker.store(std::thread::id()); }
    } walk(walker_);
    bool changed = false;
    // The length is read anew before every step: steps remove entries.
    for (size_t i = 0; i < callbacks_.size(); ++i) {
        if (callbacks_[i]->step()) changed = true;
    }
    return changed;
}

void DrawQueue::tick() {
    if (count() == 0) return;
    if (window_ == nullptr) {
        stepCallbacks();
        return;
    }
    if (stepPending_.exchange(true)) return;
    QMetaObject::invokeMethod(stepper_.get(), "step", Qt::QueuedConnection);
}

void DrawQueueStepper::step() {
    queue_.stepOnWindowThread();
}

void DrawQueue::stepOnWindowThread() {
    stepPending_.store(false);
    if (!stepCallbacks()) return;
    // A sliding layer may change the window's outline: a drawer slides out
    // of it.
    window_->setMaskDirty(true);
    repaintWindow();
}

void DrawQueue::repaintWindow() {
    if (window_ == nullptr) return;
    ++repaints_;
    if (QThread::currentThread() == window_->thread()) {
        window_->update();
        return;
    }
    QMetaObject::invokeMethod(window_, "update", Qt::QueuedConnection);
}
