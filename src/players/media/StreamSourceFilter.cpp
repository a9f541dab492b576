/*
 * Serves bytes from an owned stream and keeps its own count of where that stream stands. Attaching
 * a stream measures it by seeking to its end, and that length becomes the limit which reads and
 * seeks are checked against. Reads advance the position by what the stream really gave. Seeks
 * first try the buffered bytes and move the stream only when that fails. Error bits are cleared
 * around stream calls, because a stream left in a failed state refuses further work.
 */
#include "players/media/StreamSourceFilter.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include "framework/ZembException.h"
#include "players/media/ReadRequest.h"
#include "players/media/SourceFilterException.h"
#include "players/media/MediaException.h"

StreamSourceFilter::StreamSourceFilter() { setClassType("StreamSourceFilter"); }

StreamSourceFilter::StreamSourceFilter(Filter* inputFilter, std::unique_ptr<std::istream> stream,
                                       int32_t maxBufferSize, bool bufferReads)
    : SourceFilter(inputFilter, maxBufferSize, bufferReads) {
    setClassType("StreamSourceFilter");
    attachStream(std::move(stream));
}

void StreamSourceFilter::open(const std::string& fileName) {
    auto file = std::make_unique<std::ifstream>(fileName, std::ios::in | std::ios::binary);
    // A null stream goes on to attachStream, which sets the read limit to 0, so a failed open
    // replaces the earlier stream too.
    if (!file->is_open()) file.reset();
    setInputStream(std::move(file));
}

void StreamSourceFilter::close() { setInputStream(nullptr); }

void StreamSourceFilter::setInputStream(std::unique_ptr<std::istream> stream) { attachStream(std::move(stream)); }

void StreamSourceFilter::attachStream(std::unique_ptr<std::istream> stream) {
    stream_ = std::move(stream);
    streamPosition_ = 0;
    SourceFilter::reset();
    int64_t length = 0;
    if (stream_ != nullptr) {
        stream_->clear();
        stream_->seekg(0, std::ios::end);
        const std::streamoff end = stream_->tellg();
        // A stream that cannot tell its end reports -1; it counts as length 0 and so delivers
        // nothing.
        length = end > 0 ? static_cast<int64_t>(end) : 0;
        stream_->clear();
        stream_->seekg(0, std::ios::beg);
        stream_->clear();
    }
    readLimit_.store(length);
}

bool StreamSourceFilter::positionStream(int64_t position) {
    // Without a stream only position 0 exists, which matches the read limit of 0.
    if (stream_ == nullptr) return position == 0;
    stream_->clear();
    stream_->seekg(static_cast<std::streamoff>(position), std::ios::beg);
    const std::streamoff reported = stream_->fail() ? std::streamoff(-1) : std::streamoff(stream_->tellg());
    stream_->clear();
    // On refusal streamPosition_ keeps its old value.
    if (reported < 0) return false;
    streamPosition_ = static_cast<int64_t>(reported);
    return true;
}

void StreamSourceFilter::readSource(ReadRequest& request) {
    request.setReturnedSize(0);
    const int32_t wanted = request.getRequestedSize();
    const int64_t limit = readLimit_.load();
    if (stream_ == nullptr || wanted <= 0 || request.getBuffer() == nullptr) return;
    if (streamPosition_ >= limit) return;
    // With 4096 bytes wanted, a limit of 10000 and the position at 8192, 1808 bytes are read.
    const int64_t count = std::min<int64_t>(wanted, limit - streamPosition_);
    stream_->read(reinterpret_cast<char*>(request.getBuffer()), static_cast<std::streamsize>(count));
    const int64_t got = static_cast<int64_t>(stream_->gcount());
    const bool failed = stream_->bad();
    // End of file and short reads leave fail bits that would block the next seek.
    stream_->clear();
    // Bytes that arrived before an error are still delivered; the exception is for a read that
    // brought none.
    if (got <= 0 && failed) throw MediaRefusal("the file cannot be read");
    streamPosition_ += got;
    addSourceCount(got);
    request.setReturnedSize(static_cast<int32_t>(got));
}

void StreamSourceFilter::checkTarget(const std::string& operation, int64_t argument, int64_t target) {
    const int64_t limit = readLimit_.load();
    // The limit itself is a valid target: it is the end, where the next read returns 0 bytes.
    if (target >= 0 && target <= limit) return;
    throw SourceFilterException(SourceFilterException::seekOutOfRange,
                                "StreamSourceFilter::" + operation + "(" + std::to_string(argument) +
                                    ") out of readLimit range: " + std::to_string(limit) + (limit > 0 ? "\n" : ""));
}

int64_t StreamSourceFilter::seekFromBeginning(int64_t position) {
    checkTarget("seekFromBeginning", position, position);
    if (getBufferReads() && moveInsideBuffer(position)) return position;
    if (!positionStream(position)) {
        throw SourceFilterException(SourceFilterException::seekOutOfRange,
                                    "StreamSourceFilter::seekFromBeginning(" + std::to_string(position) + ") failed");
    }
    // Dropped only after the stream has moved, so a refused seek leaves the buffered bytes in
    // place.
    dropBuffer();
    return streamPosition_;
}

int64_t StreamSourceFilter::seekRelative(int64_t offset) {
    int64_t target = -1;
    // When targetInRange answers false the target becomes -1, which checkTarget refuses, so the
    // caller gets the same exception as for a seek past the limit.
    if (!targetInRange(nextByte(), offset, std::numeric_limits<int64_t>::max(), &target)) target = -1;
    checkTarget("seekRelative", offset, target);
    if (getBufferReads() && moveInsideBuffer(target)) return target;
    if (!positionStream(target)) {
        throw SourceFilterException(SourceFilterException::seekOutOfRange,
                                    "StreamSourceFilter::seekRelative(" + std::to_string(offset) + ") failed");
    }
    dropBuffer();
    return streamPosition_;
}
