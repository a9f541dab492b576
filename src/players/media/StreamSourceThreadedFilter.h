#ifndef ZEMB_PLAYERS_MEDIA_STREAMSOURCETHREADEDFILTER_H
#define ZEMB_PLAYERS_MEDIA_STREAMSOURCETHREADEDFILTER_H

#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "players/media/StreamSourceFilter.h"
#include "tools/CallThread.h"
#include "tools/MemoryBuffer.h"
#include "tools/Runner.h"

// A stream byte source that reads ahead on a thread of its own: while the
// consumer works through one block, the reader thread reads the next one
// (blocks of "maxBufferSize" bytes, at least 1000) and waits until the
// consumer takes it. The hand-over is two flags, each side polling the
// other's every 10 ms.
//
// Reading ahead starts as soon as a stream is attached (open by name,
// setInputStream, the constructor with a stream) and after every seek that
// leaves the bytes at hand; `reset` stops it, and reads answer 0 until a seek
// or a new stream starts it again. A read never delivers more than it asks
// for: the rest of a block waits for the next read.
//
// Seeks outside 0 to the read limit answer -1 and change nothing; they
// raise no exception. A stream that fails while the reader thread reads it
// ends the reading; the consumer gets the bytes read before and then an
// exception. The reader thread never outlives the filter.
class StreamSourceThreadedFilter : public StreamSourceFilter, public Runner {
public:
    static constexpr int pollMilliseconds = 10;

    StreamSourceThreadedFilter();
    StreamSourceThreadedFilter(Filter* inputFilter, std::unique_ptr<std::istream> stream, int32_t maxBufferSize,
                               bool bufferReads);
    ~StreamSourceThreadedFilter() override;

    // Grows the read buffer and the blocks to "maxBufferSize".
    void init() override;
    // Stops reading ahead and forgets every byte at hand and every count.
    void reset() override;
    int64_t seekFromBeginning(int64_t position) override;
    int64_t seekRelative(int64_t offset) override;
    void readSource(ReadRequest& request) override;
    int64_t getSize() override { return getReadLimit(); }
    void setInputStream(std::unique_ptr<std::istream> stream) override;

    // The reader thread's body.
    void execute(void* argument) override;

    // Starts the reader thread at the stream's position and waits until it
    // has a block ready or has ended.
    void startReadAhead();
    // Asks the reader thread to end and waits until it has.
    void stopReadAhead();
    // True while a reader thread runs.
    bool isReadingAhead() const { return !finished_.load(std::memory_order_acquire); }

protected:
    int64_t nextSourceByte() override { return heldStart_ + heldOffset_; }

private:
    int32_t blockSize() const;
    void growBlocks();
    // Stops the reader, drops every byte at hand and reads ahead from the target.
    int64_t restartAt(int64_t position);
    int64_t seekTo(int64_t target);
    void takeBlock();
    void readBlocks();
    // False when a stop was requested before the block was taken.
    bool waitUntilTaken();

    // Written by the reader thread, handed to the consumer whole.
    std::unique_ptr<MemoryBuffer> readAhead_;
    // The block the consumer works through.
    std::unique_ptr<MemoryBuffer> held_;
    CallThread readerThread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> blockTaken_{false};
    std::atomic<bool> blockReady_{false};
    std::atomic<bool> finished_{true};
    // Written by the reader before it sets blockReady_ or finished_.
    int32_t blockLength_ = 0;
    int64_t blockStart_ = 0;
    int64_t blockEnd_ = 0;
    std::string readerError_;
    // The consumer's side: the stream position of the held block, its
    // length and the next byte to deliver from it.
    int64_t heldStart_ = 0;
    int32_t heldLength_ = 0;
    int32_t heldOffset_ = 0;
    // A read-ahead run was started since the last reset.
    bool active_ = false;
};

#endif
