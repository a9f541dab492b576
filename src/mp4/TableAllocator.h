#ifndef ZEMB_MP4_TABLEALLOCATOR_H
#define ZEMB_MP4_TABLEALLOCATOR_H

#include <cstddef>

#include "tools/LargeBlock.h"

// The tables of a long movie fill a dozen blocks of a few hundred kilobytes
// to a few megabytes while the movie opens. On virtual machines the first
// touch of each 4 KiB page costs 10-20 us, which made page faults most of
// the open; blocks from 256 KiB on lie on huge pages instead.
constexpr std::size_t kTableBlockFrom = std::size_t{256} << 10;

template <class T>
using TableAllocator = LargeBlockAllocator<T, kTableBlockFrom>;

#endif
