#include "tools/LargeBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

// Under the address sanitizer large blocks come from the heap: it sees the
// heap's blocks and their ends, but not memory mapped here, so a write past a
// table packed into a shared mapping would land in the next table unseen.
#if defined(__SANITIZE_ADDRESS__)
#define ZEMB_LARGE_BLOCKS_ON_THE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEMB_LARGE_BLOCKS_ON_THE_HEAP 1
#endif
#endif

namespace {

#ifdef ZEMB_LARGE_BLOCKS_ON_THE_HEAP
constexpr bool blocksOnTheHeap = true;
#else
constexpr bool blocksOnTheHeap = false;
#endif

constexpr std::size_t hugePage = std::size_t{2} << 20;

std::size_t roundedUp(std::size_t bytes) { return (bytes + hugePage - 1) & ~(hugePage - 1); }

void* mapHuge(std::size_t size);

// The mappings the shared blocks are carved from: blocks go one after
// another into the newest mapping; a mapping counts its blocks and is
// unmapped when the last one goes.
class SharedMappings {
public:
    static constexpr std::size_t mappingSize = 4 * LargeBlock::shared;

    void* allocate(std::size_t bytes) {
        const std::size_t size = (bytes + 63) & ~std::size_t{63};
        std::lock_guard<std::mutex> lock(lock_);
        if (mappings_.empty() || mappings_.back().used + size > mappingSize) {
            void* base = mapHuge(mappingSize);
            if (base == nullptr) return nullptr;
            mappings_.push_back(Mapping{static_cast<char*>(base), 0, 0});
        }
        Mapping& mapping = mappings_.back();
        void* block = mapping.base + mapping.used;
        mapping.used += size;
        ++mapping.blocks;
        return block;
    }

    void release(void* block, std::size_t bytes) {
        std::lock_guard<std::mutex> lock(lock_);
        auto* at = static_cast<char*>(block);
        for (auto mapping = mappings_.begin(); mapping != mappings_.end(); ++mapping) {
            if (at < mapping->base || at >= mapping->base + mappingSize) continue;
            if (--mapping->blocks == 0) {
                munmap(mapping->base, mappingSize);
                mappings_.erase(mapping);
            } else {
                giveBack(at, bytes);
            }
            return;
        }
    }

private:
    // A block's space is never handed out again, but its pages would stay
    // resident until the mapping's last block goes: a table grown by
    // doubling would hold all its earlier sizes as well. The pages wholly
    // inside the block go back now; those it shares with a neighbour stay.
    static void giveBack(char* block, std::size_t bytes) {
        static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
        const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
        if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
    }

    struct Mapping {
        char* base;
        std::size_t used;
        std::size_t blocks;
    };
    std::mutex lock_;
    std::vector<Mapping> mappings_;
};

SharedMappings& sharedMappings() {
    static SharedMappings* mappings = new SharedMappings();  // outlives every static block
    return *mappings;
}

std::atomic<std::size_t> blockBytes{0};

bool isShared(std::size_t bytes, std::size_t from) {
    return from < LargeBlock::threshold && bytes <= LargeBlock::shared;
}

}  // namespace

void* LargeBlock::allocate(std::size_t bytes, std::size_t from) noexcept {
    // malloc(0) may answer null; one byte keeps the answer a block.
    if (bytes < from) return std::malloc(bytes == 0 ? 1 : bytes);
    void* block = nullptr;
    if (blocksOnTheHeap) {
        // The alignment a mapped block has, and the exact size: the
        // sanitizer's red zone begins right after the block's last byte.
        if (posix_memalign(&block, isShared(bytes, from) ? 64 : hugePage, bytes) != 0) block = nullptr;
    } else if (isShared(bytes, from)) {
        try {
            block = sharedMappings().allocate(bytes);
        } catch (...) {
            return nullptr;
        }
    } else if (bytes <= SIZE_MAX - 2 * hugePage) {
        block = mapHuge(roundedUp(bytes));
    }
    if (block != nullptr) blockBytes += bytes;
    return block;
}

std::size_t LargeBlock::bytesInBlocks() noexcept { return blockBytes; }

namespace {

void* mapHuge(std::size_t size) {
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

}  // namespace

void LargeBlock::release(void* block, std::size_t bytes, std::size_t from) noexcept {
    if (block == nullptr) return;
    if (bytes < from) {
        std::free(block);
        return;
    }
    blockBytes -= bytes;
    if (blocksOnTheHeap) {
        std::free(block);
    } else if (isShared(bytes, from)) {
        sharedMappings().release(block, bytes);
    } else {
        munmap(block, roundedUp(bytes));
    }
}
