// CImageWidget: draws one image into its screen rect (the whole image, a source rect of it, or the
// current cell of its sprite-frame grid, stepped through over time) and can fade itself and every
// image widget below it in over one second. The base of buttons, frames, gradients and bars.
#pragma once

#include "Widget.h"

class CKolvarSurface;
class IEasingCurve;

class CImageWidget : public CWidget {
    KIVO_WIDGET_TYPE(CImageWidget, Image)

public:
    // Draw flags. 0 alone is a mode of its own: the image unscaled at the top-left corner; any
    // other value without DRAW draws nothing.
    enum : uint32_t {
        DRAW = 0x01,               // stretched to the screen rect
        SKIP_CLIPPED_DRAW = 0x02,  // nothing while the screen rect reaches outside the context
        SKIP_ANIMATION = 0x04,     // the frame animation does not advance
        KEEP_ASPECT = 0x08,        // the largest rect of the frame's aspect, centred
        SKIP_CLIPPING = 0x10,      // drawn with the context's clipping off
        FADING = 0x20              // a fade-in is running
    };

    CImageWidget();
    // Frees nothing: Shutdown first.
    ~CImageWidget() override;

    // Virtual operations added to the widget's, in their fixed order.
    virtual CKolvarSurface* GetImage() const;
    // The provider gets the old image back and one reference of the new one (null allowed); an old
    // image it does not know is released and deleted here. The current image changes nothing.
    virtual void SetImage(CKolvarSurface* image);

    // A rect is copied and used; null drops it.
    void SetSourceRect(const CKolvarRect* rect);
    // 1 with the explicit rect, else 1 with the current frame's cell of the image; 0 without an
    // image.
    int GetSourceRect(CKolvarRect& out) const;
    uint32_t GetDrawFlags() const { return m_drawFlags; }
    void SetDrawFlags(uint32_t flags) { m_drawFlags = flags; }
    float GetFrameDuration() const { return m_frameDuration; }
    void SetFrameDuration(float seconds) { m_frameDuration = seconds; }
    float GetAnimationTime() const { return m_animationTime; }
    float GetFadeTimeLeft() const { return m_fadeTimeLeft; }
    // Columns × rows of the image's frame grid; 1 without an image, and 1 for a grid whose cell is
    // larger than the image (no whole cell).
    int GetFrameCount() const;
    // 0 while the frame duration is not above 0, else the frame the animation time falls in.
    unsigned GetCurrentFrame() const;
    // Moves the animation to the start of frame n (modulo the frame count).
    void SetFrame(unsigned n);

    // One second of fade-in on a visible widget, then the same for the image widgets below it.
    void FadeIn();
    // Every image widget reached from widget through visible widgets starts its fade-in.
    static void FadeInTree(CWidget* widget);
    // Ends the fade of image and of every image widget below it; their fade tints become opaque.
    static void StopFadeTree(CImageWidget* image);
    static void StopFadeSubtree(CWidget* widget);

    // Overrides.
    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    void Shutdown() override;
    CWidget* CreateInstance() override;
    // Shares the other's image with a reference of its own. An image the provider does not hold is
    // registered with it first under a generated name, so the two holders count their references
    // instead of each deleting it; without a provider the copy gets no image.
    void CopyFrom(const CWidget* other) override;
    int UpdateSelf(float dt) override;
    int DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override;
    void OnVisibilityChanged(bool visible) override;

protected:
    // Empties slot: the provider's reference back, or release and delete an image the provider
    // (which may be null) does not know.
    static void DropSurface(IKivoUIResourceProvider* provider, CKolvarSurface*& slot);
    // Puts image into slot: the same image changes nothing; otherwise the old one is dropped and
    // the provider gives the new one (null allowed) a reference of the widget's own.
    void HoldSurface(CKolvarSurface*& slot, CKolvarSurface* image);
    // As HoldSurface for a copy of another widget's image: an image the provider does not hold
    // only that widget owns, and sharing it would delete it twice, so the slot is emptied instead.
    void ShareSurface(CKolvarSurface*& slot, CKolvarSurface* image);

private:
    void DropImage();

    CKolvarSurface* m_image = nullptr;
    int m_hasSourceRect = 0;
    CKolvarRect m_sourceRect;
    uint32_t m_drawFlags = DRAW;
    float m_frameDuration = 0.0f;
    float m_animationTime = 0.0f;
    float m_fadeTimeLeft = 0.0f;
    IEasingCurve* m_fadeCurve = nullptr;
};
