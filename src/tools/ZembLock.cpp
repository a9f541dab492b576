#include "tools/ZembLock.h"

#include "tools/Mutex.h"

ZembLock::ZembLock(Mutex* mutex) : mutex_(mutex) {
    if (mutex_ == nullptr) return;
    result_ = mutex_->lock();
    locked_ = result_ == 0;
}

ZembLock::ZembLock(Mutex* mutex, int milliseconds) : mutex_(mutex) {
    if (mutex_ == nullptr) return;
    result_ = mutex_->timedLock(milliseconds);
    locked_ = result_ == 0;
}

ZembLock::~ZembLock() {
    // A lock that timed out belongs to another thread: never release it.
    if (locked_) mutex_->unlock();
}
