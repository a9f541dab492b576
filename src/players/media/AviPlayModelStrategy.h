#ifndef ZEMB_PLAYERS_MEDIA_AVIPLAYMODELSTRATEGY_H
#define ZEMB_PLAYERS_MEDIA_AVIPLAYMODELSTRATEGY_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "players/media/AviExtendedIndex.h"
#include "players/media/AviRiffParts.h"
#include "players/media/MediaModelInterface.h"

class AviAudioVideoChunkSplitter;
class AviChunkFilter;
class Chunk;
class HeaderChunk;
class IndexAVI;
class IndexFilter;
class MemoryBuffer;
class ObjectPool;
class PackingStretches;
class SourceFilter;

// The play model of AVI movies. Its chain, wired by the configuration:
//
//   source ("inputFilter") -> chunk filter ("chunkFilter") -> index filter
//   ("indexFilter", fills "indexAVI") while opening;
//   chunk filter -> splitter ("chunkSplitter") -> the two AviSyncLayerFilters
//   ("videoFilter", "audioFilter", both linked to the same "indexAVI") while
//   playing.
//
// Opening reads the header and the index, learns how the sound is timed
// (AviAudioTiming), aligns the sound with the pictures and lists one
// AudioFormat and one VideoFormat. A seek positions the source at whichever
// of the frame's picture chunk and its sound chunk comes first in the file,
// and tells the two sync layers what to drop from there, so that sound and
// picture start together: the first frame delivered is the frame sought,
// and the sound played starts at the byte of the audio entry aligned with
// it. MP3 sound is delivered from a little earlier, the lead-in the decoder
// takes in without playing it (Mp3LeadIn), so the first frame played
// decodes whole, and the decoder is told which of the samples from the
// entry's start sound before the picture (the entry of a frame's time
// begins up to a chunk before it): those are not played either, so the
// first sample heard is the one at the picture's time, where both clocks
// start.
//
// The audio filter is optional (a movie without sound needs none); the rest
// of the chain must be wired.
class AviPlayModelStrategy : public MediaModelInterface {
public:
    AviPlayModelStrategy();
    // Resets the source and clears the index.
    ~AviPlayModelStrategy() override;

    // "inputFilter", "chunkFilter", "indexFilter", "indexAVI",
    // "chunkSplitter"; any other name goes to MediaModelInterface.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // Only the file name is used. False (with the streams found listed) for
    // a file without a header or without a video stream. Filter failures
    // pass, but for a header that cannot be read; that, a movie whose
    // pictures lie more than a day apart, and one whose data ends in a
    // damaged chunk before any picture fail with an ExecutionException that
    // says so in the user's words (the details go to the log).
    bool open(const std::string& fileName, int32_t startFrame, MediaModelInterface* otherModel,
              int32_t direction) override;
    // Resets the chain, clears the index and drops the format records.
    bool close() override;
    // A frame outside the index counts as the nearest one that exists.
    void seekToFrame(int32_t frame) override;
    // The key frame keyFrameAtShare answers, else frame 0.
    void seek(double percent) override;
    int32_t currentFrame(int32_t stream) override;
    double timeSeconds(int32_t stream) override;
    // Whole seconds.
    double duration(int32_t stream) override;
    // Hands the decoder the stream headers that the video stream format
    // carries after its bitmap header (an MP4 movie remuxed into AVI keeps
    // its video object layer there, and nowhere in the stream), else those
    // that open the first picture chunk.
    int32_t prepare() override;
    void setAudioConsumer(bool present) override;
    // Sound chunks in a movie whose header names no sound stream: that
    // stream's header is damaged past reading.
    std::string soundLeftOut() const override;
    // What a start lost to zeros took (AviLostStart); empty otherwise.
    std::string picturesLeftOut() const override { return lostStart_; }

    IndexAVI* getIndexAVI() const { return index_; }
    SourceFilter* getSource() const { return source_; }
    AviChunkFilter* getChunkFilter() const { return chunkFilter_; }
    AviAudioVideoChunkSplitter* getChunkSplitter() const { return splitter_; }
    IndexFilter* getIndexFilter() const { return indexFilter_; }
    // The header of the open movie; null when none.
    HeaderChunk* getHeader() const { return headers_.empty() ? nullptr : headers_.back().get(); }
    double getFrameRate() const { return frameRate_; }
    // The frames after a frame in the file that are shown before it (the B
    // pictures of an open group after its key picture, LeadingPictureCounter),
    // read from the chunks once and remembered; 0 for frame 0 and where the
    // chunks cannot be read. Moves the source: a seek follows.
    int32_t leadingPictures(int32_t frame);
    // The same read from the chunks for any frame, not remembered; over
    // the empty chunks after the frame where `overEmptyChunks`.
    int32_t countLeadingPictures(int32_t frame, bool overEmptyChunks = false);
    // Picture times by which the file holds back the picture of a key frame
    // of a packed stream and those after it, as the stream around the frame
    // says (PackingStretches: a movie may start to pack, stop or pack
    // otherwise on its way); 0 where it does not pack.
    int32_t packingDelayAt(int32_t frame);
    // Where the picture a seek to the key frame shows first stands among
    // the frames: its own place, the leading pictures after it, less the
    // packing delay there (frame 0 shows itself first).
    int32_t shownPlace(int32_t frame);
    // The key frame a seek to `percent` lands on: the first one shown at or
    // after that share of the pictures the movie shows (the frames less the
    // empty chunks of its packing), else the last key frame; -1 without
    // key frames. Shares below 0 count as 0.
    int32_t keyFrameAtShare(double percent);

private:
    class PictureChunks;

    // Where the sound of a frame starts: audio entry, its chunk offset, the
    // bytes to drop from that entry and the stream's byte position there;
    // with a lead-in, where the lead-in starts and how many bytes it holds.
    // `shown` is the stream's byte at the frame's time (sound timed by
    // bytes; else the entry's start), `dropSamples` the decoded samples
    // from the entry's start that lie before that time (sound timed by
    // chunks or frames).
    struct AudioStart {
        int32_t entry;
        int64_t offset;
        int64_t skip;
        int64_t position;
        int64_t leadIn;
        int64_t shown;
        int64_t dropSamples;
    };

    struct ChunkReleaser {
        void operator()(Chunk* chunk) const;
        ObjectPool* pool;
    };
    using ChunkHandle = std::unique_ptr<Chunk, ChunkReleaser>;

    void requireChain();
    // A file whose start is zeros is read through a repaired view of what
    // follows them (AviLostStart), where anything of it can be played;
    // fails in the user's words where movie data follow but none plays.
    void readPastLostStart(const std::string& fileName);
    void resetChain();
    void resetForSeek();
    void givePool();
    void indexPass();
    void keepHeader(std::unique_ptr<HeaderChunk> header);
    // A file of the extended format: its index part by part, each from the
    // best index that holds for it (the first part's "idx1" when the index
    // pass took it, else the standard index chunks), and from their chunks
    // for the parts that none holds for (damaged, or past the end of a file
    // cut short); its length from the extended header where the stream
    // header counts the first part only.
    void indexEveryPart();
    // The chunks the index holds (the first part's, from its "idx1").
    AviPartChunks chunksIndexed() const;
    // Reads the chunk headers of the parts [first, last] into `taken`.
    void walkParts(const std::vector<AviMoviPart>& parts, size_t first, size_t last,
                   std::vector<AviPartChunks>* taken);
    // The index becomes the chunks taken, part after part.
    void fillIndex(const std::vector<AviPartChunks>& taken);
    void takeExtendedFrameCount(const AviMoviPart& first);
    // Fails when the first video stream's pictures lie more than a day apart.
    void refuseUnplayableFrameRate();
    // Fails with the reason when the index holds no picture: the movie data
    // end in a damaged chunk before the first one, or hold none, or only
    // empty picture chunks.
    void refuseWithoutPictures();
    // Whether every picture chunk the index holds is empty, by the index
    // and by the first chunks' own headers.
    bool picturesAllEmpty();
    // The movie's length in pictures, which the duration shows and seeks
    // take their share of, becomes the index's frame count: the pictures the
    // index holds, or for a file of the older format without an index chunk
    // whose last chunk is cut by its end (a download stopped early) the
    // header's count as far as the file could hold it.
    void limitLength();
    // Where the walk over the chunks found more pictures than the video
    // stream header gives, and took some of them for pictures by their
    // first bytes alone, those guesses are the surplus, the names furthest
    // from a picture's first: they are left out of the index, and so out
    // of playback (the chunk filter reads by the index).
    void leaveOutSurplusGuesses();
    // Whether the file is of the extended format: parts after the first, or
    // a header with a super index or the extended header, as writers give
    // a movie bound past 1 GB from its start. Cut short, it shows the
    // length it holds.
    bool isExtendedFormat();
    // Whether the chunks the index holds are followed by one that the end
    // of the file cuts.
    bool endsInACutChunk();
    void timeSound();
    // How the movie starts: the empty picture chunks after its first
    // picture (a writer's start of the pictures after the sound), whether
    // its pictures come out of their coded order, and where its sound
    // starts (the sound stream header's start); tells the index the sound's
    // delay. Moves the source.
    void learnStart();
    // Whether the frame's picture chunk is empty by its own size, where the
    // index gives it bytes. Moves the source.
    bool holdsNoPicture(int32_t frame);
    // Whether a B picture comes in the first picture chunks from the frame
    // on. Moves the source.
    bool bPicturesFrom(int32_t frame);
    // Tells the sync layers, positioned at the movie's start, where its
    // first picture and its sound stand.
    void placeStart();
    // The sound chunk of an audio entry, null where it cannot be read.
    // Moves the source.
    ChunkHandle soundChunk(int32_t entry);
    void tellSoundByItsFrames();
    void listAudioFormat();
    bool listVideoFormat();
    // The first picture chunk from the start of the movie data (one that
    // holds bytes, when `withBytes`), or null when the chunks read at open
    // hold none; the source is left after it.
    ChunkHandle firstPictureChunk(bool withBytes);
    // The video format's decoder information: the stream headers the
    // format carries, else those that open the first picture chunk (where
    // encoders write them for AVI), which give the pictures' size, as the
    // file's headers need not. None for codec version 311.
    void findStreamHeaders();
    // Where the first picture's layer header is damaged (a flipped bit:
    // 640 x 4456 or 641 x 360 in a movie of 640 x 360, an interlace flag),
    // the one most of the next 16 key pictures carry takes its place, as
    // LayerHeaderChoice decides (true); the stream's is kept otherwise.
    bool passOverDamagedLayerHeader();
    // For a FourCC the decoder does not take and that names no kind, what
    // the first picture chunk tells of the pictures' kind (VideoKind), for
    // the refusal.
    void findStreamKind();
    // Prepares the reading of the packing of the pictures, for a stream
    // the decoder may find packed.
    void learnPacking();
    // The places the packing leaves empty before the frame.
    int64_t packingEmptiesBefore(int32_t frame);
    // The chunk at an entry offset where it is of the type, else null; the
    // damage met on the way is not told (it is when the movie plays).
    // Moves the source.
    ChunkHandle lookAtChunk(int64_t offset, const std::string& type);
    // Reads the picture chunk of a frame and hands its payload (null and 0
    // for an empty one) to `inspect`; false where no picture chunk is read
    // there. Moves the source.
    template <typename Inspect>
    bool readPictureChunk(int32_t frame, Inspect inspect);
    // The decoder's codec version of the first video stream's FourCC; 0
    // for one it does not decode.
    int32_t videoCodecVersion();
    // The first video stream's FourCC as four characters.
    std::string videoFourCC();
    // The bytes after the bitmap header of the video stream format, when
    // they begin with a start code; null otherwise.
    std::unique_ptr<MemoryBuffer> streamHeadersOf(HeaderChunk& header) const;
    bool hasSound() const;
    AudioStart audioStartFor(int32_t frame) const;
    // Moves the start back by the lead-in of MP3 sound.
    void addLeadIn(AudioStart& start) const;
    bool isMp3() const;
    // The sound's sample rate as its decoder plays it.
    int32_t soundRate() const;
    // Video entries after the file offset up to and including the frame
    // (entry 0 too): how many video chunks a reader meets from that offset
    // until it reaches the frame's.
    int32_t videoEntriesAfter(int64_t offset, int32_t frame) const;
    // Audio bytes of the entries after the file offset and before the entry.
    int64_t audioBytesAfter(int64_t offset, int32_t entry) const;
    // Positions the source at the chunk header of an entry offset.
    void seekToEntry(int64_t offset);

    SourceFilter* source_ = nullptr;
    AviChunkFilter* chunkFilter_ = nullptr;
    AviAudioVideoChunkSplitter* splitter_ = nullptr;
    IndexFilter* indexFilter_ = nullptr;
    IndexAVI* index_ = nullptr;
    double frameRate_ = 0.0;
    int32_t duration_ = 0;
    // Whether the standard index chunks of a file of the extended format
    // indexed it.
    bool indexedByParts_ = false;
    // Every header the opening pass met, so the index never points into a
    // header that is gone; the last one describes the movie.
    std::vector<std::unique_ptr<HeaderChunk>> headers_;
    // The video format's decoder information.
    std::unique_ptr<MemoryBuffer> streamHeaders_;
    // The first key picture's layer header where it was passed over.
    std::vector<unsigned char> passedOverLayer_;
    std::string streamKind_;
    std::string lostStart_;
    // leadingPictures by frame, for the movie open.
    std::unordered_map<int32_t, int32_t> leadingPictures_;
    // How the pictures pack, stretch by stretch, read from the picture
    // chunks as seeks ask; null for a stream that does not pack.
    std::unique_ptr<PictureChunks> pictureChunks_;
    std::unique_ptr<PackingStretches> packing_;
    // What learnStart learnt of the movie's start.
    struct MovieStart {
        // The empty chunks after the first picture.
        int32_t empties = 0;
        // Whether the stream reorders from its start.
        bool reorders = false;
        // Whether its first picture is a key picture whose leading B
        // pictures lack their forward reference (a cut).
        bool leadingLost = false;
        // The places by which its pictures stand after their frames.
        int32_t pictureShift = 0;
        // The places of a packed stream's first run of empty chunks that
        // are the muxer's start, not the packing's (PackingStretches).
        int32_t packedStart = 0;
        // Those beyond the decoder's hold, by which the first picture
        // alone comes later.
        int32_t packedFirstLater = 0;
        // The places by which the sound of a packed stream cut at a key
        // picture runs ahead of the pictures (PackingStretches).
        int32_t cutAhead = 0;
        // The seconds after the movie's start at which its sound begins.
        double soundSeconds = 0.0;
    };
    MovieStart start_;
};

#endif
