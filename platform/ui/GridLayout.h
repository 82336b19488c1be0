// CGridLayout: a scrolling area that places its visible children in a grid of equal cells (mode
// "grid"), in rows of their own sizes ("list") or in rows at one pitch ("uniform_list"), inside four
// borders with a horizontal and a vertical spacing. A row or column count of 0 is derived from the
// children. The child named "item_template" is taken out of the tree at the first update, for the
// lists built on this class to clone.
#pragma once

#include "SlideArea.h"

class CGridLayout : public CSlideArea {
    KIVO_WIDGET_TYPE(CGridLayout, GridLayout)

public:
    enum { MODE_GRID = 0, MODE_LIST = 1, MODE_UNIFORM_LIST = 2 };
    // Border and spacing indices.
    enum { BORDER_LEFT, BORDER_TOP, BORDER_RIGHT, BORDER_BOTTOM, SPACING_X, SPACING_Y, BORDER_COUNT };

    CGridLayout() = default;

    void SetLayoutMode(int mode) { m_mode = mode; }
    int GetLayoutMode() const { return m_mode; }
    // Both mark the layout dirty; a negative count counts as 0 (derived).
    void SetRows(int count);
    void SetColumns(int count);
    int GetRows() const { return m_rows; }
    int GetColumns() const { return m_columns; }
    // None of these marks the layout dirty. An index outside 0..5 reads 0 and writes nothing.
    int GetBorder(int index) const;
    void SetBorder(int index, int value);
    void SetSpacingX(int value) { SetBorder(SPACING_X, value); }
    void SetSpacingY(int value) { SetBorder(SPACING_Y, value); }
    int GetSpacingY() const { return GetBorder(SPACING_Y); }
    CWidget* GetItemTemplate() const { return m_itemTemplate; }

    // Cell sizes of the grid mode; a count of 0 is the child count (visible or not) divided by the
    // other count, rounded up. 0 when neither count is set.
    int CellWidth() const;
    int CellHeight() const;

    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    // Also shuts down and deletes the item template.
    void Shutdown() override;
    CWidget* CreateInstance() override;
    void CopyFrom(const CWidget* other) override;
    int UpdateSelf(float dt) override;
    void UpdateLayout() override;

private:
    void ArrangeGrid();
    void ArrangeList();

    int m_mode = MODE_GRID;
    int m_rows = 0;
    int m_columns = 0;
    int m_borders[BORDER_COUNT] = {0, 0, 0, 0, 0, 0};
    CWidget* m_itemTemplate = nullptr;
    int m_templatePending = 1;
};
