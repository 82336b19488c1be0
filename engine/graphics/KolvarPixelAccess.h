// Reads and writes of 16- and 32-bit pixel words at any byte address: rows of borrowed buffers and
// odd pitches need not be aligned, so the software raster never dereferences a word pointer. Also
// the raw pixel values of every size as the colour key and the 50 % average see them.
#pragma once

#include <cstdint>
#include <cstring>

#include "KolvarGraphicsContext.h"

inline uint16_t KE_Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t KE_Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void KE_Store16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, sizeof v);
}

inline void KE_Store32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

// The raw value of a pixel of 1 to 4 bytes as the colour key compares it (24-bit: the bytes as
// first << 16 | second << 8 | third; 32-bit: the whole word, of which the key takes 24 bits).
inline uint32_t KE_LoadRaw(const uint8_t* p, int bpp)
{
    switch (bpp) {
    case 1: return *p;
    case 2: return KE_Load16(p);
    case 3: return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    default: return KE_Load32(p);
    }
}

inline void KE_StoreRaw(uint8_t* p, int bpp, uint32_t v)
{
    switch (bpp) {
    case 1: *p = static_cast<uint8_t>(v); break;
    case 2: KE_Store16(p, static_cast<uint16_t>(v)); break;
    case 3:
        p[0] = static_cast<uint8_t>(v >> 16);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v);
        break;
    default: KE_Store32(p, v); break;
    }
}

// The mask that keeps two halved raw pixels of the format from carrying into each other's fields.
inline uint32_t KE_HalfMask(int format)
{
    switch (format) {
    case KE_PIXELFORMAT_RGB444: return 0x0EEE;
    case KE_PIXELFORMAT_RGB555: return 0x7BDE;
    case KE_PIXELFORMAT_RGB565: return 0xF7DE;
    case KE_PIXELFORMAT_RGB888: return 0xFEFEFE;
    default: return 0xFEFEFEFEu;
    }
}
