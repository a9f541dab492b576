#ifndef ZEMB_PLAYERS_MEDIA_INDEXFILTER_H
#define ZEMB_PLAYERS_MEDIA_INDEXFILTER_H

#include <cstdint>
#include <memory>
#include <string>

#include "players/media/AviFrameHeader.h"
#include "players/media/Filter.h"
#include "players/media/FrameList.h"
#include "players/media/Mpeg4KeyframeIndicator.h"

class AVIChunk;
class HeaderChunk;
class IndexAVI;

// Passes the chunks of the AVI chunk filter on unchanged and fills the frame
// index (link "indexAVI") from them: the stream properties from the header
// chunk, every entry at once from the "idx1" chunk, or one entry per data
// chunk, video chunks with the MPEG-4 key-frame test. The entry of a data
// chunk is added at the start of the read after it (also the read that ends
// the stream).
//
// With setLeaveOutForeignEntries (the play model's choice; an integrity
// check wants to see every entry), an "idx1" entry that names no chunk of
// the movie data is left out, with one log line for all of them: one whose
// chunk lies outside the movi list, or that does not lie after the entry
// before it of its kind (chunks follow each other in the file, and so do
// their entries). A hostile index of 60,000 entries for a movie of 100
// pictures would otherwise make a movie of 40 minutes of it.
//
// Once an "idx1" chunk has filled the index, data chunks of that movie add
// no entries, also after a reset; the next header chunk starts a new movie.
//
// A request of type MEMORY_BUFFER gets the chunk's bytes copied into its
// buffer (returned size: the chunk's total size) and the chunk goes back;
// any other request gets the chunk itself (returned size 1).
class IndexFilter : public Filter {
public:
    IndexFilter();
    ~IndexFilter() override;

    // "indexAVI" (an IndexAVI); anything else goes to Filter.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    void read(ReadRequest& request) override;
    // Drops the frame list, the position, the audio bytes and the pending
    // entry; the index-complete flag stays.
    void reset() override;

    void setIndexAVI(IndexAVI* index) { index_ = index; }
    IndexAVI* getIndexAVI() const { return index_; }
    bool isIndexComplete() const { return indexComplete_; }
    void setLeaveOutForeignEntries(bool leaveOut) { leaveOutForeign_ = leaveOut; }
    int64_t getPosition() const { return position_; }
    const FrameList* getFrameList() const { return frameList_.get(); }

private:
    void addPendingEntry();
    AVIChunk* pullChunk();
    // False for a chunk of a kind the filter does not know.
    bool take(AVIChunk& chunk);
    void takeHeader(HeaderChunk& header);
    void takeAudio(AVIChunk& chunk);
    void takeVideo(AVIChunk& chunk);
    void takeIndex(AVIChunk& chunk);
    void addIndexEntries(const unsigned char* entries, int32_t count);
    void rewriteIndexEntries(unsigned char* entries, int32_t count);
    FrameList& frameList();
    void deliver(ReadRequest& request, AVIChunk* chunk);
    IndexAVI& index();

    std::unique_ptr<FrameList> frameList_;
    IndexAVI* index_ = nullptr;
    int64_t position_ = 0;
    int64_t audioBytes_ = 0;
    // The end of the movi list as its header gives it; 0 when it gives none.
    int64_t moviEnd_ = 0;
    bool indexComplete_ = false;
    bool leaveOutForeign_ = false;
    Mpeg4KeyframeIndicator keyFrames_;
    AviVideoFrameHeader videoHeader_;
    AviAudioFrameHeader audioHeader_;
    AviFrameHeader* pending_ = nullptr;
};

#endif
