#ifndef ZEMB_PLAYERS_MEDIA_AVIMETADATA_H
#define ZEMB_PLAYERS_MEDIA_AVIMETADATA_H

#include <cstdint>
#include <memory>
#include <string>

#include "framework/GraphNode.h"
#include "players/media/AviIntegrityCheck.h"

class AviChunkFilter;
class HeaderChunk;
class IndexAVI;
class IndexFilter;
class MemoryBufferPoolImpl;
class ObjectPool;
class SourceFilter;

// The integrity check of AVI files, run through the chain that playback
// uses: a byte source ("sourceFilter"), the chunk filter reading from it
// ("chunkFilter"), the index filter reading from that ("indexFilter") and a
// frame index ("indexAvi"). The links are not owned and must be wired. A
// separate tool: the player's factories do not make it.
//
// Destroying it releases the buffer pool and header it owns but leaves the
// linked filters alone, which may be gone already when a graph is taken
// down; call close first to leave them without the pool.
class AviMetaData : public GraphNode, public AviIntegrityCheck {
public:
    AviMetaData();
    ~AviMetaData() override;

    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // Resets the three filters, clears the index, gives the chunk and index
    // filters a new pool of 10 buffers of 10000 bytes and opens the source.
    void open(const std::string& fileName);
    // Resets the filters, clears the index, deletes the pool and the header
    // and closes the source.
    void close();
    void checkFile(const std::string& fileName) override;
    std::unique_ptr<AVIChunk> readFrame(int32_t frame) override;
    // The index's video frame count.
    int32_t getFrameCount();
    // Whole minutes of the video stream; 0 without a checked header.
    int32_t getDurationMinutes();

    HeaderChunk* getHeaderChunk() const { return header_.get(); }
    bool isIndexChunkFound() const { return indexChunkFound_; }

private:
    void requireLinks();
    void readHeaderAndIndex();
    void releasePool();
    void giveBufferBack(AVIChunk& chunk);

    AviChunkFilter* chunkFilter_ = nullptr;
    IndexAVI* index_ = nullptr;
    IndexFilter* indexFilter_ = nullptr;
    SourceFilter* sourceFilter_ = nullptr;
    // Declared before the pool: the pool uses its maker until it is gone.
    std::unique_ptr<MemoryBufferPoolImpl> poolMaker_;
    std::unique_ptr<ObjectPool> pool_;
    std::unique_ptr<HeaderChunk> header_;
    bool indexChunkFound_ = false;
};

#endif
