#include "players/media/Mp3FrameGate.h"

#include <cstring>

void Mp3FrameGate::append(const unsigned char* bytes, size_t size) {
    if (bytes == nullptr || size == 0) return;
    // What was passed or dropped is let go before the buffer grows.
    if (start_ > 0) {
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    held_.insert(held_.end(), bytes, bytes + size);
}

void Mp3FrameGate::dropHeld() {
    drop(held_.size() - start_);
    inStep_ = false;
}

void Mp3FrameGate::drop(size_t count) {
    start_ += count;
    offset_ += static_cast<int64_t>(count);
    dropped_ += static_cast<int64_t>(count);
}

bool Mp3FrameGate::kindAt(size_t at, MpegAudioFrameHeader* header) const {
    if (at + 4 > held_.size()) return false;
    MpegAudioFrameHeader read;
    if (!read.parse(held_.data() + at, 4) || read.layer != 3) return false;
    if (sampleRate_ != 0 && read.sampleRate != sampleRate_) return false;
    *header = read;
    return true;
}

size_t Mp3FrameGate::lengthAt(size_t at, const MpegAudioFrameHeader& header, bool* damaged) const {
    *damaged = false;
    if (header.frameBytes != 0) return header.frameBytes;
    // Free format: the next header of the same kind and rate ends it.
    const size_t end = std::min(held_.size(), at + mostFreeFormatBytes + 4);
    for (size_t next = at + 4; next + 4 <= end; ++next) {
        MpegAudioFrameHeader following;
        if (kindAt(next, &following) && following.bitrate == 0 && following.sampleRate == header.sampleRate) {
            return next - at;
        }
    }
    *damaged = end == at + mostFreeFormatBytes + 4;
    return 0;
}

bool Mp3FrameGate::next(Frame* frame) {
    while (start_ + 4 <= held_.size()) {
        MpegAudioFrameHeader header;
        bool damaged = false;
        const size_t length = kindAt(start_, &header) ? lengthAt(start_, header, &damaged) : 0;
        if (length == 0 && !damaged && header.layer == 3) return false;
        if (length == 0) {
            drop(1);
            inStep_ = false;
            continue;
        }
        if (start_ + length > held_.size()) return false;
        if (!inStep_) {
            // After damage one header is not enough: the frame it opens must
            // end where another begins.
            MpegAudioFrameHeader following;
            if (start_ + length + 4 > held_.size()) return false;
            if (!kindAt(start_ + length, &following) || following.sampleRate != header.sampleRate) {
                drop(1);
                continue;
            }
        }
        sampleRate_ = header.sampleRate;
        frame->offset = offset_;
        frame->bytes = held_.data() + start_;
        frame->size = length;
        start_ += length;
        offset_ += static_cast<int64_t>(length);
        inStep_ = true;
        return true;
    }
    return false;
}
