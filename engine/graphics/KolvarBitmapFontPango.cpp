// Bitmap fonts: handing texts with units above Latin-1 to the Pango path (KolvarPangoText.h).
#include "KolvarBitmapFont.h"

#include "KolvarGraphicsContext.h"
#include "KolvarGraphicsProvider.h"

void CKolvarBitmapFont::DrawTextPango(IKolvarGraphicsContext* context, CKolvarRect& rect,
                                      const CKolvarString& text, uint32_t argb, uint32_t flags)
{
    IKolvarGraphicsContext* display = m_application ? m_application->GetGraphicsContext() : nullptr;
    // The scale comes from pack metadata: a size beyond an int is held to its range, NaN gives 0.
    const float scaled = static_cast<float>(m_lineHeight) * m_scale;
    const int size = !(scaled > -2147483520.0f) ? (scaled != scaled ? 0 : -2147483520)
                     : scaled >= 2147483520.0f  ? 2147483520
                                                : static_cast<int>(scaled);
    // The cached image goes through the context's own image draw, after any glyphs still batched.
    if (!(flags & KE_TEXT_MEASURE))
        EndGlyphBatch();
    m_pango.SetBold(m_bold);
    m_pango.DrawTextPango(context, display, rect, "Arial", size, text, argb, flags);
}
