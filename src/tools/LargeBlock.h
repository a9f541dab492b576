#ifndef ZEMB_TOOLS_LARGEBLOCK_H
#define ZEMB_TOOLS_LARGEBLOCK_H

#include <cstddef>
#include <new>

// Memory for large arrays, on transparent huge pages where the system offers
// them. Every 4 KiB page a block touches for the first time costs a page
// fault; on virtual machines one costs tens of microseconds, so filling the
// index of a long movie (a few thousand pages) took longer than reading it.
// A block of at least `threshold` bytes is mapped on its own, aligned to and
// rounded up to 2 MiB, and asks for huge pages: one fault per 2 MiB. Smaller
// blocks come from the ordinary heap. Under the address sanitizer every
// block comes from the heap, aligned alike, so a write past a block's end is
// reported rather than landing in memory it cannot see.
class LargeBlock {
public:
    static constexpr std::size_t threshold = std::size_t{2} << 20;

    // Null when the memory cannot be had. A caller that fills many
    // mid-sized blocks at once may ask for them from a lower `from` on:
    // such blocks up to `shared` bytes lie packed, 64-byte aligned, in
    // shared mappings of huge pages, so that a dozen blocks of a few hundred
    // kilobytes fault in the huge pages their bytes need and not one each.
    // A released shared block's pages go back to the system at once, but
    // those it shares with a neighbour, and the mapping once its last block
    // is released.
    static constexpr std::size_t shared = std::size_t{8} << 20;
    static void* allocate(std::size_t bytes, std::size_t from = threshold) noexcept;
    // `bytes` and `from` as given to allocate.
    static void release(void* block, std::size_t bytes, std::size_t from = threshold) noexcept;
    // The bytes of the blocks mapped and not yet released (as asked for;
    // the ordinary heap's blocks not counted), for measurements.
    static std::size_t bytesInBlocks() noexcept;
};

// A standard allocator over LargeBlock, for the vectors of large indexes;
// blocks of `From` bytes and more are mapped on their own.
template <typename T, std::size_t From = LargeBlock::threshold>
class LargeBlockAllocator {
public:
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = LargeBlockAllocator<U, From>;
    };

    LargeBlockAllocator() noexcept = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U, From>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* block = LargeBlock::allocate(count * sizeof(T), From);
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t count) noexcept { LargeBlock::release(block, count * sizeof(T), From); }

    template <typename U>
    bool operator==(const LargeBlockAllocator<U, From>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const LargeBlockAllocator<U, From>&) const noexcept {
        return false;
    }
};

#endif
