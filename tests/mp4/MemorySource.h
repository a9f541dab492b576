// A byte source over bytes held in memory, for the MP4 tests, the fuzz target
// and the benchmark.
#pragma once

#include <cstdint>
#include <string>

#include "players/media/SourceFilter.h"

namespace mp4_test {

class MemorySource : public SourceFilter {
public:
    // maxRead > 0 delivers at most that many bytes a read (a source that
    // answers in pieces).
    explicit MemorySource(std::string bytes, int32_t maxRead = 0);

    // RAW_BYTES: copies from the current position and advances past the copy.
    void read(ReadRequest& request) override;
    // Positions outside the bytes are clamped to them.
    int64_t seekFromBeginning(int64_t position) override;
    int64_t seekRelative(int64_t offset) override;
    int64_t getSize() override { return static_cast<int64_t>(bytes_.size()); }
    int64_t getPosition() override { return static_cast<int64_t>(position_); }
    int32_t getSeekCount() const { return seekCount_; }

    uint64_t size() const { return bytes_.size(); }
    uint64_t getBytesRead() const { return bytesRead_; }
    int32_t getReadCount() const { return readCount_; }

private:
    std::string bytes_;
    int32_t maxRead_;
    uint64_t position_ = 0;
    uint64_t bytesRead_ = 0;
    int32_t readCount_ = 0;
    int32_t seekCount_ = 0;
};

}  // namespace mp4_test
