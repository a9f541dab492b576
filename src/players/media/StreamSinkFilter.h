#ifndef ZEMB_PLAYERS_MEDIA_STREAMSINKFILTER_H
#define ZEMB_PLAYERS_MEDIA_STREAMSINKFILTER_H

#include <cstdint>
#include <ostream>
#include <string>

#include "players/media/Filter.h"
#include "tools/MemoryBuffer.h"

// The end of a chain that copies what its input delivers into an output
// stream (not owned), one request at a time: each read asks the input for
// the requested size as a MEMORY_BUFFER request and writes what came.
class StreamSinkFilter : public Filter {
public:
    StreamSinkFilter();
    StreamSinkFilter(Filter* inputFilter, std::ostream* output, int64_t bytesWritten);

    // "inputFilter"; any other name throws ZembException
    // "StreamSinkFilter::addObjectPointer Unhandled object: " and the name.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    // The returned size is the bytes written: 0 when the input delivered
    // nothing, there is no output stream or the write failed.
    void read(ReadRequest& request) override;

    void setOutputStream(std::ostream* output) { output_ = output; }
    void setBytesWritten(int64_t count) { bytesWritten_ = count; }
    int64_t getBytesWritten() const { return bytesWritten_; }
    // The transfer buffer's allocated size (5000 bytes at first; it only grows).
    uint32_t getTransferSize() const { return transfer_.getSize(); }

private:
    std::ostream* output_ = nullptr;
    int64_t bytesWritten_ = 0;
    MemoryBuffer transfer_;
};

#endif
