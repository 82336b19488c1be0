// CLayout: the base of every widget that arranges its children. It measures nothing: it keeps a
// dirty flag and calls UpdateLayout at once when a child is added and, after a removal or a change
// of rects, at its next update while it is visible and has a positive width and height.
#pragma once

#include "Widget.h"

class CLayout : public CWidget {
    KIVO_WIDGET_TYPE(CLayout, Layout)

public:
    CLayout() = default;

    // Places the children; each layout defines its own arrangement.
    virtual void UpdateLayout() = 0;

    void SetDirty(bool dirty) { m_dirty = dirty ? 1 : 0; }
    bool IsDirty() const { return m_dirty != 0; }

    // CWidget::Init, then the flag cleared. Another result is printed and returned.
    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    // Arranges at once, whatever the size.
    void OnChildAdded(CWidget* child) override;
    void OnChildRemoved(CWidget* child) override;
    void OnLayoutInvalidated(CWidget* child, const CKolvarRect& rect) override;
    // Only a change of an edge marks the layout dirty.
    void OnRectChanged(const CKolvarRect& oldRect, const CKolvarRect& newRect) override;
    // A dirty layout without an area drops the request: the next rect change marks it again.
    int UpdateSelf(float dt) override;

private:
    int m_dirty = 0;
};
