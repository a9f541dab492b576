#ifndef ZEMB_PLAYERS_MEDIA_AUDIODECODERCONTEXTINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_AUDIODECODERCONTEXTINTERFACE_H

#include <cstdint>
#include <memory>
#include <string>

#include "framework/GraphNode.h"

class AudioFormat;
class Filter;
class ObjectPool;

// The sound decoder as the playback facade and the sound renderer hold it.
class AudioDecoderContextInterface : public GraphNode {
public:
    virtual bool open(AudioFormat* format) = 0;
    virtual bool close() = 0;
    virtual int32_t decode(unsigned char* buffer, int32_t length) = 0;
    virtual AudioFormat* getOutputFormat() = 0;
    virtual std::shared_ptr<AudioFormat> sharedOutputFormat() = 0;
    virtual void reset() = 0;
    virtual void setInputFilter(Filter* filter) = 0;
    virtual void setMemoryBufferPool(ObjectPool* pool) = 0;
    // The damage the decoder met in the sound since the open, in the user's
    // words; empty when none. Called on any thread.
    virtual std::string describeDamage() { return {}; }
};

#endif
