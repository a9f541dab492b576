// Most-significant-bit-first reader over the bytes of one compressed frame,
// with the byte-alignment and start-code helpers that every layer shares.
//
// The frame is untrusted: every load stays inside the given bytes and the
// reader answers zero bits past their end, so loops that stop at a start code
// or a non-zero field always end. Positions are byte indices, never pointers
// past the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint32_t VISUAL_OBJECT_SEQUENCE_START_CODE = 0x000001B0;
constexpr uint32_t USER_DATA_START_CODE = 0x000001B2;
constexpr uint32_t GROUP_OF_VOP_START_CODE = 0x000001B3;
constexpr uint32_t VISUAL_OBJECT_START_CODE = 0x000001B5;
constexpr uint32_t VOP_START_CODE = 0x000001B6;
constexpr uint32_t STUFFING_START_CODE = 0x000001C3;
constexpr uint32_t VIDEO_OBJECT_START_CODE_FIRST = 0x00000100;
constexpr uint32_t VIDEO_OBJECT_START_CODE_LAST = 0x0000011F;
constexpr uint32_t VIDEO_OBJECT_LAYER_START_CODE = 0x0000012;  // the first 28 of 32 bits
constexpr uint32_t SHORT_VIDEO_START_MARKER = 0x20;             // 22 bits
constexpr uint32_t SHORT_VIDEO_END_MARKER = 0x3F;               // 22 bits
constexpr int SHORT_VIDEO_MARKER_BITS = 22;
constexpr uint32_t GOB_RESYNC_MARKER = 0x1;                     // 17 bits
constexpr int GOB_RESYNC_MARKER_BITS = 17;
constexpr uint32_t DC_MARKER = 0x6B001;                         // 19 bits
constexpr int DC_MARKER_BITS = 19;
constexpr uint32_t MOTION_MARKER = 0x1F001;                     // 17 bits
constexpr int MOTION_MARKER_BITS = 17;

struct bit_reader {
    alignas(16) int16_t block[64];  // coefficient block of the block layer
    const uint8_t* start;           // first byte of the frame data
    size_t next;                    // byte index of the next word to load
    uint32_t bit_offset;            // bits of the current word already consumed, 0..31
    uint32_t current;               // current word, big-endian
    uint32_t following;             // next word, big-endian
    uint32_t length;                // length of the frame data in bytes
};

// The big-endian word at byte index pos; bytes past the end read as zero.
inline uint32_t br_load(const bit_reader* br, size_t pos)
{
    if (pos + 4 <= br->length) {
        uint32_t w;
        std::memcpy(&w, br->start + pos, 4);
        return __builtin_bswap32(w);
    }
    uint32_t w = 0;
    for (size_t i = 0; i < 4; ++i) {
        w <<= 8;
        if (pos + i < br->length) {
            w |= br->start[pos + i];
        }
    }
    return w;
}

inline void br_init(bit_reader* br, const uint8_t* data, uint32_t length)
{
    br->start = data;
    br->length = data ? length : 0;
    br->bit_offset = 0;
    br->current = br_load(br, 0);
    br->following = br_load(br, 4);
    br->next = 8;
}

// The next n bits (0..32) without consuming them.
inline uint32_t br_show(const bit_reader* br, int n)
{
    uint64_t both = (static_cast<uint64_t>(br->current) << 32) | br->following;
    uint64_t top = (both << br->bit_offset) >> 32;
    return static_cast<uint32_t>(top >> (32 - n));
}

// Consumes n bits (0..32).
inline void br_flush(bit_reader* br, int n)
{
    br->bit_offset += static_cast<uint32_t>(n);
    if (br->bit_offset >= 32) {
        br->current = br->following;
        br->following = br_load(br, br->next);
        br->next += 4;
        br->bit_offset -= 32;
    }
}

inline uint32_t br_get(bit_reader* br, int n)
{
    uint32_t v = br_show(br, n);
    br_flush(br, n);
    return v;
}

inline uint32_t br_show1(const bit_reader* br)
{
    return br_show(br, 1);
}

inline uint32_t br_get1(bit_reader* br)
{
    return br_get(br, 1);
}

// Bits consumed since the first bit of the frame data.
inline int64_t br_consumed(const bit_reader* br)
{
    return static_cast<int64_t>(br->next) * 8 + br->bit_offset - 64;
}

// Whether the read position has reached the end of the frame data.
inline bool br_at_end(const bit_reader* br)
{
    return br_consumed(br) >= static_cast<int64_t>(br->length) * 8;
}

// Bits that remain before the end of the frame data (0 past the end).
inline int64_t br_bits_left(const bit_reader* br)
{
    int64_t left = static_cast<int64_t>(br->length) * 8 - br_consumed(br);
    return left > 0 ? left : 0;
}

// Whether the position after n more bits is a multiple of 8.
inline bool br_aligned_after(const bit_reader* br, int n)
{
    return ((br_consumed(br) + n) & 7) == 0;
}

// Bits up to the next byte boundary (0 when aligned).
inline int br_bits_to_boundary(const bit_reader* br)
{
    return static_cast<int>((8 - (br_consumed(br) & 7)) & 7);
}

// Consumes the bits up to the next byte boundary and returns their count.
inline int br_next_start_code(bit_reader* br)
{
    int n = br_bits_to_boundary(br);
    br_flush(br, n);
    return n;
}

// The stuffing before a start code: the bits to the next byte boundary or,
// at a boundary, a whole 0x7F byte when a start code prefix follows it (a
// writer that is already aligned writes eight bits of stuffing). Returns
// the bits consumed.
inline int br_skip_stuffing(bit_reader* br)
{
    int n = br_next_start_code(br);
    if (n == 0 && br_show(br, 32) == 0x7F000001u) {
        br_flush(br, 8);
        n = 8;
    }
    return n;
}

// Whether the next n bits are one 0 followed by n - 1 ones.
inline bool br_valid_stuffing(const bit_reader* br, int n)
{
    if (n <= 0) {
        return true;
    }
    return br_show(br, n) == (1u << (n - 1)) - 1;
}

// The value of the width bits that follow the stuffing to the next byte
// boundary, or -1 when that stuffing is not valid (except in short-header
// mode). At a boundary a 0x7F byte counts as eight bits of stuffing.
inline int32_t br_marker_ahead(const bit_reader* br, int width, bool short_header)
{
    int stuffing = br_bits_to_boundary(br);
    if (stuffing == 0 && br_show(br, 8) == 0x7F) {
        stuffing = 8;
    }
    if (!short_header && !br_valid_stuffing(br, stuffing)) {
        return -1;
    }
    uint32_t v = br_show(br, stuffing + width);
    return static_cast<int32_t>(v & ((1u << width) - 1));
}

// Sets the reader onto a bit position of the frame (the coefficient loops
// read through cached_bits and hand the position back).
inline void br_seek(bit_reader* br, uint64_t pos)
{
    const size_t word = static_cast<size_t>(pos >> 5) * 4;
    br->current = br_load(br, word);
    br->following = br_load(br, word + 4);
    br->next = word + 8;
    br->bit_offset = static_cast<uint32_t>(pos & 31);
}

// A reader for the coefficient loops: 64 bits cached from the position on,
// at least 32 of them valid; zeros past the end of the data.
struct cached_bits {
    const uint8_t* data;
    uint64_t length;
    uint64_t pos;    // bit position of the cache's first bit
    uint64_t cache;  // the bits from pos on, first bit in bit 63
    int valid;       // bits of the cache that hold data from pos on

    cached_bits(const uint8_t* d, uint64_t n, uint64_t p) : data(d), length(n), pos(p) { refill(); }

    void refill()
    {
        const uint64_t byte = pos >> 3;
        uint64_t w = 0;
        if (byte + 8 <= length) {
            std::memcpy(&w, data + byte, 8);
            w = __builtin_bswap64(w);
        } else {
            for (uint64_t i = 0; i < 8; ++i) {
                w = (w << 8) | (byte + i < length ? data[byte + i] : 0);
            }
        }
        cache = w << (pos & 7);
        valid = 64 - static_cast<int>(pos & 7);
    }

    __attribute__((always_inline)) uint32_t show32() const { return static_cast<uint32_t>(cache >> 32); }

    // n at most 32.
    __attribute__((always_inline)) void skip(uint32_t n)
    {
        cache <<= n;
        valid -= static_cast<int>(n);
        pos += n;
        if (valid < 32) {
            refill();
        }
    }

    void seek(uint64_t p)
    {
        pos = p;
        refill();
    }
};
