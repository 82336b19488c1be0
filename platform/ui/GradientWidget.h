// CGradientWidget: fills its rect with a two-colour vertical, horizontal or radial gradient. The
// radial gradient is rendered once per colour pair into a 64 x 64 surface that the resource
// provider keeps under a name made of the two colours, and stretched over the screen inside the
// widget's clip. The mode is the top four bits of the image widget's draw flags.
#pragma once

#include "ImageWidget.h"

class CKolvarXMLDataNode;
class CUIXMLLoader;

class CGradientWidget : public CImageWidget {
    KIVO_WIDGET_TYPE(CGradientWidget, Gradient)

public:
    enum : uint32_t { MODE_MASK = 0xF0000000u, VERTICAL = 0, HORIZONTAL = 0x10000000u, RADIAL = 0x20000000u };

    CGradientWidget() = default;

    // The setters force the alpha byte to 0xFF: a gradient is always opaque.
    void SetColor1(uint32_t argb) { m_color1 = argb | 0xFF000000u; }
    uint32_t GetColor1() const { return m_color1; }
    void SetColor2(uint32_t argb) { m_color2 = argb | 0xFF000000u; }
    uint32_t GetColor2() const { return m_color2; }
    void SetRadius(float radius) { m_radius = radius; }
    float GetRadius() const { return m_radius; }
    // Replaces the mode bits of the draw flags.
    void SetMode(uint32_t mode) { SetDrawFlags((GetDrawFlags() & ~MODE_MASK) | (mode & MODE_MASK)); }
    uint32_t GetMode() const { return GetDrawFlags() & MODE_MASK; }

    // The image widget's, then transparent to hits.
    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    CWidget* CreateInstance() override;
    // The plain widget's copy, then the draw flags, the image and both colours; not the radius.
    void CopyFrom(const CWidget* other) override;
    int DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override;

    static CWidget* LoadElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent, CWidget* kept);

private:
    // The shared 64 x 64 radial surface of the colour pair, with a reference for the caller; null
    // without a provider or memory.
    CKolvarSurface* RadialSurface(IKolvarGraphicsContext* context);

    uint32_t m_color1 = 0xFFFFFFFFu;
    uint32_t m_color2 = 0xFF000000u;
    float m_radius = 1.0f;
};
