#include "mp4/ChunkTagColumn.h"

#include <algorithm>

namespace {

// A run of more chunks than this does not begin a follow stretch: as a tag
// run it costs one entry (a picture track stored a picture to a chunk).
constexpr uint32_t longRun = 64;

}  // namespace

ChunkTag ChunkTagColumn::at(uint32_t sample) const {
    const size_t k = runs_.find(sample);
    if (isFollowRun(k)) return followAt(sample);
    const auto& run = runs_.runs()[k];
    return run.value.shifted(sample - run.start);
}

// The last chunk that starts at or before the sample: a chunk of no samples
// starts where the next one does.
ChunkTag ChunkTagColumn::followAt(uint32_t sample) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), sample);
    const auto chunk = static_cast<size_t>(after - starts_.begin()) - 1;
    const uint32_t next = chunk + 1 < starts_.size() ? starts_[chunk + 1] : followEnd_;
    return ChunkTag{followChunk_ + static_cast<uint32_t>(chunk), next - starts_[chunk], sample - starts_[chunk],
                    descriptions_.at(static_cast<uint32_t>(chunk)).value};
}

void ChunkTagColumn::grow(uint32_t length) {
    auto& runs = runs_.runs();
    if (!runs.empty() && isFollowRun(runs.size() - 1)) {
        runs.push_back({length, ChunkTag()});
        return;
    }
    runs_.grow(length);
}

void ChunkTagColumn::assign(uint32_t start, uint32_t count, const ChunkTag& tag, uint32_t length) {
    settle();
    runs_.assign(start, count, tag, length);
}

bool ChunkTagColumn::follow(uint32_t start, uint32_t firstChunk, uint32_t chunks, uint32_t perChunk,
                            uint32_t sDescIndx, uint32_t length) {
    const uint64_t end = uint64_t{start} + uint64_t{chunks} * perChunk;
    if (chunks == 0 || end > length) return false;
    auto& runs = runs_.runs();
    if (following_) {
        if (start != followEnd_ || firstChunk != followChunk_ + starts_.size()) return false;
        // After the stretch's run: nothing, or the untagged rest from its end.
        const size_t last = runs.size() - 1;
        if (!isFollowRun(last) && !(last > 0 && isFollowRun(last - 1) && runs[last].value == ChunkTag())) return false;
    } else {
        // A stretch begins over untagged samples only, with samples of its own.
        if (perChunk == 0 || chunks > longRun || runs.empty() || !(runs.back().value == ChunkTag()) ||
            runs.back().start > start) {
            return false;
        }
        if (runs.back().start != start) runs.push_back({start, ChunkTag()});
        following_ = true;
        followStart_ = start;
        followEnd_ = start;
        followChunk_ = firstChunk;
        starts_.clear();
        if (expectedChunks_ > firstChunk) starts_.reserve(expectedChunks_ - firstChunk);
        descriptions_ = RunColumn<SameValue<uint32_t>>();
    }
    const auto first = static_cast<uint32_t>(starts_.size());
    for (uint32_t chunk = 0; chunk < chunks; ++chunk) starts_.push_back(start + chunk * perChunk);
    // The descriptions cover the chunks listed; a run is added where one changes.
    auto& described = descriptions_.runs();
    if (described.empty() || described.back().value.value != sDescIndx) described.push_back({first, {sDescIndx}});
    followEnd_ = static_cast<uint32_t>(end);
    // The untagged rest, if any, now begins at the stretch's end.
    const bool rest = !isFollowRun(runs.size() - 1);
    if (followEnd_ < length) {
        if (rest) {
            runs.back().start = followEnd_;
        } else {
            runs.push_back({followEnd_, ChunkTag()});
        }
    } else if (rest) {
        runs.pop_back();
    }
    return true;
}

void ChunkTagColumn::truncate(uint32_t length) {
    settle();
    runs_.truncate(length);
}

// Chunk by chunk; neighbouring chunks of one size and description merge
// into one tag run as they are appended.
void ChunkTagColumn::settle() {
    if (!following_) return;
    auto& runs = runs_.runs();
    const size_t k = runs_.find(followStart_);
    const std::vector<RunColumn<ChunkTag>::Run> after(runs.begin() + static_cast<std::ptrdiff_t>(k + 1), runs.end());
    runs.resize(k);
    following_ = false;
    for (size_t chunk = 0; chunk < starts_.size(); ++chunk) {
        const uint32_t next = chunk + 1 < starts_.size() ? starts_[chunk + 1] : followEnd_;
        if (next == starts_[chunk]) continue;
        runs_.append(starts_[chunk], ChunkTag{followChunk_ + static_cast<uint32_t>(chunk), next - starts_[chunk], 0,
                                              descriptions_.at(static_cast<uint32_t>(chunk)).value});
    }
    for (const auto& run : after) runs_.append(run.start, run.value);
    std::vector<uint32_t, TableAllocator<uint32_t>>().swap(starts_);
    descriptions_ = RunColumn<SameValue<uint32_t>>();
}

void ChunkTagColumn::shrink() { runs_.shrink(); }

uint64_t ChunkTagColumn::bytesKept() const {
    return runs_.bytesKept() + starts_.capacity() * sizeof(uint32_t) + descriptions_.bytesKept();
}
