// CAlignment: anchors each child to an edge or the centre of its rect, with border margins, or
// stretches it between the borders ("anchor_layout" in screen descriptions). Hits fall through it.
#pragma once

#include "Layout.h"

class CAlignment : public CLayout {
    KIVO_WIDGET_TYPE(CAlignment, Alignment)

public:
    // Alignment flags: one vertical value plus one horizontal value.
    enum {
        TOP = 0, VCENTER = 1, VSCALED = 2, BOTTOM = 3,
        LEFT = 0, HCENTER = 4, HSCALED = 8, RIGHT = 12
    };
    // Border indices.
    enum { BORDER_LEFT = 0, BORDER_TOP = 1, BORDER_RIGHT = 2, BORDER_BOTTOM = 3 };

    CAlignment();
    ~CAlignment() override;

    int GetAlignment() const { return m_alignment; }
    void SetAlignment(int flags);
    // Indices outside 0..3 read 0 and set nothing.
    int GetBorder(int index) const;
    void SetBorder(int index, int pixels);

    void UpdateLayout() override;
    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    CWidget* CreateInstance() override;
    void CopyFrom(const CWidget* other) override;

private:
    int m_alignment = 0;
    int m_borders[4];
};
