#include "KolvarBlendRow.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KolvarPixelAccess.h"

uint32_t KE_Over32(uint32_t sp, uint32_t dp, uint32_t a)
{
    // Bytes 0 and 2 are computed together in 16-bit lanes; a sum beyond 255 is held to 255 so that a
    // source whose colour exceeds its alpha cannot carry into the next field.
    const uint32_t ia = 255 - a;
    uint32_t rb = (((dp & 0x00FF00FFu) * ia) >> 8 & 0x00FF00FFu) + (sp & 0x00FF00FFu);
    const uint32_t carry = rb & 0x01000100u;
    rb = (rb | (carry - (carry >> 8))) & 0x00FF00FFu;
    const uint32_t g = std::min<uint32_t>((sp >> 8 & 0xFF) + ((dp >> 8 & 0xFF) * ia >> 8), 255);
    return (dp & 0xFF000000u) | rb | g << 8;
}

void KE_AlphaRow32Portable(uint8_t* dst, const uint8_t* src, int count, bool keyed, uint32_t key)
{
    for (int i = 0; i < count; ++i, dst += 4, src += 4) {
        const uint32_t sp = KE_Load32(src);
        const uint32_t a = sp >> 24;
        if (a == 0 || (keyed && (sp & 0xFFFFFF) == key))
            continue;
        // Alpha 255 needs no case of its own: 255 − a is 0 and the colour bytes are the source's.
        KE_Store32(dst, KE_Over32(sp, KE_Load32(dst), a));
    }
}

#if defined(__SSE2__)

namespace {

// Four pixels: s over d, and d kept where skip is set.
inline __m128i Over4(__m128i s, __m128i d, __m128i a, __m128i skip)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    // 255 − a in the four 16-bit lanes of each pixel.
    const __m128i ia = _mm_sub_epi32(_mm_set1_epi32(255), a);
    const __m128i ia2 = _mm_or_si128(ia, _mm_slli_epi32(ia, 16));
    // (d × (255 − a)) >> 8 exactly: d in the high byte of each lane, the high half of the product.
    const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, d), _mm_unpacklo_epi32(ia2, ia2));
    const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, d), _mm_unpackhi_epi32(ia2, ia2));
    // The saturating add holds each byte to 255.
    const __m128i sum = _mm_adds_epu8(s, _mm_packus_epi16(lo, hi));
    // The destination's bytes where it is kept: its alpha bytes, and skipped pixels whole.
    const __m128i keep = _mm_or_si128(skip, _mm_andnot_si128(colourMask, _mm_cmpeq_epi32(zero, zero)));
    return _mm_or_si128(_mm_andnot_si128(keep, sum), _mm_and_si128(keep, d));
}

} // namespace

void KE_AlphaRow32(uint8_t* dst, const uint8_t* src, int count, bool keyed, uint32_t key)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i all255 = _mm_set1_epi32(255);
    const __m128i keyWords = _mm_set1_epi32(static_cast<int>(key & 0xFFFFFF));
    int i = 0;
    // Eight pixels a step; runs of eight transparent or eight opaque pixels take a shortcut.
    for (; i + 8 <= count; i += 8, dst += 32, src += 32) {
        const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        const __m128i a0 = _mm_srli_epi32(s0, 24), a1 = _mm_srli_epi32(s1, 24);
        // Pixels left alone: alpha 0, or the key.
        __m128i skip0 = _mm_cmpeq_epi32(a0, zero), skip1 = _mm_cmpeq_epi32(a1, zero);
        if (keyed) {
            skip0 = _mm_or_si128(skip0, _mm_cmpeq_epi32(_mm_and_si128(s0, colourMask), keyWords));
            skip1 = _mm_or_si128(skip1, _mm_cmpeq_epi32(_mm_and_si128(s1, colourMask), keyWords));
        }
        const int skipped = _mm_movemask_epi8(_mm_packs_epi32(skip0, skip1));
        if (skipped == 0xFFFF)
            continue;   // a transparent run: nothing to read or write
        const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        const __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 16));
        __m128i out0, out1;
        const int opaque =
            _mm_movemask_epi8(_mm_packs_epi32(_mm_cmpeq_epi32(a0, all255), _mm_cmpeq_epi32(a1, all255)));
        if ((opaque & ~skipped) == 0xFFFF) {
            // An opaque run: the source's colour bytes under the destination's alpha bytes.
            out0 = _mm_or_si128(_mm_and_si128(s0, colourMask), _mm_andnot_si128(colourMask, d0));
            out1 = _mm_or_si128(_mm_and_si128(s1, colourMask), _mm_andnot_si128(colourMask, d1));
        } else {
            out0 = Over4(s0, d0, a0, skip0);
            out1 = Over4(s1, d1, a1, skip1);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), out1);
    }
    for (; i + 4 <= count; i += 4, dst += 16, src += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i a = _mm_srli_epi32(s, 24);
        __m128i skip = _mm_cmpeq_epi32(a, zero);
        if (keyed)
            skip = _mm_or_si128(skip, _mm_cmpeq_epi32(_mm_and_si128(s, colourMask), keyWords));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), Over4(s, d, a, skip));
    }
    KE_AlphaRow32Portable(dst, src, count - i, keyed, key);
}

#else

void KE_AlphaRow32(uint8_t* dst, const uint8_t* src, int count, bool keyed, uint32_t key)
{
    KE_AlphaRow32Portable(dst, src, count, keyed, key);
}

#endif
