/*
 * Keeps idle objects on a stack and falls back on the implementation when the stack is empty. Pool
 * and implementation know each other: setImplementation registers the pool with the new one and
 * removes it from the old one, and implementationGone clears the link from the other side. One
 * mutex guards both the idle objects and the implementation pointer.
 */
#include "framework/ObjectPool.h"

#include "framework/PoolImplementation.h"
#include "framework/ZembException.h"
#include "tools/ZembLock.h"

ObjectPool::ObjectPool() : initialSize_("initialSize", 0) { addAttribute(&initialSize_); }

// Delegating first means the object counts as constructed, so if filling throws, the destructor
// still runs and destroys the objects made so far.
ObjectPool::ObjectPool(int32_t initialSize, PoolImplementation* implementation) : ObjectPool() {
    initialSize_.set(initialSize);
    setImplementation(implementation);
    init();
}

ObjectPool::~ObjectPool() {
    // Idle objects go first, because destroying them needs the implementation; detaching then
    // keeps it from holding a pointer to a dead pool.
    destroyAll();
    setImplementation(nullptr);
}

void ObjectPool::setImplementation(PoolImplementation* implementation) {
    ZembLock lock(&mutex_);
    if (implementation_ == implementation) return;
    // The implementation's own lock is taken inside attach and detach while the pool's lock is
    // held, so the order is pool first, then implementation.
    if (implementation_ != nullptr) implementation_->detach(this);
    implementation_ = implementation;
    if (implementation_ != nullptr) implementation_->attach(this);
}

void ObjectPool::implementationGone(PoolImplementation* implementation, bool destroyIdle) {
    ZembLock lock(&mutex_);
    // A notice from an implementation that has since been replaced is ignored.
    if (implementation_ != implementation) return;
    while (destroyIdle && !idle_.empty()) {
        void* object = idle_.back();
        idle_.pop_back();
        implementation_->destroy(object);
    }
    // No detach here: the caller has already emptied its set of pools.
    implementation_ = nullptr;
}

void ObjectPool::init() {
    const int32_t count = initialSize_.get();
    for (int32_t i = 0; i < count; ++i) {
        // Locked once per object, so other threads can acquire or release between creations. A
        // zero or negative size makes nothing.
        ZembLock lock(&mutex_);
        if (implementation_ == nullptr) return;
        void* object = implementation_->create();
        // A failed creation is skipped, so the idle count can end up below the initial size.
        if (object != nullptr) idle_.push_back(object);
    }
}

void* ObjectPool::acquire() {
    ZembLock lock(&mutex_);
    if (idle_.empty()) return implementation_ != nullptr ? implementation_->create() : nullptr;
    void* object = idle_.back();
    idle_.pop_back();
    return object;
}

void ObjectPool::release(void* object) {
    ZembLock lock(&mutex_);
    if (object != nullptr) idle_.push_back(object);
}

void ObjectPool::destroyAll() {
    ZembLock lock(&mutex_);
    // Without an implementation nothing can destroy them; they are kept.
    if (implementation_ == nullptr) return;
    while (!idle_.empty()) {
        void* object = idle_.back();
        idle_.pop_back();
        implementation_->destroy(object);
    }
}

size_t ObjectPool::getIdleCount() {
    ZembLock lock(&mutex_);
    return idle_.size();
}

void ObjectPool::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName != "chunkPool") throw ZembException("ObjectPool::addObjectPointer() Unhandled object: " + linkName);
    auto* implementation = dynamic_cast<PoolImplementation*>(object);
    // A null object passes and clears the implementation; the cast also gives null for a wrong
    // class, so the two cases are told apart here.
    if (object != nullptr && implementation == nullptr) {
        throw ZembException("ObjectPool::addObjectPointer() Unhandled object: " + linkName +
                            " (not a PoolImplementation)");
    }
    setImplementation(implementation);
}
