// IKolvarPaletteProvider: what a surface needs of its application: the 256-entry palette of 8-bit
// surfaces, its RGB 4-4-4 lookup table and the display format. The application implements it.
#pragma once

#include <cstdint>

class IKolvarPaletteProvider {
public:
    virtual ~IKolvarPaletteProvider() {}

    // 256 colour words 0xAARRGGBB, or null while no palette has been made.
    virtual uint32_t* GetPalette() = 0;
    // 4096 palette indexes at (R >> 4) << 8 | (G >> 4) << 4 | (B >> 4); builds the default palette
    // when none exists yet.
    virtual uint8_t* GetPaletteLookup() = 0;
    // The pixel format of the current drawing context, 7 when it reports none.
    virtual int GetDisplayFormat() = 0;
};

// The provider surfaces fall back on when they are created without one (the application sets itself
// here once it exists, and clears it before it goes away).
void KE_SetPaletteProvider(IKolvarPaletteProvider* provider);
IKolvarPaletteProvider* KE_GetPaletteProvider();
