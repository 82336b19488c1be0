// CAspectLayout: gives every child the largest rect of a fixed aspect ratio inside its own,
// placed along the free side by a positioning fraction ("aspect_layout" in screen descriptions).
#pragma once

#include "Layout.h"

class CAspectLayout : public CLayout {
    KIVO_WIDGET_TYPE(CAspectLayout, AspectLayout)

public:
    CAspectLayout();
    ~CAspectLayout() override;

    // Width / height of the placed rect.
    float GetAspect() const { return m_aspect; }
    void SetAspect(float aspect);
    // 0 at the left or top of the free space, 1 at the right or bottom.
    float GetPositioning() const { return m_positioning; }
    void SetPositioning(float positioning);
    const CKolvarRect& GetPlacedRect() const { return m_placed; }

    void UpdateLayout() override;
    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    CWidget* CreateInstance() override;
    void CopyFrom(const CWidget* other) override;

private:
    float m_aspect = 1.0f;
    float m_positioning = 0.5f;
    CKolvarRect m_placed;
};
