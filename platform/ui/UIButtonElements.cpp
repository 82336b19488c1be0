// The element factories of the image widget, the button kinds (web button included) and the page
// view, and the button properties they share: each makes its widget (or takes the kept one of a
// reload) and applies the element's properties to it.
#include "Button.h"
#include "ImageWidget.h"
#include "KolvarSurface.h"
#include "PageButton.h"
#include "PageView.h"
#include "ToggleButton.h"
#include "Transition.h"
#include "UIXMLLoader.h"
#include "WebButton.h"

namespace {

// The image of the child element to the widget, and the loader's reference back to the provider.
bool TakeImage(CUIXMLLoader* loader, CImageWidget* widget, CKolvarXMLDataNode* node, float* duration,
               int* frame)
{
    // ReadImage writes duration and frame only when it finds an image, so on a false return the
    // caller's preset values stand.
    CKolvarSurface* image = loader->ReadImage(node, "image", duration, frame);
    if (!image)
        return false;
    widget->SetImage(image);
    // Given back only after SetImage, so the surface is not released before the widget has
    // received it.
    if (IKivoUIResourceProvider* provider = loader->GetResourceProvider())
        provider->ReleaseSurface(image);
    return true;
}

void ReadBlendColor(CUIXMLLoader* loader, CWidget* widget, CKolvarXMLDataNode* node)
{
    uint32_t colour = 0;
    CKolvarXMLDataNode* blend = XMLNodeFindChild(node, "blend_color");
    // The value is taken without adding alpha: "FF8000" gives 0x00FF8000. Without the element or a
    // readable colour the widget keeps its present blend colour.
    if (blend && loader->ReadColorAsIs(XMLNodeFindAttribute(blend, "$value"), colour))
        widget->SetBlendColor(colour);
}

// Shared by the button factories: T picks the class, and everything common is read by
// ReadButtonAttributes. When a kept widget does not cast to T the result is null, and LoadElement
// then destroys the kept one and adds nothing.
template <class T>
CWidget* LoadButtonKind(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent, CWidget* kept)
{
    T* button = kept ? T::Cast(kept) : loader->NewElement<T>(parent);
    if (!button)
        return nullptr;
    loader->ReadButtonAttributes(node, button);
    return button;
}

}  // namespace

// Applies the settings common to the button kinds. Children such as "cancellable" or "hitarea" are
// optional, and each read falls back to the button's current value, so a button kept over a reload
// changes only where the description says so.
void CUIXMLLoader::ReadButtonAttributes(CKolvarXMLDataNode* node, CButton* button)
{
    if (!node || !button)
        return;
    button->SetTransparent(false);
    // The flag is only ever added here; a kept button that already has it does not lose it when
    // the attribute is missing or 0.
    if (XMLNodeGetInt(node, "$keep_aspect", 0) != 0)
        button->SetDrawFlags(button->GetDrawFlags() | CImageWidget::KEEP_ASPECT);
    float duration = 0.0f;
    int frame = -1;
    if (TakeImage(this, button, node, &duration, &frame))
        button->SetFrameDuration(duration);
    ReadBlendColor(this, button, node);
    // A frame of 0 or more picks one still picture, so animation is switched off with it. The
    // order matters: the image with its frame grid is in place before the frame is selected.
    if (frame >= 0) {
        button->SetFrame((unsigned)frame);
        button->SetDrawFlags(button->GetDrawFlags() | CImageWidget::SKIP_ANIMATION);
    }
    if (CKolvarXMLDataNode* c = XMLNodeFindChild(node, "cancellable"))
        button->SetCancellable(XMLNodeGetInt(c, "$value", button->IsCancellable() ? 1 : 0) != 0);
    if (CKolvarXMLDataNode* l = XMLNodeFindChild(node, "layout_widgets"))
        button->ApplyLayoutWidgets(XMLNodeGetInt(l, "$value", button->GetLayoutWidgets() ? 1 : 0) != 0);
    if (CKolvarXMLDataNode* h = XMLNodeFindChild(node, "hitarea")) {
        button->SetHitAreaSize(XMLNodeGetFloat(h, "$size", button->GetHitAreaSize()));
        button->SetHitAreaExtra(XMLNodeGetFloat(h, "$extra", button->GetHitAreaExtra()));
    }
    if (CKolvarXMLDataNode* d = XMLNodeFindChild(node, "clickdelay"))
        button->SetClickDelay(XMLNodeGetFloat(d, "$value", button->GetClickDelay()));
}

CWidget* CUIXMLLoader::LoadButtonElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                         CWidget* kept)
{
    return LoadButtonKind<CButton>(loader, node, parent, kept);
}

CWidget* CUIXMLLoader::LoadToggleButtonElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node,
                                               CWidget* parent, CWidget* kept)
{
    return LoadButtonKind<CToggleButton>(loader, node, parent, kept);
}

CWidget* CUIXMLLoader::LoadImageElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                        CWidget* kept)
{
    CImageWidget* image = kept ? CImageWidget::Cast(kept) : loader->NewElement<CImageWidget>(parent);
    if (!image)
        return nullptr;
    // Only a new image is made transparent; a kept one holds on to the setting it had.
    if (!kept)
        image->SetTransparent(true);
    // Flags are collected in this local copy and written once at the end, so a draw flag set on
    // the widget in between would be overwritten by SetDrawFlags below.
    uint32_t flags = image->GetDrawFlags();
    float duration = 0.0f;
    int frame = -1;
    TakeImage(loader, image, node, &duration, &frame);
    // Set even without an image, in which case the duration is the 0 preset above.
    image->SetFrameDuration(duration);
    if (frame >= 0) {
        image->SetFrame((unsigned)frame);
        flags |= CImageWidget::SKIP_ANIMATION;
    }
    static const struct {
        const char* child;
        uint32_t flag;
    } kFlagChildren[] = {
        {"skip_clipped_draw", CImageWidget::SKIP_CLIPPED_DRAW},
        {"skip_clipping", CImageWidget::SKIP_CLIPPING},
        {"skip_animation", CImageWidget::SKIP_ANIMATION},
    };
    // Each child present sets or clears its flag, and an absent one leaves it alone. This runs
    // after the "$frame" handling, so "skip_animation" with value 0 turns animation back on for an
    // image that starts at a fixed frame.
    for (const auto& f : kFlagChildren) {
        if (CKolvarXMLDataNode* c = XMLNodeFindChild(node, f.child)) {
            if (XMLNodeGetInt(c, "$value", 0) != 0)
                flags |= f.flag;
            else
                flags &= ~f.flag;
        }
    }
    // Overrides a frame chosen by "$frame" on the image child, but unlike it does not touch
    // SKIP_ANIMATION.
    if (CKolvarXMLDataNode* a = XMLNodeFindChild(node, "animation_frame"))
        image->SetFrame((unsigned)XMLNodeGetInt(a, "$value", 0));
    if (XMLNodeGetInt(node, "$keep_aspect", 0) != 0)
        flags |= CImageWidget::KEEP_ASPECT;
    ReadBlendColor(loader, image, node);
    image->SetDrawFlags(flags);
    return image;
}

CWidget* CUIXMLLoader::LoadPageButtonElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                             CWidget* kept)
{
    CPageButton* button = CPageButton::Cast(LoadButtonKind<CPageButton>(loader, node, parent, kept));
    if (!button)
        return nullptr;
    // The two attributes are independent: a target may give a widget name, a page or both, and a
    // missing one leaves the button's present value.
    if (CKolvarXMLDataNode* target = XMLNodeFindChild(node, "target")) {
        if (const char* name = XMLNodeFindAttribute(target, "$name"))
            button->SetTarget(CKolvarString(name));
        if (const char* page = XMLNodeFindAttribute(target, "$page"))
            button->SetPageName(CKolvarString(page));
    }
    return button;
}

CWidget* CUIXMLLoader::LoadWebButtonElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                            CWidget* kept)
{
    CWebButton* button = CWebButton::Cast(LoadButtonKind<CWebButton>(loader, node, parent, kept));
    if (!button)
        return nullptr;
    if (const char* url = XMLNodeFindAttribute(XMLNodeFindChild(node, "target"), "$url"))
        button->SetUrl(CKolvarString(url));
    return button;
}

CWidget* CUIXMLLoader::LoadPageLayoutElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                             CWidget* kept)
{
    CPageView* view = kept ? CPageView::Cast(kept) : loader->NewElement<CPageView>(parent);
    if (!view)
        return nullptr;
    if (!kept)
        view->SetTransparent(true);
    int limit = XMLNodeGetInt(XMLNodeFindChild(node, "history"), "$max-size", 0);
    // Transitions are read only for a view with a positive history size; with "max-size" absent or
    // 0 any transition children are ignored.
    if (limit > 0) {
        view->SetHistoryMaxSize(limit);
        CKolvarXMLDataNode* first = XMLNodeFindChild(node, "transition");
        // ReadTransition searches from the first transition element onwards, so "in" and "out" may
        // stand in either order, and one that is missing is simply not added.
        for (const char* type : {"in", "out"}) {
            if (CTransition* t = first ? loader->ReadTransition(first, type) : nullptr)
                view->AddTransition(t);
        }
    }
    return view;
}
