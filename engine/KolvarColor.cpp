/*
 * Does per-component float arithmetic on colours and packs them into 16- and 32-bit pixel words.
 * The arithmetic keeps results outside 0..1, so a sum above 1 survives into later steps. Clamping
 * happens only in ChannelByte, through which the packers pass each channel before shifting it into
 * place.
 */
#include "KolvarColor.h"

#include <new>

static uint32_t ChannelByte(float v)
{
    // The negated test catches NaN because comparisons with it are false; converting NaN to an
    // integer would be undefined.
    if (!(v > 0.0f))  // also not-a-number
        return 0;
    if (v >= 1.0f)
        return 255;
    return (uint32_t)(int)(v * 255.0f);
}

CKolvarColor::CKolvarColor(const CKolvarColor* other)
{
    if (other)
        *this = *other;
    else
        r = g = b = a = 0.0f;
}

// Returns null when allocation fails; otherwise the components are indeterminate until they are
// set.
CKolvarColor* CKolvarColor::New()
{
    return new (std::nothrow) CKolvarColor;
}

void CKolvarColor::Set(float ar, float ag, float ab, float aa)
{
    r = ar;
    g = ag;
    b = ab;
    a = aa;
}

CKolvarColor CKolvarColor::Add(const CKolvarColor& x, const CKolvarColor& y)
{
    return CKolvarColor(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
}

CKolvarColor CKolvarColor::Subtract(const CKolvarColor& x, const CKolvarColor& y)
{
    return CKolvarColor(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}

CKolvarColor CKolvarColor::Modulate(const CKolvarColor& x, const CKolvarColor& y)
{
    return CKolvarColor(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
}

CKolvarColor CKolvarColor::Lerp(const CKolvarColor& x, const CKolvarColor& y, float t)
{
    return CKolvarColor(x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t);
}

CKolvarColor CKolvarColor::Invert(const CKolvarColor& x)
{
    return CKolvarColor(1.0f - x.r, 1.0f - x.g, 1.0f - x.b, x.a);
}

// Green's top four bits already sit at bits 4..7, so a mask is enough: channel bytes 0x12, 0x34,
// 0x56 give 0x135.
uint16_t CKolvarColor::ToRGB444() const
{
    return (uint16_t)(((ChannelByte(r) >> 4) << 8) | (ChannelByte(g) & 0xF0) | (ChannelByte(b) >> 4));
}

uint16_t CKolvarColor::ToRGB565() const
{
    return (uint16_t)(((ChannelByte(r) >> 3) << 11) | ((ChannelByte(g) >> 2) << 5) | (ChannelByte(b) >> 3));
}

uint16_t CKolvarColor::ToRGB555() const
{
    return (uint16_t)(((ChannelByte(r) >> 3) << 10) | ((ChannelByte(g) >> 3) << 5) | (ChannelByte(b) >> 3));
}

uint32_t CKolvarColor::ToARGB() const
{
    return (ChannelByte(a) << 24) | (ChannelByte(r) << 16) | (ChannelByte(g) << 8) | ChannelByte(b);
}
