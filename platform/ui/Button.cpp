// The button: hit area, press, release, cancel, delayed click and lock countdown.
#include "Button.h"

#include <cmath>

CButton::CButton()
{
    m_hitRect.Set(0, 0, 0, 0);
}

CButton::~CButton() {}

float CButton::GetLockTime() const
{
    return m_lockTime;
}

// While the time is above zero, a press is left to CWidget and a release does not click;
// UpdateSelf counts it down.
void CButton::SetLockTime(float seconds)
{
    m_lockTime = seconds;
}

int CButton::Click()
{
    // Without a callback the click is not counted either.
    if (!m_onClick.callback)
        return 0;
    ++m_pressCount;
    return m_onClick.callback(this, m_onClick.user);
}

void CButton::CancelPress()
{
    if (m_onCancel.callback)
        m_onCancel.callback(this, m_onCancel.user);
}

void CButton::SetPressed(int pressed)
{
    // Keeps growing and shrinking paired; a repeated call would otherwise add or take the extra
    // again.
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    // With the values from Init the size goes from 1.0 to 1.25 on press and back on release.
    SetHitAreaSize(pressed ? m_hitAreaSize + m_hitAreaExtra : m_hitAreaSize - m_hitAreaExtra);
    if (!m_layoutWidgets)
        return;
    // In this mode child 0 is the released look and child 1 the pressed one; further children are
    // left as they are.
    CKolvarArray<CWidget*>& children = GetChildren();
    if (children.count >= 1 && children.data[0])
        children.data[0]->SetVisible(pressed == 0);
    if (children.count >= 2 && children.data[1])
        children.data[1]->SetVisible(pressed != 0);
    OnRectChanged(GetRect(), GetRect());
}

void CButton::ApplyLayoutWidgets(bool on)
{
    // Must be set before the SetPressed calls below, which touch the children only in this mode.
    m_layoutWidgets = on ? 1 : 0;
    if (!on)
        return;
    // Twice with the opposite state: the state is as before and the children show it.
    int pressed = m_pressed;
    SetPressed(pressed ? 0 : 1);
    SetPressed(pressed);
}

void CButton::SetHitAreaSize(float size)
{
    m_hitAreaSize = size > 0.0f ? size : 0.0f;
    UpdateHitRect();
}

void CButton::UpdateHitRect()
{
    m_hitRect = GetLocalRect();
    if (m_hitAreaSize == 1.0f)
        return;
    // Half the growth goes to each side, rounded to the nearest pixel: at size 1.25 and width 100,
    // k is 0.125 and dx is 13. A size below 1 gives negative values and shrinks the rect.
    float k = (m_hitAreaSize - 1.0f) / 2.0f;
    int dx = (int)std::floor(0.5f + (float)GetWidth() * k);
    int dy = (int)std::floor(0.5f + (float)GetHeight() * k);
    m_hitRect.Inflate(dx, dy);
}

void CButton::FadeInImages()
{
    if (GetImage()) {
        FadeIn();
        return;
    }
    CKolvarArray<CWidget*>& children = GetChildren();
    for (int i = 0; i < children.count; ++i)
        FadeInTree(children.data[i]);
}

void CButton::SetOnClick(WidgetEventCallback callback, void* user)
{
    m_onClick = WidgetEventHandler(callback, user);
}

void CButton::SetOnCancel(WidgetEventCallback callback, void* user)
{
    m_onCancel = WidgetEventHandler(callback, user);
}

bool CButton::ContainsPoint(int x, int y) const
{
    // The hit rect is built from the local rect, so the point must be in local coordinates.
    return m_hitRect.Contains(x, y) != 0;
}

int CButton::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CImageWidget::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    m_pendingClick = 0.0f;
    m_lockTime = 0.0f;
    m_hitAreaSize = 1.0f;
    m_cancellable = 1;
    m_hitAreaExtra = 0.25f;
    m_clickDelay = 0.15f;
    m_layoutWidgets = 0;
    m_state = 0;
    m_pressed = 0;
    SetTransparent(false);
    m_pressCount = 0;
    // Needs the hit area size set above.
    UpdateHitRect();
    return 1;
}

void CButton::Shutdown()
{
    // A click still pending after this calls nothing.
    m_onCancel.callback = nullptr;
    m_onClick.callback = nullptr;
    CImageWidget::Shutdown();
}

CWidget* CButton::CreateInstance()
{
    return new (std::nothrow) CButton();
}

void CButton::OnRectChanged(const CKolvarRect& oldRect, const CKolvarRect& newRect)
{
    CWidget::OnRectChanged(oldRect, newRect);
    if (m_layoutWidgets)
        FitChildrenToLocalRect();
    // The hit rect is a stored result, so it would go stale without this after a resize.
    UpdateHitRect();
}

void CButton::FitChildrenToLocalRect()
{
    CKolvarArray<CWidget*>& children = GetChildren();
    for (int i = 0; i < children.count; ++i) {
        if (children.data[i])
            children.data[i]->SetRect(GetLocalRect());
    }
}

int CButton::OnPointerDown(int pointer, int x, int y)
{
    if (pointer != 0 || m_lockTime > 0.0f)
        return CWidget::OnPointerDown(pointer, x, y);
    SetPressed(1);
    SetCaptureWidget(this);
    return 1;
}

int CButton::OnPointerUp(int pointer, int x, int y)
{
    if (pointer != 0)
        return CWidget::OnPointerUp(pointer, x, y);
    // Without the capture the release only ends the pressed look; neither click nor cancel is
    // reported.
    if (GetCaptureWidget() != this) {
        SetPressed(0);
        return 1;
    }
    SetCaptureWidget(nullptr);
    // Tested before SetPressed(0), while the hit area is still enlarged, so a finger that slid
    // slightly off the button still clicks. With m_cancellable other than 1, a release anywhere
    // counts.
    if (m_cancellable == 1 && !ContainsPoint(x, y)) {
        CancelPress();
        SetPressed(0);
        return 1;
    }
    // Catches a lock set between press and release.
    if (m_lockTime > 0.0f) {
        SetPressed(0);
        return 1;
    }
    FadeInImages();
    // UpdateSelf delivers a delayed click. Another release before then restarts the delay, so the
    // two taps give one click.
    if (m_clickDelay > 0.0f)
        m_pendingClick = m_clickDelay;
    else
        Click();
    SetPressed(0);
    return 1;
}

void CButton::OnPointerCancel()
{
    SetPressed(0);
    CancelPress();
    CWidget::OnPointerCancel();
}

int CButton::UpdateSelf(float dt)
{
    int r = CImageWidget::UpdateSelf(dt);
    if (r != 1)
        return PrintError(r);
    if (m_lockTime > 0.0f)
        m_lockTime -= dt;
    // A delay of 0.15 with updates of 0.06 leaves 0.09, then 0.03, and clicks on the third. The
    // lock is not looked at here, so one set after the release does not hold the click back.
    if (m_pendingClick > 0.0f) {
        m_pendingClick -= dt;
        if (m_pendingClick <= 0.0f) {
            m_pendingClick = 0.0f;
            Click();
        }
    }
    return 1;
}

void CButton::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CImageWidget::CopyFrom(other);
    const CButton* source = Cast(const_cast<CWidget*>(other));
    if (!source)
        return;
    m_state = source->m_state;
    m_onClick = source->m_onClick;
    m_cancellable = source->m_cancellable;
    ApplyLayoutWidgets(source->m_layoutWidgets != 0);
    // Follows ApplyLayoutWidgets because its two toggles also change the size; the source's value
    // must be the last one set.
    SetHitAreaSize(source->m_hitAreaSize);
    m_clickDelay = source->m_clickDelay;
}
