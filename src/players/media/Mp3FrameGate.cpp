/*
 * Cuts a stream of layer III audio into whole frames and drops the bytes between them. append adds
 * bytes, and next hands out one frame a call until it answers false for want of more. start_ is
 * the read position in held_ and offset_ the matching position in the stream, which keeps counting
 * when append erases used bytes. dropOne notes where foreign frames would end, and
 * lostFramesBefore uses that to judge a dropped run once a frame passes.
 */
#include "players/media/Mp3FrameGate.h"

#include <algorithm>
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

void Mp3FrameGate::dropOne() {
    MpegAudioFrameHeader header;
    // A layer III frame is of another rate only once the stream's is known
    // (found, or given by its format).
    if (start_ + 4 <= held_.size() && header.parse(held_.data() + start_, 4) && header.frameBytes != 0 &&
        (header.layer != 3 || (streamRate() != 0 && header.sampleRate != streamRate()))) {
        // Ends behind this byte lead nowhere now.
        foreignEnds_.erase(std::remove_if(foreignEnds_.begin(), foreignEnds_.end(),
                                          [this](int64_t end) { return end < offset_; }),
                           foreignEnds_.end());
        // A foreign header standing where an earlier one ends is a sign of real frames, not chance
        // bytes: one of 417 bytes at offset 1000 notes 1417, and another at 1417 adds a link.
        if (std::find(foreignEnds_.begin(), foreignEnds_.end(), offset_) != foreignEnds_.end()) ++links_;
        foreignEnds_.push_back(offset_ + static_cast<int64_t>(header.frameBytes));
    }
    drop(1);
}

int64_t Mp3FrameGate::lostFramesBefore(size_t length) {
    const int64_t run = offset_ - runStart_;
    // The run counts as frames if foreign headers linked up, or if one of them ends exactly where
    // the passing frame starts. Other runs are taken as junk and give 0.
    const bool chained =
        links_ > 0 || std::find(foreignEnds_.begin(), foreignEnds_.end(), offset_) != foreignEnds_.end();
    foreignEnds_.clear();
    links_ = 0;
    if (run <= 0 || !chained) return 0;
    // Before any frame passed, the one passing now gives the length.
    const int64_t frames = passedFrames_ > 0 ? passedFrames_ : 1;
    // Bytes over frames is the mean frame length. With 10 frames of 4170 bytes passed, a run of
    // 1100 bytes gives (22000 + 4170) / 8340, which is 3.
    const int64_t bytes = passedFrames_ > 0 ? passedBytes_ : static_cast<int64_t>(length);
    if (bytes <= 0) return 0;
    // Rounded to the nearest frame, and one at least: the run held a frame.
    return std::max<int64_t>(1, (run * frames * 2 + bytes) / (2 * bytes));
}

// Looks for two headers of the given rate, the second where the first one's frame ends, so a lone
// chance match decides nothing. The answer is unknown when the held bytes run out first.
Mp3FrameGate::Ahead Mp3FrameGate::givenRateAhead() const {
    const size_t end = start_ + lookAheadBytes;
    for (size_t at = start_; at < end; ++at) {
        if (at + 4 > held_.size()) return Ahead::unknown;
        MpegAudioFrameHeader header;
        if (!header.parse(held_.data() + at, 4) || header.layer != 3 || header.sampleRate != givenRate_ ||
            header.frameBytes == 0) {
            continue;
        }
        const size_t next = at + header.frameBytes;
        if (next + 4 > held_.size()) return Ahead::unknown;
        MpegAudioFrameHeader following;
        if (following.parse(held_.data() + next, 4) && following.layer == 3 && following.sampleRate == givenRate_) {
            return Ahead::found;
        }
    }
    return Ahead::none;
}

void Mp3FrameGate::drop(size_t count) {
    // runStart_ stays behind, so its distance to offset_ is the length of the dropped run.
    start_ += count;
    offset_ += static_cast<int64_t>(count);
    dropped_ += static_cast<int64_t>(count);
}

bool Mp3FrameGate::kindAt(size_t at, MpegAudioFrameHeader* header) const {
    if (at + 4 > held_.size()) return false;
    MpegAudioFrameHeader read;
    if (!read.parse(held_.data() + at, 4) || read.layer != 3) return false;
    // Any rate will do until the first frame passes; from then on the stream's rate is fixed.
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
        // A free-format frame whose end is not held yet: wait for more bytes. The layer tells this
        // from no header at all, as kindAt fills header only when it succeeds.
        if (length == 0 && !damaged && header.layer == 3) return false;
        if (length == 0) {
            dropOne();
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
                dropOne();
                continue;
            }
        }
        // Settled before the first frame passes. A header of another rate gives way when the given
        // rate is found ahead; when the window shows none, the stream's own rate wins.
        if (sampleRate_ == 0 && givenRate_ != 0 && header.sampleRate != givenRate_) {
            const Ahead ahead = givenRateAhead();
            if (ahead == Ahead::unknown) return false;
            if (ahead == Ahead::found) {
                dropOne();
                continue;
            }
        }
        // Filled before the counters below move: lostFramesBefore needs offset_ at this frame's
        // start and the totals without this frame. Bytes dropped ahead of the very first frame do
        // not set droppedWithin.
        frame->droppedFrom = runStart_;
        frame->droppedWithin = synced_ && runStart_ < offset_;
        frame->lostFramesBefore = lostFramesBefore(length);
        sampleRate_ = header.sampleRate;
        samplesPerFrame_ = header.samplesPerFrame;
        ++passedFrames_;
        passedBytes_ += static_cast<int64_t>(length);
        frame->offset = offset_;
        // Points into held_, so it must be used before the next append, which may erase or move
        // the bytes.
        frame->bytes = held_.data() + start_;
        frame->size = length;
        start_ += length;
        offset_ += static_cast<int64_t>(length);
        runStart_ = offset_;
        inStep_ = true;
        synced_ = true;
        return true;
    }
    return false;
}
