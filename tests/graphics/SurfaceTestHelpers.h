// Small helpers shared by the software drawing tests: surfaces of a format, pixel reads as bytes,
// and a grey palette whose lookup keeps a grey's top nibble, so palette results are easy to predict.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "KolvarPaletteProvider.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"

// Palette entry i is the grey i; the lookup of a colour is its red nibble × 16, the grey nearest
// below it for greys.
class CGreyPalette : public IKolvarPaletteProvider {
public:
    CGreyPalette()
    {
        for (uint32_t i = 0; i < 256; ++i)
            m_palette[i] = 0xFF000000u | i * 0x010101u;
        for (uint32_t i = 0; i < 4096; ++i)
            m_lookup[i] = static_cast<uint8_t>((i >> 8) << 4);
    }
    uint32_t* GetPalette() override { return m_palette; }
    uint8_t* GetPaletteLookup() override { return m_lookup; }
    int GetDisplayFormat() override { return KE_PIXELFORMAT_RGBA8888; }

    uint32_t m_palette[256];
    uint8_t m_lookup[4096];
};

inline CGreyPalette& TestPalette()
{
    static CGreyPalette palette;
    return palette;
}

inline CKolvarRect MakeRect(int l, int t, int r, int b)
{
    CKolvarRect rect;
    rect.Set(l, t, r, b);
    return rect;
}

// A surface of the format, every byte set to fill.
inline void MakeSurface(CKolvarSurface& s, int format, int w, int h, uint8_t fill = 0)
{
    CKolvarSurfaceDesc desc(w, h, format);
    ASSERT_EQ(s.Create(&TestPalette(), &desc), KE_OK);
    std::memset(s.GetPixels(), fill, static_cast<size_t>(s.GetBufferSize()));
}

inline uint8_t* PixelPtr(CKolvarSurface& s, int x, int y)
{
    return s.GetPixels() + y * s.GetPitch() + x * s.GetBytesPerPixel();
}

// The bytes of pixel (x, y) as they lie in memory.
inline std::vector<uint8_t> Bytes(CKolvarSurface& s, int x, int y)
{
    const uint8_t* p = PixelPtr(s, x, y);
    return std::vector<uint8_t>(p, p + s.GetBytesPerPixel());
}

inline void PutBytes(CKolvarSurface& s, int x, int y, const std::vector<uint8_t>& bytes)
{
    std::memcpy(PixelPtr(s, x, y), bytes.data(), bytes.size());
}

inline std::vector<uint8_t> Buffer(CKolvarSurface& s)
{
    return std::vector<uint8_t>(s.GetPixels(), s.GetPixels() + s.GetBufferSize());
}

inline uint8_t AlphaAt(CKolvarSurface& s, int x, int y)
{
    return s.GetAlphaPlane()[y * s.GetWidth() + x];
}

// Bytes of a value as the word lies in memory (little-endian), for 16- and 32-bit pixels.
inline std::vector<uint8_t> Word16(uint16_t v)
{
    return {uint8_t(v), uint8_t(v >> 8)};
}

inline std::vector<uint8_t> Word32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
