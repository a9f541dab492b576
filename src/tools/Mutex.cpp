/*
 * Wraps a heap-held POSIX mutex with default attributes; lock, unlock and timedLock hand back the
 * pthread result, 0 on success and an error number otherwise.
 */
#include "tools/Mutex.h"

#include <cerrno>
#include <ctime>

Mutex::Mutex() : mutex_(new pthread_mutex_t) { pthread_mutex_init(mutex_.get(), nullptr); }

Mutex::~Mutex() { pthread_mutex_destroy(mutex_.get()); }

int Mutex::unlock() { return pthread_mutex_unlock(mutex_.get()); }

int Mutex::lock() { return pthread_mutex_lock(mutex_.get()); }

int Mutex::timedLock(int milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    // The POSIX call wants an absolute time on the wall clock.
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // tv_nsec must stay below one second: 1500 ms added at 10.7 s gives 11 s and 1200000000 ns,
    // carried to 12.2 s.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return pthread_mutex_timedlock(mutex_.get(), &deadline);
}
