#include "players/media/AudioChunkPoolImpl.h"

#include "players/media/AVIChunk.h"

// The pool stores plain pointers: each is handed out and taken back as a Chunk.
void* AudioChunkPoolImpl::create() { return static_cast<Chunk*>(new AudioChunk()); }

void AudioChunkPoolImpl::destroy(void* object) { delete static_cast<Chunk*>(object); }
