/*
 * Draws a two-colour gradient clipped to the widget's rect and loads such a widget from XML.
 * DrawSelf fills the linear modes directly, while the radial mode draws an image: the widget's
 * own, or one that RadialSurface finds or renders. That surface is then kept as the widget's
 * image, so later draws skip the lookup. References obtained from the provider or the loader are
 * given back once SetImage has run.
 */
#include "GradientWidget.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstring>

#include "KolvarColor.h"
#include "KolvarSurface.h"
#include "UIXMLLoader.h"

namespace {

const int kRadialSize = 64;

// rgb = tint.rgb * (1 - tint.a) + c.rgb * tint.a, the colour's alpha kept.
uint32_t MixWithTint(uint32_t c, uint32_t tint)
{
    // The tint's alpha is the share of the original colour: 1 leaves it unchanged, 0 gives the
    // pure tint. With alpha 0.5, a black tint turns a channel of 1.0 into 0.5, stored as 128.
    const CKolvarColor t(tint), k(c);
    auto channel = [&](float tc, float kc) {
        float v = tc * (1.0f - t.a) + kc * t.a;
        // Adding 0.5 rounds to the nearest byte, and the clamp keeps a channel from spilling into
        // its neighbour when the bytes are packed.
        int b = (int)(v * 255.0f + 0.5f);
        return (uint32_t)(b < 0 ? 0 : (b > 255 ? 255 : b));
    };
    return (c & 0xFF000000u) | (channel(t.r, k.r) << 16) | (channel(t.g, k.g) << 8) | channel(t.b, k.b);
}

}  // namespace

int CGradientWidget::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CImageWidget::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    SetTransparent(true);
    return 1;
}

CWidget* CGradientWidget::CreateInstance()
{
    return new (std::nothrow) CGradientWidget();
}

void CGradientWidget::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    // This calls the plain widget's copy and bypasses CImageWidget's, so the image widget's state
    // that a gradient needs has to be copied by hand below.
    CWidget::CopyFrom(other);
    if (!other->IsKindOf(StaticType()))
        return;
    const CGradientWidget* o = static_cast<const CGradientWidget*>(other);
    // The gradient mode travels with these flags, as it occupies their top bits.
    SetDrawFlags(o->GetDrawFlags());
    SetImage(o->GetImage());
    SetColor1(o->m_color1);
    SetColor2(o->m_color2);
}

CKolvarSurface* CGradientWidget::RadialSurface(IKolvarGraphicsContext* context)
{
    IKivoUIResourceProvider* provider = GetResourceProvider();
    if (!provider)
        return nullptr;
    char name[48];
    // The second colour comes first, as in the fill call below. White as colour 1 and black as
    // colour 2 give "radial_gradient_ff000000_ffffffff", 33 characters plus the terminator, which
    // fits the buffer.
    std::snprintf(name, sizeof name, "radial_gradient_%08x_%08x", (unsigned)m_color2, (unsigned)m_color1);
    const CKolvarString key(name);
    if (CKolvarSurface* cached = provider->GetSurface(key, nullptr))
        return cached;
    CKolvarSurface* surface = CKolvarSurface::New();
    if (!surface)
        return nullptr;
    int format = context->GetPixelFormat();
    // A context that reports no positive pixel format gets RGBA8888.
    CKolvarSurfaceDesc desc(kRadialSize, kRadialSize, format > 0 ? format : KE_PIXELFORMAT_RGBA8888);
    if (surface->Create(nullptr, &desc) != 1) {
        // The provider does not know the surface yet, so a failed one is deleted directly.
        delete surface;
        return nullptr;
    }
    surface->FillRadialGradient(m_color2, m_color1, m_radius, nullptr);
    provider->AddSurface(key, surface);
    surface->CreateTexture(GL_RGB, GL_UNSIGNED_BYTE, 0);
    return surface;
}

int CGradientWidget::DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect)
{
    const CKolvarRect saved = context->GetClipRect();
    CKolvarRect clip;
    // Intersects the current clip with the widget's rect, so drawing cannot leave an enclosing
    // clip: 0..100 and 50..150 leave 50..100. The saved clip must be put back before returning.
    clip.Set(saved.left > screenRect.left ? saved.left : screenRect.left,
             saved.top > screenRect.top ? saved.top : screenRect.top,
             saved.right < screenRect.right ? saved.right : screenRect.right,
             saved.bottom < screenRect.bottom ? saved.bottom : screenRect.bottom);
    context->SetClipRect(&clip);
    uint32_t c1 = m_color1, c2 = m_color2;
    // Only the local copies are mixed, so the stored colours survive the fade.
    if (GetDrawFlags() & FADING) {
        c1 = MixWithTint(c1, GetFadeTint());
        c2 = MixWithTint(c2, GetFadeTint());
    }
    const uint32_t mode = GetMode();
    if (mode == VERTICAL) {
        // Equal colours sit on neighbouring corners: vertical pairs the first two arguments,
        // horizontal pairs the first with the last.
        context->FillGradient(c1, c1, c2, c2, &screenRect);
    } else if (mode == HORIZONTAL) {
        context->FillGradient(c1, c2, c2, c1, &screenRect);
    } else if (mode == RADIAL) {
        if (CKolvarSurface* own = GetImage()) {
            context->DrawImageStretched(nullptr, own, nullptr, 0);
        } else if (CKolvarSurface* radial = RadialSurface(context)) {
            context->DrawImageStretched(nullptr, radial, nullptr, 0);
            SetImage(radial);
            // Gives back the reference from RadialSurface, but only after SetImage has received
            // the surface.
            if (IKivoUIResourceProvider* provider = GetResourceProvider())
                provider->ReleaseSurface(radial);
        }
    }
    context->SetClipRect(&saved);
    return 1;
}

CWidget* CGradientWidget::LoadElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                      CWidget* kept)
{
    CGradientWidget* widget = loader->KeptOrNewElement<CGradientWidget>(parent, kept);
    if (!widget)
        return nullptr;
    // A missing or unknown direction leaves the mode alone, so a kept widget retains its earlier
    // one. The comparison is case-sensitive.
    if (const char* dir = XMLNodeFindAttribute(XMLNodeFindChild(node, "dir"), "$value")) {
        if (std::strcmp(dir, "vertical") == 0)
            widget->SetMode(VERTICAL);
        else if (std::strcmp(dir, "horizontal") == 0)
            widget->SetMode(HORIZONTAL);
        else if (std::strcmp(dir, "radial") == 0)
            widget->SetMode(RADIAL);
    }
    // Zero stands for "not given", so an explicit radius of 0 also leaves the current value.
    float radius = XMLNodeGetFloat(XMLNodeFindChild(node, "radius"), "$value", 0.0f);
    if (radius != 0.0f)
        widget->SetRadius(radius);
    if (CKolvarXMLDataNode* colors = XMLNodeFindChild(node, "colors")) {
        uint32_t c = 0;
        if (loader->ReadColorAsIs(XMLNodeFindAttribute(colors, "$color1"), c))
            widget->SetColor1(c);
        if (loader->ReadColorAsIs(XMLNodeFindAttribute(colors, "$color2"), c))
            widget->SetColor2(c);
    }
    float duration = 0.0f;
    int frame = -1;
    if (CKolvarSurface* image = loader->ReadImage(node, "image", &duration, &frame)) {
        // In radial mode this image is drawn in place of a generated gradient.
        widget->SetImage(image);
        if (IKivoUIResourceProvider* provider = loader->GetResourceProvider())
            provider->ReleaseSurface(image);
    }
    return widget;
}
