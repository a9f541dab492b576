#ifndef ZEMB_MP4_MPEG4SYNCLAYERFILTER_H
#define ZEMB_MP4_MPEG4SYNCLAYERFILTER_H

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mp4/Mpeg4ReadRequest.h"
#include "mp4/SampleTable.h"
#include "players/media/SyncLayerFilter.h"

class TrackAtom;

// The sync layer of an MP4 track: the last filter before the decoder. A
// video layer ("chunkType" MPEG4_VIDEO_CHUNK) delivers one sample per read,
// any other one gathers the requested bytes of sound from units of five
// samples; the track reader below is asked through an Mpeg4ReadRequest.
// Each unit is stamped in milliseconds since the last reset: a video unit
// by the decoding durations of the units before it, a sound unit by the
// bytes before it times the time-scale units per byte of the first unit
// read after the reset. The first unit after a reset is at the start time
// (0 unless set), wherever it lies.
//
// The position of a video layer is the first sample of the unit it
// delivered last. Table, track and input are not owned.
class Mpeg4SyncLayerFilter : public SyncLayerFilter {
public:
    Mpeg4SyncLayerFilter();
    ~Mpeg4SyncLayerFilter() override;

    // "indexAVI" is accepted and has no effect (an AVI configuration may
    // name it); every other name as for any sync layer.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    void read(ReadRequest& request) override;
    void reset() override;
    int32_t getCurrentFrame() override { return currentSample_.load(std::memory_order_acquire); }
    double timeStamp(ReadRequest& request) override;
    // A track's decode times run one picture ahead of its pictures where it
    // has B pictures, which the edit list then takes back: the picture a
    // decoder shows one call late is in its place at the time of the call.
    bool videoTimesCountReorderDelay() const override { return true; }
    // The decoding duration of the unit just stamped.
    double videoUnitDuration() const override;

    void setSampleTable(SampleTable* table) {
        sampleTable_ = table;
        leastOffsetKnown_ = false;
    }
    SampleTable* getSampleTable() const { return sampleTable_; }
    // The samples of the track; 0 for a table that was never completed.
    int32_t getSampleCount() const;
    void setTimeScale(uint32_t timeScale) { timeScale_ = timeScale; }
    uint32_t getTimeScale() const { return timeScale_; }
    void setTrack(TrackAtom* track) { track_ = track; }
    TrackAtom* getTrack() const { return track_; }
    double getTimePerByte() const { return timePerByte_; }
    // Milliseconds: the stamp of the first unit after a reset, which the
    // units after it count on from. A picture before the point where the
    // movie starts is stamped before 0 (a play loop counts it late, decodes
    // it and shows it no longer than it takes to pass), one the movie
    // starts late with after 0. A reset keeps it.
    void setStartTime(double milliseconds) {
        startTime_ = milliseconds;
        if (firstUnit_) time_ = milliseconds;
    }
    double getStartTime() const { return startTime_; }
    // Milliseconds: a video layer stamps the first unit after a reset that
    // much after its place, the units after it at theirs: a packed stream's
    // key picture whose sample's time holds more of the movie's start than
    // the decoder holds the pictures after it back by. A reset keeps it.
    void setFirstUnitLater(double milliseconds) { firstUnitLater_ = milliseconds; }
    // Units of the track's time (from the first unit after a reset) that
    // lie before the media its edit list shows: the video units that start
    // there are stamped before 0, at least a millisecond, whatever the start
    // time (a play loop decodes them and shows none of them); the first
    // unit after them keeps its place after the start time. A reset keeps
    // it.
    void setHiddenUnits(uint64_t units) { hiddenUnits_ = units; }
    // Seconds: the current sample over the track's frame rate; 0 when the
    // track has no frame rate.
    double getCurrentTime() const;
    // Video: the key samples, ascending, from which the track's times say
    // its pictures come out of their decoding order, and those from which
    // they come in it; their chunks say so (Chunk::getStartsReordering,
    // Chunk::getStartsInOrder). Kept over resets.
    void setKeyOrders(std::vector<int32_t> reordering, std::vector<int32_t> inOrder) {
        reorderingKeys_ = std::move(reordering);
        inOrderKeys_ = std::move(inOrder);
    }

private:
    // A video chunk of a track with composition offsets says where its
    // picture is shown (Chunk::setShownTime).
    void stampShownTime(Chunk& chunk, int32_t sample);

    SampleTable* sampleTable_ = nullptr;
    bool composed_ = false;
    int64_t leastOffset_ = 0;
    bool leastOffsetKnown_ = false;
    double time_ = 0.0;
    double startTime_ = 0.0;
    double firstUnitLater_ = 0.0;
    uint64_t hiddenUnits_ = 0;
    // Video: the track's units before the unit stamped last.
    uint64_t unitsBefore_ = 0;
    uint32_t timeScale_ = 0;
    // Written by the thread that reads, read by the one that reports.
    std::atomic<int32_t> currentSample_{0};
    TrackAtom* track_ = nullptr;
    SampleRow previousRow_;
    // Bytes of the sound unit delivered before.
    int32_t previousBytes_ = 0;
    bool firstUnit_ = true;
    double timePerByte_ = 0.0;
    Mpeg4ReadRequest request_;
    std::vector<int32_t> reorderingKeys_;
    std::vector<int32_t> inOrderKeys_;
};

#endif
