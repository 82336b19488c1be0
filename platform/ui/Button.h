// CButton: the image widget the player taps. A press and release of the first pointer becomes a
// click; the accepting area can be larger than the drawn rect and grows while the finger is down,
// a release outside it cancels, the click waits a fraction of a second so the release fade-in is
// seen, and a countdown lock makes the button deaf for a while.
#pragma once

#include "ImageWidget.h"

class CButton : public CImageWidget {
    KIVO_WIDGET_TYPE(CButton, Button)

public:
    CButton();
    ~CButton() override;

    // Virtual operations added to the image widget's, in their fixed order.
    virtual float GetLockTime() const;
    // While above 0, presses are ignored and no click is produced; counts down by the updates.
    virtual void SetLockTime(float seconds);
    // The press count goes up and the click handler is called: its result, or 0 without one.
    virtual int Click();
    virtual void CancelPress();
    // A change grows (pressed) or shrinks the hit area by the extra and, with layout_widgets,
    // shows the first child while released and the second while pressed.
    virtual void SetPressed(int pressed);

    float GetHitAreaSize() const { return m_hitAreaSize; }
    // Not above 0 becomes 0; 1.0 is the local rect itself.
    void SetHitAreaSize(float size);
    float GetHitAreaExtra() const { return m_hitAreaExtra; }
    // Acts at the next SetPressed.
    void SetHitAreaExtra(float extra) { m_hitAreaExtra = extra; }
    void UpdateHitRect();
    const CKolvarRect& GetHitRect() const { return m_hitRect; }
    // The button's own fade-in when it has an image, else that of every child's subtree.
    void FadeInImages();
    void SetOnClick(WidgetEventCallback callback, void* user);
    void SetOnClick(const WidgetEventHandler& handler) { m_onClick = handler; }
    const WidgetEventHandler& GetOnClick() const { return m_onClick; }
    void SetOnCancel(WidgetEventCallback callback, void* user);

    int IsPressed() const { return m_pressed; }
    int GetPressCount() const { return m_pressCount; }
    bool IsCancellable() const { return m_cancellable != 0; }
    void SetCancellable(bool on) { m_cancellable = on ? 1 : 0; }
    bool GetLayoutWidgets() const { return m_layoutWidgets != 0; }
    // Sets the flag only; the screen loader and CopyFrom refresh the children after it.
    void SetLayoutWidgets(bool on) { m_layoutWidgets = on ? 1 : 0; }
    // Sets the flag and, when on, refreshes the children for the current pressed state.
    void ApplyLayoutWidgets(bool on);
    float GetClickDelay() const { return m_clickDelay; }
    // 0 or less clicks within the release.
    void SetClickDelay(float seconds) { m_clickDelay = seconds; }
    float GetPendingClick() const { return m_pendingClick; }

    // Overrides.
    bool ContainsPoint(int x, int y) const override;
    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    void Shutdown() override;
    CWidget* CreateInstance() override;
    void OnRectChanged(const CKolvarRect& oldRect, const CKolvarRect& newRect) override;
    int OnPointerDown(int pointer, int x, int y) override;
    int OnPointerUp(int pointer, int x, int y) override;
    void OnPointerCancel() override;
    int UpdateSelf(float dt) override;
    void CopyFrom(const CWidget* other) override;

protected:
    // Every child to the local rect: the laid-out buttons and the expandable fit children alike.
    void FitChildrenToLocalRect();
    // The on/off state the toggle buttons give a meaning; 0 here.
    int m_state = 0;

private:
    WidgetEventHandler m_onClick;
    WidgetEventHandler m_onCancel;
    float m_hitAreaSize = 1.0f;
    float m_hitAreaExtra = 0.25f;
    float m_lockTime = 0.0f;
    CKolvarRect m_hitRect;
    int m_pressed = 0;
    int m_cancellable = 1;
    int m_layoutWidgets = 0;
    int m_pressCount = 0;
    float m_clickDelay = 0.15f;
    float m_pendingClick = 0.0f;
};
