#ifndef ZEMB_PLAYERS_MEDIA_VIDEOCHUNKPOOLIMPL_H
#define ZEMB_PLAYERS_MEDIA_VIDEOCHUNKPOOLIMPL_H

#include "framework/PoolImplementation.h"

// Makes and destroys VideoChunk objects for an ObjectPool.
class VideoChunkPoolImpl : public PoolImplementation {
public:
    VideoChunkPoolImpl() { setClassType("VideoChunkPoolImpl"); }
    ~VideoChunkPoolImpl() override { releasePools(); }
    void* create() override;
    // Deletes the chunk through its virtual destructor; null is ignored.
    void destroy(void* object) override;
};

#endif
