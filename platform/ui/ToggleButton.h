// CToggleButton: a button with an on/off state that a click flips, shown by its last two children
// (the second-to-last while off, the last while on).
#pragma once

#include "Button.h"

class CToggleButton : public CButton {
    KIVO_WIDGET_TYPE(CToggleButton, ToggleButton)

public:
    CToggleButton() = default;
    ~CToggleButton() override;

    // 0 off, 1 on. Another value hides the second-to-last child, shows the last only when odd,
    // and the next click makes it 0.
    int GetState() const { return m_state; }
    // A change stores the value and refreshes the state children.
    void SetState(int state);
    // With showAll every child is made visible first; then, with at least two children, the
    // second-to-last shows exactly while the state is 0 and the last by the state's lowest bit.
    void UpdateStateChildren(bool showAll);

    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    CWidget* CreateInstance() override;
    // Flips the state, refreshes the children, then the button's click.
    int Click() override;
    void OnChildAdded(CWidget* child) override;
    void OnChildRemoved(CWidget* child) override;
};
