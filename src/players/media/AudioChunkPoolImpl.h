#ifndef ZEMB_PLAYERS_MEDIA_AUDIOCHUNKPOOLIMPL_H
#define ZEMB_PLAYERS_MEDIA_AUDIOCHUNKPOOLIMPL_H

#include "framework/PoolImplementation.h"

// Makes and destroys AudioChunk objects for an ObjectPool.
class AudioChunkPoolImpl : public PoolImplementation {
public:
    AudioChunkPoolImpl() { setClassType("AudioChunkPoolImpl"); }
    ~AudioChunkPoolImpl() override { releasePools(); }
    void* create() override;
    // Deletes the chunk through its virtual destructor; null is ignored.
    void destroy(void* object) override;
};

#endif
