#ifndef ZEMB_PLAYERS_MEDIA_INDEXFILTER_H
#define ZEMB_PLAYERS_MEDIA_INDEXFILTER_H

#include <cstdint>
#include <memory>
#include <string>

#include "players/media/AviFrameHeader.h"
#include "players/media/Filter.h"
#include "players/media/FrameList.h"
#include "players/media/HeaderChunk.h"
#include "players/media/Mpeg4KeyframeIndicator.h"

class AVIChunk;
class HeaderChunk;
class IndexAVI;

// Passes the chunks of the AVI chunk filter on unchanged and fills the frame
// index (link "indexAVI") from them: the stream properties from the header
// chunk, every entry at once from the "idx1" chunk, or one entry per data
// chunk, video chunks with the MPEG-4 key-frame test (that of the older
// variant bitstream for codec version 311). The entry of a data
// chunk is added at the start of the read after it (also the read that ends
// the stream).
//
// With setLeaveOutForeignEntries (the play model's choice; an integrity
// check wants to see every entry as the file has it), the "idx1" entries
// are read as the movie's chunks:
// - Whether their offsets count from the "movi" FourCC or from the file
//   start is told by what a sample of them finds at the file positions of
//   either form (read through the chunk filter): the form that puts more of
//   them on a chunk header of their kind wins, so one damaged entry cannot
//   send the others astray. A tie, or an input that cannot be looked at,
//   leaves it to the first entry, as a reader without the file would.
// - They are put in file order (a reversed or shuffled index still names
//   the movie's chunks), and an entry that names no chunk of the movie data
//   is left out, with one log line for all of them: one whose chunk lies
//   outside the movi list, or where an entry of its kind lies already (a
//   hostile index of 60,000 entries for a movie of 100 pictures would
//   otherwise make a movie of 40 minutes of it).
// - Only the entries of the played streams (HeaderChunk::playedStreams)
//   are kept: those of a second sound track, of record lists and of other
//   kinds are left out.
// - An index left without a picture (none of the sample lands on a chunk,
//   or every video entry was left out), or one that left entries out and
//   names fewer pictures than the video stream header gives, is no index:
//   the chunk filter goes back to the movi data start and the data chunks
//   that follow are indexed as they pass, so the length and the seeks come
//   from them.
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
    // The key-frame test of the pictures of the movie whose header passed
    // last, on a video chunk (read whole or, only its headers read, with
    // the start of its payload).
    bool isKeyPicture(AVIChunk& chunk);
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
    // False, with nothing added, when the entries name no picture of the
    // movie.
    bool addIndexEntries(const unsigned char* entries, int32_t count);
    void addEveryEntry(const unsigned char* entries, int32_t count);
    bool addEntriesOfTheMovie(const unsigned char* entries, int32_t count);
    // Where the offsets of the entries count from: the movi data start - 4,
    // 0, or -1 when the sample of them lands on no chunk in either form.
    int64_t offsetBase(const unsigned char* entries, int32_t count);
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
    // The streams whose entries are kept.
    AviPlayedStreams played_;
    // Whether the pictures are of the older variant bitstream, whose key
    // pictures have no start code to tell them by.
    bool olderVariant_ = false;
    bool indexComplete_ = false;
    bool leaveOutForeign_ = false;
    Mpeg4KeyframeIndicator keyFrames_;
    AviVideoFrameHeader videoHeader_;
    AviAudioFrameHeader audioHeader_;
    AviFrameHeader* pending_ = nullptr;
};

#endif
