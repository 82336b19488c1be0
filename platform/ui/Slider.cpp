/*
 * Slides a knob along a horizontal or vertical track and turns pointer input into a value between
 * m_min and m_max. The state is a fraction of that range, m_position, with m_committed as the
 * fraction to fall back to. A press captures the pointer and records the fallback, moves shift
 * only m_position, and the release goes through SetValue, which calls the handler. The slider owns
 * its knob, taken from a template on an update, and draws it itself.
 */
#include "Slider.h"

#include <cmath>

#include "ImageWidget.h"
#include "KolvarGraphicsContext.h"

namespace {

float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

}  // namespace

void CSlider::BindOnValueChanged(CWidget* widget, const WidgetEventHandler& h)
{
    if (CSlider* s = Cast(widget))
        s->SetOnValueChanged(h);
}

int CSlider::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CWidget::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    m_min = 0.0f;
    m_max = 1.0f;
    m_position = m_committed = 0.5f;
    m_orientation = HORIZONTAL;
    m_onValueChanged = WidgetEventHandler();
    if (m_knob) {
        m_knob->Shutdown();
        delete m_knob;
    }
    m_knob = nullptr;
    m_knobPending = 1;
    return 1;
}

void CSlider::Shutdown()
{
    // Capture is given up before the base shuts down, so it does not stay on a dead widget.
    if (GetCaptureWidget() == this)
        SetCaptureWidget(nullptr);
    CWidget::Shutdown();
    if (m_knob) {
        m_knob->Shutdown();
        delete m_knob;
        m_knob = nullptr;
    }
}

CWidget* CSlider::CreateInstance()
{
    return new (std::nothrow) CSlider();
}

void CSlider::CopyFrom(const CWidget* other)
{
    // The self check matters: the own knob is deleted below before the other's is cloned.
    if (!other || other == this)
        return;
    CWidget::CopyFrom(other);
    // From a widget that is no slider, only the base part is copied.
    if (!other->IsKindOf(StaticType()))
        return;
    const CSlider* o = static_cast<const CSlider*>(other);
    m_onValueChanged = o->m_onValueChanged;
    m_min = o->m_min;
    m_max = o->m_max;
    m_orientation = o->m_orientation;
    m_position = o->m_position;
    m_committed = o->m_committed;
    if (m_knob) {
        m_knob->Shutdown();
        delete m_knob;
    }
    m_knob = o->m_knob ? o->m_knob->Clone() : nullptr;
    m_knobPending = o->m_knobPending;
}

void CSlider::SetValue(float v)
{
    if (v > m_max)
        v = m_max;
    if (v < m_min)
        v = m_min;
    // With range 10 to 30, 15 gives 0.25 and 35, clamped to 30, gives 1. An empty range gives 0
    // instead of dividing by zero.
    float position = m_max == m_min ? 0.0f : (v - m_min) / (m_max - m_min);
    if (position == m_position)
        return;
    m_position = position;
    m_onValueChanged.Call(this);
    m_committed = m_position;
}

void CSlider::SetMin(float v)
{
    float old = m_min;
    m_min = v;
    if (v < old)
        SetValue(v);
}

void CSlider::SetMax(float v)
{
    float old = m_max;
    m_max = v;
    if (v > old)
        SetValue(v);
}

// Centres the knob on the pointer: track 200, knob 20 and x 100 give (100 - 10) / 180 = 0.5. Does
// not call the handler.
void CSlider::PositionFromPointer(int x, int y)
{
    int k, w, p;
    if (m_orientation == HORIZONTAL) {
        k = m_knob ? m_knob->GetWidth() : 0;
        w = GetWidth();
        p = x;
    } else if (m_orientation == VERTICAL) {
        k = m_knob ? m_knob->GetHeight() : 0;
        w = GetHeight();
        p = y;
    } else {
        m_position = 0.0f;
        return;
    }
    // A knob as large as the track, or larger, leaves nothing to slide along.
    m_position = k >= w ? 0.0f : Clamp01((float)(p - k / 2) / (float)(w - k));
}

int CSlider::UpdateSelf(float dt)
{
    if (m_knobPending) {
        if (!m_knob)
            m_knob = TakeTemplate(CKolvarString("knob_template"));
        // Cleared even when no template was found, so the search is not repeated on each update.
        m_knobPending = 0;
    }
    if (m_knob)
        m_knob->Update(dt);
    return 1;
}

int CSlider::DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect)
{
    int r = CWidget::DrawSelf(context, screenRect);
    if (r != 1)
        return PrintError(r);
    if (!m_knob)
        return 1;
    CKolvarRect k = m_knob->GetRect();
    // The free track times the position, rounded: (200 - 20) * 0.25 moves the knob 45 from its own
    // left.
    if (m_orientation == HORIZONTAL)
        k.Translate((int)floorf(0.5f + (float)(GetWidth() - m_knob->GetWidth()) * m_position), 0);
    else
        k.Translate(0, (int)floorf(0.5f + (float)(GetHeight() - m_knob->GetHeight()) * m_position));
    k.Translate(screenRect.left, screenRect.top);
    const CKolvarRect saved = context->GetClipRect();
    CKolvarRect clip;
    // The knob may draw only where the old clip and the slider overlap; the old clip returns even
    // if drawing fails.
    clip.Set(saved.left > screenRect.left ? saved.left : screenRect.left,
             saved.top > screenRect.top ? saved.top : screenRect.top,
             saved.right < screenRect.right ? saved.right : screenRect.right,
             saved.bottom < screenRect.bottom ? saved.bottom : screenRect.bottom);
    context->SetClipRect(&clip);
    r = m_knob->Draw(context, k);
    context->SetClipRect(&saved);
    return r == 1 ? 1 : PrintError(r);
}

int CSlider::OnPointerDown(int, int x, int y)
{
    m_committed = m_position;
    PositionFromPointer(x, y);
    SetCaptureWidget(this);
    return 1;
}

int CSlider::OnPointerMove(int, int x, int y)
{
    if (GetCaptureWidget() != this)
        return 0;
    PositionFromPointer(x, y);
    return 1;
}

int CSlider::OnPointerUp(int, int x, int y)
{
    if (GetCaptureWidget() != this)
        return 0;
    PositionFromPointer(x, y);
    float p = m_position;
    // SetValue ignores an unchanged position, so the one from before the press is put back first.
    // Dragging from 0.5 to 0.75 then calls the handler once, and a release at 0.5 not at all.
    m_position = m_committed;
    SetCaptureWidget(nullptr);
    SetValue(m_min + (m_max - m_min) * p);
    if (CImageWidget* knob = CImageWidget::Cast(m_knob))
        knob->FadeIn();
    return 1;
}

void CSlider::OnPointerCancel()
{
    // Drops the drag by returning to the position recorded at the press.
    m_position = m_committed;
    SetValue(m_min + (m_max - m_min) * m_committed);
    if (GetCaptureWidget() == this)
        SetCaptureWidget(nullptr);
}
