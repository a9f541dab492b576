#include "tools/LargeBlock.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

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

    void release(void* block) {
        std::lock_guard<std::mutex> lock(lock_);
        const auto* at = static_cast<const char*>(block);
        for (auto mapping = mappings_.begin(); mapping != mappings_.end(); ++mapping) {
            if (at < mapping->base || at >= mapping->base + mappingSize) continue;
            if (--mapping->blocks == 0) {
                munmap(mapping->base, mappingSize);
                mappings_.erase(mapping);
            }
            return;
        }
    }

private:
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
    if (isShared(bytes, from)) {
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
    if (isShared(bytes, from)) {
        sharedMappings().release(block);
        return;
    }
    munmap(block, roundedUp(bytes));
}
