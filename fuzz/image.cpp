// Image bytes from outside: decoding must answer every input with a status, read nothing past the
// input or the decoded rows, and leave a surface that matches what it reports. The first byte picks
// the target's pixel format and a decode size; the rest is the encoded image.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KolvarFile.h"
#include "KolvarImageLoader.h"
#include "KolvarPaletteProvider.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"

namespace {

class CFuzzPalette : public IKolvarPaletteProvider {
public:
    CFuzzPalette() : m_palette(256), m_lookup(4096)
    {
        for (uint32_t i = 0; i < 256; ++i)
            m_palette[i] = 0xFF000000u | i * 0x010101u;
        for (uint32_t i = 0; i < 4096; ++i)
            m_lookup[i] = static_cast<uint8_t>(i >> 4);
    }
    uint32_t* GetPalette() override { return m_palette.data(); }
    uint8_t* GetPaletteLookup() override { return m_lookup.data(); }
    int GetDisplayFormat() override { return KE_PIXELFORMAT_RGBA8888; }

private:
    std::vector<uint32_t> m_palette;
    std::vector<uint8_t> m_lookup;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    static CFuzzPalette palette;
    const uint8_t control = data[0];
    CKolvarSurfaceDesc options(0, 0, 1 + control % 7);
    // Now and then a scaled decode, one side or both.
    if (control & 0x10)
        options.width = 1 + (control >> 5);
    if (control & 0x08)
        options.height = 1 + (control >> 6);

    int width = 0, height = 0;
    CKolvarImageLoader::ReadImageHeader(data + 1, size - 1, width, height);

    CKolvarSurface surface;
    CKolvarFile stream;
    if (stream.OpenMemory(const_cast<uint8_t*>(data + 1), static_cast<int>(size - 1), KE_FILE_READ) != KE_OK)
        abort();
    // A 1 × 1 target of the format: the decode keeps it for a 1 × 1 image and makes it anew otherwise.
    CKolvarSurfaceDesc one(1, 1, options.pixelFormat);
    if (surface.Create(&palette, &one) != KE_OK)
        abort();
    const int status = CKolvarImageLoader::DecodeImage(&options, &surface, &stream, static_cast<int>(size - 1));
    if (status == KE_OK) {
        if (surface.GetWidth() < 1 || surface.GetHeight() < 1 || surface.GetWidth() > KE_IMAGE_MAX_SIDE ||
            surface.GetHeight() > KE_IMAGE_MAX_SIDE || !surface.GetPixels())
            abort();
        // Touch every pixel so that anything left unwritten or out of place shows.
        uint32_t sum = 0;
        for (int y = 0; y < surface.GetHeight(); ++y)
            for (int x = 0; x < surface.GetWidth(); ++x)
                sum += surface.GetPixel(x, y);
        if (sum == 0x12345678u)
            surface.SetPixel(0, 0, sum);
    } else if (status != KE_OUT_OF_MEMORY && status != KE_BAD_ARGUMENT) {
        abort();
    }
    surface.Release();
    return 0;
}
