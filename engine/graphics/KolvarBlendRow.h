// The row routines of the software alpha blits: premultiplied source pixels laid over a row of
// destination pixels. KE_AlphaRow32 handles several pixels a step (SSE2 on x86-64, chosen at build
// time) and gives bit for bit what the portable per-pixel routine gives.
#pragma once

#include <cstdint>

// Each colour byte of a 32-bit pixel (formats 6 and 7 alike) becomes s + (d × (255 − a) >> 8), held to
// 255, with a the source's alpha byte; the destination keeps its own alpha byte. Source pixels of
// alpha 0, and with keyed those whose low 24 bits equal key, leave the destination alone. Rows may
// start at any byte address; source and destination must not overlap within the row.
void KE_AlphaRow32(uint8_t* dst, const uint8_t* src, int count, bool keyed, uint32_t key);

// The same, one pixel at a time: the portable path and the reference the fast path is held to.
void KE_AlphaRow32Portable(uint8_t* dst, const uint8_t* src, int count, bool keyed, uint32_t key);

// The same for one pixel word.
uint32_t KE_Over32(uint32_t sp, uint32_t dp, uint32_t a);

// The same for one pixel in place, for walks the row routine cannot take (mirrored, or backwards).
void KE_AlphaPixel32(uint8_t* dst, const uint8_t* src, bool keyed, uint32_t key);

// Field layout of a 16-bit format: shift and width of red, green and blue.
struct CKolvarFields16 {
    int rShift, rBits, gShift, gBits, bShift, bBits;
};
// The layout of formats 2, 3 and 4 (4-4-4, 5-5-5, 5-6-5).
const CKolvarFields16& KE_Fields16(int format);

// 16-bit pixels over a row with the alpha of each source pixel from its alpha plane: each field is
// widened to 8 bits, s + (d × (255 − a) >> 8) held to 255, narrowed again; alpha 255 copies the
// source pixel, alpha 0 and (with keyed) the key leave the destination alone.
void KE_AlphaRow16(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int format, bool keyed,
                   uint32_t key);
void KE_AlphaRow16Portable(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int format,
                           bool keyed, uint32_t key);
uint32_t KE_Over16(uint32_t s, uint32_t d, uint32_t a, const CKolvarFields16& f);
// One 16-bit pixel in place, a its alpha.
void KE_AlphaPixel16(uint8_t* dst, const uint8_t* src, uint32_t a, const CKolvarFields16& f, bool keyed,
                     uint32_t key);
