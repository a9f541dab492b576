#include "players/media/Mp3ChunkFrames.h"

#include <algorithm>

namespace {

constexpr int64_t kTagHeaderBytes = 10;
constexpr int kFooterFlag = 0x10;
// How far from the start a first frame header is looked for where none
// stands there: a frame's length, the most junk a writer leaves before it.
constexpr int64_t kFirstFrameWithin = 1441;

const unsigned char* bytesOf(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// The header at `at`, where one of the first frame's kind stands there
// (or of any kind, for the first).
bool frameAt(const std::string& stream, int64_t at, const MpegAudioFrameHeader* kind, MpegAudioFrameHeader* header) {
    if (at < 0 || at + 4 > static_cast<int64_t>(stream.size())) return false;
    MpegAudioFrameHeader read;
    if (!read.parse(bytesOf(stream) + at, static_cast<int32_t>(std::min<int64_t>(4, stream.size() - at)))) {
        return false;
    }
    if (read.frameBytes == 0) return false;
    if (kind != nullptr && (read.sampleRate != kind->sampleRate || read.layer != kind->layer)) return false;
    *header = read;
    return true;
}

}  // namespace

int64_t Mp3ChunkFrames::tagBytesAt(const std::string& bytes) {
    if (bytes.size() < static_cast<size_t>(kTagHeaderBytes) || bytes.compare(0, 3, "ID3") != 0) return 0;
    const unsigned char* b = bytesOf(bytes);
    if (b[3] == 0xFF || b[4] == 0xFF) return 0;
    int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        // Each size byte holds seven bits.
        if ((b[i] & 0x80) != 0) return 0;
        size = size << 7 | b[i];
    }
    return kTagHeaderBytes + size + ((b[5] & kFooterFlag) != 0 ? kTagHeaderBytes : 0);
}

bool Mp3ChunkFrames::wantsMore(const std::vector<std::string>& chunks) {
    std::string start;
    int64_t total = 0;
    for (const std::string& chunk : chunks) {
        if (start.size() < static_cast<size_t>(kTagHeaderBytes)) start += chunk.substr(0, kTagHeaderBytes);
        total += static_cast<int64_t>(chunk.size());
    }
    if (static_cast<int32_t>(chunks.size()) >= mostChunks || total >= mostBytes) return false;
    return total < tagBytesAt(start) + wantedBytes;
}

Mp3ChunkFrames::Mp3ChunkFrames(const std::vector<std::string>& chunks) {
    std::string stream;
    std::vector<int64_t> ends;
    std::vector<int64_t> sizes;
    for (const std::string& chunk : chunks) {
        stream += chunk;
        ends.push_back(static_cast<int64_t>(stream.size()));
        if (!chunk.empty()) sizes.push_back(static_cast<int64_t>(chunk.size()));
    }
    if (!sizes.empty()) {
        std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), sizes.end());
        typicalChunk_ = sizes[sizes.size() / 2];
    }
    walk(stream, ends);
}

void Mp3ChunkFrames::walk(const std::string& stream, const std::vector<int64_t>& ends) {
    const int64_t size = static_cast<int64_t>(stream.size());
    // The first frame right after the tag; else (no tag, or one whose size
    // lies) the first header near the start that another follows.
    const int64_t tag = tagBytesAt(stream);
    MpegAudioFrameHeader header;
    int64_t start = tag > 0 && frameAt(stream, tag, nullptr, &header) ? tag : -1;
    for (int64_t at = 0; start < 0 && at < std::min(size, kFirstFrameWithin); ++at) {
        MpegAudioFrameHeader next;
        if (frameAt(stream, at, nullptr, &header) &&
            (at + header.frameBytes >= size || frameAt(stream, at + header.frameBytes, &header, &next))) {
            start = at;
        }
    }
    if (start < 0) return;
    // Only a tag is passed over as no sound; the decoder resyncs past
    // stray bytes before a frame as it does anywhere.
    tag_ = start == tag ? tag : 0;
    first_ = header;
    // The frame boundaries, each frame whole within the bytes read.
    std::vector<int64_t> boundaries{start};
    for (int64_t at = start; frameAt(stream, at, &first_, &header) && at + header.frameBytes <= size;
         at += header.frameBytes) {
        ++frames_;
        constantBitrate_ = constantBitrate_ && header.bitrate == first_.bitrate;
        frameBytes_ += header.frameBytes;
        frameSamples_ += header.samplesPerFrame;
        boundaries.push_back(at + header.frameBytes);
    }
    if (frames_ == 0) return;
    // Each chunk that the frames read cover whole, the tag aside.
    const int64_t walked = boundaries.back();
    int64_t begin = 0;
    int32_t perChunk = -1;
    for (const int64_t end : ends) {
        const int64_t from = std::max(begin, start);
        begin = end;
        if (end <= from) continue;
        if (end > walked) break;
        const auto first = std::lower_bound(boundaries.begin(), boundaries.end(), from);
        const auto last = std::lower_bound(boundaries.begin(), boundaries.end(), end);
        const bool whole = first != boundaries.end() && *first == from && last != boundaries.end() && *last == end;
        const auto count = static_cast<int32_t>(last - first);
        if (!whole || (perChunk >= 0 && count != perChunk)) {
            perChunk = 0;
            break;
        }
        perChunk = count;
    }
    framesPerChunk_ = std::max(perChunk, 0);
}

double Mp3ChunkFrames::bytesPerSecond() const {
    if (frames_ == 0 || frameSamples_ == 0 || first_.sampleRate == 0) return 0.0;
    // The padding of single frames makes their average wander around the
    // bit rate, by a frame's share over the frames read.
    if (constantBitrate_) return first_.bitrate / 8.0;
    return static_cast<double>(frameBytes_) * first_.sampleRate / static_cast<double>(frameSamples_);
}
