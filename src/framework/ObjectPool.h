#ifndef ZEMB_FRAMEWORK_OBJECTPOOL_H
#define ZEMB_FRAMEWORK_OBJECTPOOL_H

#include <cstdint>
#include <deque>
#include <string>

#include "framework/GraphNode.h"
#include "framework/TypedNameValueElements.h"
#include "tools/Mutex.h"

class PoolImplementation;

// A stock of reusable objects ("ObjectPool") made by its implementation
// (link "chunkPool"). The most recently released object is handed out
// first; the pool never limits its size and never checks where a released
// object came from. Acquire, release and filling hold the pool's lock.
// Without an implementation the pool makes nothing and acquire answers null.
class ObjectPool : public GraphNode {
public:
    ObjectPool();
    // Sets "initialSize" and the implementation, then fills the pool.
    ObjectPool(int32_t initialSize, PoolImplementation* implementation);
    // Destroys the idle objects; objects out of the pool are left alone.
    ~ObjectPool() override;

    // Makes "initialSize" objects.
    void init() override;
    void* acquire();
    // A null object is ignored.
    void release(void* object);
    // Hands every idle object to the implementation's `destroy`.
    void destroyAll();

    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    void setInitialSize(int32_t size) { initialSize_.set(size); }
    int32_t getInitialSize() const { return initialSize_.get(); }
    size_t getIdleCount();

private:
    friend class PoolImplementation;
    // Called by an implementation that is destroyed before this pool: with
    // `destroyIdle` the idle objects are destroyed while it still can, then
    // it is forgotten.
    void implementationGone(PoolImplementation* implementation, bool destroyIdle);
    void setImplementation(PoolImplementation* implementation);

    std::deque<void*> idle_;
    Mutex mutex_;
    PoolImplementation* implementation_ = nullptr;
    IntNameValueElement initialSize_;
};

#endif
