// The image widget: image ownership through the resource provider, drawing by the draw flags,
// sprite-frame animation and the one-second fade-in.
#include "ImageWidget.h"

#include <cmath>
#include <cstdio>

#include "EasingCurve.h"
#include "KolvarGraphicsContext.h"
#include "KolvarSurface.h"

namespace {

const float kFadeSeconds = 1.0f;
// Frame arithmetic in float: n × duration ÷ duration may come out a hair below n, which must still
// read as frame n.
const float kFrameEpsilon = 1e-4f;

// GetFrameRect's rule: a grid of one cell, or none, gives the whole image for every frame.
bool HasFrameGrid(const CKolvarSurface* image)
{
    const int columns = image->GetFrameColumns(), rows = image->GetFrameRows();
    return columns > 0 && rows > 0 && !(columns == 1 && rows == 1);
}

}  // namespace

CImageWidget::CImageWidget()
{
    m_sourceRect.Set(0, 0, 0, 0);
}

CImageWidget::~CImageWidget() {}

CKolvarSurface* CImageWidget::GetImage() const
{
    return m_image;
}

void CImageWidget::DropSurface(IKivoUIResourceProvider* provider, CKolvarSurface*& slot)
{
    CKolvarSurface* held = slot;
    slot = nullptr;
    if (!held)
        return;
    if (provider && provider->ReleaseSurface(held) != 0)
        return;
    held->Release();
    delete held;
}

void CImageWidget::HoldSurface(CKolvarSurface*& slot, CKolvarSurface* image)
{
    if (image == slot)
        return;
    IKivoUIResourceProvider* provider = GetResourceProvider();
    DropSurface(provider, slot);
    if (provider)
        provider->AddRefSurface(image);
    slot = image;
}

void CImageWidget::ShareSurface(CKolvarSurface*& slot, CKolvarSurface* image)
{
    if (image == slot)
        return;
    IKivoUIResourceProvider* provider = GetResourceProvider();
    DropSurface(provider, slot);
    if (image && provider && provider->AddRefSurface(image) != 0)
        slot = image;
}

void CImageWidget::DropImage()
{
    if (m_image)
        DropSurface(GetResourceProvider(), m_image);
}

void CImageWidget::SetImage(CKolvarSurface* image)
{
    if (image == m_image)
        return;
    if (IKivoUIResourceProvider* provider = GetResourceProvider())
        provider->AddRefSurface(image);
    DropImage();
    m_image = image;
}

void CImageWidget::SetSourceRect(const CKolvarRect* rect)
{
    if (rect) {
        m_sourceRect = *rect;
        m_hasSourceRect = 1;
    } else {
        m_hasSourceRect = 0;
    }
}

int CImageWidget::GetSourceRect(CKolvarRect& out) const
{
    if (m_hasSourceRect) {
        out = m_sourceRect;
        return 1;
    }
    if (!m_image)
        return 0;
    m_image->GetFrameRect((int)GetCurrentFrame(), &out);
    return 1;
}

int CImageWidget::GetFrameCount() const
{
    if (!m_image)
        return 1;
    int count = m_image->GetFrameColumns() * m_image->GetFrameRows();
    return count > 0 ? count : 1;
}

unsigned CImageWidget::GetCurrentFrame() const
{
    if (!(m_frameDuration > 0.0f))
        return 0;
    float whole = std::floor(m_animationTime / m_frameDuration + kFrameEpsilon);
    if (!(whole > 0.0f))
        return 0;
    return (unsigned)std::fmod(whole, (float)GetFrameCount());
}

void CImageWidget::SetFrame(unsigned n)
{
    m_animationTime = m_frameDuration * (float)(n % (unsigned)GetFrameCount());
}

// ---- fades ----

void CImageWidget::FadeIn()
{
    if (!IsVisible())
        return;
    m_fadeTimeLeft = kFadeSeconds;
    m_drawFlags |= FADING;
    CKolvarArray<CWidget*>& children = GetChildren();
    for (int i = 0; i < children.count; ++i)
        FadeInTree(children.data[i]);
}

void CImageWidget::FadeInTree(CWidget* widget)
{
    if (!widget || !widget->IsVisible())
        return;
    if (CImageWidget* image = Cast(widget)) {
        image->FadeIn();  // goes on through its children itself
        return;
    }
    CKolvarArray<CWidget*>& children = widget->GetChildren();
    for (int i = 0; i < children.count; ++i)
        FadeInTree(children.data[i]);
}

void CImageWidget::StopFadeTree(CImageWidget* image)
{
    if (!image)
        return;
    image->m_fadeTimeLeft = 0.0f;
    image->m_drawFlags &= ~FADING;
    image->SetFadeTint(0xFFFFFFFFu);
    CKolvarArray<CWidget*>& children = image->GetChildren();
    for (int i = 0; i < children.count; ++i)
        StopFadeSubtree(children.data[i]);
}

void CImageWidget::StopFadeSubtree(CWidget* widget)
{
    if (!widget)
        return;
    if (CImageWidget* image = Cast(widget)) {
        StopFadeTree(image);  // goes on through its children itself
        return;
    }
    CKolvarArray<CWidget*>& children = widget->GetChildren();
    for (int i = 0; i < children.count; ++i)
        StopFadeSubtree(children.data[i]);
}

// ---- widget overrides ----

int CImageWidget::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CWidget::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    m_hasSourceRect = 0;
    SetTransparent(true);
    m_image = nullptr;
    delete m_fadeCurve;
    m_fadeCurve = nullptr;
    m_fadeTimeLeft = 0.0f;
    m_frameDuration = 0.0f;
    m_animationTime = 0.0f;
    return 1;
}

void CImageWidget::Shutdown()
{
    DropImage();
    delete m_fadeCurve;
    m_fadeCurve = nullptr;
    CWidget::Shutdown();
}

CWidget* CImageWidget::CreateInstance()
{
    return new (std::nothrow) CImageWidget();
}

void CImageWidget::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CWidget::CopyFrom(other);
    const CImageWidget* source = Cast(const_cast<CWidget*>(other));
    if (!source)
        return;
    m_hasSourceRect = source->m_hasSourceRect;
    m_sourceRect = source->m_sourceRect;
    CKolvarSurface* image = source->m_image;
    IKivoUIResourceProvider* provider = GetResourceProvider();
    if (image && image != m_image) {
        if (!provider) {
            image = nullptr;
        } else if (provider->AddRefSurface(image) != 0) {
            CKolvarSurface* probe = image;
            provider->ReleaseSurface(probe);  // the source's reference keeps it alive
        } else {
            // The source owns the image alone: the provider takes that ownership as the source's
            // reference, and the copy takes one of its own below.
            static unsigned s_copies = 0;
            char name[48];
            std::snprintf(name, sizeof name, "<image widget copy %u>", ++s_copies);
            provider->AddSurface(CKolvarString(name), image);
        }
    }
    SetImage(image);
    m_frameDuration = source->m_frameDuration;
    SetFrame(source->GetCurrentFrame());
    m_drawFlags = source->m_drawFlags;
}

int CImageWidget::UpdateSelf(float dt)
{
    if (m_frameDuration > 0.0f && !(m_drawFlags & SKIP_ANIMATION) && m_image) {
        m_animationTime += dt;
        float cycle = (float)GetFrameCount() * m_frameDuration;
        if (m_animationTime > cycle) {
            m_animationTime -= cycle;
            if (m_animationTime > cycle)
                m_animationTime = 0.0f;
        }
    }
    if (m_fadeTimeLeft > 0.0f && (m_drawFlags & FADING)) {
        if (!m_fadeCurve)
            m_fadeCurve = CEasingCurveLinear::Create(0, nullptr);
        m_fadeTimeLeft -= dt;
        if (m_fadeTimeLeft > 0.0f) {
            float eased = m_fadeCurve ? m_fadeCurve->Evaluate(m_fadeTimeLeft) : m_fadeTimeLeft;
            float a = std::floor((1.0f - eased) * 255.0f + 0.5f);
            uint32_t alpha = a <= 0.0f ? 0u : a >= 255.0f ? 255u : (uint32_t)a;
            SetFadeTint((GetFadeTint() & 0x00FFFFFFu) | (alpha << 24));
        } else {
            m_drawFlags &= ~FADING;
            SetFadeTint(0xFFFFFFFFu);
        }
    }
    return 1;
}

int CImageWidget::DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect)
{
    if (!m_image || !context)
        return 1;
    const int imageWidth = m_image->GetWidth(), imageHeight = m_image->GetHeight();
    if (imageWidth <= 0 || imageHeight <= 0)
        return 1;
    // GetSourceRect's rectangle, without its calls: this runs for every picture of every frame.
    // A picture of one frame is that frame whatever the animation's time; one without a frame
    // grid is its whole image, which the stretched draws are given as no rectangle at all (the
    // same quad, without converting a rectangle that covers the image).
    CKolvarRect sourceRect;
    bool whole = false;
    if (m_hasSourceRect) {
        sourceRect = m_sourceRect;
    } else if (HasFrameGrid(m_image)) {
        m_image->GetFrameRect(m_frameDuration > 0.0f && GetFrameCount() > 1 ? (int)GetCurrentFrame() : 0,
                              &sourceRect);
    } else {
        sourceRect.left = sourceRect.top = 0;
        sourceRect.right = imageWidth;
        sourceRect.bottom = imageHeight;
        whole = true;
    }
    const CKolvarRect* source = &sourceRect;
    const CKolvarRect* stretchedSource = whole ? nullptr : source;
    if ((m_drawFlags & SKIP_CLIPPED_DRAW) &&
        (screenRect.left < 0 || screenRect.top < 0 || screenRect.right > context->GetWidth() ||
         screenRect.bottom > context->GetHeight()))
        return 1;
    const CKolvarRect kept = context->GetClipRect();
    // A stretched draw covers exactly its rectangle, as a quad on the GL screen and cut to it on
    // a software surface: when that lies inside the clip already set, a clip of its own would
    // change no pixel, and the scissor stays.
    const bool ownClip = !((m_drawFlags & (DRAW | KEEP_ASPECT)) == DRAW && screenRect.left >= kept.left &&
                           screenRect.top >= kept.top && screenRect.right <= kept.right &&
                           screenRect.bottom <= kept.bottom);
    if (ownClip) {
        CKolvarRect clip;
        clip.left = kept.left > screenRect.left ? kept.left : screenRect.left;
        clip.top = kept.top > screenRect.top ? kept.top : screenRect.top;
        clip.right = kept.right < screenRect.right ? kept.right : screenRect.right;
        clip.bottom = kept.bottom < screenRect.bottom ? kept.bottom : screenRect.bottom;
        context->SetClipRect((m_drawFlags & SKIP_CLIPPING) ? nullptr : &clip);
    }

    int r = 1;
    if (m_drawFlags == 0) {
        r = context->DrawImage(screenRect.left, screenRect.top, m_image, source, KE_BLT_ALPHA);
    } else if (!(m_drawFlags & DRAW)) {
        // nothing
    } else if (m_drawFlags & KEEP_ASPECT) {
        int fw = m_image->GetFrameWidth() > 0 ? m_image->GetFrameWidth() : m_image->GetWidth();
        int fh = m_image->GetFrameHeight() > 0 ? m_image->GetFrameHeight() : m_image->GetHeight();
        CKolvarRect fitted = screenRect;
        if (fitted.FitAspect((float)fw / (float)fh, 0.5f))
            r = context->DrawImageStretched(&fitted, m_image, source, KE_BLT_ALPHA);
    } else if (m_drawFlags & FADING) {
        r = context->DrawImageStretchedTinted(&screenRect, m_image, stretchedSource, GetFadeTint(),
                                              KE_BLT_ALPHA | KE_BLT_COLORIZE);
    } else {
        uint32_t blend = GetBlendColor();
        if (blend == 0xFFFFFFFFu)
            r = context->DrawImageStretched(&screenRect, m_image, stretchedSource, KE_BLT_ALPHA);
        else if (blend >> 24)
            r = context->DrawImageStretchedTinted(&screenRect, m_image, stretchedSource, blend,
                                                  KE_BLT_ALPHA);
    }
    if (ownClip)
        context->SetClipRect(&kept);
    return r;
}

void CImageWidget::OnVisibilityChanged(bool visible)
{
    if (!visible)
        StopFadeTree(this);
    CWidget::OnVisibilityChanged(visible);
}
