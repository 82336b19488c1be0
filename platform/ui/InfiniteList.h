// CInfiniteList: a one-column scrolling list of which only a window of at most five batches of
// widgets exists, cloned from its item, group and separator templates and filled by the owner's
// handlers; widgets that scroll far out of view are recycled for entries on the other side.
#pragma once

#include "GridLayout.h"

// The widget being filled or forgotten and its item index (or group index for a header).
struct CInfiniteListItemInfo {
    int index = -1;
    CWidget* widget = nullptr;
};

class CInfiniteList : public CGridLayout {
    KIVO_WIDGET_TYPE(CInfiniteList, InfiniteList)
    KIVO_WIDGET_FIND_ANCESTOR(CInfiniteList)

public:
    CInfiniteList() = default;

    // The next update empties the list, and the next SetItemCount reloads even an unchanged count.
    virtual void RequestReload();

    void SetItemCount(int n);
    int GetItemCount() const { return m_entryCount; }
    // One header entry per group when a group template exists, then the group's items.
    void SetGroupSizes(const CKolvarArray<int>& sizes);
    // A non-zero flag only requests a reload; 0 empties the list at once.
    void Reset(int flag);
    // n above 0 sets max(n, 3); otherwise, while the templates are still to be taken, automatic.
    void SetBatchSize(int n);
    int GetBatchSize() const { return m_batchSize; }
    // The index of the widget being filled or forgotten, -1 for any other widget or outside.
    int GetItemIndex(const CWidget* widget) const;
    void GetBatchInfo(int* count, int* first) const;
    CWidget* GetItemTemplate() const { return m_itemTemplate; }
    int GetSeparatorCount() const { return m_separatorCount; }
    int GetFirstEntry() const { return m_firstEntry; }
    // 1 when entry is a group header (groupIndex its group, headersBelow the headers above it),
    // else 0 with headersBelow the number of headers above the entry.
    int FindGroup(int entry, int* headersBelow, int* groupIndex) const;

    // Items are drawn only while the loaded flag is set (the default); the owner clears it while
    // the list's contents are being replaced.
    void SetLoaded(bool loaded) { m_loaded = loaded; }
    bool IsLoaded() const { return m_loaded; }

    void SetOnLoadItem(const WidgetEventHandler& h) { m_onLoadItem = h; }
    void SetOnForgetItem(const WidgetEventHandler& h) { m_onForgetItem = h; }
    void SetOnLoadItemBatch(const WidgetEventHandler& h) { m_onLoadItemBatch = h; }
    void SetOnLoadGroup(const WidgetEventHandler& h) { m_onLoadGroup = h; }
    const WidgetEventHandler& GetOnLoadItem() const { return m_onLoadItem; }
    const WidgetEventHandler& GetOnForgetItem() const { return m_onForgetItem; }
    const WidgetEventHandler& GetOnLoadItemBatch() const { return m_onLoadItemBatch; }
    const WidgetEventHandler& GetOnLoadGroup() const { return m_onLoadGroup; }
    // Event binders of the screen loader.
    static void BindOnLoadItem(CWidget* w, const WidgetEventHandler& h) { Cast(w)->SetOnLoadItem(h); }
    static void BindOnForgetItem(CWidget* w, const WidgetEventHandler& h) { Cast(w)->SetOnForgetItem(h); }
    static void BindOnLoadItemBatch(CWidget* w, const WidgetEventHandler& h) { Cast(w)->SetOnLoadItemBatch(h); }
    static void BindOnLoadGroup(CWidget* w, const WidgetEventHandler& h) { Cast(w)->SetOnLoadGroup(h); }

    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    void Shutdown() override;
    int UpdateSelf(float dt) override;
    void UpdateTexts() override;
    int Draw(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override;

    // The load steps of UpdateSelf, public for the owner's tests and tools.
    void TakeTemplates();
    void LoadInitial(int target);
    void LoadBelow();
    void LoadAbove();

private:
    static void DeleteWidget(CWidget*& widget);
    // w (null: a fresh clone) turned into entry e's widget, named and filled; null when no widget
    // could be made.
    CWidget* ProduceEntry(CWidget* w, int entry);
    void CallFill(const WidgetEventHandler& handler, CWidget* widget, int index);
    void ForgetItem(CWidget* widget);
    // Recycles (takes out and forgets) the child at index; separators beside it are dropped.
    CWidget* Recycle(int index, int direction);
    void CallBatch(int count, int first);
    int EntriesInWindow() const { return GetChildren().count - m_separatorCount; }

    WidgetEventHandler m_onLoadItem;
    WidgetEventHandler m_onForgetItem;
    WidgetEventHandler m_onLoadItemBatch;
    WidgetEventHandler m_onLoadGroup;
    int m_entryCount = 0;
    int m_firstEntry = 0;
    int m_batchSize = 10;
    int m_separatorCount = 0;
    CWidget* m_itemTemplate = nullptr;
    CWidget* m_groupTemplate = nullptr;
    CWidget* m_separatorTemplate = nullptr;
    int m_templatesPending = 1;
    int m_reloadRequested = 0;
    bool m_loaded = true;
    CKolvarArray<int> m_groupStarts;
    CInfiniteListItemInfo m_itemInfo;
    int m_batchCount = 0;
    int m_batchFirst = -1;
};
