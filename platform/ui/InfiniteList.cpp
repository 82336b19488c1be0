/*
 * Keeps a sliding window of live widgets over a longer run of entries, where an entry is either a
 * group header or an item. The owner sets the size through SetItemCount or SetGroupSizes, and
 * UpdateSelf then makes at most one load step per update: fill the window, move it down or move it
 * up. Each step gets its widgets from ProduceEntry, which copies a template and calls the owner's
 * fill handler, and moving steps first take a widget off the far end with Recycle. The window
 * starts at m_firstEntry, and a widget's position among the children, separators left out, gives
 * its entry. Templates must be taken before anything can be loaded.
 */
#include "InfiniteList.h"

#include <cmath>
#include <new>

#include "Expandable.h"

namespace {

// Headers and separators are told from items by name alone, so a fill handler must not rename the
// widgets it is given.
const CKolvarString& GroupName()
{
    static const CKolvarString name("group");
    return name;
}

const CKolvarString& SeparatorName()
{
    static const CKolvarString name("separator");
    return name;
}

bool IsNamed(const CWidget* w, const CKolvarString& name)
{
    return w && w->GetName().CompareNoCase(name) == 0;
}

// The widget's name read as a non-negative decimal number, else -1.
int NameAsIndex(const CWidget* w)
{
    // The widget must not be null. Nine digits at most keep the value within a 32-bit int:
    // 999999999 fits, while a tenth digit could overflow.
    const CKolvarString& name = w->GetName();
    const int n = name.GetLength();
    if (n == 0 || n > 9)
        return -1;
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const int c = name.GetBuffer()[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

int CInfiniteList::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CGridLayout::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    SetLayoutMode(MODE_LIST);
    m_batchSize = 10;
    // Templates are looked up later, by the first update or by SetGroupSizes, whichever comes
    // first.
    m_templatesPending = 1;
    m_entryCount = m_firstEntry = 0;
    SetColumns(1);
    SetRows(0);
    m_separatorCount = 0;
    m_itemInfo = CInfiniteListItemInfo();
    m_batchCount = 0;
    m_batchFirst = -1;
    return 1;
}

// Clears the caller's pointer as well; ProduceEntry relies on that to fall through to a fresh
// clone.
void CInfiniteList::DeleteWidget(CWidget*& widget)
{
    if (!widget)
        return;
    widget->Shutdown();
    delete widget;
    widget = nullptr;
}

void CInfiniteList::Shutdown()
{
    if (!m_onForgetItem.IsEmpty()) {
        CKolvarArray<CWidget*>& children = GetChildren();
        for (int i = 0; i < children.count; ++i)
            if (!IsNamed(children.data[i], GroupName()))
                m_onForgetItem.Call(children.data[i]);
    }
    // The templates are not among the children once taken, so the list deletes them itself.
    DeleteWidget(m_itemTemplate);
    DeleteWidget(m_groupTemplate);
    DeleteWidget(m_separatorTemplate);
    m_itemInfo = CInfiniteListItemInfo();
    m_groupStarts.RemoveAll();
    CGridLayout::Shutdown();
}

void CInfiniteList::RequestReload()
{
    if (!m_templatesPending)
        m_reloadRequested = 1;
}

void CInfiniteList::SetItemCount(int n)
{
    if (n < 0)
        n = 0;
    // An unchanged count with no reload requested keeps the window, the scroll position and the
    // group starts. Any other count, even a larger one, starts again from the top.
    if (n != m_entryCount || m_reloadRequested)
        Reset(0);
    m_entryCount = n;
}

void CInfiniteList::SetGroupSizes(const CKolvarArray<int>& sizes)
{
    Reset(0);
    // Whether a group template exists decides if headers take up entries, so the templates must be
    // known before counting. Sizes 3, 0, 2 give headers at entries 0, 4 and 5 and a total of 8;
    // without a group template the total is 5.
    TakeTemplates();
    m_entryCount = 0;
    for (int i = 0; i < sizes.count; ++i) {
        if (m_groupTemplate) {
            m_groupStarts.SetAtGrow(m_groupStarts.count, m_entryCount);
            ++m_entryCount;
        }
        if (sizes.data[i] > 0)
            m_entryCount += sizes.data[i];
    }
}

void CInfiniteList::Reset(int flag)
{
    if (flag) {
        m_reloadRequested = 1;
        return;
    }
    if (m_templatesPending)
        return;
    CKolvarArray<CWidget*>& children = GetChildren();
    // The array is the live child list: ForgetItem detaches the last widget, which shortens it and
    // ends the loop, and the detached widget is then deleted here.
    while (children.count > 0) {
        CWidget* w = children.data[children.count - 1];
        ForgetItem(w);
        DeleteWidget(w);
    }
    m_firstEntry = m_entryCount = m_separatorCount = 0;
    m_groupStarts.RemoveAll();
    ScrollTo(0, 0, 0.0f);
    m_reloadRequested = 0;
}

void CInfiniteList::SetBatchSize(int n)
{
    if (n > 0)
        m_batchSize = n < 3 ? 3 : n;
    else if (m_templatesPending)
        m_batchSize = -1;
}

int CInfiniteList::GetItemIndex(const CWidget* widget) const
{
    // The item info is set only around a handler call, so the index has to be read inside the
    // handler.
    return widget && widget == m_itemInfo.widget ? m_itemInfo.index : -1;
}

void CInfiniteList::GetBatchInfo(int* count, int* first) const
{
    if (count)
        *count = m_batchCount;
    if (first)
        *first = m_batchFirst;
}

int CInfiniteList::FindGroup(int entry, int* headersBelow, int* groupIndex) const
{
    int below = 0;
    for (int i = 0; i < m_groupStarts.count; ++i) {
        const int start = m_groupStarts.data[i];
        if (start == entry) {
            if (groupIndex)
                *groupIndex = i;
            if (headersBelow)
                *headersBelow = i > 0 ? i - 1 : 0;
            return 1;
        }
        // For an item, the headers counted here are what ProduceEntry subtracts to get its index.
        // With headers at entries 0 and 4, entry 6 has two headers before it and is item 4.
        if (start < entry)
            ++below;
    }
    if (headersBelow)
        *headersBelow = below;
    return 0;
}

void CInfiniteList::TakeTemplates()
{
    if (!m_templatesPending)
        return;
    m_templatesPending = 0;
    m_groupTemplate = TakeTemplate(CKolvarString("group_template"));
    m_itemTemplate = TakeTemplate(CKolvarString("item_template"));
    m_separatorTemplate = TakeTemplate(CKolvarString("item_separator_template"));
    if (m_batchSize != -1 || !m_itemTemplate)
        return;
    int h = m_itemTemplate->GetHeight();
    if (CExpandable* expandable = CExpandable::Cast(m_itemTemplate))
        h = expandable->GetPresetHeightAt(0);
    // Without a usable height the default batch stays.
    if (h <= 0) {
        m_batchSize = 10;
        return;
    }
    // The whole items that fit, plus one for a partly visible item: a height of 600 with items of
    // 70 gives 8, then 8.5, which lroundf takes to 9. The floor of 3 matches SetBatchSize.
    const int fit = (int)lroundf(floorf((float)GetHeight() / (float)h) + 0.5f);
    m_batchSize = fit < 3 ? 3 : fit;
}

void CInfiniteList::CallFill(const WidgetEventHandler& handler, CWidget* widget, int index)
{
    // Lets GetItemIndex answer for this widget during the call; it is cleared again afterwards.
    m_itemInfo.index = index;
    m_itemInfo.widget = widget;
    // The handler finds the list as the widget's parent (FindAncestor) while it fills it.
    CWidget* parent = widget->GetParent();
    widget->SetParent(this);
    handler.Call(widget);
    widget->SetParent(parent);
    m_itemInfo = CInfiniteListItemInfo();
}

void CInfiniteList::CallBatch(int count, int first)
{
    // Recorded even when nothing was loaded, so GetBatchInfo describes the latest step that got
    // this far. Only items are counted, not headers.
    m_batchCount = count;
    m_batchFirst = first;
    // A step that loaded nothing is not reported.
    if (count > 0)
        m_onLoadItemBatch.Call(this);
}

// Takes over w: it comes back refilled, or is deleted when there is no template or the copy fails.
CWidget* CInfiniteList::ProduceEntry(CWidget* w, int entry)
{
    int below = 0, group = 0;
    const bool header = FindGroup(entry, &below, &group) == 1;
    CWidget* tmpl = header ? m_groupTemplate : m_itemTemplate;
    if (!tmpl) {
        DeleteWidget(w);
        return nullptr;
    }
    // A recycled widget may have been a header and now become an item, or the reverse. If the
    // template cannot be copied onto it, a new clone replaces it.
    if (w && !w->CopyTreeFrom(tmpl))
        DeleteWidget(w);
    if (!w)
        w = tmpl->Clone();
    if (!w)
        return nullptr;
    if (header) {
        w->SetName(GroupName());
        CallFill(m_onLoadGroup, w, group);
    } else {
        CKolvarString name;
        // The name stores the item index, which ForgetItem and the load steps read back later.
        name.FromInt(entry - below);
        w->SetName(name);
        CallFill(m_onLoadItem, w, entry - below);
    }
    // Runs after the handler, so the filled widget has been updated before LoadAbove reads its
    // height.
    w->Update(0.0f);
    return w;
}

void CInfiniteList::ForgetItem(CWidget* widget)
{
    // Headers are skipped by name and separators because their name does not read as a number, so
    // the handler sees items only.
    if (!IsNamed(widget, GroupName()) && !m_onForgetItem.IsEmpty()) {
        const int index = NameAsIndex(widget);
        if (index >= 0) {
            m_itemInfo.index = index;
            m_itemInfo.widget = widget;
            m_onForgetItem.Call(widget);
            m_itemInfo = CInfiniteListItemInfo();
        }
    }
    // Detaches without deleting; the caller then owns the widget and refills or deletes it.
    RemoveChild(widget);
}

CWidget* CInfiniteList::Recycle(int index, int direction)
{
    CKolvarArray<CWidget*>& children = GetChildren();
    const int spacing = GetSpacingY();
    CWidget* w = children.data[index];
    // Moving down, content leaves at the top: the scroll position follows so nothing on screen moves.
    if (direction > 0)
        SetScrollY(GetScrollY() - w->GetHeight() - spacing);
    ForgetItem(w);
    // A separator left at the window's edge belongs to the recycled item: it goes too.
    while (children.count > 0 && m_separatorCount > 0) {
        const int at = direction > 0 ? 0 : children.count - 1;
        CWidget* s = children.data[at];
        if (!IsNamed(s, SeparatorName()))
            break;
        if (direction > 0)
            SetScrollY(GetScrollY() - s->GetHeight() - spacing);
        DeleteChild(s);
        --m_separatorCount;
    }
    return w;
}

void CInfiniteList::LoadInitial(int target)
{
    // The target is the total number of entries wanted in the window, not the number to add.
    if (target <= 0)
        return;
    CKolvarArray<CWidget*>& children = GetChildren();
    int made = 0, firstItem = -1;
    // Entries continue after those already in the window (all of them when it is empty).
    for (int e = m_firstEntry + EntriesInWindow(); EntriesInWindow() < target && e < m_entryCount; ++e) {
        CWidget* w = ProduceEntry(nullptr, e);
        if (!w)
            break;
        if (!IsNamed(w, GroupName())) {
            if (firstItem < 0)
                firstItem = NameAsIndex(w);
            ++made;
            // Separators stand between two items, never directly after a header.
            CWidget* previous = children.count > 0 ? children.data[children.count - 1] : nullptr;
            if (m_separatorTemplate && previous && !IsNamed(previous, GroupName()) &&
                !IsNamed(previous, SeparatorName())) {
                if (CWidget* s = m_separatorTemplate->Clone()) {
                    s->SetName(SeparatorName());
                    s->Update(0.0f);
                    AddChild(s);
                    ++m_separatorCount;
                }
            }
        }
        AddChild(w);
    }
    CallBatch(made, firstItem);
}

void CInfiniteList::LoadBelow()
{
    // C is read once, before recycling changes the children, and m_firstEntry moves only after the
    // loop, so entry numbers stay steady. With 57 entries, a window of 50 from entry 0 and a batch
    // of 10, n is 7: entries 50 to 56 are made and the window then starts at 7.
    const int B = m_batchSize, C = EntriesInWindow();
    int n = m_entryCount - m_firstEntry - C;
    if (n > B)
        n = B;
    if (n <= 0)
        return;
    int made = 0, firstItem = -1;
    for (int i = 0; i < n; ++i) {
        CWidget* w = Recycle(0, 1);
        w = ProduceEntry(w, m_firstEntry + C + i);
        if (!w)
            continue;
        if (!IsNamed(w, GroupName())) {
            if (firstItem < 0)
                firstItem = NameAsIndex(w);
            ++made;
        }
        AddChild(w);
    }
    m_firstEntry += n;
    CallBatch(made, firstItem);
}

void CInfiniteList::LoadAbove()
{
    int n = m_firstEntry > 0 ? m_firstEntry : 0;
    if (n > m_batchSize)
        n = m_batchSize;
    if (n <= 0)
        return;
    const int spacing = GetSpacingY();
    int made = 0, firstItem = -1;
    for (int i = 0; i < n; ++i) {
        CWidget* w = Recycle(GetChildren().count - 1, -1);
        // Works backwards because each widget is inserted at the front. From first entry 20 with a
        // batch of 10 it makes 19 down to 10, which leaves them in ascending order.
        w = ProduceEntry(w, m_firstEntry - 1 - i);
        if (!w)
            continue;
        if (!IsNamed(w, GroupName())) {
            // Loading upwards, the smallest index is the last one made.
            firstItem = NameAsIndex(w);
            ++made;
        }
        // Content arrives at the top: the scroll position follows so nothing on screen moves.
        SetScrollY(GetScrollY() + w->GetHeight() + spacing);
        InsertChild(w, 0);
    }
    m_firstEntry -= n;
    CallBatch(made, firstItem);
}

int CInfiniteList::UpdateSelf(float dt)
{
    TakeTemplates();
    // Also keeps an unresolved batch size of -1 out of the arithmetic below, since that remains
    // only when no item template was found.
    if (!m_itemTemplate)
        return 1;
    if (m_reloadRequested) {
        m_reloadRequested = 0;
        // This also zeroes the entry count, so the list stays empty until the owner sets a count
        // or group sizes again.
        Reset(0);
        return 1;
    }
    const CKolvarRect V = GetVisibleRect();
    const CKolvarArray<CWidget*>& children = GetChildren();
    const int C = children.count, B = m_batchSize;
    // Only a full window moves, which also keeps both child lookups below in range. With a batch
    // of 10 and no separators, the window is full at 50 widgets; it moves down once the tenth from
    // the end rises above the view's bottom edge, and up once the tenth from the start reaches
    // into view. A list of 23 entries stays in the first branch, where LoadInitial finds nothing
    // more to make.
    if (C - m_separatorCount < 5 * B) {
        LoadInitial(5 * B < m_entryCount ? 5 * B : m_entryCount);
    } else if (children.data[C - B]->GetRect().top < V.bottom) {
        LoadBelow();
    } else if (V.top < children.data[B - 1]->GetRect().bottom && m_firstEntry != 0) {
        LoadAbove();
    }
    int r = CGridLayout::UpdateSelf(dt);
    if (r != 1)
        return PrintError(r);
    return 1;
}

void CInfiniteList::UpdateTexts()
{
    // Later widgets are copied from these templates, so they need the new texts as well as the
    // children.
    if (m_groupTemplate)
        m_groupTemplate->UpdateTexts();
    if (m_itemTemplate)
        m_itemTemplate->UpdateTexts();
    CGridLayout::UpdateTexts();
}

int CInfiniteList::Draw(IKolvarGraphicsContext* context, const CKolvarRect& screenRect)
{
    if (!IsVisible())
        return 1;
    // Until the owner has filled the items, only the list's own background shows.
    if (!m_loaded)
        return DrawSelf(context, screenRect);
    return CSlideArea::Draw(context, screenRect);
}
