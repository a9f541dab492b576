#include "tools/LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

std::size_t roundedUp(std::size_t bytes) { return (bytes + hugePage - 1) & ~(hugePage - 1); }

}  // namespace

void* LargeBlock::allocate(std::size_t bytes, std::size_t from) noexcept {
    // malloc(0) may answer null; one byte keeps the answer a block.
    if (bytes < from) return std::malloc(bytes == 0 ? 1 : bytes);
    if (bytes > SIZE_MAX - 2 * hugePage) return nullptr;
    const std::size_t size = roundedUp(bytes);
    // One huge page more than needed, so an aligned stretch lies inside;
    // the ends around it go back at once.
    const std::size_t mapped = size + hugePage;
    void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + hugePage - 1) & ~static_cast<std::uintptr_t>(hugePage - 1);
    if (aligned > start) munmap(area, aligned - start);
    const std::uintptr_t end = start + mapped;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    // Without huge pages (switched off, or none free) the block is still
    // ordinary memory.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void LargeBlock::release(void* block, std::size_t bytes, std::size_t from) noexcept {
    if (block == nullptr) return;
    if (bytes < from) {
        std::free(block);
        return;
    }
    munmap(block, roundedUp(bytes));
}
