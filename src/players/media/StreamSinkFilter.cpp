/*
 * Each read pulls one block from the input into a transfer buffer, reused between calls, and
 * writes it to the output stream. The result and the running total count only bytes the stream
 * accepted. The input is read before the output is looked at, so without a stream its data is
 * consumed and discarded.
 */
#include "players/media/StreamSinkFilter.h"

#include "framework/ZembException.h"
#include "players/media/Chunk.h"
#include "players/media/ReadRequest.h"
#include "players/media/MediaException.h"

namespace {
constexpr uint32_t kTransferSize = 5000;
}

StreamSinkFilter::StreamSinkFilter() {
    setClassType("StreamSinkFilter");
    transfer_.allocate(kTransferSize);
}

StreamSinkFilter::StreamSinkFilter(Filter* inputFilter, std::ostream* output, int64_t bytesWritten)
    : StreamSinkFilter() {
    setInputFilter(inputFilter);
    output_ = output;
    bytesWritten_ = bytesWritten;
}

void StreamSinkFilter::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName != "inputFilter") throw ZembException("StreamSinkFilter::addObjectPointer Unhandled object: " + linkName);
    linkInputFilter("StreamSinkFilter", object);
}

void StreamSinkFilter::read(ReadRequest& request) {
    // Set first, so that each early return below reports nothing written.
    request.setReturnedSize(0);
    const int32_t wanted = request.getRequestedSize();
    Filter* input = getInputFilter();
    if (wanted <= 0 || input == nullptr) return;
    if (!ensureBufferSize(transfer_, static_cast<uint32_t>(wanted))) {
        throw MediaMemoryException("StreamSinkFilter::read cannot allocate " + std::to_string(wanted) + " bytes");
    }
    ReadRequest pull(MEMORY_BUFFER, wanted);
    pull.setMemoryBuffer(&transfer_);
    try {
        input->read(pull);
    } catch (const ZembException&) {
        // Passed on unchanged, so the catch-all below converts only foreign exceptions.
        throw;
    } catch (...) {
        throw ExecutionException("StreamSinkFilter::read unknown exception");
    }
    // The producer may grow the buffer for a whole chunk, never beyond it.
    int64_t got = pull.getReturnedSize();
    // Capped at the allocated size, so the write cannot run past the buffer.
    if (got > static_cast<int64_t>(transfer_.getSize())) got = transfer_.getSize();
    if (got <= 0 || output_ == nullptr || transfer_.getData() == nullptr) return;
    output_->write(reinterpret_cast<const char*>(transfer_.getData()), static_cast<std::streamsize>(got));
    // Flushed before the test, so a failure that shows only when buffered bytes go out is noticed
    // too and those bytes stay uncounted.
    output_->flush();
    if (output_->fail()) return;
    bytesWritten_ += got;
    request.setReturnedSize(static_cast<int32_t>(got));
}
