#include "program/QuitSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

const int QuitSignals::numbers[signalCount] = {SIGINT, SIGTERM, SIGHUP};

namespace {

std::atomic<int> writeEnd{-1};

// Only what is safe in a signal handler: one write that never blocks. A
// signal that finds the pair full is one of many already on their way.
void onSignal(int number) {
    const int savedErrno = errno;
    const int fd = writeEnd.load();
    const unsigned char byte = static_cast<unsigned char>(number);
    if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
        // Nothing more can be done inside a signal handler.
    }
    errno = savedErrno;
}

bool makeNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

QuitSignals::QuitSignals(Handler handler) : handler_(std::move(handler)) {
    if (writeEnd.load() >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair_) != 0) return;
    if (!makeNonBlocking(pair_[0]) || !makeNonBlocking(pair_[1])) {
        ::close(pair_[0]);
        ::close(pair_[1]);
        pair_[0] = pair_[1] = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pair_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { deliver(); });
    writeEnd.store(pair_[1]);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < signalCount; ++i) {
        // A signal ignored when the program started was ignored on purpose
        // (nohup, a shell's background job): it stays ignored.
        if (::sigaction(numbers[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler == SIG_IGN) {
            continue;
        }
        taken_[i] = ::sigaction(numbers[i], &action, nullptr) == 0;
    }
}

QuitSignals::~QuitSignals() {
    if (notifier_ == nullptr) return;
    for (int i = 0; i < signalCount; ++i) {
        if (taken_[i]) ::sigaction(numbers[i], &previous_[i], nullptr);
    }
    writeEnd.store(-1);
    notifier_.reset();
    ::close(pair_[0]);
    ::close(pair_[1]);
}

void QuitSignals::deliver() {
    unsigned char numbersRead[16];
    ssize_t got = 0;
    while ((got = ::read(pair_[0], numbersRead, sizeof numbersRead)) > 0) {
        for (ssize_t i = 0; i < got; ++i) handler_(numbersRead[i]);
    }
}
