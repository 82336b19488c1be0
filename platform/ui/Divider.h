// CDivider: splits its rect into a fixed-shape item (the aspect ratio of its rect's other side,
// within maximum sizes) and the rest; even children take the first part, odd children the second
// ("divider_layout" in screen descriptions).
#pragma once

#include "Layout.h"

class CDivider : public CLayout {
    KIVO_WIDGET_TYPE(CDivider, Divider)

public:
    // Orientations: where the fixed-shape item lies.
    enum { LEFT = 0, TOP = 1, RIGHT = 2, BOTTOM = 3 };

    CDivider() = default;
    ~CDivider() override;

    // Width / height of the fixed-shape item.
    float GetAspect() const { return m_aspect; }
    void SetAspect(float aspect);
    int GetMaxItemWidth() const { return m_maxItemWidth; }
    void SetMaxItemWidth(int pixels);
    int GetMaxItemHeight() const { return m_maxItemHeight; }
    void SetMaxItemHeight(int pixels);
    int GetOrientation() const { return m_orientation; }
    // Outside 0..3 nothing is laid out.
    void SetOrientation(int orientation);

    void UpdateLayout() override;
    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    CWidget* CreateInstance() override;
    void CopyFrom(const CWidget* other) override;

private:
    float m_aspect = 1.0f;
    int m_maxItemWidth = 2147483647;
    int m_maxItemHeight = 2147483647;
    int m_orientation = LEFT;
};
