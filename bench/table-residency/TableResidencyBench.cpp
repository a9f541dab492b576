// How far the resident memory of a fresh process rises while it grows a table
// of 32-bit entries to MIB mebibytes by push_back, and how much of it stays
// while the table lives: on the MP4 tables' allocator (LargeBlockAllocator
// from 256 KiB, blocks packed into shared mappings on huge pages) and on
// the ordinary heap (std::vector). Every doubling releases the previous
// block; a mapping that kept the released blocks' pages would hold about
// twice the table.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "mp4/TableAllocator.h"

namespace {

// A figure of /proc/self/status in KiB, or -1.
long statusKib(const char* field) {
    std::ifstream in("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

struct Rise {
    long held = 0;  // KiB resident beyond the start while the table lives
    long peak = 0;  // KiB at most beyond the start
};

template <class Table>
Rise grow(std::size_t entries) {
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak
    const long before = statusKib("VmRSS");
    Rise rise;
    {
        Table table;
        for (std::size_t i = 0; i < entries; ++i) table.push_back(static_cast<uint32_t>(i));
        rise.held = statusKib("VmRSS") - before;
        if (table[entries / 2] != entries / 2) std::abort();
    }
    rise.peak = statusKib("VmHWM") - before;
    return rise;
}

// Runs `grow` in a child process, so every round starts fresh.
template <class Table>
bool measure(std::size_t entries, Rise* rise) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(pipe_ends[0]);
        const Rise measured = grow<Table>(entries);
        const bool written = write(pipe_ends[1], &measured, sizeof measured) == sizeof measured;
        _exit(written ? 0 : 1);
    }
    close(pipe_ends[1]);
    const bool read_whole = read(pipe_ends[0], rise, sizeof *rise) == sizeof *rise;
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return read_whole && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long median(std::vector<long> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class Table>
bool report(const char* name, std::size_t entries, int rounds) {
    std::vector<long> held;
    std::vector<long> peak;
    for (int round = 0; round < rounds; ++round) {
        Rise rise;
        if (!measure<Table>(entries, &rise)) return false;
        held.push_back(rise.held);
        peak.push_back(rise.peak);
    }
    std::printf("%-28s held +%.1f MiB, peak +%.1f MiB (median of %d; held %.1f-%.1f)\n", name, median(held) / 1024.0,
                median(peak) / 1024.0, rounds, *std::min_element(held.begin(), held.end()) / 1024.0,
                *std::max_element(held.begin(), held.end()) / 1024.0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (mebibytes == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: table-residency-bench [MIB] [ROUNDS]\n");
        return 2;
    }
    const std::size_t entries = (mebibytes << 20) / sizeof(uint32_t);
    using Tables = std::vector<uint32_t, TableAllocator<uint32_t>>;
    const bool ok = report<Tables>("tables' allocator", entries, rounds) &&
                    report<std::vector<uint32_t>>("std::vector", entries, rounds);
    if (!ok) std::fprintf(stderr, "a measuring process failed\n");
    return ok ? 0 : 1;
}
