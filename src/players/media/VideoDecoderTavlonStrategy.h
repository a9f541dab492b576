#ifndef ZEMB_PLAYERS_MEDIA_VIDEODECODERTAVLONSTRATEGY_H
#define ZEMB_PLAYERS_MEDIA_VIDEODECODERTAVLONSTRATEGY_H

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "codec/tavlon.h"
#include "players/media/VideoDecoderInterface.h"

class Chunk;
class MemoryBuffer;
class ObjectPool;

// Decodes MPEG-4 video (and its older variant, codec version 311) with one
// instance of the decoder core, handle 32769, whose eight buffers it owns
// from open to close. Each decode pulls one frame from the video sync layer
// and writes the picture into the format's frame buffer in the output format
// the renderer chose. With B pictures the core holds each reference back one
// call; at the end of the stream one more decode has it show the last one.
//
// Post-processing level and picture settings are requests: the control side
// stores them at any time, the decoding thread sends those that changed to
// the core with the next decoded picture (never with a skipped one).
//
// No lock: decode and skip run on the video play thread, open, close, reset
// and setOutputFormat on the thread that drives the facade, never at the
// same time (the core itself has no lock).
class VideoDecoderTavlonStrategy : public VideoDecoderInterface {
public:
    using CoreEntry = int32_t (*)(uint32_t handle, int32_t opcode, void* param1, void* param2);

    static constexpr uint32_t handle = 32769;
    // The core's output format until the renderer's choice arrives (RGB555).
    static constexpr int32_t initialOutputFormat = TAVLON_FORMAT_RGB555;
    static constexpr int32_t initialPostProcessingLevel = 4;

    VideoDecoderTavlonStrategy();
    // Closes the strategy when it is still open.
    ~VideoDecoderTavlonStrategy() override;

    // The core's codec version for a FourCC text (any case, whole text):
    // ZEM3-ZEM6 311, ZEMB 412, ZB45 450, ZB50 500; 0 for any other text.
    static int32_t codecVersionOf(const std::string& fourCC);
    // The core's output format code of a ColorSpace code; 0 for a colour
    // space the core does not deliver.
    static int32_t coreOutputFormatOf(int32_t colorSpace);

    // False when open already, without a format, for a FourCC without a
    // codec version, for interlaced pictures, or when the core refuses the
    // picture size; nothing is held then. The picture size is the one the
    // stream headers of the format's decoder information give, where they
    // give one (the format takes it), else the format's. On success the
    // format lists colour spaces 2 to 8.
    bool open(VideoFormat* format) override;
    std::string getRefusal() const override { return refusal_; }
    // Releases the core's instance and frees its buffers; false when not open.
    bool close() override;
    int32_t decode(VideoFormat* format) override;
    // Consumes the next frame without showing it. The stream's last frame
    // it leaves to the next decode, answering noInput as at the end: a late
    // player drops pictures on the way, never the one that stands at the
    // end (a skip reads the frame after it ahead to know).
    int32_t skip() override;
    double frameDuration() const override { return pictureSlot_; }
    // The first picture after it comes out at once.
    void reset() override;
    void setPostProcessingLevel(int32_t level) override { requestedLevel_ = level; }
    void setPictureSettings(int32_t brightness, int32_t contrast, int32_t saturation) override;
    // False when not open or for a colour space without an output format.
    bool setOutputFormat(int32_t colorSpace) override;
    // Hands the open instance the stream headers a container keeps apart
    // from the pictures (the format's decoder information, a MemoryBuffer):
    // they hold for every picture after them, across resets, until the
    // stream brings its own. False when there are none or the core does not
    // take them; codec version 311 has no such headers.
    static bool giveStreamHeaders(const VideoFormat& format);
    // The stream headers a picture frame opens with, where an encoder writes
    // them with the key pictures rather than apart from the pictures: the
    // bytes before its first picture start code, when the frame begins with
    // another start code. Null otherwise.
    static std::unique_ptr<MemoryBuffer> leadingStreamHeaders(const unsigned char* bytes, int32_t size);
    // Whether the bytes read as stream headers that give a picture size (a
    // video object layer, or a short header), as the core reads them.
    static bool givesPictureSize(const MemoryBuffer& headers);
    // The picture size the stream headers give; false where they give none.
    static bool pictureSizeOf(const unsigned char* headers, int32_t length, int32_t* width, int32_t* height);
    // Whether a layer header's picture size is no size the stream can have
    // beside another it holds (the file's, or the stream's own): more pixels
    // than any picture the decoder takes, a fourth or less of the pixels or
    // four times or more, or a shape half as wide or twice as wide. A bit
    // flipped in a side's upper bits makes such a size; a stream that
    // changes size keeps its shape.
    static bool isImplausibleSize(int32_t width, int32_t height, int32_t besideWidth, int32_t besideHeight);
    // The time increment resolution the headers' video object layer gives
    // (the width of a picture header's time); 0 when they give none.
    static int32_t timeIncrementResolution(const MemoryBuffer& headers);

    bool isOpen() const { return open_; }
    const TavlonInitParams& getInitParams() const { return init_; }
    const TavlonMemorySizes& getMemorySizes() const { return sizes_; }
    // The entry the strategy calls; the core's own unless a test puts its
    // recorder in front of it.
    void setCoreEntry(CoreEntry entry) { core_ = entry; }

private:
    struct BufferDeleter {
        void operator()(unsigned char* buffer) const;
    };
    using Buffer = std::unique_ptr<unsigned char, BufferDeleter>;
    // Gives a chunk back to the pool it came from.
    struct ChunkReleaser {
        ObjectPool* pool;
        void operator()(Chunk* chunk) const;
    };
    using HeldChunk = std::unique_ptr<Chunk, ChunkReleaser>;
    static constexpr int bufferCount = 8;

    static unsigned char* allocateBuffer(size_t size, bool picture);
    // Logs why `open` refuses the stream; false.
    static bool refuse(const std::string& reason);
    // Refuses with a reason the user is told; false.
    bool refuseForUser(const std::string& reason);
    // The bytes the core decodes of a frame: the frame itself, or, where it
    // opens with a layer header the model passed over or one whose picture
    // size is implausible beside the instance's (damaged), the frame with
    // the good layer header the instance was made by in its place, in
    // scratch_.
    const unsigned char* passOverDamagedHeaders(const unsigned char* payload, int32_t size, int32_t* length);
    // Where the layer header the model passed over stands in a frame's
    // leading headers; false where it does not.
    bool findPassedOver(const unsigned char* headers, int32_t length, int32_t* begin, int32_t* end) const;
    // Where a frame opens with a layer header of another size than the
    // instance's that fits where the movie was opened, the instance is made
    // anew for it; a larger one is logged once and left to the core, which
    // refuses its pictures.
    void followStreamSize(const unsigned char* bytes, int32_t length);
    // A new instance of that size, the output format and settings resent;
    // false (the old one kept) where the core does not take the size.
    bool remakeInstance(int32_t width, int32_t height);
    // The instance decodes pictures of another size than the movie's frame.
    bool isOtherSize() const { return init_.width != openWidth_ || init_.height != openHeight_; }
    bool isPlanarOutput() const;
    // Planar pictures of another size go through planar_: their chroma
    // planes lie where the picture's height puts them, and are copied to
    // where the frame's height has them.
    unsigned char* planarScratch(int32_t stride);
    void copyPlanarPicture(const VideoFormat& format);
    bool allocateBuffers();
    void freeBuffers();
    // The next chunk: the one a skip read ahead, else the input filter's;
    // null at the end of the stream (or without an input filter).
    Chunk* nextChunk();
    Chunk* readChunk();
    // Keeps the chunk's time for the pictures the core shows later.
    void noteChunkTime(const Chunk& chunk);
    // The time of the chunk `late` calls before the last one read. Where
    // fewer were read since the reset: the oldest kept, or with
    // `beforeReset` the place the chunk had before it, so many picture
    // times earlier.
    double chunkTimeBefore(int32_t late, bool beforeReset = false) const;
    // Whether an empty chunk may be a picture of a packed stream's delay
    // at its start, before the decoder knows that the stream packs.
    bool leadingDelay();
    // At the first packed frame after empty chunks: how many calls more
    // than the decoder's `late` the file holds its pictures back.
    void learnFileExtraLate(int32_t late);
    // What a frame's status tells of the packing, from decode and skip alike.
    void notePacking(const TavlonFrameStatus& status);
    // The status of the frame just decoded or skipped (`twoPictures`: its
    // chunk holds two, `time` its time), and what it tells: the packing,
    // another stream at a joined key picture, a packed frame's time.
    TavlonFrameStatus learnFromFrame(bool twoPictures, double time, bool joinedKey);
    // Whether the frame just decoded is the key picture a movie opens with
    // or one of the B pictures after it that lack their forward reference,
    // while those are passed over (leadingLost_): nothing is shown.
    bool passesOverLostLead(bool reference, const TavlonFrameStatus& status);
    bool joinsReorderingStreamAhead(const TavlonFrameStatus& status) const;
    // The core met a layer header unlike the last one: another stream.
    void noteAnotherStream();
    // Shows the picture the core holds back into the format's buffer.
    void sendRepeatFrame(VideoFormat* format);
    // The time a decode gives its frame, kept as the last one given.
    double noteFrameTime(double time);
    // At the end of the stream: has the core show the reference it still
    // holds back for B pictures, at its place one picture after the
    // picture before it. pictureDecoded, or noInput when none is held.
    int32_t showHeldPicture(VideoFormat* format);
    // Whether a frame with bytes is the key picture of a stream joined to a
    // packed one whose last reference the core still holds (that stream
    // ended before the placeholder that would show it).
    bool endsPackedStream(const unsigned char* payload, int32_t size);
    // Decodes the key picture held back behind that reference.
    int32_t decodeJoinedKey(VideoFormat* format);
    // Where the chunk says the stream reorders from its key picture on and
    // the core does not know it yet (a join whose first part has no B
    // pictures), tells the core so; true when it did.
    bool startReordering(const Chunk& chunk);
    // Where the chunk says the stream shows its pictures in order from its
    // key picture on and the core reorders (a join whose first part has B
    // pictures), tells the core so; true when the core still holds the last
    // reference of the stream before, which comes first.
    bool endReordering(const Chunk& chunk);
    // Decodes a frame with bytes and times the picture the core shows; a
    // joined stream's key picture takes its own time.
    int32_t decodeFrame(VideoFormat* format, const unsigned char* payload, int32_t size, double time,
                        bool timeCountsDelay, bool joinedKey);
    // Decodes a frame with bytes without showing it, noting what it tells
    // of the packing; answers whether the core would have shown the
    // reference before it again.
    bool skipFrame(const unsigned char* payload, int32_t size, double time, bool joinedKey);
    // Has the core show the picture the last frame left waiting behind the
    // one it showed (a packed stream found late): pictureDecoded.
    int32_t showWaitingPicture(VideoFormat* format);
    // Where the reference a packed stream holds at its end is shown.
    // Calls by which a packed stream's picture shown `shownLate` calls
    // late stands after its frame in the file.
    int32_t packedLateness(int32_t shownLate) const;
    double heldReferenceTime() const;
    // The time of a picture the core showed `shownLate` calls late, for
    // the call whose chunk has `chunkTime`.
    double pictureTime(int32_t shownLate, double chunkTime, bool timeCountsDelay) const;
    void sendChangedSettings();
    void sendAdjustment(int32_t which, const std::atomic<int32_t>& requested, int32_t& applied);
    int32_t call(int32_t opcode, void* param1, void* param2) { return core_(handle, opcode, param1, param2); }

    CoreEntry core_ = &tavlon;
    TavlonMemorySizes sizes_{};
    TavlonInitParams init_{};
    TavlonFrame frame_{};
    // The stream headers that gave the instance its picture size; empty
    // where they did not come with the format.
    std::vector<unsigned char> goodHeaders_;
    // Their layer header, which a frame's damaged one gives way to, and the
    // damaged one the model passed over (VideoFormat::getPassedOverLayer).
    std::vector<unsigned char> goodLayer_;
    std::vector<unsigned char> passedOverLayer_;
    bool warnedDamagedHeaders_ = false;
    // The picture size the movie was opened at (the frame buffer's).
    int32_t openWidth_ = 0;
    int32_t openHeight_ = 0;
    bool warnedLargerStream_ = false;
    std::vector<unsigned char> planar_;
    std::vector<unsigned char> scratch_;
    Buffer buffers_[bufferCount];
    int32_t postProcessingValue_ = 0;
    std::atomic<int32_t> requestedLevel_{initialPostProcessingLevel};
    int32_t appliedLevel_ = -1;
    int32_t brightnessApplied_ = 0;
    std::atomic<int32_t> brightnessRequested_{0};
    int32_t contrastApplied_ = 0;
    std::atomic<int32_t> contrastRequested_{0};
    int32_t saturationApplied_ = 0;
    std::atomic<int32_t> saturationRequested_{0};
    bool open_ = false;
    std::string refusal_;
    // The times of the last chunks read since the reset, the newest last:
    // with B pictures the core shows each picture one call late (a packed
    // stream as many calls as the encoder held it back), and its time is
    // that of the chunk so many calls before.
    std::array<double, TAVLON_MAX_SHOWN_LATE + 1> chunkTimes_{};
    size_t chunksSinceReset_ = 0;
    double previousChunkTime_ = 0.0;
    bool hasPreviousChunk_ = false;
    // From the two chunks last read since the reset: how far apart pictures
    // are, and whether the times count the reordering delay.
    double pictureSlot_ = 0.0;
    bool timesCountDelay_ = false;
    // Whether the core found the stream packed, and how many calls late it
    // showed the last picture then; the time last given to a frame since
    // the reset.
    bool packedStream_ = false;
    int32_t packedLate_ = 0;
    double lastFrameTime_ = 0.0;
    bool hasFrameTime_ = false;
    // Empty chunks (or picture times an MP4 track leaves out) in a row: the
    // run still open, and the one just before the last chunk with bytes.
    int32_t emptyRun_ = 0;
    int32_t emptyBefore_ = 0;
    // The calls by which the file holds a packed stream's pictures back
    // beyond the decoder's delay (seeks keep it; another stream joined to
    // the last one learns its own).
    int32_t fileExtraLate_ = 0;
    // The empty chunks before the first packed frame: the file's own delay.
    int32_t fileEmpties_ = 0;
    // The shortest duration of a chunk since the reset: a picture time
    // where the chunks around a gap last longer.
    double shortestDuration_ = 0.0;
    bool fileExtraLateKnown_ = false;
    // The last chunk's Chunk::getPictureDelay (a seek inside a packed
    // stream), and its picture time.
    int32_t pictureDelay_ = 0;
    double chunkDuration_ = 0.0;
    // Another stream began since the reset: the seek's delay is no longer
    // the pictures'.
    bool pictureDelayEnded_ = false;
    // The time of the last packed frame since the reset, whose reference
    // the end of the stream may still hold.
    double packedFrameTime_ = 0.0;
    bool hasPackedFrame_ = false;
    // The chunk a skip read after the one it skipped, to know that one was
    // not the stream's last; the next decode or skip takes it.
    HeldChunk chunkAhead_;
    // The key picture of a stream joined to a packed one, held back one
    // call behind the last stream's held reference, with its chunk's time.
    std::vector<unsigned char> joinedKey_;
    double joinedKeyTime_ = 0.0;
    bool joinedKeyCountsDelay_ = false;
    // A B picture (or a packed frame) came since open.
    bool bPictureSeen_ = false;
    // The core holds a picture of the last frame for a repeat frame.
    bool pictureWaiting_ = false;
    // No reference was decoded since the reset; the first one was shown as
    // it was decoded, at the movie's time, and comes again with the next.
    bool firstPictureAhead_ = true;
    bool firstReferenceShown_ = false;
    // The key picture the movie opened with leads B pictures that lack
    // their forward reference, until the next reference shows it.
    bool leadingLost_ = false;
    // The first reference was shown before the movie's time 0 (a key
    // picture after its leading B pictures' place) and no picture since.
    bool firstReferenceBeforeStart_ = false;
    // The core was told at the chunk being decoded that the stream reorders
    // from there.
    bool reorderingStarted_ = false;
    // A reference of a packed stream waits for B pictures in frames of
    // their own (its frame showed nothing) until its placeholder shows it.
    bool referenceWaiting_ = false;
    // Where the container shows the picture of the last chunk read, and of
    // the newest reference decoded (Chunk::getShownTime); NaN where it does
    // not say.
    double chunkShownTime_ = std::numeric_limits<double>::quiet_NaN();
    double heldShownTime_ = std::numeric_limits<double>::quiet_NaN();
};

#endif
