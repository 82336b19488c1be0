/*
 * Draws one cell's owner as one of two frames or hides it, and centres itself with the same
 * formula as the gems.
 */
#include "QuarnelBg.h"

#include "KolvarString.h"

int CQuarnelBg::Init(CGameElement* parent, const CKolvarString& name, CKolvarSurface* image,
                     int owner, int size, int i, int j)
{
    m_size = size;
    m_i = i;
    m_j = j;
    Create(parent, name, image, 0, 0, 0, 0);
    SetFrameGrid(2, 1);
    SetOwner(owner);
    SnapToCell();
    return 1;
}

// Values other than 1, 0 and -1 leave the frame and visibility as they were.
void CQuarnelBg::SetOwner(int owner)
{
    m_owner = owner;
    if (owner == 1) {
        SetFrame(0);
        SetVisible(1);
    } else if (owner == 0) {
        SetFrame(1);
        SetVisible(1);
    } else if (owner == -1) {
        SetVisible(0);
    }
}

// The cell size is taken afresh from the parent's width on each call.
void CQuarnelBg::SnapToCell()
{
    CGameElement* parent = GetParent();
    if (!parent || m_size <= 0)
        return;
    const float cell = static_cast<float>(parent->GetWidth()) / m_size;
    SetPosition(static_cast<int>(cell * 0.5f + m_i * cell),
                static_cast<int>(cell * 0.5f + (m_size - 1 - m_j) * cell));
}
