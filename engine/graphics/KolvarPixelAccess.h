// Reads and writes of 16- and 32-bit pixel words at any byte address: rows of borrowed buffers and
// odd pitches need not be aligned, so the software raster never dereferences a word pointer.
#pragma once

#include <cstdint>
#include <cstring>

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
