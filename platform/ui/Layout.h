// CLayout: the base of the widgets that arrange their children. It measures nothing: it keeps a
// dirty flag and runs UpdateLayout at once when a child is added, and on the next update after a
// child is removed or a rect changes (when it has a size).
#pragma once

#include "Widget.h"

class CLayout : public CWidget {
    KIVO_WIDGET_TYPE(CLayout, Layout)

public:
    CLayout() = default;
    ~CLayout() override;

    // The one virtual operation layouts add: place the children.
    virtual void UpdateLayout() = 0;

    void SetDirty(bool dirty) { m_dirty = dirty ? 1 : 0; }
    bool IsDirty() const { return m_dirty != 0; }

    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    void OnChildAdded(CWidget* child) override;
    void OnChildRemoved(CWidget* child) override;
    void OnLayoutInvalidated(CWidget* child, const CKolvarRect& rect) override;
    void OnRectChanged(const CKolvarRect& oldRect, const CKolvarRect& newRect) override;
    int UpdateSelf(float dt) override;

private:
    int m_dirty = 0;
};
