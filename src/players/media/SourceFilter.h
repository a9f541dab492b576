#ifndef ZEMB_PLAYERS_MEDIA_SOURCEFILTER_H
#define ZEMB_PLAYERS_MEDIA_SOURCEFILTER_H

#include <cstdint>
#include <string>

#include "framework/TypedNameValueElements.h"
#include "players/media/Filter.h"
#include "tools/MemoryBuffer.h"

// The first filter of a chain: delivers the raw bytes of a file or stream
// to RAW_BYTES requests (the request's type is not looked at). With
// "bufferReads" (default false) small reads are served from a read buffer
// that is refilled "maxBufferSize" bytes (default 1000) at a time; larger
// reads go straight to the source. Bytes can be un-read with `pushBack`,
// and a seek to one of the buffered bytes only moves inside the buffer.
//
// Counts: the position is the bytes delivered since the last reset less the
// bytes pushed back; the source count is the bytes obtained from the
// underlying file or stream since the last reset. `reset` clears both and
// the buffer but does not move the source: a chain that repositions its
// source resets it as well.
//
// Any failure while reading reaches the caller as a ZembException
// "SourceFilter::read() Unhandled exception caught"; the end of the data is
// a returned size of 0. A request with a size of 0 or less, or without a
// byte buffer, delivers nothing.
class SourceFilter : public Filter {
public:
    SourceFilter();
    SourceFilter(Filter* inputFilter, int32_t maxBufferSize, bool bufferReads);

    // "inputFilter"; any other name throws ZembException
    // "SourceFilter::addObjectPointer Unhandled object: " and the name.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    // Grows the read buffer to "maxBufferSize"; a size below 1 is refused
    // with a ConfigurationException.
    void init() override;

    // Un-reads the last n bytes (a negative n skips forward). Inside the read
    // buffer only the buffer offset moves; otherwise the source is moved with
    // seekRelative(-n). Answers n, or 0 (nothing changed) when the target
    // would lie before the start or past the end of the source.
    int32_t pushBack(int32_t count) override;
    void read(ReadRequest& request) override;
    void reset() override;
    int64_t seekFromBeginning(int64_t position) override = 0;
    int64_t seekRelative(int64_t offset) override = 0;

    // Reads raw bytes from the underlying file or stream: at most the
    // requested size into the byte buffer. Here: nothing.
    virtual void readSource(ReadRequest& request);
    virtual int64_t getPosition() { return position_; }
    // The source position of the byte the next read delivers.
    int64_t getReadPosition() { return nextByte(); }
    // Size of the source in bytes; here 0.
    virtual int64_t getSize() { return 0; }
    virtual void open(const std::string& fileName);
    virtual void close();

    int32_t getMaxBufferSize() const { return maxBufferSize_.get(); }
    // Sets the attribute and grows the read buffer to it; below 1 is refused.
    void setMaxBufferSize(int32_t size);
    bool getBufferReads() const { return bufferReads_.get(); }
    void setBufferReads(bool bufferReads) { bufferReads_.set(bufferReads); }
    void setPosition(int64_t position) { position_ = position; }
    int64_t getSourceCount() const { return sourceCount_; }
    // Unread bytes in the read buffer.
    int32_t getBufferedCount() const { return bufferCount_ - bufferOffset_; }

protected:
    // The source position of the byte the next readSource delivers.
    virtual int64_t nextSourceByte() { return sourceCount_; }
    // The source position of the byte the next read delivers.
    int64_t nextByte();
    // Moves to the target when it is one of the buffered bytes or the byte
    // right after them; the position and source count move by the distance.
    bool moveInsideBuffer(int64_t target);
    // Forgets the buffered bytes (after the source was moved).
    void dropBuffer() {
        bufferCount_ = 0;
        bufferOffset_ = 0;
    }
    void addSourceCount(int64_t count) { sourceCount_ += count; }
    void clearSourceCount() { sourceCount_ = 0; }
    // base + offset when it lies in [0, limit]; false otherwise (also when
    // the sum does not fit).
    static bool targetInRange(int64_t base, int64_t offset, int64_t limit, int64_t* target);

private:
    void readBytes(ReadRequest& request);
    int32_t readBuffered(unsigned char* destination, int32_t wanted);
    // One readSource call into the destination; the bytes it delivered.
    int32_t pull(unsigned char* destination, int32_t count);
    int32_t checkedMaxBufferSize() const;
    void growReadBuffer(int32_t size);

    int32_t bufferCount_ = 0;
    int64_t sourceCount_ = 0;
    MemoryBuffer readBuffer_;
    int32_t bufferOffset_ = 0;
    int64_t position_ = 0;
    // The source position of the first buffered byte.
    int64_t bufferStart_ = 0;
    LongNameValueElement maxBufferSize_;
    BoolNameValueElement bufferReads_;
};

#endif
