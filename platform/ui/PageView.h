// CPageView: shows exactly one of its children, the current page, at its whole area. It keeps a
// bounded history of the pages shown, understands back commands in page paths (":back",
// ":back#<count>", ":back:<page name>"), slides pages in and out with its "in" and "out"
// transitions while its "menu_root" ancestor is visible, and keeps its page buttons switched on
// while their page shows.
#pragma once

#include "KolvarPtrArray.h"
#include "Layout.h"
#include "Transitionable.h"

class CPageButton;

class CPageView : public CLayout, public CTransitionable {
    KIVO_WIDGET_TYPE(CPageView, PageView)

public:
    CPageView();
    ~CPageView() override;

    // Virtual operations added to the layout's, in their fixed order.
    virtual int Reserved(int value);
    // The index among the direct children, or -1.
    virtual int IndexOfPage(CWidget* widget) const;
    // Registered buttons are not owned; their states are refreshed at once.
    virtual void AddPageButton(CPageButton* button);
    virtual void RemovePageButton(CPageButton* button);
    // The page names of the history (without history: of the current page) into list, or into
    // the page view's own saved list when list is null.
    virtual void SaveHistory(CKolvarArray<CKolvarString>* list);
    // Reopens the named pages of list (null: of the saved list, which is then dropped).
    virtual void RestoreHistory(CKolvarArray<CKolvarString>* list);
    virtual void ClearHistory();
    // 0 or less: no history, no back commands, no transitions.
    virtual void SetHistoryMaxSize(int n);
    // n steps back through the history (n at least 1), with the "out" transition.
    virtual void Back(int n);
    // Back to the last page of that name in the history; without one there, a step back and then
    // the page by path.
    virtual void BackTo(const CKolvarString& name);
    // Every page at the whole area, only the current one visible; the buttons refreshed.
    virtual void ArrangePages();
    virtual void UpdatePageButtons();

    // A change of index; with history it is recorded, and with animate it may start the "in"
    // transitions. The visible page follows at the next update.
    void SetCurrentPage(int index, bool animate);
    // A page name (a path from the page view that must end at a direct child) or a back command.
    // The current page after the step, or null when the path names no page.
    CWidget* NavigateTo(const CKolvarString& path);
    CWidget* GetCurrentPage() const;
    int GetCurrentIndex() const { return m_current; }
    CWidget* GetPreviousPage() const;
    int GetHistoryCount() const { return m_history.count; }
    // Entry i of the history, oldest first; -1 outside it.
    int GetHistoryAt(int i) const { return i >= 0 && i < m_history.count ? m_history.data[i] : -1; }
    int GetHistoryMaxSize() const { return m_historyMax; }
    int GetPageButtonCount() const { return m_pageButtons.count; }

    // Overrides.
    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    // Unregisters the page buttons, shuts the widget down, deletes the transitions and the saved
    // history.
    void Shutdown() override;
    // Called through the transitionable base it shuts the whole page view down, as Shutdown does.
    void DeleteTransitions() override;
    CWidget* CreateInstance() override;
    // The layout's copy, then the history's size limit, so a cloned page view keeps its history;
    // the history itself and the transitions stay the original's.
    void CopyFrom(const CWidget* other) override;
    void UpdateLayout() override;
    int UpdateSelf(float dt) override;
    void OnChildAdded(CWidget* child) override;
    // Keeps the history and the current index pointing at the same pages: the removed page's
    // entries go, later indices move down.
    bool RemoveChild(CWidget* child) override;
    void OnKeptForReload() override;
    void OnLoaded() override;
    void LocalToParent(int& x, int& y) const override;
    void ParentToLocal(int& x, int& y) const override;

private:
    bool HasHistory() const { return m_historyMax > 0; }
    CWidget* PageAt(int index) const;
    // The "menu_root" ancestor exists and is visible.
    bool MenuRootVisible();
    int SlideOffset() const;

    CKolvarArray<int> m_history;
    int m_historyMax = 0;
    CKolvarString m_backCommand;
    int m_current = -1;
    int m_previous = -1;
    CKolvarPtrArray m_pageButtons;
    CKolvarArray<CKolvarString>* m_savedHistory = nullptr;
};
