#ifndef ZEMB_PLAYERS_MEDIA_STREAMSOURCEFILTER_H
#define ZEMB_PLAYERS_MEDIA_STREAMSOURCEFILTER_H

#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "players/media/SourceFilter.h"

// A byte source over an input stream that it owns. It delivers at most the
// read limit, which is the stream's length whenever a stream is attached
// and may be lowered with setReadLimit. Seeks outside 0 to the read limit,
// and seeks the stream refuses, throw SourceFilterException
// "seekOutOfRange". A read error (not the end of the stream) throws.
class StreamSourceFilter : public SourceFilter {
public:
    StreamSourceFilter();
    StreamSourceFilter(Filter* inputFilter, std::unique_ptr<std::istream> stream, int32_t maxBufferSize,
                       bool bufferReads);

    int64_t seekFromBeginning(int64_t position) override;
    int64_t seekRelative(int64_t offset) override;
    void readSource(ReadRequest& request) override;
    // The read limit.
    int64_t getSize() override { return readLimit_.load(); }
    // Attaches a binary file stream on the name, positioned at its first
    // byte. A file that cannot be opened leaves the source without a stream:
    // it delivers nothing.
    void open(const std::string& fileName) override;
    // Lets the stream go.
    void close() override;
    // Replaces the stream (the old one is deleted; null leaves none): stream
    // position, counts and buffered bytes start afresh, read limit = its
    // length, the stream at its start.
    virtual void setInputStream(std::unique_ptr<std::istream> stream);

    void setReadLimit(int64_t limit) { readLimit_.store(limit); }
    int64_t getReadLimit() const { return readLimit_.load(); }
    std::istream* getInputStream() const { return stream_.get(); }

protected:
    int64_t nextSourceByte() override { return streamPosition_; }
    // The non-virtual part of setInputStream.
    void attachStream(std::unique_ptr<std::istream> stream);
    // Positions the stream; false when the stream refused.
    bool positionStream(int64_t position);

    std::unique_ptr<std::istream> stream_;
    // Read by a read-ahead thread while it runs.
    std::atomic<int64_t> readLimit_{0};
    int64_t streamPosition_ = 0;

private:
    void checkTarget(const std::string& operation, int64_t argument, int64_t target);
};

#endif
