#include "KolvarBlendRow.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KolvarGraphicsContext.h"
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

void KE_AlphaPixel32(uint8_t* dst, const uint8_t* src, bool keyed, uint32_t key)
{
    const uint32_t sp = KE_Load32(src);
    const uint32_t a = sp >> 24;
    if (a == 0 || (keyed && (sp & 0xFFFFFF) == key))
        return;
    // Alpha 255 needs no case of its own: 255 − a is 0 and the colour bytes are the source's.
    KE_Store32(dst, KE_Over32(sp, KE_Load32(dst), a));
}

void KE_AlphaRow32Portable(uint8_t* dst, const uint8_t* src, int count, bool keyed, uint32_t key)
{
    for (int i = 0; i < count; ++i, dst += 4, src += 4)
        KE_AlphaPixel32(dst, src, keyed, key);
}

const CKolvarFields16& KE_Fields16(int format)
{
    static const CKolvarFields16 k444 = {8, 4, 4, 4, 0, 4}, k555 = {10, 5, 5, 5, 0, 5},
                                 k565 = {11, 5, 5, 6, 0, 5};
    return format == KE_PIXELFORMAT_RGB444 ? k444 : format == KE_PIXELFORMAT_RGB555 ? k555 : k565;
}

uint32_t KE_Over16(uint32_t s, uint32_t d, uint32_t a, const CKolvarFields16& f)
{
    auto field = [&](int shift, int bits) {
        const uint32_t max = (1u << bits) - 1;
        const uint32_t sc = (s >> shift & max) << (8 - bits), dc = (d >> shift & max) << (8 - bits);
        return (std::min<uint32_t>(sc + (dc * (255 - a) >> 8), 255) >> (8 - bits)) << shift;
    };
    return field(f.rShift, f.rBits) | field(f.gShift, f.gBits) | field(f.bShift, f.bBits);
}

void KE_AlphaPixel16(uint8_t* dst, const uint8_t* src, uint32_t a, const CKolvarFields16& f, bool keyed,
                     uint32_t key)
{
    const uint32_t sp = KE_Load16(src);
    if (a == 0 || (keyed && sp == key))
        return;
    KE_Store16(dst, static_cast<uint16_t>(a == 255 ? sp : KE_Over16(sp, KE_Load16(dst), a, f)));
}

void KE_AlphaRow16Portable(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int format,
                           bool keyed, uint32_t key)
{
    const CKolvarFields16& f = KE_Fields16(format);
    for (int i = 0; i < count; ++i, dst += 2, src += 2)
        KE_AlphaPixel16(dst, src, alpha[i], f, keyed, key);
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

// The pixels of four left alone: alpha 0, or the key.
inline __m128i Skip4(__m128i s, __m128i a, bool keyed, __m128i keyWords)
{
    const __m128i skip = _mm_cmpeq_epi32(a, _mm_setzero_si128());
    if (!keyed)
        return skip;
    return _mm_or_si128(skip, _mm_cmpeq_epi32(_mm_and_si128(s, _mm_set1_epi32(0x00FFFFFF)), keyWords));
}

} // namespace

void KE_AlphaRow32(uint8_t* dst, const uint8_t* src, int count, bool keyed, uint32_t key)
{
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i all255 = _mm_set1_epi32(255);
    const __m128i keyWords = _mm_set1_epi32(static_cast<int>(key & 0xFFFFFF));
    int i = 0;
    // Eight pixels a step; runs of eight transparent or eight opaque pixels take a shortcut.
    for (; i + 8 <= count; i += 8, dst += 32, src += 32) {
        const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        const __m128i a0 = _mm_srli_epi32(s0, 24), a1 = _mm_srli_epi32(s1, 24);
        const __m128i skip0 = Skip4(s0, a0, keyed, keyWords), skip1 = Skip4(s1, a1, keyed, keyWords);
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
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), Over4(s, d, a, Skip4(s, a, keyed, keyWords)));
    }
    KE_AlphaRow32Portable(dst, src, count - i, keyed, key);
}

namespace {

// One field of eight 16-bit pixels: widened, laid over, narrowed back into place.
inline __m128i OverField16(__m128i s, __m128i d, __m128i ia, int shift, int bits)
{
    const __m128i max = _mm_set1_epi16(static_cast<short>((1 << bits) - 1));
    const __m128i toShift = _mm_cvtsi32_si128(shift), widen = _mm_cvtsi32_si128(8 - bits);
    const __m128i sc = _mm_sll_epi16(_mm_and_si128(_mm_srl_epi16(s, toShift), max), widen);
    const __m128i dc = _mm_sll_epi16(_mm_and_si128(_mm_srl_epi16(d, toShift), max), widen);
    // dc × (255 − a) fits 16 bits; the sum stays below 511, so the signed minimum holds it to 255.
    const __m128i sum = _mm_add_epi16(sc, _mm_srli_epi16(_mm_mullo_epi16(dc, ia), 8));
    const __m128i held = _mm_min_epi16(sum, _mm_set1_epi16(255));
    return _mm_sll_epi16(_mm_srl_epi16(held, widen), toShift);
}

} // namespace

void KE_AlphaRow16(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int format, bool keyed,
                   uint32_t key)
{
    const CKolvarFields16& f = KE_Fields16(format);
    const __m128i zero = _mm_setzero_si128();
    const __m128i all255 = _mm_set1_epi16(255);
    // A key beyond 16 bits matches no pixel.
    const bool keyUsed = keyed && key <= 0xFFFF;
    const __m128i keyWords = _mm_set1_epi16(static_cast<short>(key & 0xFFFF));
    int i = 0;
    for (; i + 8 <= count; i += 8, dst += 16, src += 16, alpha += 8) {
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha)), zero);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        __m128i skip = _mm_cmpeq_epi16(a, zero);
        if (keyUsed)
            skip = _mm_or_si128(skip, _mm_cmpeq_epi16(s, keyWords));
        const int skipped = _mm_movemask_epi8(skip);
        if (skipped == 0xFFFF)
            continue;   // a transparent run
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        const __m128i opaque = _mm_andnot_si128(skip, _mm_cmpeq_epi16(a, all255));
        __m128i out;
        if (_mm_movemask_epi8(opaque) == 0xFFFF) {
            out = s;   // an opaque run: the source pixels as they are
        } else {
            const __m128i ia = _mm_sub_epi16(all255, a);
            const __m128i over = _mm_or_si128(_mm_or_si128(OverField16(s, d, ia, f.rShift, f.rBits),
                                                           OverField16(s, d, ia, f.gShift, f.gBits)),
                                              OverField16(s, d, ia, f.bShift, f.bBits));
            out = _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, over));
            out = _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, out));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
    }
    KE_AlphaRow16Portable(dst, src, alpha, count - i, format, keyed, key);
}

#else

void KE_AlphaRow32(uint8_t* dst, const uint8_t* src, int count, bool keyed, uint32_t key)
{
    KE_AlphaRow32Portable(dst, src, count, keyed, key);
}

void KE_AlphaRow16(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int format, bool keyed,
                   uint32_t key)
{
    KE_AlphaRow16Portable(dst, src, alpha, count, format, keyed, key);
}

#endif
