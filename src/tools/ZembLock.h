#ifndef ZEMB_TOOLS_ZEMBLOCK_H
#define ZEMB_TOOLS_ZEMBLOCK_H

class Mutex;

// Holds a Mutex for a scope: locks it when made, unlocks it when destroyed,
// also when an exception passes. The timed form may give up; it then holds
// nothing, `isLocked` answers false and the destructor releases nothing.
class ZembLock {
public:
    ZembLock() = default;
    explicit ZembLock(Mutex* mutex);
    ZembLock(Mutex* mutex, int milliseconds);
    virtual ~ZembLock();
    ZembLock(const ZembLock&) = delete;
    ZembLock& operator=(const ZembLock&) = delete;

    bool isLocked() const { return locked_; }
    // The result of the lock operation: 0, or the platform's error number.
    int getResult() const { return result_; }

private:
    Mutex* mutex_ = nullptr;
    bool locked_ = false;
    int result_ = 0;
};

#endif
