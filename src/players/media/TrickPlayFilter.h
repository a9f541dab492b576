#ifndef ZEMB_PLAYERS_MEDIA_TRICKPLAYFILTER_H
#define ZEMB_PLAYERS_MEDIA_TRICKPLAYFILTER_H

#include <atomic>
#include <cstdint>
#include <string>

#include "players/media/Filter.h"

class IndexAVI;

// Turns an AVI movie into its key frames, one per read, stepping from the
// current frame forwards (mode 1000058, fast forward) or backwards (mode
// 1000059, rewind): each read finds the next key frame in the frame index,
// seeks the input (an AviChunkFilter) to its chunk and delivers what the
// input reads there. No key frame left, a key frame at entry 0 going
// backwards, any other mode (also before setMode) and a filter without an
// index all end the stream, without a seek.
class TrickPlayFilter : public Filter {
public:
    static constexpr int32_t fastForward = 1000058;
    static constexpr int32_t rewind = 1000059;

    TrickPlayFilter();

    // "indexAVI" (an IndexAVI); any other name goes to Filter.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    void read(ReadRequest& request) override;
    // The position stays: it is where trick play has got to.
    void reset() override {}
    int32_t getCurrentFrame() override { return currentFrame_.load(std::memory_order_relaxed); }
    // The frame to step from; the skip count is not used.
    void setCurrentFrame(int32_t frame, int32_t skipCount) override;
    // The frame the stepping goes on from, itself included: the next read
    // delivers the frame when it is a key frame (frame 0 too), else the
    // next key frame in the stepping direction.
    void restartAt(int32_t frame);

    void setMode(int32_t mode) { trickPlayMode_ = mode; }
    int32_t getMode() const { return trickPlayMode_; }
    void setIndexAVI(IndexAVI* index) { index_ = index; }
    IndexAVI* getIndexAVI() const { return index_; }

    // Steps to the next key frame and answers its chunk offset counted from
    // the movi data start, or -1 (the current frame stays) when there is none.
    int64_t nextKeyFrameOffset();

private:
    // The current frame moved by one, kept within what a frame can be.
    int32_t steppedFrame(int32_t step) const;

    // Read by the thread that shows the position as well.
    std::atomic<int32_t> currentFrame_{0};
    // The next step may stay on the current frame (after restartAt).
    bool includeCurrent_ = false;
    IndexAVI* index_ = nullptr;
    int32_t trickPlayMode_ = 0;
};

#endif
