// The trick-play filter over a frame index alone: which key frame each step
// finds, the offset it answers and where it stops.
#include <gtest/gtest.h>

#include <vector>

#include "framework/ZembException.h"
#include "players/media/IndexAVI.h"
#include "players/media/ReadRequest.h"
#include "players/media/TrickPlayFilter.h"

namespace {

// 1000 frames with key frames at 0, 250, 500 and 750; entry i's chunk
// header lies 100 i bytes after the movi list's "LIST" header.
struct Stepper {
    Stepper() {
        index.setMoviOffset(4096);
        for (int i = 0; i < 1000; ++i) index.addVideoEntry(4 + 100 * i, 90, i % 250 == 0 ? 16 : 0, 90);
        filter.setIndexAVI(&index);
    }
    std::vector<int32_t> steps(int32_t mode, int32_t start) {
        filter.setMode(mode);
        filter.setCurrentFrame(start, 7);
        std::vector<int32_t> frames;
        for (int64_t offset = filter.nextKeyFrameOffset(); offset >= 0; offset = filter.nextKeyFrameOffset()) {
            EXPECT_EQ(offset, 100 * filter.getCurrentFrame());
            frames.push_back(filter.getCurrentFrame());
        }
        return frames;
    }
    IndexAVI index;
    TrickPlayFilter filter;
};

}  // namespace

TEST(TrickPlayFilter, StepsOverKeyFrames) {
    Stepper s;
    EXPECT_EQ(s.steps(TrickPlayFilter::fastForward, 300), (std::vector<int32_t>{500, 750}));
    EXPECT_EQ(s.filter.getCurrentFrame(), 750);
    EXPECT_EQ(s.steps(TrickPlayFilter::rewind, 600), (std::vector<int32_t>{500, 250}));
    EXPECT_EQ(s.filter.getCurrentFrame(), 250);
    EXPECT_EQ(s.steps(TrickPlayFilter::fastForward, 500), (std::vector<int32_t>{750}));
    EXPECT_EQ(s.steps(TrickPlayFilter::rewind, 0), (std::vector<int32_t>{}));
    EXPECT_EQ(s.steps(TrickPlayFilter::fastForward, 2147483647), (std::vector<int32_t>{}));
    EXPECT_EQ(s.steps(TrickPlayFilter::rewind, -2147483647 - 1), (std::vector<int32_t>{}));
    EXPECT_EQ(s.steps(1000057, 300), (std::vector<int32_t>{}));
    EXPECT_EQ(s.filter.getCurrentFrame(), 300);
    s.filter.reset();
    EXPECT_EQ(s.filter.getCurrentFrame(), 300);
}

// Before a mode is set, without an index or without an input nothing is
// read: the end of the stream.
TEST(TrickPlayFilter, NothingToStepTo) {
    Stepper s;
    ReadRequest request(CHUNK, 1);
    request.setReturnedSize(5);
    s.filter.read(request);
    EXPECT_EQ(request.getReturnedSize(), 0);
    s.filter.setMode(TrickPlayFilter::fastForward);
    request.setReturnedSize(5);
    s.filter.read(request);  // no input
    EXPECT_EQ(request.getReturnedSize(), 0);
    TrickPlayFilter bare;
    bare.setMode(TrickPlayFilter::fastForward);
    EXPECT_EQ(bare.nextKeyFrameOffset(), -1);
    EXPECT_THROW(bare.addObjectPointer("indexAVI", &bare), ZembException);
}
