#ifndef ZEMB_PLAYERS_MEDIA_FILTER_H
#define ZEMB_PLAYERS_MEDIA_FILTER_H

#include <cstdint>
#include <string>

#include "framework/GraphNode.h"

class ObjectPool;
class ReadRequest;

// The base of every filter of the media pipeline. A chain is pulled: a
// consumer calls `read` with a ReadRequest and the filter pulls from its
// upstream filter (link "inputFilter") as much as it needs. The chunks of a
// chain take their buffers from one pool, handed to each filter with
// `setPool`. Neither the input filter nor the pool is owned.
//
// Byte positions and seek targets are 64-bit; counts of one read, frames and
// skip counts are 32-bit.
class Filter : public GraphNode {
public:
    Filter();
    explicit Filter(Filter* inputFilter);

    // "inputFilter" sets the input filter (which must be a Filter); any other
    // name goes to GraphNode::addObjectPointer, which throws.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // Un-reads the last `count` bytes so that the next read delivers them
    // again; answers the count pushed back. Only byte sources do it; here: 0.
    virtual int32_t pushBack(int32_t count);
    // Delivers what the request asks for; here nothing (returned size stays 0).
    virtual void read(ReadRequest& request);
    // Forgets everything held or counted, so the next read starts afresh.
    virtual void reset();
    // Position a byte source; filters above one reset themselves and forward.
    // Here both throw ExecutionException "Method Not Implemented".
    virtual int64_t seekFromBeginning(int64_t position);
    virtual int64_t seekRelative(int64_t offset);
    virtual int32_t getCurrentFrame();
    // Tells a sync layer where the stream resumes.
    virtual void setCurrentFrame(int32_t frame, int32_t skipCount);
    virtual int64_t getAudioPosition();
    virtual void setAudioPosition(int64_t bytePosition, int32_t skipBytes);

    void setInputFilter(Filter* inputFilter) { inputFilter_ = inputFilter; }
    Filter* getInputFilter() const { return inputFilter_; }
    void setPool(ObjectPool* pool) { pool_ = pool; }
    ObjectPool* getPool() const { return pool_; }

protected:
    // Sets the input filter from a link; throws when the object is not a Filter.
    void linkInputFilter(const std::string& owner, GraphNodePattern* object);

private:
    Filter* inputFilter_ = nullptr;
    ObjectPool* pool_ = nullptr;
};

#endif
