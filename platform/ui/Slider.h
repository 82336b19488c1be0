// CSlider: a value between a minimum and a maximum shown by the place of a knob along the
// slider's width (or height). Dragging moves the knob; the release commits the value
// (onvaluechanged); a cancel puts the knob back. The knob is the child named "knob_template",
// taken out of the tree at the first update. The slider holds the pointer capture from its press
// to its release, inside a scrolling area or not.
#pragma once

#include "Widget.h"

class CSlider : public CWidget {
    KIVO_WIDGET_TYPE(CSlider, Slider)

public:
    enum { HORIZONTAL = 0, VERTICAL = 1 };

    CSlider() = default;

    // minimum + (maximum - minimum) * position.
    float GetValue() const { return m_min + (m_max - m_min) * m_position; }
    // Clamped into the range; only a new position calls onvaluechanged, and is committed.
    void SetValue(float v);
    // A minimum below the old one (a maximum above it) also becomes the value.
    void SetMin(float v);
    void SetMax(float v);
    float GetMin() const { return m_min; }
    float GetMax() const { return m_max; }
    float GetPosition() const { return m_position; }
    float GetCommittedPosition() const { return m_committed; }
    void SetOrientation(int orientation) { m_orientation = orientation; }
    int GetOrientation() const { return m_orientation; }
    void SetOnValueChanged(const WidgetEventHandler& h) { m_onValueChanged = h; }
    const WidgetEventHandler& GetOnValueChanged() const { return m_onValueChanged; }
    static void BindOnValueChanged(CWidget* widget, const WidgetEventHandler& h);
    CWidget* GetKnob() const { return m_knob; }
    // The knob's centre at the point: 0..1 along the track, 0 when the knob fills the track or the
    // orientation is neither. Only the position changes.
    void PositionFromPointer(int x, int y);

    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    void Shutdown() override;
    CWidget* CreateInstance() override;
    void CopyFrom(const CWidget* other) override;
    int UpdateSelf(float dt) override;
    int DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override;
    int OnPointerDown(int pointer, int x, int y) override;
    int OnPointerMove(int pointer, int x, int y) override;
    int OnPointerUp(int pointer, int x, int y) override;
    void OnPointerCancel() override;

private:
    float m_min = 0.0f;
    float m_max = 1.0f;
    float m_position = 0.5f;
    float m_committed = 0.5f;
    int m_orientation = HORIZONTAL;
    WidgetEventHandler m_onValueChanged;
    CWidget* m_knob = nullptr;
    int m_knobPending = 1;
};
