#ifndef ZEMB_TOOLS_MUTEX_H
#define ZEMB_TOOLS_MUTEX_H

#include <pthread.h>

#include <memory>

// The one lock type of the player's own code: a plain, non-recursive POSIX
// mutex. Locking it twice from one thread waits for ever. The operations
// answer 0 on success, otherwise the platform's error number; none throws.
class Mutex {
public:
    Mutex();
    virtual ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    virtual int unlock();
    virtual int lock();
    // Waits at most `milliseconds` from the moment of the call; ETIMEDOUT
    // when the time ran out without the lock.
    virtual int timedLock(int milliseconds);

private:
    std::unique_ptr<pthread_mutex_t> mutex_;
};

#endif
