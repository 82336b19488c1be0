// Fuzz target of the text path that remote players' chat lines take when they hold units above
// Latin-1: colour tags removed, the units made valid UTF-8 for Pango and, when an X display is
// there, laid out, rendered into the text cache (placement, growth, flushes, clipping) and drawn.
// Input: the pixel size, two bytes of text flags, the rect's width and height in 16-pixel steps,
// then the text as UTF-16LE units.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <gtk/gtk.h>

#include "KolvarGraphicsContext.h"
#include "KolvarPangoText.h"
#include "KolvarSurface.h"
#include "SystemLeakSuppressions.h"

namespace {

bool g_display = false;
CKolvarPangoText* g_pango = nullptr;
CKolvarSurface* g_screen = nullptr;

void Check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_display = getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
    g_pango = new CKolvarPangoText();
    g_screen = new CKolvarSurface();
    CKolvarSurfaceDesc desc(800, 480, KE_PIXELFORMAT_RGBA8888);
    g_screen->Create(nullptr, &desc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const int pixelSize = data[0] % 64;
    const uint32_t flagBits = static_cast<uint32_t>(data[1] | data[2] << 8);
    // The flags the path reads, and the bold flag on the side.
    uint32_t flags = 0;
    if (flagBits & 1) flags |= KE_BLT_CENTER_X;
    if (flagBits & 2) flags |= KE_BLT_CENTER_Y;
    if (flagBits & 4) flags |= KE_TEXT_RIGHT;
    if (flagBits & 8) flags |= KE_TEXT_WRAP;
    if (flagBits & 16) flags |= KE_TEXT_MEASURE;
    g_pango->SetBold((flagBits & 32) != 0);
    const int width = data[3] * 16;
    const int height = data[4] * 16;

    const int n = static_cast<int>((size - 5) / 2);
    CKolvarString text;
    if (char16_t* units = n > 0 ? text.Allocate(n + 1) : nullptr)
        for (int i = 0; i < n; ++i)
            units[i] = static_cast<char16_t>(data[5 + 2 * i] | data[6 + 2 * i] << 8);

    CKolvarString stripped;
    CKolvarPangoText::StripColorTags(text, stripped);
    Check(stripped.GetLength() <= text.GetLength());
    int length = -1;
    char* utf8 = CKolvarPangoText::ToPangoUtf8(stripped, &length);
    Check(utf8 != nullptr || stripped.GetLength() == 0);
    if (utf8) {
        Check(length >= 0 && length <= 3 * stripped.GetLength());
        Check(g_utf8_validate(utf8, length, nullptr));
        free(utf8);
    }

    if (g_display) {
        CKolvarRect rect;
        rect.Set(0, 0, width, height);
        g_pango->DrawTextPango(g_screen, g_screen, rect, "Arial", pixelSize, text,
                               0xFF000000u | (flagBits >> 8) * 0x010101u, flags);
        if (const CKolvarSurface* cache = g_pango->GetCacheSurface())
            for (int i = 0; i < g_pango->GetEntryCount(); ++i) {
                const CKolvarTextCacheEntry* entry = g_pango->GetEntry(i);
                const CKolvarRect& a = entry->area;
                if (entry->surface) {
                    // A text of its own: the whole text, its surface at most as wide and as high,
                    // the window it holds inside the text.
                    const CKolvarSurface* own = entry->surface;
                    Check(a.left == 0 && a.top == 0 && a.right <= own->GetWidth() &&
                          a.bottom >= own->GetHeight() && entry->windowTop >= 0 &&
                          entry->windowTop + own->GetHeight() <= a.bottom);
                    continue;
                }
                Check(a.left >= 0 && a.top >= 0 && a.right <= cache->GetWidth() &&
                      a.bottom <= cache->GetHeight());
            }
    }
    return 0;
}
