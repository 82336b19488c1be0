// CExpandable: a button whose size steps through preset widths and heights, jumping or easing
// between them, with its children stretched to its rect and clipped to it ("expand_layout" in
// screen descriptions). Handlers tell the screen when a resize begins and ends.
#pragma once

#include "Button.h"

class CExpandable : public CButton {
    KIVO_WIDGET_TYPE(CExpandable, Expandable)
    KIVO_WIDGET_FIND_ANCESTOR(CExpandable)

public:
    CExpandable() = default;
    ~CExpandable() override;

    // -1 before the first preset.
    int GetPresetIndex() const { return m_presetIndex; }
    // The longer of the two preset lists.
    int GetPresetCount() const;
    float GetTransitionTime() const { return m_transitionTime; }
    void SetTransitionTime(float seconds) { m_transitionTime = seconds; }
    const WidgetEventHandler& GetOnBeginExpand() const { return m_onBeginExpand; }
    void SetOnBeginExpand(const WidgetEventHandler& handler) { m_onBeginExpand = handler; }
    const WidgetEventHandler& GetOnEndExpand() const { return m_onEndExpand; }
    void SetOnEndExpand(const WidgetEventHandler& handler) { m_onEndExpand = handler; }
    // The height of the current preset (the current height before one is selected).
    int GetPresetHeight() const;
    // Height preset i, or the current height when there is no such preset.
    int GetPresetHeightAt(int i) const;
    int GetPresetWidthAt(int i) const;
    // Both lists replaced by copies.
    void SetPresets(const CKolvarArray<int>& widths, const CKolvarArray<int>& heights);
    // Jumps to preset i (modulo the count; negative gives 0), calling both handlers. The current
    // preset, or no presets at all, changes nothing.
    void SetPreset(int i);
    // Eases to preset i over the transition time (the width grows by c² of the way); the end
    // handler runs at the update that finishes it. With a transition time of 0 or less it jumps.
    void AnimateToPreset(int i);
    bool IsResizing() const { return m_timeLeft > 0.0f; }

    // The children clipped to the rect.
    int Draw(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override;
    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    void Shutdown() override;
    CWidget* CreateInstance() override;
    void OnRectChanged(const CKolvarRect& oldRect, const CKolvarRect& newRect) override;
    void OnChildAdded(CWidget* child) override;
    void OnChildRemoved(CWidget* child) override;
    int UpdateSelf(float dt) override;
    void CopyFrom(const CWidget* other) override;

private:
    // Sets the size, keeping the left and top.
    void Resize(int width, int height);
    // Selects preset index i (already in range) and records the size the change starts from.
    void Begin(int i);
    void Finish();

    int m_presetIndex = -1;
    int m_startWidth = 0;
    int m_startHeight = 0;
    int m_firstUpdate = 1;
    float m_timeLeft = 0.0f;
    float m_widthChange = 0.0f;
    float m_heightChange = 0.0f;
    float m_transitionTime = 0.25f;
    CKolvarArray<int> m_widths;
    CKolvarArray<int> m_heights;
    WidgetEventHandler m_onBeginExpand;
    WidgetEventHandler m_onEndExpand;
};
