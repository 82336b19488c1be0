// Float colour {r, g, b, a}, nominally 0..1 per component, converted from and to the 32-bit ARGB
// words and the 16-bit pixel layouts in which the rest of the engine states colours.
#pragma once

#include <cstdint>

class CKolvarColor {
public:
    float r, g, b, a;

    CKolvarColor() {}
    CKolvarColor(float ar, float ag, float ab, float aa) : r(ar), g(ag), b(ab), a(aa) {}
    // Alpha in bits 24..31, red 16..23, green 8..15, blue 0..7; each byte over 255. Inline: the
    // screens convert a colour for every tinted quad.
    explicit CKolvarColor(uint32_t argb)
        : r((float)((argb >> 16) & 0xFF) / 255.0f), g((float)((argb >> 8) & 0xFF) / 255.0f),
          b((float)(argb & 0xFF) / 255.0f), a((float)(argb >> 24) / 255.0f)
    {
    }
    explicit CKolvarColor(const CKolvarColor* other);

    static CKolvarColor* New();

    void Set(float ar, float ag, float ab, float aa);
    void Assign(const CKolvarColor& other) { *this = other; }

    // Component-wise, alpha included; Subtract is x minus y, Lerp leaves t unclamped.
    static CKolvarColor Add(const CKolvarColor& x, const CKolvarColor& y);
    static CKolvarColor Subtract(const CKolvarColor& x, const CKolvarColor& y);
    static CKolvarColor Modulate(const CKolvarColor& x, const CKolvarColor& y);
    static CKolvarColor Lerp(const CKolvarColor& x, const CKolvarColor& y, float t);
    // 1 minus each colour component; alpha unchanged.
    static CKolvarColor Invert(const CKolvarColor& x);

    // Each component times 255, truncated (1.0 gives 255, 0.999 gives 254). Components outside
    // 0..1 are clamped to it first so that one channel never spills into its neighbours.
    uint16_t ToRGB444() const;
    uint16_t ToRGB565() const;
    uint16_t ToRGB555() const;
    uint32_t ToARGB() const;
};
