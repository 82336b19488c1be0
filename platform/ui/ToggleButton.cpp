// The toggle button: its state and the two children that show it.
#include "ToggleButton.h"

CToggleButton::~CToggleButton() {}

void CToggleButton::SetState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    UpdateStateChildren(false);
}

void CToggleButton::UpdateStateChildren(bool showAll)
{
    CKolvarArray<CWidget*>& children = GetChildren();
    if (showAll) {
        for (int i = 0; i < children.count; ++i) {
            if (children.data[i])
                children.data[i]->SetVisible(true);
        }
    }
    if (children.count < 2)
        return;
    // State 2 hides both children; state 3 shows the last one.
    if (CWidget* off = children.data[children.count - 2])
        off->SetVisible(m_state == 0);
    if (CWidget* on = children.data[children.count - 1])
        on->SetVisible((m_state & 1) != 0);
}

int CToggleButton::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CButton::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    SetCancellable(true);
    return 1;
}

CWidget* CToggleButton::CreateInstance()
{
    return new (std::nothrow) CToggleButton();
}

int CToggleButton::Click()
{
    // Flipped before the base click, so whatever that sets off already reads the new state.
    m_state = m_state == 0 ? 1 : 0;
    UpdateStateChildren(false);
    return CButton::Click();
}

void CToggleButton::OnChildAdded(CWidget* child)
{
    // Adding a child shifts which two are the state children. In state 1 the first of two is
    // hidden; once a third joins, that one is an ordinary child and must be visible again, hence
    // showAll.
    UpdateStateChildren(true);
    CWidget::OnChildAdded(child);
}

void CToggleButton::OnChildRemoved(CWidget* child)
{
    CWidget::OnChildRemoved(child);
    UpdateStateChildren(true);
}
