/*
 * Serves read requests from a source that derived classes supply through readSource, either
 * directly or through a block buffer, and keeps the position in step with what was delivered. The
 * buffer is described by the source position of its first byte, its count and the offset of the
 * next unread byte; nextByte, pushBack and moveInsideBuffer all reckon from these. The source
 * itself stands ahead of the reader while unread bytes are buffered. Whoever moves the source must
 * therefore drop the buffer, or later reads deliver bytes from the old place.
 */
#include "players/media/SourceFilter.h"

#include <algorithm>
#include <cstring>

#include "framework/ZembException.h"
#include "players/media/ReadRequest.h"
#include "players/media/SourceFilterException.h"
#include "players/media/MediaException.h"

namespace {
constexpr int32_t kDefaultMaxBufferSize = 1000;
}

SourceFilter::SourceFilter() : maxBufferSize_("maxBufferSize", kDefaultMaxBufferSize), bufferReads_("bufferReads", false) {
    setClassType("SourceFilter");
    addAttribute(&maxBufferSize_);
    addAttribute(&bufferReads_);
    growReadBuffer(kDefaultMaxBufferSize);
}

// The delegated constructor has already registered the attributes and allocated the default
// buffer, so a smaller size here does not shrink it. A size below 1 throws out of the constructor.
SourceFilter::SourceFilter(Filter* inputFilter, int32_t maxBufferSize, bool bufferReads) : SourceFilter() {
    setInputFilter(inputFilter);
    setMaxBufferSize(maxBufferSize);
    bufferReads_.set(bufferReads);
}

void SourceFilter::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName != "inputFilter") throw ZembException("SourceFilter::addObjectPointer Unhandled object: " + linkName);
    linkInputFilter("SourceFilter", object);
}

void SourceFilter::init() { growReadBuffer(checkedMaxBufferSize()); }

void SourceFilter::setMaxBufferSize(int32_t size) {
    maxBufferSize_.set(size);
    growReadBuffer(checkedMaxBufferSize());
}

int32_t SourceFilter::checkedMaxBufferSize() const {
    const int32_t size = maxBufferSize_.get();
    if (size < 1) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addAttributeError,
                                     "SourceFilter maxBufferSize must be at least 1: " + std::to_string(size));
    }
    return size;
}

// Never shrinks the buffer; a smaller block size simply uses less of it.
void SourceFilter::growReadBuffer(int32_t size) {
    const auto wanted = static_cast<uint32_t>(size);
    if (readBuffer_.getData() != nullptr && readBuffer_.getSize() >= wanted) return;
    // The buffered bytes stay where they are.
    readBuffer_.setLength(static_cast<uint32_t>(bufferCount_));
    const int result = readBuffer_.getData() == nullptr ? readBuffer_.allocate(wanted) : readBuffer_.resize(wanted);
    if (result != 0) throw MediaMemoryException(getClassType() + " cannot allocate a read buffer of " + std::to_string(size) + " bytes");
}

int64_t SourceFilter::nextByte() {
    // Without buffered bytes the next byte comes straight from the source.
    return bufferCount_ > 0 ? bufferStart_ + bufferOffset_ : nextSourceByte();
}

bool SourceFilter::moveInsideBuffer(int64_t target) {
    // The end is included: a target right after the last buffered byte leaves nothing unread, and
    // the next read refills from where the source already stands.
    if (bufferCount_ <= 0 || target < bufferStart_ || target > bufferStart_ + bufferCount_) return false;
    const int64_t distance = target - (bufferStart_ + bufferOffset_);
    bufferOffset_ = static_cast<int32_t>(target - bufferStart_);
    position_ += distance;
    sourceCount_ += distance;
    return true;
}

bool SourceFilter::targetInRange(int64_t base, int64_t offset, int64_t limit, int64_t* target) {
    int64_t sum = 0;
    // The sum is checked for overflow before its range, and *target is written only on success.
    // The limit itself is allowed, so a seek to the very end passes.
    if (__builtin_add_overflow(base, offset, &sum)) return false;
    if (sum < 0 || sum > limit) return false;
    *target = sum;
    return true;
}

int32_t SourceFilter::pushBack(int32_t count) {
    if (count == 0) return 0;
    // With a buffer starting at source byte 1000 and 200 bytes read from it, un-reading 150
    // targets 1050 and only moves the offset; un-reading 300 targets 900 and needs a seek.
    const int64_t target = nextByte() - count;
    if (getBufferReads() && moveInsideBuffer(target)) return count;
    const int64_t size = getSize();
    // Tested before the seek, so a refusal leaves everything as it was. A size of 0 sets no upper
    // bound.
    if (target < 0 || (size > 0 && target > size)) return 0;
    try {
        seekRelative(-static_cast<int64_t>(count));
    } catch (const SourceFilterException& e) {
        if (e.getId() != SourceFilterException::seekNotSupported) throw;
    }
    sourceCount_ -= count;
    position_ -= count;
    return count;
}

// Replaces every exception type, including the ConfigurationException for a bad block size, so
// callers cannot tell causes apart by type.
void SourceFilter::read(ReadRequest& request) {
    try {
        readBytes(request);
    } catch (...) {
        // What went wrong below was logged when its exception was made.
        throw ZembException("SourceFilter::read() Unhandled exception caught");
    }
}

void SourceFilter::readBytes(ReadRequest& request) {
    const int32_t wanted = request.getRequestedSize();
    unsigned char* destination = request.getBuffer();
    request.setReturnedSize(0);
    if (wanted <= 0 || destination == nullptr) return;
    int32_t total = 0;
    if (!getBufferReads()) {
        readSource(request);
        // Clamped so that a source reporting a negative or too large size cannot upset the
        // position.
        total = std::clamp(request.getReturnedSize(), 0, wanted);
    } else {
        total = readBuffered(destination, wanted);
    }
    position_ += total;
    request.setReturnedSize(total);
}

int32_t SourceFilter::readBuffered(unsigned char* destination, int32_t wanted) {
    // Read anew on each call, so a changed attribute takes effect here. The buffer grows before
    // any pointer into it is used, since growing may move it.
    const int32_t blockSize = checkedMaxBufferSize();
    growReadBuffer(blockSize);
    const int32_t rest = bufferCount_ - bufferOffset_;
    if (rest >= wanted) {
        std::memcpy(destination, readBuffer_.getData() + bufferOffset_, static_cast<size_t>(wanted));
        bufferOffset_ += wanted;
        return wanted;
    }
    if (rest > 0) std::memcpy(destination, readBuffer_.getData() + bufferOffset_, static_cast<size_t>(rest));
    int32_t total = rest;
    // With blocks of 1000, 300 bytes left and 2500 wanted, the 300 are copied first and the source
    // is then asked for 1000, 1000 and 200. Nothing stays buffered, so a later pushBack has to
    // seek.
    if (wanted > blockSize) {
        // A large read: whole blocks straight into the destination.
        dropBuffer();
        while (total < wanted) {
            const int32_t got = pull(destination + total, std::min(blockSize, wanted - total));
            if (got <= 0) break;
            total += got;
        }
        return total;
    }
    // With 300 bytes left and 800 wanted, a block of 1000 is fetched, 500 are taken and 500 stay
    // for the next read. The loop goes on because a source may deliver less than a block; when it
    // delivers nothing, the bytes gathered so far are returned.
    while (total < wanted) {
        dropBuffer();
        const int32_t got = pull(readBuffer_.getData(), blockSize);
        if (got <= 0) break;
        // Reckoned back from the source's position after the pull, so nextSourceByte must already
        // have moved on by the bytes delivered.
        bufferStart_ = nextSourceByte() - got;
        bufferCount_ = got;
        const int32_t take = std::min(got, wanted - total);
        std::memcpy(destination + total, readBuffer_.getData(), static_cast<size_t>(take));
        bufferOffset_ = take;
        total += take;
    }
    return total;
}

int32_t SourceFilter::pull(unsigned char* destination, int32_t count) {
    ReadRequest inner(RAW_BYTES, count);
    inner.setBuffer(destination);
    readSource(inner);
    // The callers copy and advance by this number, so it must stay within the space they offered.
    return std::clamp(inner.getReturnedSize(), 0, count);
}

void SourceFilter::reset() {
    dropBuffer();
    position_ = 0;
    sourceCount_ = 0;
}

void SourceFilter::readSource(ReadRequest& request) { request.setReturnedSize(0); }

void SourceFilter::open(const std::string&) {}

void SourceFilter::close() {}
