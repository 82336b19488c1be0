#include "RunningList.h"

#include <climits>

int CRunningList::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CGridLayout::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    SetLayoutMode(MODE_LIST);
    SetColumns(1);
    SetRows(0);
    return 1;
}

void CRunningList::Shutdown()
{
    Clear();
    if (m_itemTemplate) {
        m_itemTemplate->Shutdown();
        delete m_itemTemplate;
        m_itemTemplate = nullptr;
    }
    CGridLayout::Shutdown();
}

int CRunningList::UpdateSelf(float dt)
{
    if (m_firstUpdatePending) {
        // Tried at every update until the description's template shows up.
        m_itemTemplate = TakeTemplate(CKolvarString("item_template"));
        if (m_itemTemplate) {
            m_firstUpdatePending = 0;
            Clear();
        }
    }
    int r = CGridLayout::UpdateSelf(dt);
    if (r != 1)
        return PrintError(r);
    return 1;
}

void CRunningList::AddItem(CWidget* widget)
{
    if (!widget)
        return;
    const int before = GetChildren().count;
    ++m_runningNumber;
    CKolvarString name;
    name.FromInt(m_runningNumber);
    widget->SetName(name);
    if (m_expandsTo == EXPANDS_TO_TOP) {
        InsertChild(widget, 0);
    } else {
        AddChild(widget);
        CWidget* parent = GetParent();
        if (parent && GetHeight() < parent->GetHeight()) {
            CKolvarRect rect = GetRect();
            rect.top -= widget->GetHeight() + GetSpacingY();
            SetRect(rect);
        }
    }
    // Compared with the count before the new item: the list settles at the maximum plus one.
    if (m_maxItemCount > 0 && before > m_maxItemCount)
        RemoveOldest();
    if (!m_autoscroll)
        return;
    if (m_expandsTo == EXPANDS_TO_TOP)
        ScrollTo(0, 0, m_autoscrollTime);
    else
        ScrollToEnd();
}

void CRunningList::ScrollToEnd()
{
    // The new item is placed first, so the end of the content includes it. Scrolling to the rect's
    // bottom would stop short once the content is more than the list's own height past it.
    UpdateLayout();
    ScrollTo(0, ClampScrollY(INT_MAX / 2), 0.0f);
}

void CRunningList::RemoveOldest()
{
    CKolvarArray<CWidget*>& children = GetChildren();
    if (children.count == 0)
        return;
    CWidget* oldest = children.data[m_expandsTo == EXPANDS_TO_TOP ? children.count - 1 : 0];
    // Content leaves above the view: the scroll position follows so nothing on screen moves.
    if (m_expandsTo != EXPANDS_TO_TOP)
        SetScrollY(GetScrollY() - oldest->GetHeight() - GetSpacingY());
    DeleteChild(oldest);
}

void CRunningList::Clear()
{
    CKolvarArray<CWidget*>& children = GetChildren();
    while (children.count > 0)
        DeleteChild(children.data[children.count - 1]);
    if (m_expandsTo != EXPANDS_TO_TOP) {
        CKolvarRect rect = GetRect();
        rect.top = rect.bottom - 2 * GetSpacingY();
        SetRect(rect);
    }
    ScrollTo(0, 0, 0.0f);
}
