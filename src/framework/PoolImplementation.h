#ifndef ZEMB_FRAMEWORK_POOLIMPLEMENTATION_H
#define ZEMB_FRAMEWORK_POOLIMPLEMENTATION_H

#include <set>

#include "framework/GraphNode.h"
#include "tools/Mutex.h"

class ObjectPool;

// Makes and destroys the objects of an ObjectPool.
// A configuration may list the implementation before or after its pools, so
// either can be destroyed first. A concrete implementation calls
// `releasePools` in its destructor: its pools then destroy their idle objects
// while `destroy` still works, and forget it.
class PoolImplementation : public GraphNode {
public:
    // Pools still attached here (a subclass that did not release them) only
    // forget the implementation; their idle objects can no longer be destroyed.
    ~PoolImplementation() override;

    virtual void* create() = 0;
    // Destroys an object that `create` made.
    virtual void destroy(void* object) = 0;

protected:
    void releasePools();

private:
    friend class ObjectPool;
    void attach(ObjectPool* pool);
    void detach(ObjectPool* pool);

    Mutex poolsMutex_;
    std::set<ObjectPool*> pools_;
};

#endif
