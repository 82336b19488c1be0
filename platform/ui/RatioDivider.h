// CRatioDivider: splits its width (or height) between its first two children by a ratio, the
// first child's share held between a minimum and a maximum size ("ratio_layout" in screen
// descriptions). Further children keep their rects.
#pragma once

#include "Layout.h"

class CRatioDivider : public CLayout {
    KIVO_WIDGET_TYPE(CRatioDivider, RatioDivider)

public:
    enum { HORIZONTAL = 0, VERTICAL = 1 };
    enum { NO_MAXIMUM = 1073741824 };

    CRatioDivider() = default;
    ~CRatioDivider() override;

    // The first child's share of the width or height.
    float GetRatio() const { return m_ratio; }
    void SetRatio(float ratio);
    int GetMinFirstItemSize() const { return m_minFirst; }
    // A negative size becomes 0.
    void SetMinFirstItemSize(int pixels);
    int GetMaxFirstItemSize() const { return m_maxFirst; }
    // A negative size means no maximum. The maximum wins over the minimum.
    void SetMaxFirstItemSize(int pixels);
    int GetOrientation() const { return m_orientation; }
    // Other than 0 or 1 lays out nothing.
    void SetOrientation(int orientation);

    void UpdateLayout() override;
    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    CWidget* CreateInstance() override;
    void CopyFrom(const CWidget* other) override;

private:
    float m_ratio = 1.0f;
    int m_minFirst = 0;
    int m_maxFirst = NO_MAXIMUM;
    int m_orientation = HORIZONTAL;
};
