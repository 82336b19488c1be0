// The palette provider of the fuzz targets that draw: opaque colours spread over the channels and a
// lookup that mixes its index bits, so palette draws give varied pixels, on an RGBA8888 display.
#pragma once

#include <cstdint>

#include "KolvarPaletteProvider.h"
#include "KolvarGraphicsContext.h"

class CFuzzPalette : public IKolvarPaletteProvider {
public:
    CFuzzPalette()
    {
        for (uint32_t i = 0; i < 256; ++i)
            m_palette[i] = 0xFF000000u | (i * 0x01030507u & 0xFFFFFF);
        for (uint32_t i = 0; i < 4096; ++i)
            m_lookup[i] = static_cast<uint8_t>(i ^ (i >> 4));
    }
    uint32_t* GetPalette() override { return m_palette; }
    uint8_t* GetPaletteLookup() override { return m_lookup; }
    int GetDisplayFormat() override { return KE_PIXELFORMAT_RGBA8888; }

private:
    uint32_t m_palette[256];
    uint8_t m_lookup[4096];
};
