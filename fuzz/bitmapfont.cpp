// Fuzz target of the bitmap-font description reader: any bytes as a description, then the code
// lookup, widths, measuring, wrapping and the software layout over texts with and without tags,
// and the same texts cut from the input itself.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "KolvarBitmapFont.h"
#include "KolvarGraphicsContext.h"
#include "KolvarSurface.h"
#include "KolvarXML.h"

namespace {

void Exercise(CKolvarBitmapFont& font, IKolvarGraphicsContext* surface, const CKolvarString& text)
{
    const uint32_t flagSets[] = {0, KE_TEXT_WRAP, KE_TEXT_NO_COLOR_TAGS | KE_TEXT_RIGHT,
                                 KE_TEXT_WRAP | KE_BLT_CENTER_X | KE_BLT_CENTER_Y | KE_BLT_ALPHA,
                                 KE_BLT_NOCLIP};
    for (uint32_t flags : flagSets) {
        font.GetTextWidth(text, flags);
        CKolvarRect rect;
        rect.Set(1, 2, 40, 30);
        font.MeasureText(rect, text);
        rect.Set(-5, -3, 20, 12);
        CKolvarString wrapped;
        font.WrapText(text, wrapped, rect, flags);
        font.DrawText(rect, surface, text, 0xFFFFFFFF, flags, nullptr);
    }
    CKolvarString stripped;
    CKolvarBitmapFont::StripColorTags(text, stripped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* text = static_cast<char*>(malloc(size ? size : 1));
    if (!text) return 0;
    memcpy(text, data, size);
    CKolvarXMLDataNode doc;
    doc.ParseBuffer(text, static_cast<unsigned>(size));
    CKolvarBitmapFont font;
    if (font.ParseDescription(&doc) == 1) {
        for (int code = -1; code < 300; ++code)
            font.FindGlyph(code);
        CKolvarSurface surface;
        CKolvarSurfaceDesc desc(16, 16, KE_PIXELFORMAT_ARGB8888);
        surface.Create(nullptr, &desc);
        Exercise(font, &surface, CKolvarString(u"AB C\n$COLOR=0xFF00FF00Go hi $COLOR=0x"));
        // The input's last bytes as a text, widened byte for byte.
        const size_t tail = size < 48 ? size : 48;
        CKolvarString own;
        for (size_t i = size - tail; i < size; ++i)
            own.AppendChar(static_cast<char16_t>(data[i]));
        Exercise(font, &surface, own);
        surface.Release();
    }
    font.Unload();
    free(text);
    return 0;
}
