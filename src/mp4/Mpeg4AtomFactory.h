#ifndef ZEMB_MP4_MPEG4ATOMFACTORY_H
#define ZEMB_MP4_MPEG4ATOMFACTORY_H

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "tools/MemoryBuffer.h"

class ElementParser;
class Filter;
class Mpeg4Box;
class RootAtom;
class TrackAtom;

// Reads the box tree of an MP4 file from a byte-source filter: for each atom
// the header, the box of the class that belongs to its four-character type,
// its payload (decoded into the box's fields), its child atoms and the
// descriptors that some atoms carry, then each box's post-processing and
// size check. Payloads are read with one request each into one read buffer;
// "mdat" is never read.
//
// A file is untrusted: a box must lie inside its parent and the file, be at
// least as large as its header, and nest no deeper than maxDepth; a
// descriptor must lie inside its parent; a box's payload is read only when
// it is at most the maximum payload size; a file may hold at most so many
// boxes and fields. A box that overruns its parent (or a descriptor its
// parent) raises an "errorWarning": the rest of its grandparent is given up
// and the reading goes on after the grandparent; one that overruns the file
// ends the reading, but for a top-level box short of no more than 8 bytes
// and for media data ("mdat") cut short, which are read as far as the file
// goes. The other faults raise an "errorStop", which ends it.
//
// Diagnostics that do not stop the reading go as lines to the log stream
// (standard output unless set).
class Mpeg4AtomFactory {
public:
    static const int32_t maxDepth = 32;
    // A box whose payload is only kept as raw bytes ("free", unknown types)
    // is passed over beyond this size; any other box is refused.
    static const uint64_t defaultMaxPayloadSize = 64u * 1024 * 1024;
    // Boxes and descriptors, and their fields, in one file: a box costs
    // about half a kilobyte, a field about one, whatever bytes they take,
    // and a track (its boxes, fields and table) about 110 KB. So a file of
    // a megabyte or less stays within some 40 MB of tree, while a real
    // movie holds a few hundred boxes and fields and a few tracks.
    static const uint64_t defaultMaxBoxCount = 30000;
    static const uint64_t defaultMaxFieldCount = 20000;
    static const uint64_t defaultMaxTrackCount = 128;
    // Reading damage, the top-level boxes read after a whole movie box: the
    // rest of the file is passed over (a movie needs none of them, and its
    // first boxes tell a fragmented file).
    static const uint64_t maxBoxesAfterMovie = 1024;

    Mpeg4AtomFactory();
    virtual ~Mpeg4AtomFactory();
    Mpeg4AtomFactory(const Mpeg4AtomFactory&) = delete;
    Mpeg4AtomFactory& operator=(const Mpeg4AtomFactory&) = delete;

    // The box for an atom type ("root" for the whole file); an UnknownAtom
    // for a type without a class. The parent is consulted only then.
    virtual std::unique_ptr<Mpeg4Box> getAtom(const std::string& type, Mpeg4Box* parent);
    // Reads the parent's children; answers the bytes of its payload counted.
    virtual uint64_t parseAtom(Mpeg4Box& parent);
    // The source's seeks; -1 without a source.
    virtual int64_t seekRelative(int64_t offset);
    virtual int64_t seekFromBeginning(int64_t position);
    virtual int32_t getDepth() { return depth_; }
    virtual void setDepth(int32_t depth) { depth_ = depth; }
    virtual void putUInt32BE(uint32_t value, unsigned char* bytes);

    // Reads descriptors at the current position until `limit` bytes are
    // counted; answers the bytes counted.
    uint64_t parseDescriptor(Mpeg4Box& parent, uint64_t limit);
    // The descriptor for a tag; an errorStop "mpeg4UnhandledAtomType" for a
    // tag without a class.
    std::unique_ptr<Mpeg4Box> getDescriptor(uint8_t tag);

    // Reads the whole file (the source standing at its first byte) into the
    // root: the root gets offset 0 and the file size as payload and end.
    // The root keeps what was read when an exception ends the reading.
    void parseFile(RootAtom& root, uint64_t fileSize);

    static uint32_t readUInt32BE(const unsigned char* bytes);
    static uint64_t readUInt64BE(const unsigned char* bytes);

    Filter* getSource() const { return source_; }
    void setSource(Filter* source) { source_ = source; }
    bool getStopOnError() const { return stopOnError_; }
    void setStopOnError(bool stop) { stopOnError_ = stop; }
    // Reads a damaged file as far as it can: a track whose boxes are
    // damaged (a box missing, a size or a table that does not fit, a
    // descriptor of no known tag) is kept as a damaged track
    // (TrackAtom::markDamaged) instead of ending the reading, an optional
    // box that cannot be read is passed over, an entry count past its box
    // is taken down to the entries the box holds, a movie box whose size is
    // damaged is read to where its children end, and a last child a few
    // bytes past its parent is read as far as the parent goes; limits on
    // the file's boxes, fields and depth still end it. Off unless set.
    bool getReadsDamage() const { return readsDamage_; }
    void setReadsDamage(bool reads) { readsDamage_ = reads; }
    std::ostream& getLogStream() const { return *log_; }
    void setLogStream(std::ostream* log) { log_ = log; }
    ElementParser* getFieldParser() const { return fieldParser_; }
    void setFieldParser(ElementParser* parser) { fieldParser_ = parser; }
    uint64_t getMaxPayloadSize() const { return maxPayloadSize_; }
    // At most what one read request can carry.
    void setMaxPayloadSize(uint64_t size) { maxPayloadSize_ = size < INT32_MAX ? size : INT32_MAX; }
    uint64_t getMaxBoxCount() const { return maxBoxCount_; }
    void setMaxBoxCount(uint64_t count) { maxBoxCount_ = count; }
    uint64_t getMaxFieldCount() const { return maxFieldCount_; }
    void setMaxFieldCount(uint64_t count) { maxFieldCount_ = count; }
    uint64_t getMaxTrackCount() const { return maxTrackCount_; }
    void setMaxTrackCount(uint64_t count) { maxTrackCount_ = count; }

private:
    struct AtomHeader {
        uint64_t size = 0;
        uint32_t headerSize = 8;
        std::string type;
    };

    // Reads count bytes at the source's position; answers 0 at the end of
    // the data. Bytes a short read did not fill are zero.
    uint32_t readBytes(unsigned char* bytes, uint32_t count);
    // Size and type; false at the end of the data.
    bool readAtomHeader(AtomHeader* header);
    void checkAtomSize(const Mpeg4Box& parent, const AtomHeader& header, uint64_t limit) const;
    void fitToFile(RootAtom& root, AtomHeader& header, uint64_t offset, uint64_t fileEnd);
    void fitToParent(const Mpeg4Box& parent, AtomHeader& header, uint64_t offset, uint64_t limit);
    // A movie box whose size is damaged is read to where its children end:
    // a top-level header inside it ends it (true), a last child past its
    // end inside the file extends it (answers the new limit).
    bool endsMovieBox(Mpeg4Box& parent, const AtomHeader& header, uint64_t offset);
    uint64_t fitMovieBox(Mpeg4Box& parent, const AtomHeader& header, uint64_t offset, uint64_t limit);
    bool boxStartsAt(uint64_t position, uint64_t fileEnd, uint64_t resumeAt);
    // The type of the header at `position`; the source is left at `resumeAt`.
    std::string typeAt(uint64_t position, uint64_t resumeAt);
    // A track, media, edit or user data box whose size runs past its
    // parent ends where its children end: at its parent's end, or where a
    // box stands that cannot be one of its children. `header` gets that
    // size; unchanged where its children do not say.
    void fitToChildren(const Mpeg4Box& parent, AtomHeader& header, uint64_t offset, uint64_t limit);
    // Where the file starts with zeros (a header of them at offset 0), the
    // walk goes on at the movie box near its end (MovieBoxSearch); false
    // where none is found.
    bool skipZeroedStart(RootAtom& root, const AtomHeader& header, uint64_t offset);
    // A container whose size ends where no box begins, inside its parent,
    // ends where its children do when they say so.
    void fitToWalkedChildren(const Mpeg4Box& parent, AtomHeader& header, uint64_t offset, uint64_t limit);
    // Where the children starting at `at` end, walked by their sizes up to
    // `limit`: there, or at a box of a type in `beside` (or one that only
    // stands at the top of a file) or where no header fits; 0 where a
    // child's size runs past `limit`. The source is left anywhere.
    uint64_t childrenEnd(const std::vector<std::string>& beside, uint64_t at, uint64_t limit);
    // childrenEnd on a budget of headers shared by the levels it descends.
    uint64_t walkChildren(const std::vector<std::string>& beside, uint64_t at, uint64_t limit, int& budget);
    // After a whole movie box, bytes that cannot be a box (a type of no
    // letters, a size below a header's or past the end of the file) end the
    // reading there (true): the movie is read.
    bool endsAfterMovieBox(RootAtom& root, const AtomHeader& header, uint64_t offset);
    // After the movie box, a 64-bit size less than its header gives the box
    // the rest of the file.
    void takeWideSizeToTheEnd(RootAtom& root, AtomHeader& header, uint64_t offset);
    // Once maxBoxesAfterMovie top-level boxes are read after the movie box,
    // the rest of the file is passed over (true).
    bool endsAfterManyBoxes(RootAtom& root, uint64_t offset);
    // Whether a box of a type that only stands at the top of a file stands
    // deeper (logged): it is then made by unreadBox, an unknown box.
    bool standsOnlyAtTheTop(const Mpeg4Box& parent, const AtomHeader& header, uint64_t offset);
    std::unique_ptr<Mpeg4Box> unreadBox(const std::string& type);
    // Reading damage, a box whose type is damaged takes the type its place
    // and content give it ("stbl", "mdhd"), logged.
    void recogniseRenamed(const Mpeg4Box& parent, AtomHeader& header, uint64_t offset);
    // Whether the box's children are sample tables, a description among
    // them, that fill it.
    bool holdsSampleTables(uint64_t offset, uint64_t size);
    // Whether the box has a media header's size, version, flags and a time
    // scale.
    bool isMediaHeaderShaped(uint64_t offset, uint64_t size);
    // Passes over an optional box ("edts", "udta", ...) that failed; false
    // when it is not one.
    bool passOver(Mpeg4Box& box, uint64_t limit, const std::string& message);
    // True when the header after a media data box cannot be a box: the
    // media data then takes the rest of the file.
    bool extendMediaData(RootAtom& root, const AtomHeader& header, uint64_t offset);
    // False at the end of the data.
    bool readPayload(Mpeg4Box& box);
    unsigned char* payloadBuffer(uint64_t payload);
    uint32_t trailingBytesOf(const Mpeg4Box& box) const;
    void parseKeepingDamage(Mpeg4Box& box, const unsigned char* bytes, uint64_t payload);
    void readChildren(Mpeg4Box& box);
    // readChildren for a track, keeping it as damaged where it is.
    void readTrackChildren(TrackAtom& track);
    // Lays out the chunks of the tracks whose samples-to-chunk runs could
    // not be believed, once every chunk of the file is known.
    void layOutChunks(RootAtom& root);
    // Where the movie box grew to hold its children and the first chunk
    // lies before the media data after it, the chunks move with the data.
    void followMovedMediaData(RootAtom& root);
    void keepDamaged(TrackAtom& track, const std::string& why);
    // Gives up the rest of `parent` after a child's warning.
    void recover(Mpeg4Box& parent, const std::string& message);
    void readDescriptorsOf(Mpeg4Box& box);
    std::unique_ptr<Mpeg4Box> descriptorFor(uint8_t tag, uint64_t offset, const Mpeg4Box& parent);
    // False at the end of the data.
    bool readDescriptorPayload(Mpeg4Box& descriptor);
    void checkDepth(const Mpeg4Box& box) const;
    void countBox(const Mpeg4Box& box);
    // Counts the box's fields beyond the first `counted` (those counted
    // when it was made).
    void countFields(const Mpeg4Box& box, size_t counted);
    uint64_t fileEnd(const Mpeg4Box& box) const;
    void seekTo(uint64_t position);

    uint64_t position_ = 0;
    int32_t depth_ = 0;
    Filter* source_ = nullptr;
    MemoryBuffer readBuffer_;
    bool stopOnError_ = false;
    bool readsDamage_ = false;
    // The movie box was fitted to the file's end.
    bool movieFitted_ = false;
    // A top-level movie box read to where its children end, past its size:
    // where its size ended, and by how much it grew.
    uint64_t movieDeclaredEnd_ = 0;
    uint64_t movieGrowth_ = 0;
    // A top-level movie box has been read whole, and the top-level boxes
    // read after it.
    bool movieRead_ = false;
    uint64_t boxesAfterMovie_ = 0;
    // The first box-size damage given up on inside the track being read.
    std::string trackRecovery_;
    std::ostream* log_;
    ElementParser* fieldParser_ = nullptr;
    uint64_t boxCount_ = 0;
    uint64_t fieldCount_ = 0;
    uint64_t trackCount_ = 0;
    uint64_t maxPayloadSize_ = defaultMaxPayloadSize;
    uint64_t maxBoxCount_ = defaultMaxBoxCount;
    uint64_t maxFieldCount_ = defaultMaxFieldCount;
    uint64_t maxTrackCount_ = defaultMaxTrackCount;
};

#endif
