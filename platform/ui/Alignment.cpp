// The alignment layout: each child anchored by the alignment flags.
#include "Alignment.h"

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
        switch (m_alignment & 0xC) {
        case HCENTER:
            r.left = L.left + (L.Width() - cw) / 2;
            r.right = r.left + cw;
            break;
        case HSCALED:
            r.left = L.left + b[BORDER_LEFT];
            r.right = L.right - b[BORDER_RIGHT];
            break;
        case RIGHT:
            r.right = L.right - b[BORDER_RIGHT];
            r.left = r.right - cw;
            break;
        default:
            r.left = L.left + b[BORDER_LEFT];
            r.right = r.left + cw;
            break;
        }
        switch (m_alignment & 0x3) {
        case VCENTER:
            r.top = L.top + (L.Height() - ch) / 2;
            r.bottom = r.top + ch;
            break;
        case VSCALED:
            r.top = L.top + b[BORDER_TOP];
            r.bottom = L.bottom - b[BORDER_BOTTOM];
            break;
        case BOTTOM:
            r.bottom = L.bottom - b[BORDER_BOTTOM];
            r.top = r.bottom - ch;
            break;
        default:
            r.top = L.top + b[BORDER_TOP];
            r.bottom = r.top + ch;
            break;
        }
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
