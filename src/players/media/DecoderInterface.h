#ifndef ZEMB_PLAYERS_MEDIA_DECODERINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_DECODERINTERFACE_H

#include <string>

#include "framework/GraphNode.h"

class Filter;
class ObjectPool;

// The base of every decoder strategy, sound and picture alike: it pulls its
// input from the filter linked as "inputFilter" and gives the buffer of each
// chunk it has used back to the chain's pool. Neither is owned.
class DecoderInterface : public GraphNode {
public:
    DecoderInterface();

    // Forgets what was decoded or held back, so the next input starts afresh
    // (after a seek or a change of input).
    virtual void reset() = 0;

    // "inputFilter" (a Filter); any other name throws ZembException with the
    // object's name, " ::addObjectPointer() :", its class type,
    // " Unhandled object: " and the link name.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    void setInputFilter(Filter* filter) { inputFilter_ = filter; }
    Filter* getInputFilter() const { return inputFilter_; }
    void setMemoryBufferPool(ObjectPool* pool) { pool_ = pool; }
    ObjectPool* getMemoryBufferPool() const { return pool_; }

protected:
    [[noreturn]] void unhandledLink(const std::string& linkName);

private:
    ObjectPool* pool_ = nullptr;
    Filter* inputFilter_ = nullptr;
};

#endif
