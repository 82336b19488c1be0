// CPageButton: a toggle button bound to a page view: a click opens its page, and the page view
// keeps it on while that page shows, so rows of page buttons act as tabs. It finds its page view
// by path at its updates until it does.
#pragma once

#include "ToggleButton.h"

class CPageView;

class CPageButton : public CToggleButton {
    KIVO_WIDGET_TYPE(CPageButton, PageButton)

public:
    CPageButton() = default;
    ~CPageButton() override;

    // Virtual operations added to the button's, in their fixed order.
    virtual int Reserved();
    // Unregisters from the old page view and registers with the new one (null allowed).
    virtual void SetPageView(CPageView* view);

    CPageView* GetPageView() const { return m_pageView; }
    // The page view's path, from the button.
    void SetTarget(const CKolvarString& path) { m_target = path; }
    const CKolvarString& GetTarget() const { return m_target; }
    // The page's path, from the page view.
    void SetPageName(const CKolvarString& path) { m_pageName = path; }
    const CKolvarString& GetPageName() const { return m_pageName; }

    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    int UpdateSelf(float dt) override;
    // The toggle's click, then the page view opens the page.
    int Click() override;
    void Shutdown() override;
    CWidget* CreateInstance() override;
    // The toggle's copy, then both paths, so a cloned tab opens the same page; the page view is
    // found again by path.
    void CopyFrom(const CWidget* other) override;

private:
    CKolvarString m_target;
    CKolvarString m_pageName;
    CPageView* m_pageView = nullptr;
};
