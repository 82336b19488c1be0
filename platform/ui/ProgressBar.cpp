/*
 * Draws a value between 0 and 1 as a cropped image over the widget's background image and works
 * out when that picture will next change. The setters clamp what they store, and DrawSelf relies
 * on those ranges when it picks the image and cuts source and destination by the same fraction.
 * SecondsToNextStep repeats the rounding and the low-limit test of DrawSelf, so a change to either
 * has to be made in both. The two bar images are held in the setters and CopyFrom and dropped in
 * Shutdown or the destructor.
 */
#include "ProgressBar.h"

#include <cmath>

#include "KolvarGraphicsContext.h"
#include "KolvarSurface.h"

namespace {

int Round(float v)
{
    return (int)floorf(v + 0.5f);
}

}  // namespace

CProgressBar::~CProgressBar()
{
    DropSurface(nullptr, m_progress);
    DropSurface(nullptr, m_progressLow);
}

void CProgressBar::SetValue(float value)
{
    // The negated test also catches NaN, which becomes 0 like any value not above 0.
    m_value = !(value > 0.0f) ? 0.0f : (value > 1.0f ? 1.0f : value);
}

float CProgressBar::SecondsToNextStep(float value, float lowLimit, int length, float secondsPerUnit)
{
    if (!(value > 0.0f) || !(secondsPerUnit > 0.0f))
        return -1.0f;
    // -1 stands for no change found yet; keep then holds on to the smallest time that is not
    // negative.
    float next = -1.0f;
    auto keep = [&next](float t) {
        if (t >= 0.0f && (next < 0.0f || t < next))
            next = t;
    };
    // Round(length * v) drops below its value once length * v falls under shown - 0.5.
    const int shown = length > 0 ? Round((float)length * value) : 0;
    // With length 100, value 0.5 and 10 seconds per unit, 50 pixels show until the value reaches
    // 0.495, so the answer is 0.05 seconds.
    if (shown > 0)
        keep((value - ((float)shown - 0.5f) / (float)length) * secondsPerUnit);
    // The low image takes over once the value is below the limit.
    if (lowLimit > 0.0f && value >= lowLimit)
        keep((value - lowLimit) * secondsPerUnit);
    return next;
}

float CProgressBar::SecondsToNextStep(float secondsPerUnit) const
{
    const CKolvarRect& rect = GetRect();
    const int alongWidth = m_side == SIDE_LEFT || m_side == SIDE_RIGHT;
    if (!m_progress && !m_progressLow)
        return -1.0f;
    // Without a low image the limit is passed as 0, because no change of image can happen.
    return SecondsToNextStep(m_value, m_progressLow ? m_lowLimit : 0.0f, alongWidth ? rect.Width() : rect.Height(),
                             secondsPerUnit);
}

void CProgressBar::SetLowLimit(float limit)
{
    m_lowLimit = !(limit > 0.0f) ? 0.0f : (limit > 1.0f ? 1.0f : limit);
}

void CProgressBar::SetSide(int side)
{
    m_side = side < SIDE_LEFT ? SIDE_LEFT : (side > SIDE_BOTTOM ? SIDE_BOTTOM : side);
}

void CProgressBar::SetProgressImage(CKolvarSurface* image)
{
    HoldSurface(m_progress, image);
}

void CProgressBar::SetProgressLowImage(CKolvarSurface* image)
{
    HoldSurface(m_progressLow, image);
}

void CProgressBar::Shutdown()
{
    CImageWidget::Shutdown();
    IKivoUIResourceProvider* provider = GetResourceProvider();
    DropSurface(provider, m_progress);
    DropSurface(provider, m_progressLow);
}

CWidget* CProgressBar::CreateInstance()
{
    return new (std::nothrow) CProgressBar();
}

void CProgressBar::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CImageWidget::CopyFrom(other);
    // A source of another kind hands over its image widget part only; the bar's own fields stay as
    // they are.
    if (!other->IsKindOf(StaticType()))
        return;
    const CProgressBar* o = static_cast<const CProgressBar*>(other);
    m_value = o->m_value;
    m_lowLimit = o->m_lowLimit;
    m_side = o->m_side;
    ShareSurface(m_progress, o->m_progress);
    ShareSurface(m_progressLow, o->m_progressLow);
}

int CProgressBar::DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect)
{
    int r = CImageWidget::DrawSelf(context, screenRect);
    if (r != 1)
        return r;
    // The exact comparison works because SetValue stores a true 0 for everything not above it.
    if (m_value == 0.0f)
        return 1;
    CKolvarSurface* bar = m_progressLow && m_value < m_lowLimit ? m_progressLow : m_progress;
    if (!bar)
        return 1;
    const float v = m_value;
    const int W = screenRect.Width(), H = screenRect.Height();
    const int w = bar->GetWidth(), h = bar->GetHeight();
    CKolvarRect dest = screenRect, source;
    switch (m_side) {
    case SIDE_LEFT:
        dest.right = dest.left + Round((float)W * v);
        source.Set(0, 0, Round((float)w * v), h);
        break;
    case SIDE_TOP:
        dest.bottom = dest.top + Round((float)H * v);
        source.Set(0, 0, w, Round((float)h * v));
        break;
    case SIDE_RIGHT:
        dest.left = dest.right - Round((float)W * v);
        // Keeps the right end of the image: 50 pixels wide at 0.25 rounds 12.5 up to 13, so
        // columns 37 to 50 are drawn.
        source.Set(w - Round((float)w * v), 0, w, h);
        break;
    default:
        dest.top = dest.bottom - Round((float)H * v);
        source.Set(0, h - Round((float)h * v), w, h);
        break;
    }
    const uint32_t blend = GetBlendColor();
    if (blend == 0xFFFFFFFFu)
        context->DrawImageStretched(&dest, bar, &source, KE_BLT_ALPHA);
    else if ((blend >> 24) != 0)
        context->DrawImageStretchedTinted(&dest, bar, &source, blend, KE_BLT_ALPHA);
    return 1;
}
