/*
 * Places visible children in equal cells or in rows, from a row count, a column count or both.
 * UpdateLayout picks ArrangeGrid or ArrangeList by mode and then runs the slide area's own layout.
 * At least one count must be set; the other is derived by rounding up. The first update detaches
 * the item template, which this class then owns until Shutdown.
 */
#include "GridLayout.h"

namespace {

int DivideUp(int a, int b)
{
    // Seven items in threes give 3. A divisor of 0 gives 0, which callers treat as "no count".
    return b > 0 ? (a + b - 1) / b : 0;
}

}  // namespace

void CGridLayout::SetRows(int count)
{
    m_rows = count > 0 ? count : 0;
    SetDirty(true);
}

void CGridLayout::SetColumns(int count)
{
    m_columns = count > 0 ? count : 0;
    SetDirty(true);
}

int CGridLayout::GetBorder(int index) const
{
    return index >= 0 && index < BORDER_COUNT ? m_borders[index] : 0;
}

void CGridLayout::SetBorder(int index, int value)
{
    if (index >= 0 && index < BORDER_COUNT)
        m_borders[index] = value;
}

int CGridLayout::CellWidth() const
{
    int c = m_columns > 0 ? m_columns : DivideUp(GetChildren().count, m_rows);
    if (c <= 0)
        return 0;
    // There is one gap fewer than columns. Width 320, side borders of 10, spacing 5 and 3 columns
    // give (320 - 20 - 10) / 3 = 96; the division's remainder stays unused.
    return (GetWidth() - m_borders[BORDER_LEFT] - m_borders[BORDER_RIGHT] - m_borders[SPACING_X] * (c - 1)) / c;
}

int CGridLayout::CellHeight() const
{
    int r = m_rows > 0 ? m_rows : DivideUp(GetChildren().count, m_columns);
    if (r <= 0)
        return 0;
    return (GetHeight() - m_borders[BORDER_TOP] - m_borders[BORDER_BOTTOM] - m_borders[SPACING_Y] * (r - 1)) / r;
}

int CGridLayout::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CSlideArea::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    m_mode = MODE_GRID;
    m_rows = m_columns = 0;
    for (int& b : m_borders)
        b = 0;
    // Makes the next update look for a template again, also after a repeated Init.
    m_templatePending = 1;
    return 1;
}

void CGridLayout::Shutdown()
{
    m_rows = m_columns = 0;
    // The template is no longer in the tree, so it has to be shut down and deleted here.
    if (m_itemTemplate) {
        m_itemTemplate->Shutdown();
        delete m_itemTemplate;
        m_itemTemplate = nullptr;
    }
    CSlideArea::Shutdown();
}

CWidget* CGridLayout::CreateInstance()
{
    return new (std::nothrow) CGridLayout();
}

void CGridLayout::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CSlideArea::CopyFrom(other);
    if (!other->IsKindOf(StaticType()))
        return;
    const CGridLayout* o = static_cast<const CGridLayout*>(other);
    // The item template is not copied: it has a single owner, and sharing the pointer would delete
    // it twice.
    for (int i = 0; i < BORDER_COUNT; ++i)
        m_borders[i] = o->m_borders[i];
    m_mode = o->m_mode;
    m_rows = o->m_rows;
    m_columns = o->m_columns;
}

int CGridLayout::UpdateSelf(float dt)
{
    if (m_templatePending) {
        if (!m_itemTemplate)
            m_itemTemplate = TakeTemplate(CKolvarString("item_template"));
        // Cleared even when no template was found, so the search runs once per Init.
        m_templatePending = 0;
    }
    int r = CLayout::UpdateSelf(dt);
    if (r != 1)
        return PrintError(r);
    return 1;
}

void CGridLayout::UpdateLayout()
{
    // With both counts 0 nothing is placed. This check also keeps ArrangeGrid from dividing by a
    // zero row count.
    if (GetChildren().count == 0 || (m_rows == 0 && m_columns == 0))
        return;
    if (m_mode == MODE_GRID)
        ArrangeGrid();
    else if (m_mode == MODE_LIST || m_mode == MODE_UNIFORM_LIST)
        ArrangeList();
    CSlideArea::UpdateLayout();
}

void CGridLayout::ArrangeGrid()
{
    const int w = CellWidth(), h = CellHeight();
    const CKolvarArray<CWidget*>& children = GetChildren();
    // Counts visible children only, so a hidden child leaves no hole.
    int k = 0;
    for (int i = 0; i < children.count; ++i) {
        CWidget* child = children.data[i];
        if (!child || !child->IsVisible())
            continue;
        int column, row;
        // A set column count takes precedence and fills row by row: with 3 columns, k = 4 lands in
        // column 1, row 1. With only 2 rows set, filling goes down the columns, and k = 4 lands in
        // column 2, row 0.
        if (m_columns > 0) {
            column = k % m_columns;
            row = k / m_columns;
        } else {
            column = k / m_rows;
            row = k % m_rows;
        }
        ++k;
        CKolvarRect r;
        // With left border 10, cell width 96 and spacing 5, column 2 starts at 10 + 2 * 101 = 212.
        r.left = m_borders[BORDER_LEFT] + column * (w + m_borders[SPACING_X]);
        r.top = m_borders[BORDER_TOP] + row * (h + m_borders[SPACING_Y]);
        r.right = r.left + w;
        r.bottom = r.top + h;
        child->SetRect(r);
    }
}

void CGridLayout::ArrangeList()
{
    const CKolvarArray<CWidget*>& children = GetChildren();
    // A first pass over the visible children finds their number and largest sizes, needed before
    // any is placed.
    int visible = 0, widest = 0, tallest = 0;
    for (int i = 0; i < children.count; ++i) {
        const CWidget* child = children.data[i];
        if (!child || !child->IsVisible())
            continue;
        ++visible;
        if (child->GetWidth() > widest)
            widest = child->GetWidth();
        if (child->GetHeight() > tallest)
            tallest = child->GetHeight();
    }
    // A derived count rounds up, so a last row that is not full is placed as well.
    const int rows = m_rows > 0 ? m_rows : DivideUp(visible, m_columns);
    // If both counts are set, visible children beyond rows * columns keep their old position.
    const int columns = m_columns > 0 ? m_columns : DivideUp(visible, m_rows);
    const int pitchX = widest + m_borders[SPACING_X], pitchY = tallest + m_borders[SPACING_Y];
    int next = 0;
    int y = m_borders[BORDER_TOP];
    for (int row = 0; row < rows; ++row) {
        int x = m_borders[BORDER_LEFT];
        int rowHeight = 0;
        for (int column = 0; column < columns; ++column) {
            CWidget* child = nullptr;
            // The index carries on across cells and rows, so hidden children are passed over and
            // each visible one is used at most once, in order.
            while (next < children.count && !child) {
                CWidget* c = children.data[next++];
                if (c && c->IsVisible())
                    child = c;
            }
            if (!child)
                return;
            if (m_mode == MODE_LIST) {
                child->SetPosition(x, y);
                // Each child advances x by its own width: from 10, with spacing 5, widths 40 and
                // 60 put children at 10 and 55, and the next at 120.
                x += child->GetWidth() + m_borders[SPACING_X];
                if (child->GetHeight() > rowHeight)
                    rowHeight = child->GetHeight();
            } else {
                // Uses the common pitch instead: a widest child of 60 gives columns at 10, 75 and
                // 140.
                child->SetPosition(m_borders[BORDER_LEFT] + column * pitchX, m_borders[BORDER_TOP] + row * pitchY);
            }
        }
        // The tallest child of the row sets the next row's start. Only list mode reads y; the
        // uniform list computes its rows from the pitch.
        y += rowHeight + m_borders[SPACING_Y];
    }
}
