// The ratio divider: the first child's share and the second child's rest.
#include "RatioDivider.h"

#include <cmath>

#include "KolvarGraphicsContext.h"

CRatioDivider::~CRatioDivider() {}

void CRatioDivider::SetRatio(float ratio)
{
    // The ratio is stored unchecked; UpdateLayout is what refuses zero, negative and NaN ratios,
    // and the children then keep their rects.
    m_ratio = ratio;
    SetDirty(true);
}

void CRatioDivider::SetMinFirstItemSize(int pixels)
{
    m_minFirst = pixels < 0 ? 0 : pixels;
    SetDirty(true);
}

void CRatioDivider::SetMaxFirstItemSize(int pixels)
{
    m_maxFirst = pixels < 0 ? (int)NO_MAXIMUM : pixels;
    SetDirty(true);
}

void CRatioDivider::SetOrientation(int orientation)
{
    m_orientation = orientation;
    SetDirty(true);
}

void CRatioDivider::UpdateLayout()
{
    CKolvarArray<CWidget*>& children = GetChildren();
    if (children.count == 0 || !(m_ratio > 0.0f) || (m_orientation != HORIZONTAL && m_orientation != VERTICAL))
        return;
    const int W = GetWidth(), H = GetHeight();
    const int S = m_orientation == HORIZONTAL ? W : H;
    // Rounds to the nearest pixel with halves going up: a ratio of 0.25 over 202 pixels is 50.5
    // and gives 51.
    int first = KE_TruncateToInt(std::floor(m_ratio * (float)S + 0.5f));
    if (first < m_minFirst)
        first = m_minFirst;
    // Tested after the minimum so that the maximum has the last word: a minimum of 80 with a
    // maximum of 50 gives 50.
    if (first > m_maxFirst)
        first = m_maxFirst;
    CKolvarRect a, b;
    if (m_orientation == HORIZONTAL) {
        a.Set(0, 0, first, H);
        b.Set(first, 0, W, H);
    } else {
        a.Set(0, 0, W, first);
        b.Set(0, first, W, H);
    }
    if (children.data[0])
        children.data[0]->SetRect(a);
    if (children.count > 1 && children.data[1])
        children.data[1]->SetRect(b);
}

int CRatioDivider::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CLayout::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    return 1;
}

CWidget* CRatioDivider::CreateInstance()
{
    return new (std::nothrow) CRatioDivider();
}

void CRatioDivider::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CWidget::CopyFrom(other);
    // The const_cast only satisfies Cast; nothing is written through the result. A source that is
    // not a divider leaves the four settings alone.
    const CRatioDivider* source = Cast(const_cast<CWidget*>(other));
    if (!source)
        return;
    // The setters mark the layout dirty for the new values, and their clamps pass already stored
    // sizes unchanged, NO_MAXIMUM included.
    SetRatio(source->m_ratio);
    SetMinFirstItemSize(source->m_minFirst);
    SetMaxFirstItemSize(source->m_maxFirst);
    SetOrientation(source->m_orientation);
}
