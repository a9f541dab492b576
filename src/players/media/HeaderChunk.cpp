/*
 * Holds what the start of an AVI file says about its streams, and manages the header's bytes.
 * Stream records are appended empty and filled through setters by index; format copies are padded
 * to a fixed minimum length. A copied header gets a buffer of its own, whose ownership the
 * destructor settles. Audio rates can be derived once the first video stream's frame count and
 * rate are set.
 */
#include "players/media/HeaderChunk.h"

#include <algorithm>

#include "framework/ZembException.h"
#include "tools/MemoryBuffer.h"
#include "players/media/MediaException.h"

namespace {

// A format copy: the bytes given, at least `minimum` long.
void copyFormat(std::vector<unsigned char>& format, const unsigned char* bytes, int32_t size, int32_t minimum) {
    // A negative size counts as 0, and null bytes copy nothing; the format then consists of zeros
    // alone, at the minimum length.
    const auto count = static_cast<size_t>(std::max(size, 0));
    format.assign(bytes, bytes + (bytes != nullptr ? count : 0));
    if (format.size() < static_cast<size_t>(minimum)) format.resize(static_cast<size_t>(minimum), 0);
}

}  // namespace

HeaderChunk::HeaderChunk() : AVIChunk(headerChunk) {}

HeaderChunk::HeaderChunk(MemoryBuffer* buffer, int32_t payloadSize) : HeaderChunk() {
    setMemoryBuffer(buffer);
    setSize(payloadSize);
}

HeaderChunk::HeaderChunk(const HeaderChunk& other) : AVIChunk(other) {
    // The base copy took the source's buffer pointer; the copy gets its own.
    ownBuffer_ = std::make_unique<MemoryBuffer>();
    const int32_t count = std::max(other.getSize(), 0);
    const unsigned char* source = other.getData();
    const uint32_t available = other.getMemoryBuffer() != nullptr ? other.getMemoryBuffer()->getSize() : 0;
    // The payload size may exceed the buffer, so the copy reads no more than the source holds.
    // With a payload of 100 and a buffer of 60, 60 bytes are copied and the other 40 stay zero.
    const uint32_t copied = std::min(static_cast<uint32_t>(count), available);
    if (ownBuffer_->allocate(std::max<uint32_t>(static_cast<uint32_t>(count), 1)) != 0) {
        throw MediaMemoryException("HeaderChunk cannot allocate a copy of " + std::to_string(count) + " bytes");
    }
    std::fill(ownBuffer_->getData(), ownBuffer_->getData() + ownBuffer_->getSize(), 0);
    if (copied > 0) ownBuffer_->set(source, copied);
    // Until here the base still points at the source's buffer, which this copy must not keep
    // using.
    setMemoryBuffer(ownBuffer_.get());
    moviPosition_ = other.moviPosition_;
    moviSize_ = other.moviSize_;
    indexPosition_ = other.indexPosition_;
    extendedFrameCount_ = other.extendedFrameCount_;
    mainPictureMicroseconds_ = other.mainPictureMicroseconds_;
}

HeaderChunk::~HeaderChunk() {
    // A buffer handed back to a pool or deleted by releaseChunk is no longer ours.
    if (ownBuffer_ && getMemoryBuffer() != ownBuffer_.get()) ownBuffer_.release();
}

int32_t HeaderChunk::addVideoStream() {
    video_.push_back(std::make_unique<AviVideoStreamInfo>());
    return getVideoStreamCount() - 1;
}

int32_t HeaderChunk::addAudioStream() {
    audio_.push_back(std::make_unique<AviAudioStreamInfo>());
    return getAudioStreamCount() - 1;
}

unsigned char* HeaderChunk::getVideoFormat(int32_t i) {
    // An index without a record throws std::out_of_range from the lookup.
    std::vector<unsigned char>& format = getVideoStream(i).format;
    return format.empty() ? nullptr : format.data();
}

void HeaderChunk::setVideoFormat(int32_t i, const unsigned char* bytes, int32_t size) {
    copyFormat(getVideoStream(i).format, bytes, size, bitmapHeaderSize);
}

double HeaderChunk::getAudioStartSeconds(int32_t i) {
    const AviAudioStreamInfo& stream = getAudioStream(i);
    // A zero rate would divide by zero. Otherwise a start of 500 with scale 1 and rate 1000 gives
    // 0.5 seconds.
    if (stream.start == 0 || stream.scale == 0 || stream.streamRate == 0) return 0.0;
    return static_cast<double>(stream.start) * stream.scale / stream.streamRate;
}

unsigned char* HeaderChunk::getAudioFormat(int32_t i) {
    std::vector<unsigned char>& format = getAudioStream(i).format;
    return format.empty() ? nullptr : format.data();
}

void HeaderChunk::setAudioFormat(int32_t i, const unsigned char* bytes, int32_t size) {
    copyFormat(getAudioStream(i).format, bytes, size, waveFormatSize);
}

void HeaderChunk::deriveAudioRates() {
    if (video_.empty() || video_.front()->frameCount == 0) return;
    const AviVideoStreamInfo& first = *video_.front();
    for (auto& stream : audio_) {
        // Length over the movie's duration: 2646000 units with 1500 frames at 25 per second, which
        // is 60 seconds, give 44100 units per second.
        stream->rate = static_cast<double>(stream->length) * first.frameRate / static_cast<double>(first.frameCount);
    }
}
