// A palette provider for tests: a palette and lookup with distinct, easily predicted entries, made on
// first use as the application makes its own.
#pragma once

#include <cstdint>
#include <vector>

#include "KolvarPaletteProvider.h"

class CFakePaletteProvider : public IKolvarPaletteProvider {
public:
    explicit CFakePaletteProvider(int displayFormat = 7) : m_displayFormat(displayFormat) {}

    uint32_t* GetPalette() override { return m_palette.empty() ? nullptr : m_palette.data(); }
    uint8_t* GetPaletteLookup() override
    {
        if (m_palette.empty()) {
            ++m_builds;
            for (uint32_t i = 0; i < 256; ++i)
                m_palette.push_back(0x00010203u * i);
            for (uint32_t i = 0; i < 4096; ++i)
                m_lookup.push_back(static_cast<uint8_t>(i * 7 + 3));
        }
        return m_lookup.data();
    }
    int GetDisplayFormat() override { return m_displayFormat; }

    int m_displayFormat;
    int m_builds = 0;
    std::vector<uint32_t> m_palette;
    std::vector<uint8_t> m_lookup;
};
