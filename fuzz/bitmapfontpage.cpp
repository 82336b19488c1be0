// Fuzz target of the bitmap font's page loading and glyph drawing: the input describes a font over
// a real page (the built-in font's PNG, grey or kept in colour, once or twice), which is loaded from
// a description file like any shipped font, then texts from the input are drawn onto surfaces of
// each drawing format, clipped or not, with tags, alignment and wrapping. Checks that the draws
// that honour the clip rectangle leave every pixel outside it alone; AddressSanitizer checks that
// glyph rectangles never read outside their pages.
//
// Input: flags (bit 0 keeps colour, bit 1 two pages, bits 2-3 the target format, bits 4-7 the draw
// flags), line height, scale step, glyph count, then per glyph id, x, y, width, height, x offset,
// y offset, x advance and page (one byte each, offsets and advance signed), then the text as bytes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FuzzPalette.h"
#include "KolvarBitmapFont.h"
#include "KolvarDefaultFontData.h"
#include "KolvarGraphicsContext.h"
#include "KolvarGraphicsProvider.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"
#include "SystemLeakSuppressions.h"

namespace {

class CProvider : public IKolvarGraphicsProvider {
public:
    IKolvarGraphicsContext* GetGraphicsContext() override { return context; }
    CKolvarGraphicsExt_GLES2* GetGraphicsExt() const override { return nullptr; }
    IKolvarGraphicsContext* context = nullptr;
};

std::string g_folder;
CFuzzPalette* g_palette = nullptr;

void Check(bool ok)
{
    if (!ok)
        abort();
}

std::vector<uint8_t> OutsideClip(CKolvarSurface& s)
{
    std::vector<uint8_t> out;
    const CKolvarRect& c = s.GetClipRect();
    const int bpp = s.GetBytesPerPixel();
    for (int y = 0; y < s.GetHeight(); ++y)
        for (int x = 0; x < s.GetWidth(); ++x)
            if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) {
                const uint8_t* p = s.GetPixels() + y * s.GetPitch() + x * bpp;
                out.insert(out.end(), p, p + bpp);
            }
    return out;
}

bool WriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/kolvar-fuzz-font-XXXXXX";
    const char* made = mkdtemp(pattern);
    Check(made != nullptr);
    g_folder = made;
    Check(WriteFile(g_folder + "/page.png", KE_DEFAULT_FONT_PNG, static_cast<size_t>(KE_DEFAULT_FONT_PNG_SIZE)));
    g_palette = new CFuzzPalette();
    atexit([] {
        unlink((g_folder + "/page.png").c_str());
        unlink((g_folder + "/font.xml").c_str());
        rmdir(g_folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t mode = data[0];
    const int lineHeight = data[1] % 64;
    const float scale = 0.25f + static_cast<float>(data[2] % 16) * 0.25f;
    const int count = data[3] % 64;
    size_t pos = 4;

    std::string xml = "<font><common lineHeight=\"" + std::to_string(lineHeight) + "\"/><pages>";
    const int pages = (mode & 2) ? 2 : 1;
    for (int i = 0; i < pages; ++i)
        xml += "<page file=\"" + g_folder + "/page.png\"/>";
    xml += "</pages><chars count=\"" + std::to_string(count) + "\">";
    for (int i = 0; i < count && pos + 9 <= size; ++i, pos += 9) {
        const uint8_t* g = data + pos;
        xml += "<char id=\"" + std::to_string(g[0]) + "\" x=\"" + std::to_string(g[1]) + "\" y=\"" +
               std::to_string(g[2]) + "\" width=\"" + std::to_string(g[3] % 64) + "\" height=\"" +
               std::to_string(g[4] % 64) + "\" xoffset=\"" + std::to_string(int8_t(g[5])) +
               "\" yoffset=\"" + std::to_string(int8_t(g[6])) + "\" xadvance=\"" +
               std::to_string(int8_t(g[7])) + "\" page=\"" + std::to_string(g[8] % 3) + "\"/>";
    }
    xml += "</chars></font>";
    const std::string path = g_folder + "/font.xml";
    if (!WriteFile(path, xml.data(), xml.size()))
        return 0;

    // The rest of the input is the text, widened byte for byte (so tags and line breaks occur).
    CKolvarString text;
    for (size_t i = pos; i < size && i < pos + 256; ++i)
        text.AppendChar(static_cast<char16_t>(data[i]));

    static const int formats[] = {KE_PIXELFORMAT_ARGB8888, KE_PIXELFORMAT_RGBA8888, KE_PIXELFORMAT_RGB565,
                                  KE_PIXELFORMAT_PAL8};
    static const uint32_t flagSets[] = {0,
                                        KE_BLT_ALPHA,
                                        KE_TEXT_WRAP | KE_BLT_CENTER_X,
                                        KE_TEXT_RIGHT | KE_BLT_CENTER_Y | KE_BLT_ALPHA,
                                        KE_TEXT_NO_COLOR_TAGS,
                                        KE_BLT_NOCLIP,
                                        KE_TEXT_WRAP | KE_BLT_NOCLIP | KE_BLT_ALPHA,
                                        KE_BLT_MIRROR_X};
    CKolvarSurface target;
    CKolvarSurfaceDesc desc(61, 37, formats[(mode >> 2) & 3]);
    Check(target.Create(g_palette, &desc) == KE_OK);
    memset(target.GetPixels(), 0x5A, static_cast<size_t>(target.GetBufferSize()));
    CProvider provider;
    provider.context = &target;

    CKolvarBitmapFont font;
    font.SetScale(scale);
    const int status = font.LoadFromFile(&provider, CKolvarString(path.c_str()), mode & 1 ? KE_FONT_KEEP_COLOR : 0);
    if (status == KE_OK) {
        const uint32_t flags = flagSets[mode >> 5] | ((mode & 0x10) ? KE_BLT_ALPHA : 0);
        const uint32_t colour = 0xFF000000u | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
        struct {
            int l, t, r, b;
        } rects[] = {{2, 3, 50, 30}, {-7, -5, 70, 45}, {40, 20, 45, 24}};
        for (const auto& r : rects) {
            CKolvarRect clip;
            clip.Set(5, 4, 52, 31);
            target.SetClipRect(&clip);
            const std::vector<uint8_t> before = OutsideClip(target);
            CKolvarRect rect;
            rect.Set(r.l, r.t, r.r, r.b);
            font.DrawText(rect, &target, text, colour, flags, nullptr);
            font.DrawTextAt(r.l, r.b, &target, text, colour | 0x80000000u, flags, nullptr);
            if (!(flags & KE_BLT_NOCLIP))
                Check(OutsideClip(target) == before);
            target.SetClipRect(nullptr);
            CKolvarRect measured = rect;
            font.MeasureText(measured, text);
            font.GetTextWidth(text, flags);
        }
    }
    font.Unload();
    target.Release();
    return 0;
}
