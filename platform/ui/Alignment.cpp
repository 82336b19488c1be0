// The alignment layout: each child anchored by the alignment flags.
#include "Alignment.h"

namespace {

// One axis of a child's place between lo and hi (extent apart), by the vertical codes (the horizontal ones are
// those shifted by two), so both axes follow one rule: at the near border, centred, stretched
// between the borders, or at the far border.
void PlaceOnAxis(int placement, int lo, int hi, int extent, int size, int nearBorder, int farBorder, int* start,
                 int* end)
{
    switch (placement) {
    case CAlignment::VCENTER:
        *start = lo + (extent - size) / 2;
        *end = *start + size;
        break;
    case CAlignment::VSCALED:
        *start = lo + nearBorder;
        *end = hi - farBorder;
        break;
    case CAlignment::BOTTOM:
        *end = hi - farBorder;
        *start = *end - size;
        break;
    default:
        *start = lo + nearBorder;
        *end = *start + size;
        break;
    }
}

}  // namespace

CAlignment::CAlignment()
{
    for (int& b : m_borders)
        b = 0;
}

CAlignment::~CAlignment() {}

void CAlignment::SetAlignment(int flags)
{
    m_alignment = flags;
    SetDirty(true);
}

int CAlignment::GetBorder(int index) const
{
    return index >= 0 && index < 4 ? m_borders[index] : 0;
}

void CAlignment::SetBorder(int index, int pixels)
{
    if (index < 0 || index >= 4)
        return;
    m_borders[index] = pixels;
    SetDirty(true);
}

void CAlignment::UpdateLayout()
{
    const CKolvarRect L = GetLocalRect();
    const int* b = m_borders;
    CKolvarArray<CWidget*>& children = GetChildren();
    for (int i = 0; i < children.count; ++i) {
        CWidget* child = children.data[i];
        if (!child)
            continue;
        const int cw = child->GetWidth(), ch = child->GetHeight();
        CKolvarRect r;
        PlaceOnAxis((m_alignment & 0xC) >> 2, L.left, L.right, L.Width(), cw, b[BORDER_LEFT], b[BORDER_RIGHT],
                    &r.left, &r.right);
        PlaceOnAxis(m_alignment & 0x3, L.top, L.bottom, L.Height(), ch, b[BORDER_TOP], b[BORDER_BOTTOM], &r.top,
                    &r.bottom);
        child->SetRect(r);
    }
}

int CAlignment::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CLayout::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    m_alignment = 0;
    for (int& b : m_borders)
        b = 0;
    SetTransparent(true);
    return 1;
}

CWidget* CAlignment::CreateInstance()
{
    return new (std::nothrow) CAlignment();
}

void CAlignment::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CWidget::CopyFrom(other);
    const CAlignment* source = Cast(const_cast<CWidget*>(other));
    if (!source)
        return;
    SetAlignment(source->m_alignment);
    for (int i = 0; i < 4; ++i)
        SetBorder(i, source->m_borders[i]);
}
