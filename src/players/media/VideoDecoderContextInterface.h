#ifndef ZEMB_PLAYERS_MEDIA_VIDEODECODERCONTEXTINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_VIDEODECODERCONTEXTINTERFACE_H

#include <cstdint>
#include <string>

#include "framework/GraphNode.h"

class Filter;
class ObjectPool;
class VideoFormat;

// The video decoder as the playback facade, the video render context and
// the renderers hold it. The answers of decode and skip are those of
// VideoDecoderInterface.
class VideoDecoderContextInterface : public GraphNode {
public:
    virtual bool open(VideoFormat* format) = 0;
    // Why the last open was refused, as VideoDecoderInterface::getRefusal.
    virtual std::string getRefusal() const { return std::string(); }
    virtual bool close() = 0;
    virtual int32_t decode(VideoFormat* format) = 0;
    virtual int32_t skip() = 0;
    // As VideoDecoderInterface::frameDuration; 0 while none is open.
    virtual double frameDuration() const { return 0.0; }
    virtual void setPostProcessingLevel(int32_t level) = 0;
    virtual void setPictureSettings(int32_t brightness, int32_t contrast, int32_t saturation) = 0;
    virtual bool setOutputFormat(int32_t colorSpace) = 0;
    virtual void reset() = 0;
    virtual void setMemoryBufferPool(ObjectPool* pool) = 0;
    virtual void setInputFilter(Filter* filter) = 0;
};

#endif
