#ifndef ZEMB_PLAYERS_SKIN_DRAWQUEUE_H
#define ZEMB_PLAYERS_SKIN_DRAWQUEUE_H

#include <atomic>
#include <thread>
#include <vector>

#include "tools/Mutex.h"

class Callback;
class UIWindow;

// A window's list of callbacks to step, in the order they were added; one
// callback may stand in it more than once. A step may remove callbacks,
// its own included, while the list is walked; an entry that moves into the
// removed one's place is next stepped at the following walk.
//
// The list is guarded: callbacks are added on the GUI thread while the
// queue's clock walks it on its own.
class DrawQueue {
public:
    explicit DrawQueue(UIWindow* window);
    ~DrawQueue();
    DrawQueue(const DrawQueue&) = delete;
    DrawQueue& operator=(const DrawQueue&) = delete;

    // Appends the callback; null is ignored.
    void add(Callback* callback);
    // Removes every entry of the callback; the others keep their order.
    void remove(Callback* callback);
    int count();

    // Steps every callback once, in order; true when a step asked for a
    // repaint. Nothing is stepped on an empty list.
    bool stepCallbacks();

    UIWindow* getWindow() const { return window_; }

private:
    // Callbacks remove themselves from inside stepCallbacks, on the walking
    // thread, which then holds the lock already.
    bool walkedByThisThread() const;

    UIWindow* window_;
    Mutex lock_;
    std::vector<Callback*> callbacks_;
    std::atomic<std::thread::id> walker_{};
};

#endif
