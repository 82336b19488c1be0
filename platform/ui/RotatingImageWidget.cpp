/*
 * Shows an image turned by an angle that advances with time. UpdateSelf moves the continuous
 * angle, and DrawSelf asks GetDrawnAngle for the value to show, which is where snapping to steps
 * happens. The stored angle is thus not snapped, and small movements between two steps still add
 * up. LoadElement fills a new or kept widget from its XML node through the same setters other
 * callers use.
 */
#include "RotatingImageWidget.h"

#include <cmath>

#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarSurface.h"
#include "UIXMLLoader.h"

namespace {

const float kTwoPi = 6.2831855f;

}  // namespace

CRotatingImageWidget::CRotatingImageWidget()
{
    SetDrawFlags(GetDrawFlags() | SKIP_CLIPPING);
}

void CRotatingImageWidget::SetSteps(int n)
{
    m_step = n > 0 ? kTwoPi / (float)n : 0.0f;
}

int CRotatingImageWidget::GetSteps() const
{
    return m_step > 0.0f ? (int)(kTwoPi / m_step) : 0;
}

float CRotatingImageWidget::GetDrawnAngle() const
{
    if (!(m_step > 0.0f))
        return m_angle;
    // With 8 steps a step is about 0.785, so an angle of -2.0 is 2.55 steps and is drawn at
    // -1.571, two whole steps.
    return m_step * truncf(m_angle / m_step);
}

CWidget* CRotatingImageWidget::CreateInstance()
{
    return new (std::nothrow) CRotatingImageWidget();
}

void CRotatingImageWidget::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CImageWidget::CopyFrom(other);
    if (!other->IsKindOf(StaticType()))
        return;
    const CRotatingImageWidget* o = static_cast<const CRotatingImageWidget*>(other);
    m_speed = o->m_speed;
    m_angle = o->m_angle;
    // The step too: a copied busy indicator keeps its snapping.
    m_step = o->m_step;
}

int CRotatingImageWidget::UpdateSelf(float dt)
{
    m_angle -= dt * m_speed;
    // One turn at most is taken off per update, which keeps the angle within a turn either way as
    // long as dt times speed stays below a full turn.
    if (m_angle > kTwoPi)
        m_angle -= kTwoPi;
    else if (m_angle < -kTwoPi)
        m_angle += kTwoPi;
    return 1;
}

int CRotatingImageWidget::DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect)
{
    CKolvarSurface* image = GetImage();
    if (!image || image->GetWidth() < 1 || image->GetHeight() < 1)
        return 1;
    CKolvarRect source;
    const bool hasSource = GetSourceRect(source) != 0;
    const CKolvarRect saved = context->GetClipRect();
    CKolvarRect clip;
    clip.Set(saved.left > screenRect.left ? saved.left : screenRect.left,
             saved.top > screenRect.top ? saved.top : screenRect.top,
             saved.right < screenRect.right ? saved.right : screenRect.right,
             saved.bottom < screenRect.bottom ? saved.bottom : screenRect.bottom);
    const uint32_t flags = GetDrawFlags();
    // With this flag a widget reaching past any edge of the context is left out whole. The return
    // comes before the clip is changed, so there is nothing to restore.
    if ((flags & SKIP_CLIPPED_DRAW) && (screenRect.left < 0 || screenRect.top < 0 ||
                                         screenRect.right > context->GetWidth() ||
                                         screenRect.bottom > context->GetHeight()))
        return 1;
    // The intersection computed above matters only once SKIP_CLIPPING has been cleared; the
    // constructor sets it.
    context->SetClipRect((flags & SKIP_CLIPPING) ? nullptr : &clip);
    const float a = GetDrawnAngle();
    const int w = screenRect.Width(), h = screenRect.Height();
    int r = 1;
    if (GetBlendColor() == 0xFFFFFFFFu) {
        // The smaller side is passed as the size: a 40 by 30 rect gives 30.
        r = context->DrawImageRotated(screenRect.left, screenRect.top, image, a, w < h ? w : h, KE_BLT_ALPHA);
    } else if (context->GetContextType() == KE_CONTEXT_GLES2) {
        // The tinted rotation exists only on the GLES2 screen; elsewhere a tinted spinner is skipped.
        r = static_cast<CKolvarGraphicsExt_GLES2*>(context)->DrawImageRotatedTinted(
            &screenRect, image, hasSource ? &source : nullptr, a, GetBlendColor(), KE_BLT_ALPHA);
    }
    // The clip is put back before the result is returned, so a failed draw restores it too.
    context->SetClipRect(&saved);
    return r;
}

CWidget* CRotatingImageWidget::LoadElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                           CWidget* kept)
{
    CRotatingImageWidget* widget = loader->KeptOrNewElement<CRotatingImageWidget>(parent, kept);
    if (!widget)
        return nullptr;
    float duration = 0.0f;
    int frame = -1;
    if (CKolvarSurface* image = loader->ReadImage(node, "image", &duration, &frame)) {
        widget->SetImage(image);
        // The release follows SetImage, so the surface is still held while the widget takes it.
        if (IKivoUIResourceProvider* provider = loader->GetResourceProvider())
            provider->ReleaseSurface(image);
    }
    uint32_t colour = 0;
    CKolvarXMLDataNode* blend = XMLNodeFindChild(node, "blend_color");
    if (blend && loader->ReadColorAsIs(XMLNodeFindAttribute(blend, "$value"), colour))
        widget->SetBlendColor(colour);
    // Without this node a new widget keeps the constructor's speed of pi and a kept one its
    // present values; a node lacking "$speed" sets 0 and stops the rotation.
    if (CKolvarXMLDataNode* rotation = XMLNodeFindChild(node, "rotation")) {
        widget->SetSpeed(XMLNodeGetFloat(rotation, "$speed", 0.0f));
        widget->SetAngle(XMLNodeGetFloat(rotation, "$angle", 0.0f));
        widget->SetSteps(XMLNodeGetInt(rotation, "$steps", 0));
    }
    return widget;
}
