// CQuarnelBg: the background of one board cell, showing who owns it.
#pragma once

#include "GameElement.h"

class CQuarnelBg : public CGameElement {
public:
    // 1. Natural size, a 2 x 1 frame grid, the owner shown, placed at its cell's centre (the
    // cell is the parent's width / size).
    virtual int Init(CGameElement* parent, const CKolvarString& name, CKolvarSurface* image,
                     int owner, int size, int i, int j);
    // 1 (local) shows frame 0, 0 (opponent) frame 1, -1 hides the cell; other values are only
    // stored.
    void SetOwner(int owner);
    void SnapToCell();

    int GetOwner() const { return m_owner; }
    int GetCellI() const { return m_i; }
    int GetCellJ() const { return m_j; }

private:
    int m_owner = -1;
    int m_i = 0, m_j = 0;
    int m_size = 0;
};
