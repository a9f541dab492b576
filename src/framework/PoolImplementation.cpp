/*
 * Tracks the pools that use an implementation and tells them when it goes away. The set is swapped
 * out under the lock and walked after unlocking, because a pool takes its own lock before this
 * one; holding both in reverse order could deadlock.
 */
#include "framework/PoolImplementation.h"

#include "framework/ObjectPool.h"
#include "tools/ZembLock.h"

PoolImplementation::~PoolImplementation() {
    std::set<ObjectPool*> pools;
    {
        ZembLock lock(&poolsMutex_);
        pools.swap(pools_);
    }
    // Passes false because the subclass part is already gone and `destroy` can no longer be
    // called.
    for (ObjectPool* pool : pools) pool->implementationGone(this, false);
}

void PoolImplementation::releasePools() {
    std::set<ObjectPool*> pools;
    {
        ZembLock lock(&poolsMutex_);
        pools.swap(pools_);
    }
    for (ObjectPool* pool : pools) pool->implementationGone(this, true);
}

void PoolImplementation::attach(ObjectPool* pool) {
    ZembLock lock(&poolsMutex_);
    pools_.insert(pool);
}

void PoolImplementation::detach(ObjectPool* pool) {
    ZembLock lock(&poolsMutex_);
    pools_.erase(pool);
}
