#ifndef ZEMB_MP4_ROWBUDGET_H
#define ZEMB_MP4_ROWBUDGET_H

#include <cstdint>
#include <string>

// The rows that the sample tables of one file may hold together: samples,
// chunks and key samples of every track. A file is untrusted, and a few
// table entries may claim billions of rows, in one track or spread over
// thousands; a real file's samples each take at least a byte of it, so the
// file's size bounds them, and a fixed ceiling bounds them whatever the
// size. The tables charge the rows before they make them.
class RowBudget {
public:
    // About 12 minutes of 44.1 kHz sound stored one sample per row, or
    // 370 hours of pictures at 25 per second.
    static constexpr uint64_t ceiling = 32u * 1024 * 1024;

    explicit RowBudget(uint64_t limit = ceiling) { setLimit(limit); }

    uint64_t getLimit() const { return limit_; }
    // At most the ceiling.
    void setLimit(uint64_t limit) { limit_ = limit < ceiling ? limit : ceiling; }
    uint64_t getUsed() const { return used_; }
    // The box whose entries are being applied, named when the budget is
    // exceeded.
    void setPlace(const std::string& place) { place_ = place; }

    // Throws (an errorStop "mpeg4IndexOutOfRange" naming the operation and
    // the box) unless `count` more rows fit; takes them when they do.
    void charge(const char* operation, uint64_t count);
    // Gives back rows a table dropped.
    void refund(uint64_t count) { used_ = count < used_ ? used_ - count : 0; }

private:
    uint64_t limit_ = ceiling;
    uint64_t used_ = 0;
    std::string place_;
};

#endif
