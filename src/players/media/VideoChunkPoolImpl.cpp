#include "players/media/VideoChunkPoolImpl.h"

#include "players/media/AVIChunk.h"

// The pool stores plain pointers: each is handed out and taken back as a Chunk.
void* VideoChunkPoolImpl::create() { return static_cast<Chunk*>(new VideoChunk()); }

void VideoChunkPoolImpl::destroy(void* object) { delete static_cast<Chunk*>(object); }
