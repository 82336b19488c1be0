// The divider: the split point of the fixed-shape item and the rest.
#include "Divider.h"

#include <cmath>

#include "KolvarGraphicsContext.h"

CDivider::~CDivider() {}

void CDivider::SetAspect(float aspect)
{
    m_aspect = aspect;
    SetDirty(true);
}

void CDivider::SetMaxItemWidth(int pixels)
{
    m_maxItemWidth = pixels;
    SetDirty(true);
}

void CDivider::SetMaxItemHeight(int pixels)
{
    m_maxItemHeight = pixels;
    SetDirty(true);
}

void CDivider::SetOrientation(int orientation)
{
    m_orientation = orientation;
    SetDirty(true);
}

void CDivider::UpdateLayout()
{
    // With no children, an aspect that is not above 0 (NaN included) or an orientation outside the
    // four values, the children keep the rects they have.
    CKolvarArray<CWidget*>& children = GetChildren();
    if (children.count == 0 || !(m_aspect > 0.0f) || m_orientation < LEFT || m_orientation > BOTTOM)
        return;
    const int W = GetWidth(), H = GetHeight();
    CKolvarRect first, rest;
    if (m_orientation == LEFT || m_orientation == RIGHT) {
        int h = H < m_maxItemHeight ? H : m_maxItemHeight;
        // The width comes from the full height H, not from the capped h: aspect 1.5 and H 100 give
        // 150 even when the maximum item height is 40. Adding 0.5 before the floor rounds to the
        // nearest pixel.
        int w1 = KE_TruncateToInt(std::floor(m_aspect * (float)H + 0.5f));
        if (w1 > m_maxItemWidth)
            w1 = m_maxItemWidth;
        // x is the split itself. With W 300 and w1 50, LEFT splits at 50 and RIGHT at 250, so for
        // RIGHT the fixed-shape item is the second rect and goes to the odd children.
        int x = m_orientation == LEFT ? w1 : W - w1;
        first.Set(0, 0, x, h);
        rest.Set(x, 0, W, h);
    } else {
        int w = W < m_maxItemWidth ? W : m_maxItemWidth;
        int h1 = KE_TruncateToInt(std::floor((float)W / m_aspect + 0.5f));
        if (h1 > m_maxItemHeight)
            h1 = m_maxItemHeight;
        int y = m_orientation == TOP ? h1 : H - h1;
        first.Set(0, 0, w, y);
        rest.Set(0, y, w, H);
    }
    // A null entry is skipped but still counts for the even/odd choice.
    for (int i = 0; i < children.count; ++i) {
        if (children.data[i])
            children.data[i]->SetRect((i & 1) ? rest : first);
    }
}

int CDivider::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CLayout::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    return 1;
}

CWidget* CDivider::CreateInstance()
{
    return new (std::nothrow) CDivider();
}

void CDivider::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CWidget::CopyFrom(other);
    const CDivider* source = Cast(const_cast<CWidget*>(other));
    if (!source)
        return;
    // Reached only when the cast gave a divider; the setters also mark this widget dirty.
    SetAspect(source->m_aspect);
    SetMaxItemWidth(source->m_maxItemWidth);
    SetMaxItemHeight(source->m_maxItemHeight);
    SetOrientation(source->m_orientation);
}
