#ifndef ZEMB_PLAYERS_SKIN_DRAWQUEUE_H
#define ZEMB_PLAYERS_SKIN_DRAWQUEUE_H

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tools/Mutex.h"
#include "tools/Timer.h"

class Callback;
class DrawQueue;
class UIWindow;

// Takes a draw queue's steps to the thread of its window. The timer thread
// calls its slot by name as a queued call, so nothing of the queue's travels
// with the call: what the step reads is guarded by the queue itself.
class DrawQueueStepper : public QObject {
    Q_OBJECT

public:
    explicit DrawQueueStepper(DrawQueue& queue) : queue_(queue) {}

public slots:
    void step();

private:
    DrawQueue& queue_;
};

// A window's animation clock: every 50 ms it steps the callbacks waiting in
// it (sliding layers), in the order they were added, and repaints the whole
// window when a step asked for it. One callback may stand in the list more
// than once. A step may remove callbacks, its own included, while the list
// is walked; an entry that moves into the removed one's place is next
// stepped at the following walk.
//
// The clock ticks on the timer's own thread, but the steps move what the
// window paints and hit-tests, so the tick only hands them to the window's
// thread (the GUI thread) as a queued call; one such call waits at a time,
// so a busy GUI thread makes a slide slower rather than jerky. A queue
// without a window steps on the ticking thread itself. The list is guarded:
// callbacks are added on the GUI thread while another thread may walk it.
class DrawQueue : public Timer {
public:
    static constexpr int tickInterval = 50;

    explicit DrawQueue(UIWindow* window);
    // Stops the clock before anything of the queue goes; the callbacks are
    // not the queue's.
    ~DrawQueue() override;

    // Appends the callback and wakes the clock; null is ignored.
    void add(Callback* callback);
    // Removes every entry of the callback; the others keep their order.
    void remove(Callback* callback);
    int count();

    // Steps every callback once, in order; true when a step asked for a
    // repaint. Nothing is stepped on an empty list.
    bool stepCallbacks();

    // One tick of the clock (the timer thread calls it; tests call it in its
    // place): an empty list costs one test, otherwise one walk is handed to
    // the window's thread, which repaints the window when a step asks for it.
    void tick() override;
    // With nothing to step the clock sleeps until a callback is added.
    bool hasWork() override { return count() > 0; }

    // Asks the toolkit for a paint of the whole window, from any thread; the
    // paint follows on the GUI thread. Nothing without a window.
    void repaintWindow();
    // How many whole-window repaints the queue has asked for.
    int getRepaintCount() const { return repaints_.load(); }

    UIWindow* getWindow() const { return window_; }

private:
    friend class DrawQueueStepper;

    // Callbacks remove themselves from inside stepCallbacks, on the walking
    // thread, which then holds the lock already.
    bool walkedByThisThread() const;
    void stepOnWindowThread();

    UIWindow* window_;
    Mutex lock_;
    std::vector<Callback*> callbacks_;
    std::atomic<std::thread::id> walker_{};
    std::atomic<bool> stepPending_{false};
    std::atomic<int> repaints_{0};
    // Made on the thread that makes the window, which is the window's.
    std::unique_ptr<DrawQueueStepper> stepper_;
};

#endif
