#ifndef ZEMB_PROGRAM_QUITSIGNALS_H
#define ZEMB_PROGRAM_QUITSIGNALS_H

#include <signal.h>

#include <functional>
#include <memory>

class QObject;
class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP (Ctrl+C in a terminal, kill, a session that
// ends) turned into a call on the thread that makes this object, from its
// event loop: the handler itself only writes the signal's number into a
// socket pair the loop watches, so the program ends its own way, with
// everything it cleans up at a normal end. A signal ignored when this is
// made (a program started with nohup ignores SIGHUP) stays ignored. One at
// a time per process; the earlier handlers come back with its end. Make it
// after the application object and end it before.
class QuitSignals {
public:
    using Handler = std::function<void(int signalNumber)>;

    explicit QuitSignals(Handler handler);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // False when the signals could not be taken (another one is active, no
    // socket pair): they then end the process as before.
    bool isWatching() const { return notifier_ != nullptr; }

private:
    static constexpr int signalCount = 3;
    static const int numbers[signalCount];

    void deliver();

    Handler handler_;
    int pair_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previous_[signalCount] = {};
    bool taken_[signalCount] = {};
};

#endif
