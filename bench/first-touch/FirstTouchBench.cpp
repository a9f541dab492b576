// Milliseconds to write one byte into every 4 KiB page of a block that no
// one has touched yet, per MiB, on ordinary pages and on huge pages; each
// round maps a block of its own. On bare metal both are a fraction of a
// millisecond per MiB; on virtual machines the first touch can cost ten to a
// hundred times that, which is what the index of a long movie pays.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

double touchMilliseconds(std::size_t bytes, bool huge) {
    const std::size_t mapped = bytes + hugePage;
    void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return -1.0;
    auto* block = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(area) + hugePage - 1) &
                                          ~static_cast<std::uintptr_t>(hugePage - 1));
    madvise(block, bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < bytes; at += 4096) block[at] = 1;
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    munmap(area, mapped);
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (mebibytes == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: first-touch-bench [MIB] [ROUNDS]\n");
        return 2;
    }
    const std::size_t bytes = mebibytes << 20;
    for (const bool huge : {false, true}) {
        std::vector<double> perMebibyte;
        for (int round = 0; round < rounds; ++round) perMebibyte.push_back(touchMilliseconds(bytes, huge) / mebibytes);
        std::printf("%s pages: %.2f ms per MiB (median of %d, least %.2f, most %.2f)\n", huge ? "huge" : "4 KiB",
                    median(perMebibyte), rounds, *std::min_element(perMebibyte.begin(), perMebibyte.end()),
                    *std::max_element(perMebibyte.begin(), perMebibyte.end()));
    }
    return 0;
}
