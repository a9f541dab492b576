#ifndef ZEMB_PLAYERS_MEDIA_AVICHUNKFILTER_H
#define ZEMB_PLAYERS_MEDIA_AVICHUNKFILTER_H

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "framework/TypedNameValueElements.h"
#include "players/media/AviHeaderParser.h"
#include "players/media/AviRiffParts.h"
#include "players/media/Filter.h"
#include "players/media/HeaderChunk.h"

class AVIChunk;
class HeaderChunk;
class IndexAVI;
class MemoryBuffer;
class SourceFilter;

// Cuts the bytes of an AVI file, pulled from the byte source linked as its
// input, into chunks: one chunk per read (returned size 1, the chunk in the
// request), 0 at the end of the stream. Every chunk's buffer comes from the
// filter's pool and goes to the consumer with the chunk.
//
// Read from the file start it delivers the header chunk (the file up to the
// movi data), then, with "readIndexFirst" (default true), jumps over the
// movi list to the "idx1" chunk, so the index is known before any data;
// reset and positioned at the movi data start it delivers the data chunks
// in file order and ends at the "idx1" chunk. An "idx1" chunk that cannot
// be read arrives as a junk chunk of total size 0, followed by the data
// chunks from the movi data start. Whatever follows the index chunk is one
// tail chunk, of which only the length counts.
//
// The header chunk holds the file up to the movi list, however long its
// header list is, up to largestHeaderSize bytes.
//
// A movi list that reaches past the end of the file (a file cut short) is
// not jumped over: its chunks are read as they come, with a log line.
//
// A jump to the index that meets no "idx1" chunk (after junk chunks, which
// are stepped over: the index was never written, or the movi list's size is
// wrong) goes back to the movi data start, once, with a log line: the data
// chunks follow, so a movie without an index is indexed by its chunks.
//
// With more than one stream of a kind in the header, only the data chunks
// of the first are delivered as that kind; those of the others arrive as
// junk chunks (a second sound track would otherwise be decoded as one
// stream with the first).
//
// An unrecognised chunk header before any movi data (a file that is no AVI
// file) fails with ExecutionException "Unrecognized header found in AVI
// file before the index chunk.". Inside the movi data, a "LIST" record list
// arrives as a junk chunk of its 12-byte list header, and the chunks it
// holds follow as chunks of their own; any other list, and a well-formed
// chunk of a kind the filter does not read (a palette change), arrives as
// one junk chunk.
//
// Every chunk size is checked against the bytes the input still holds
// before a buffer is sized for it. A chunk that cannot be read where one
// should start (its size reaches past the file, its name is damaged, the
// bytes are zeros of a hole) is stepped over, with one log line:
// - with the movie's frame index given (setIndex), a chunk whose name is
//   damaged but whose index entry gives its size is read as the entry's
//   kind; else the filter goes on at the next chunk the index names;
// - without an index, or with none after it, at the next readable chunk
//   header within resyncDistance bytes (a header of a kind the filter reads
//   whose size fits the file, followed by another or by the end of the
//   data): a chunk header that leads to one by its own size is taken as
//   it stands.
// In the place of what was stepped over comes an empty chunk of the kind
// its name or its index entry gives (a junk chunk when neither tells), so
// the pictures after it keep their times, and the positions of the chunks
// after it hold. Where nothing readable follows, the stream ends; an end
// before the end of the file (a cut chunk, the index after the movi data)
// holds for every later read until a reset or a seek. The last damage met
// is kept for the reason (getDamage). Damaged chunks stepped over one after
// the other (a hole) are logged in one line, with their extent; after the
// first few such runs in a pass (from a reset to the end of the stream)
// the others are counted and told in one line at its end, and so are the
// damaged chunks read by their index entries or sizes: a hostile file of
// thousands of them logs a few lines, not thousands.
//
// An odd chunk whose pad byte is missing (writers that do not pad) is told
// by its next chunk header, which then starts at the pad byte's place; an
// "idx1" chunk a byte before the place the movi list's size gives follows
// an odd movi list written so.
//
// A data chunk whose size field says less than the index entry of its kind
// at its position, and leads to no chunk header, is read with the entry's
// size (one log line each): its field is damaged, and read as it stands the
// rest of its payload would be taken for the next chunk header. One whose
// field says more is read with the entry's size when that leads to a chunk
// header and its own does not: the bytes beyond are never read.
//
// A file of the extended format goes on after its first RIFF part in
// further ones (AviRiffParts), found when the header chunk is read: the
// data chunks run on from the end of one part's movi list to the start of
// the next one's, and a junk chunk stands for the bytes between them (the
// first part's index, the next part's headers), so that positions counted
// by the chunks delivered stay file positions. The search for the next
// readable chunk header after damage that runs to the end of a part goes on
// in the movie data of the parts after it.
//
// Positions are 64-bit file positions.
class AviChunkFilter : public Filter {
public:
    // The bytes read for the header chunk at first.
    static constexpr int32_t headerReadSize = 100000;
    // The most bytes the header chunk may hold: a file whose movi list
    // starts further on (a header padded beyond reason, or no AVI file) is
    // refused with ExecutionException.
    static constexpr int32_t largestHeaderSize = 8 * 1024 * 1024;
    // How far past an unreadable chunk header the next readable one is
    // looked for: more than any picture chunk of the movies played holds.
    static constexpr int64_t resyncDistance = 8 * 1024 * 1024;
    // The bytes of a picture chunk's payload read while only headers are
    // read: more than the stream headers an encoder puts before a key
    // picture's start code.
    static constexpr int64_t keyTestBytes = 1024;

    AviChunkFilter();
    explicit AviChunkFilter(Filter* inputFilter);
    ~AviChunkFilter() override;

    void read(ReadRequest& request) override;
    // Index position and stream position become 0; the movi position stays.
    void reset() override;
    // Reset, then the same on the input; the input's answer.
    int64_t seekFromBeginning(int64_t position) override;
    int64_t seekRelative(int64_t offset) override;

    // Reads the chunk whose 8-byte header was just read into the buffer
    // (header, payload, then `pad` zero bytes) and answers the bytes read
    // after the header (the payload size rounded up to even; the size itself
    // for an odd chunk written without its pad byte, whose next chunk then
    // follows), or -1 when the chunk is cut short or too large to hold. `size` receives the header's
    // size field.
    virtual int64_t readChunkData(uint32_t* size, MemoryBuffer& buffer, int32_t pad);
    // Reads n bytes from the input into the destination; n when complete,
    // 0 for n = 0, else -1.
    int32_t resolveChunk(int64_t n, unsigned char* destination);

    // The 8 bytes at that file position, read without moving the stream on;
    // false when the file holds no 8 bytes there or the input cannot seek.
    bool peekChunkHeader(int64_t position, unsigned char* header);
    // The `count` bytes at that file position, read the same way.
    bool peekBytes(int64_t position, unsigned char* bytes, int64_t count);
    // After an index chunk met right after the header chunk that names no
    // chunk of the movie: the data chunks follow from the movi data start,
    // as after an index chunk that cannot be read. False when that is not
    // done (the index came later, or the input cannot seek back).
    bool readMoviDataInstead();

    // While set (the opening pass, which wants where the chunks lie, not
    // what they hold), a data chunk's payload is not read: a picture chunk
    // holds the first keyTestBytes bytes of it (its buffer's length says how
    // many), other chunks none; the payload size is that of the chunk
    // header. The input reads ahead a few KB at a time meanwhile.
    void setHeadersOnly(bool headersOnly);
    bool getHeadersOnly() const { return headersOnly_; }
    // While false (a look at a few chunks for what they hold, which the
    // playing pass then reads again), damaged chunks are not logged: the
    // playing pass tells them once, stepped over with their extent.
    void setDamageTold(bool told) { damageTold_ = told; }
    // The index to step over damaged chunks by; null for none. Not owned.
    void setIndex(IndexAVI* index) { index_ = index; }
    // While above 0, the movie data end at that file position: a read from
    // there on ends the stream (until it is set back to 0), and no search
    // for a readable chunk header looks past it. The play model reads a run
    // of RIFF parts so, which no index covers, and the damage in its last
    // part does not make it search the parts after it.
    void setDataEnd(int64_t end) { dataEnd_ = end; }
    // While set, the movie data of a file of two or more RIFF parts are not
    // read in the place of an "idx1" chunk that is missing, cannot be read
    // or names no chunk: the stream ends after the header chunk (or after
    // the index chunk), and the owner indexes the parts one by one (the
    // play model, by their standard indexes where they hold).
    void setPartsIndexedApart(bool apart) { partsIndexedApart_ = apart; }
    // What the last damaged data chunk was, in words; empty when none was
    // met since the last reset.
    std::string getDamage() const { return damageText(damage_); }

    // The movie data of every RIFF part of the file whose header chunk was
    // read last (one for a file of the older form); empty before.
    const std::vector<AviMoviPart>& getMoviParts() const { return parts_; }
    // A chunk whose name is damaged or of no kind the player reads, taken
    // for a picture by the start code it begins with while only headers
    // were read (the walk that indexes a movie without an index): where,
    // and by how many bits its name lies from the played pictures' name.
    struct GuessedPicture {
        int64_t position;
        int32_t nameBits;
    };
    // The guesses since the header chunk was read last, in file order.
    const std::vector<GuessedPicture>& getGuessedPictures() const { return guessedPictures_; }
    // Whether the movie data of the header chunk read last begin with
    // sound chunks though its header names no sound stream (that stream's
    // header damaged past reading).
    bool hasUnnamedSound() const { return unnamedSound_; }
    int64_t getMoviPosition() const { return moviPosition_; }
    int64_t getIndexPosition() const { return indexPosition_; }
    int64_t getStreamPosition() const { return streamPosition_; }
    bool getReadIndexFirst() const { return readIndexFirst_.get(); }
    void setReadIndexFirst(bool first) { readIndexFirst_.set(first); }

protected:
    // The chunk header just read.
    const unsigned char* getHeaderBytes() const { return header_; }
    // The input as a byte source; ExecutionException without one.
    SourceFilter& byteSource();
    // The bytes the input holds after the next one it delivers.
    int64_t remainingInput();
    // Reads the next 8 header bytes; false at the end of the input.
    bool readChunkHeader();

private:
    // Reads until `count` bytes are in or the input has no more.
    int64_t readFully(unsigned char* destination, int64_t count, int32_t requestSize);
    void readHeaderChunk(ReadRequest& request);
    // Reads the file start into the buffer until the RIFF walk meets the
    // movi list or the file ends, and walks it: the header chunk, or null
    // when nothing was read. `count` receives the bytes read.
    std::unique_ptr<HeaderChunk> readHeaderBytes(MemoryBuffer& buffer, int64_t* count);
    void jumpToIndex(HeaderChunk& header);
    // Finds the RIFF parts of the file whose header chunk starts at
    // `riffStart` with the RIFF size field `riffSize`; where the walk mends
    // the first part's end, the header's movi size follows it.
    void findMoviParts(HeaderChunk& header, int64_t riffStart, uint32_t riffSize);
    // Looks at the first chunk headers of the movie data among the `count`
    // bytes the header read holds, for sound chunks when the header names
    // no sound stream.
    void lookForUnnamedSound(const HeaderChunk& header, const unsigned char* bytes, int64_t count);
    // The first part whose movie data end after the position; the end when
    // none does.
    std::vector<AviMoviPart>::const_iterator partEndingAfter(int64_t position);
    // At the end of a part's movi list: delivers the junk chunk that leads
    // to the next part's movie data (true). Else sets the end of the movie
    // data to that of the part the input stands in (false).
    bool enterNextPart(ReadRequest& request);
    void readDataChunk(ReadRequest& request, std::unique_ptr<AVIChunk> chunk, int32_t pad);
    // With the movie's index given, a data chunk whose name disagrees with
    // the index is read as the index says (true, after a log line): as the
    // other kind where the index names a chunk of that kind and size at its
    // place, or as junk where it names none there but names the chunks
    // right before and after it and every picture the stream header gives.
    // False: read it by its name.
    bool readAsIndexed(ReadRequest& request, bool video);
    // Whether the index names every picture the video stream header gives.
    bool indexIsWhole() const;
    // Whether the position lies between the first and the last chunk of
    // that kind the index names.
    bool insideIndexed(int64_t position, bool video) const;
    // Whether the index's places stand off the chunks from the chunk whose
    // header was just read at `position` on: its own size leads to a chunk
    // header, and the next chunk the index names is none.
    bool indexStandsOff(int64_t position);
    // Whether a chunk the index names ends at the position. (Index given.)
    bool indexedChunkEndsAt(int64_t position) const;
    // A video or audio chunk: of its kind when its stream is played, else
    // junk.
    void readStreamChunk(ReadRequest& request, bool video);
    // Whether the chunk header just read lies in the movi data of the
    // movie whose header was read.
    bool inMovieData();
    // Whether the "RIFF" or "idx1" chunk header just read, in the movi
    // data, is that of a data chunk whose name is damaged: a "RIFF" whose
    // form type is neither "AVI " nor "AVIX", an "idx1" where the index
    // names a chunk or inside the movi list with data chunks after it. It
    // is then read as the chunk its size and the index say it is.
    bool isRenamedDataChunk();
    // Whether the RIFF form header just read, in the movi data, belongs to
    // the extended format: an "AVIX" part that no part found when the
    // header chunk was read takes in (after damage nothing led past), or
    // any form past the parts of an extended file (another movie appended).
    // Read as a header chunk, its streams would stand in for the movie's.
    // (Any other form in a file of one form is read as a header chunk still.)
    bool isStrayPart();
    // The movie data ends at the stray part just read.
    void endAtForm();
    // A chunk header inside the movi data that names no kind the filter
    // reads: a list, a chunk of another kind, a damaged name.
    void readUnrecognized(ReadRequest& request);
    // A chunk inside the movi data whose name is damaged and which no index
    // entry names, whose size leads to the next chunk, told by the bytes its
    // payload begins with: a start code of the played pictures' coding
    // makes it a picture, a frame header of the played MPEG sound at its
    // rate a piece of that sound. Read as such (true), after the log line
    // that says so (`what` names the damage); else nothing is read. Passed
    // over, a picture or a sound chunk would take its time from everything
    // after it.
    bool readByItsBytes(ReadRequest& request, int64_t position, const std::string& what);
    void learnPlayedCoding(HeaderChunk& header);
    // The fewest bits by which the name differs from those of the played
    // picture stream ("00dc", "00db").
    int32_t bitsFromPictureName(const unsigned char* name) const;
    // The entry of that kind the index names at `position` (a file
    // position); -1 when it names none there.
    int32_t indexedEntry(int64_t position, bool video) const;
    // The payload size the index gives the chunk of that kind at `position`;
    // -1 when it names none there.
    int64_t indexedSize(int64_t position, bool video) const;
    // Makes the empty chunk that stands in for an unreadable sound chunk the
    // index names at `position` carry the lost bytes and the silence of the
    // time they held; answers that time in milliseconds.
    int64_t markLostSound(AVIChunk& chunk, int64_t position) const;
    // Adds the chunk at `position`, stepped over up to `next`, to the run
    // of damaged chunks told by one log line; a chunk that does not
    // continue the run tells the run before it.
    void noteSteppedOver(int64_t position, int64_t next, int64_t silenceMs, bool byIndex);
    // Logs the run of damaged chunks, if any, with its extent (or counts it
    // with the untold ones, once kRunsTold runs were told).
    void tellDamageRun();
    // Logs the runs counted untold, if any, in one line, and the chunks
    // counted untold in another; the next pass tells its first ones again.
    void tellUntoldRuns();
    // Logs a damaged chunk read as its index entry or its own size says (or
    // counts it, once kRunsTold were told in the pass).
    void tellChunk(const std::string& text);
    void readNext(ReadRequest& request);
    // The file position of the first chunk the index names after `position`;
    // -1 when it names none.
    int64_t nextIndexedChunk(int64_t position) const;
    // True when a chunk header of a kind the filter reads stands at that
    // file position, or the file ends there.
    bool startsChunk(int64_t position);
    // Where the chunk whose header was just read at `position` ends by its
    // own size field, when a readable chunk header (or the end of the data)
    // stands there; -1 otherwise.
    int64_t endBySizeField(int64_t position);
    // The first readable chunk header from `from` on, within resyncDistance
    // bytes and the movi data (of this RIFF part and the ones after it); -1
    // when there is none.
    int64_t findReadableHeader(int64_t from);
    // The first readable chunk header in [from, to) of the movie data that
    // ends at `dataEnd`; -1 when there is none.
    int64_t findReadableHeaderIn(int64_t from, int64_t to, int64_t dataEnd);
    // Whether a chunk header (or the end of the data) follows a chunk of
    // that payload size at `position`, with or without its pad byte.
    bool endsAtChunk(int64_t position, int64_t size);
    // Writes the index's size into the chunk header just read when its own
    // field leads to no chunk header and the entry's does (or says more).
    void takeIndexedSize(int64_t position, bool video);
    // Moves the input past the damaged chunk whose header lies at `position`
    // to the next chunk the index names, else to the next readable chunk
    // header from `searchFrom`, and delivers the empty chunk in its place;
    // false when neither is found.
    bool stepOver(ReadRequest& request, std::unique_ptr<AVIChunk> chunk, int64_t position, int64_t searchFrom);
    // Delivers the chunk, empty, in the place of the bytes from `position`
    // up to `next`, where the input goes on.
    void deliverInPlace(ReadRequest& request, std::unique_ptr<AVIChunk> chunk, int64_t position, int64_t next);
    // After the jump to the index met another chunk header: reads the
    // header of an index that stands one byte sooner instead; whether a
    // chunk header was read.
    bool indexBeforePadByte();
    // After the padded payload of an odd chunk was read, with `padByte` its
    // last byte: true, with that byte un-read, when the chunk was written
    // without its pad byte (the next chunk header starts at that byte, and
    // none after it).
    bool isUnpadded(const unsigned char* padByte);
    // readChunkData while only headers are read: the header and, for a
    // picture, the first keyTestBytes bytes of its payload; the input is
    // moved past the rest.
    int64_t readChunkHead(uint32_t* size, MemoryBuffer& buffer, int32_t pad, bool video);
    // After the jump to the index: steps over junk chunks there, from the
    // chunk header just read (`header`: whether one was read); whether a
    // chunk header was read after them.
    bool skipPaddingBeforeIndex(bool header);
    // After the jump to the index met no "idx1" chunk: back to the movi
    // data start, whose chunks follow; false when that is not done.
    bool walkInsteadOfIndex();
    void readIndexChunk(ReadRequest& request);
    // Sends the input back to the movi data start after an index that
    // cannot be read; false when that is not done and the stream ends.
    bool returnToMoviData();
    // Whether the movie data are not to be read in the place of the index
    // (setPartsIndexedApart).
    bool walksNoParts() const;
    // Seeks the input to the movi data start for the data chunks; false
    // when the input refuses.
    bool seekToMoviData();
    void readTail(ReadRequest& request);
    void deliver(ReadRequest& request, std::unique_ptr<AVIChunk> chunk);

    int64_t moviPosition_ = 0;
    int64_t indexPosition_ = 0;
    int64_t streamPosition_ = 0;
    // Set when an unreadable index sent the input back to the movi data, so
    // that it happens once between resets.
    bool backToMovi_ = false;
    // Set when the stream ended before the end of the input (a data chunk
    // cut short, the index after the movi data): the input then stands
    // inside a payload, which must not be read as the next chunk header.
    bool ended_ = false;
    // Set by the jump to the index until the next read, which tells
    // whether an index stands there.
    bool afterJump_ = false;
    bool headersOnly_ = false;
    // How the input read ahead before only headers were read: whether, and
    // how far.
    std::pair<bool, int32_t> sourceReads_{false, 0};
    // The input's size when only headers began to be read.
    int64_t walkSize_ = 0;
    // The end of the movi list as its header gives it; 0 when unknown.
    int64_t moviEnd_ = 0;
    std::vector<AviMoviPart> parts_;
    // The part the last position looked up lay in (partEndingAfter).
    size_t partCursor_ = 0;
    AviPlayedStreams played_;
    // The pictures the video stream header gives; 0 without one.
    int64_t statedPictures_ = 0;
    std::vector<GuessedPicture> guessedPictures_;
    // What the played streams' chunks begin with (readByItsBytes): each
    // picture with a start code (every coding but the older variant's),
    // each sound chunk of MPEG audio, at that rate, with a frame header.
    struct PlayedCoding {
        bool pictureStartCodes = false;
        bool mpegSound = false;
        uint32_t soundRate = 0;
    };
    PlayedCoding coding_;
    bool unnamedSound_ = false;
    IndexAVI* index_ = nullptr;
    // A damaged chunk, kept as its facts: its words are made only where
    // they are told (a hostile file has thousands).
    struct Damage {
        enum Kind { none, claimsTooMuch, unreadable, noChunkHeader };
        Kind kind = none;
        int64_t position = 0;
        uint32_t size = 0;
        unsigned char name[4] = {};
    };
    // The damage of that kind at `position` of the chunk header just read.
    Damage damageAt(Damage::Kind kind, int64_t position, uint32_t size) const;
    static std::string damageText(const Damage& damage);
    Damage damage_;
    // The damaged chunks stepped over one after the other and not yet told.
    struct DamageRun {
        Damage damage;  // the first of them
        int64_t from = 0;
        int64_t to = 0;
        int32_t chunks = 0;
        int64_t silenceMs = 0;
        bool byIndex = false;
    };
    DamageRun run_;
    // Runs told since the last reset; after kRunsTold of them the others
    // are counted in `untold_` (a hostile file of thousands of damaged
    // chunks between intact ones) and told in one line at the end of the
    // pass.
    static constexpr int32_t kRunsTold = 8;
    int32_t runsTold_ = 0;
    struct UntoldRuns {
        int32_t runs = 0;
        int64_t chunks = 0;
        int64_t from = 0;
        int64_t to = 0;
        int64_t silenceMs = 0;
    };
    UntoldRuns untold_;
    int32_t chunksTold_ = 0;
    int64_t chunksUntold_ = 0;
    bool damageTold_ = true;
    int64_t dataEnd_ = 0;
    bool partsIndexedApart_ = false;
    // The search's block, kept between searches.
    std::vector<unsigned char> searchBlock_;
    // The input filter as a byte source, with the object and its type it
    // was cast from.
    struct SourceOf {
        Filter* input = nullptr;
        const std::type_info* type = nullptr;
        SourceFilter* source = nullptr;
    };
    SourceOf sourceOf_;
    AviHeaderParser parser_;
    unsigned char header_[8] = {};
    BoolNameValueElement readIndexFirst_;
};

#endif
