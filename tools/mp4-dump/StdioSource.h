#ifndef ZEMB_TOOLS_MP4DUMP_STDIOSOURCE_H
#define ZEMB_TOOLS_MP4DUMP_STDIOSOURCE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "players/media/Filter.h"

// The file as a byte source for the box reader: RAW_BYTES reads and seeks
// from the beginning.
class StdioSource : public Filter {
public:
    StdioSource() = default;
    ~StdioSource() override;
    StdioSource(const StdioSource&) = delete;
    StdioSource& operator=(const StdioSource&) = delete;

    // False when the file cannot be opened or measured.
    bool open(const std::string& path);
    uint64_t getSize() const { return size_; }

    void read(ReadRequest& request) override;
    int64_t seekFromBeginning(int64_t position) override;
    int64_t seekRelative(int64_t offset) override;

private:
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
};

#endif
