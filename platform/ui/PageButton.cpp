// The page button: its page view, found lazily, and the page its click opens.
#include "PageButton.h"

#include <new>

#include "PageView.h"

CPageButton::~CPageButton() {}

int CPageButton::Reserved()
{
    return 0;
}

void CPageButton::SetPageView(CPageView* view)
{
    if (view == m_pageView)
        return;
    // The button leaves the old view's list before the pointer is replaced; afterwards nothing
    // here would know which view still lists it.
    if (m_pageView)
        m_pageView->RemovePageButton(this);
    m_pageView = view;
    if (m_pageView)
        m_pageView->AddPageButton(this);
}

int CPageButton::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CToggleButton::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    m_pageView = nullptr;
    return 1;
}

int CPageButton::UpdateSelf(float dt)
{
    int r = CButton::UpdateSelf(dt);
    if (r != 1)
        return PrintError(r);
    // A path that leads to no page view leaves the pointer null, so the search runs again at the
    // next update. Once a view is found, a new target has no effect until the pointer is cleared.
    if (!m_pageView) {
        if (CPageView* view = CPageView::Cast(FindByPath(m_target))) {
            m_pageView = view;
            view->AddPageButton(this);
        }
    }
    return 1;
}

int CPageButton::Click()
{
    int r = CToggleButton::Click();
    // The result stays the toggle's: a page name that opens nothing is not reported.
    if (m_pageView)
        m_pageView->NavigateTo(m_pageName);
    return r;
}

void CPageButton::Shutdown()
{
    // The view lists plain pointers and calls through them in UpdatePageButtons, so the button
    // must be off the list before it goes away.
    if (m_pageView) {
        m_pageView->RemovePageButton(this);
        m_pageView = nullptr;
    }
    CButton::Shutdown();
}

CWidget* CPageButton::CreateInstance()
{
    return new (std::nothrow) CPageButton();
}

void CPageButton::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CToggleButton::CopyFrom(other);
    if (!other->IsKindOf(StaticType()))
        return;
    const CPageButton* o = static_cast<const CPageButton*>(other);
    m_target = o->m_target;
    m_pageName = o->m_pageName;
}
