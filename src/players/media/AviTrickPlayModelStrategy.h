#ifndef ZEMB_PLAYERS_MEDIA_AVITRICKPLAYMODELSTRATEGY_H
#define ZEMB_PLAYERS_MEDIA_AVITRICKPLAYMODELSTRATEGY_H

#include <cstdint>
#include <string>

#include "players/media/MediaModelInterface.h"

class AviPlayModelStrategy;

class AviChunkFilter;
class IndexAVI;
class SourceFilter;
class TrickPlayFilter;

// The trick-play model of AVI movies: fast forward and rewind over key
// frames, silent. Its chain, wired by the configuration: a source of its own
// ("inputFilter") -> chunk filter ("chunkFilter") -> TrickPlayFilter
// ("trickPlayFilter") -> an AviSyncLayerFilter for AVI_VIDEO_CHUNK
// ("videoFilter"). It borrows the play model's frame index and lists the
// play model's video format, so the decoder and renderer stay as they are.
// The frame it reports is the key frame delivered last.
class AviTrickPlayModelStrategy : public MediaModelInterface {
public:
    AviTrickPlayModelStrategy();
    // Closes first.
    ~AviTrickPlayModelStrategy() override;

    // "inputFilter", "chunkFilter", "trickPlayFilter"; any other name goes to
    // MediaModelInterface.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // Steps from `startFrame` in the direction (1000058 forward, 1000059
    // backward) over the index of `otherModel`, an open AviPlayModelStrategy;
    // false for any other model.
    bool open(const std::string& fileName, int32_t startFrame, MediaModelInterface* otherModel,
              int32_t direction) override;
    // Resets the chain; the source stays open for the next entry.
    bool close() override;
    // Positions the video chain at the frame and steps on from there: the
    // next key frame delivered is the frame itself when it is one, and the
    // current frame (where normal play resumes) is the frame until then. A
    // negative frame changes nothing.
    void seekToFrame(int32_t frame) override;
    // As the play model's seek (the key frame shown at or after the share,
    // as the play model reads the order of its pictures), without its
    // fall-back to frame 0: a movie without key frames is not moved.
    void seek(double percent) override;
    int32_t currentFrame(int32_t stream) override;
    double timeSeconds(int32_t stream) override;
    double duration(int32_t) override { return duration_; }

    IndexAVI* getIndexAVI() const { return index_; }
    TrickPlayFilter* getTrickPlayFilter() const { return trickPlayFilter_; }
    int32_t getStartFrame() const { return startFrame_; }

private:
    void requireChain();
    void resetChain();
    void seekToEntry(int64_t offset);

    SourceFilter* source_ = nullptr;
    AviChunkFilter* chunkFilter_ = nullptr;
    TrickPlayFilter* trickPlayFilter_ = nullptr;
    int32_t startFrame_ = 0;
    double duration_ = 0.0;
    double frameRate_ = 0.0;
    IndexAVI* index_ = nullptr;
    // The play model of the last open, whose index is borrowed.
    AviPlayModelStrategy* play_ = nullptr;
};

#endif
