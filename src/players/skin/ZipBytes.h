/*
 * Assembles little-endian integers byte by byte, so p needs no alignment: bytes 0x34 0x12 give
 * 0x1234.
 */
#ifndef ZEMB_PLAYERS_SKIN_ZIPBYTES_H
#define ZEMB_PLAYERS_SKIN_ZIPBYTES_H

#include <cstdint>

// Little-endian fields of ZIP records.
inline uint16_t zipLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t zipLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

#endif
