// The screen-description factories of the image kinds made of several images: the progress bar
// ("progressbar": three images, low limit and side) and the frame ("frame": background, mask and
// border).
#include "FrameWidget.h"
#include "KolvarSurface.h"
#include "ProgressBar.h"
#include "UIXMLLoader.h"

namespace {

// The image of the named child, if any, to the widget's setter; the loader's reference goes back
// once the widget holds its own.
template <class Widget, class Setter>
void TakeImage(CUIXMLLoader* loader, CKolvarXMLDataNode* node, const char* child, Widget* widget, Setter set)
{
    float duration = 0.0f;
    int frame = -1;
    CKolvarSurface* image = loader->ReadImage(node, child, &duration, &frame);
    if (!image)
        return;
    (widget->*set)(image);
    if (IKivoUIResourceProvider* provider = loader->GetResourceProvider())
        provider->ReleaseSurface(image);
}

}  // namespace

CWidget* CUIXMLLoader::LoadProgressBarElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                              CWidget* kept)
{
    CProgressBar* bar = loader->KeptOrNewElement<CProgressBar>(parent, kept);
    if (!bar)
        return nullptr;
    if (!kept)
        bar->SetTransparent(true);
    TakeImage(loader, node, "background", bar, &CImageWidget::SetImage);
    TakeImage(loader, node, "progress", bar, &CProgressBar::SetProgressImage);
    TakeImage(loader, node, "progresslow", bar, &CProgressBar::SetProgressLowImage);
    bar->SetLowLimit(XMLNodeGetFloat(XMLNodeFindChild(node, "progresslowlimit"), "$value", bar->GetLowLimit()));
    bar->SetSide(XMLNodeGetInt(XMLNodeFindChild(node, "side"), "$value", bar->GetSide()));
    return bar;
}

CWidget* CUIXMLLoader::LoadFrameElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                        CWidget* kept)
{
    CFrameWidget* frame = loader->KeptOrNewElement<CFrameWidget>(parent, kept);
    if (!frame)
        return nullptr;
    if (!kept)
        frame->SetTransparent(true);
    TakeImage(loader, node, "background_image", frame, &CFrameWidget::SetImage);
    TakeImage(loader, node, "mask_image", frame, &CFrameWidget::SetMaskImage);
    TakeImage(loader, node, "border_image", frame, &CFrameWidget::SetBorderImage);
    return frame;
}
