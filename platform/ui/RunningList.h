// CRunningList: a scrolling one-column list to which items are only ever added (a chat log, a
// feed). Each item is named with the next running number, the oldest drops out above the maximum,
// and the list can follow the newest item. From the bottom the list grows upward in its parent.
#pragma once

#include "GridLayout.h"

class CRunningList : public CGridLayout {
    KIVO_WIDGET_TYPE(CRunningList, RunningList)

public:
    enum { EXPANDS_TO_TOP = 0, EXPANDS_TO_BOTTOM = 1 };

    CRunningList() = default;

    // Takes the widget (null: nothing happens); drops the oldest when over the maximum.
    virtual void AddItem(CWidget* widget);
    virtual void RemoveOldest();
    // Deletes every item; the running number goes on.
    virtual void Clear();

    CWidget* GetItemTemplate() const { return m_itemTemplate; }
    void SetExpandsTo(int direction) { m_expandsTo = direction == EXPANDS_TO_TOP ? 0 : 1; }
    int GetExpandsTo() const { return m_expandsTo; }
    void SetAutoscroll(bool on) { m_autoscroll = on ? 1 : 0; }
    bool GetAutoscroll() const { return m_autoscroll != 0; }
    // The glide time back to the top in the top direction, seconds.
    void SetAutoscrollTime(float seconds) { m_autoscrollTime = seconds; }
    float GetAutoscrollTime() const { return m_autoscrollTime; }
    // 0: no limit.
    void SetMaxItemCount(int n) { m_maxItemCount = n > 0 ? n : 0; }
    int GetMaxItemCount() const { return m_maxItemCount; }
    int GetRunningNumber() const { return m_runningNumber; }

    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    void Shutdown() override;
    int UpdateSelf(float dt) override;

private:
    void ScrollToEnd();

    CWidget* m_itemTemplate = nullptr;
    int m_expandsTo = EXPANDS_TO_BOTTOM;
    int m_firstUpdatePending = 1;
    int m_autoscroll = 1;
    int m_maxItemCount = 0;
    int m_runningNumber = 0;
    float m_autoscrollTime = 0.0f;
};
