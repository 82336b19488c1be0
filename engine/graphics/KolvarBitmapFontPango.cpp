// Bitmap fonts: handing texts with units above Latin-1 to the Pango path (KolvarPangoText.h).
#include "KolvarBitmapFont.h"

#include "KolvarGraphicsContext.h"
#include "KolvarGraphicsProvider.h"

void CKolvarBitmapFont::DrawTextPango(IKolvarGraphicsContext* context, CKolvarRect& rect,
                                      const CKolvarString& text, uint32_t argb, uint32_t flags)
{
    IKolvarGraphicsContext* display = m_application ? m_application->GetGraphicsContext() : nullptr;
    const int size = static_cast<int>(static_cast<float>(m_lineHeight) * m_scale);
    // The cached image goes through the context's own image draw, after any glyphs still batched.
    if (!(flags & KE_TEXT_MEASURE))
        EndGlyphBatch();
    m_pango.SetBold(m_bold);
    m_pango.DrawTextPango(context, display, rect, "Arial", size, text, argb, flags);
}
