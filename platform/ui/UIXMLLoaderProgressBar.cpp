// The screen-description factory of the progress bar ("progressbar"): its three images, low limit
// and side.
#include "KolvarSurface.h"
#include "ProgressBar.h"
#include "UIXMLLoader.h"

namespace {

// The image of the named child, or null; the loader's reference goes back once the bar holds its
// own.
template <class Setter>
void TakeImage(CUIXMLLoader* loader, CKolvarXMLDataNode* node, const char* child, CProgressBar* bar, Setter set)
{
    float duration = 0.0f;
    int frame = -1;
    CKolvarSurface* image = loader->ReadImage(node, child, &duration, &frame);
    if (!image)
        return;
    (bar->*set)(image);
    if (IKivoUIResourceProvider* provider = loader->GetResourceProvider())
        provider->ReleaseSurface(image);
}

}  // namespace

CWidget* CUIXMLLoader::LoadProgressBarElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                              CWidget* kept)
{
    CProgressBar* bar = kept ? CProgressBar::Cast(kept) : nullptr;
    if (!kept) {
        bar = new (std::nothrow) CProgressBar();
        if (!bar)
            return nullptr;
        CKolvarRect rect;
        if (parent)
            rect = parent->GetLocalRect();
        else
            rect.Set(0, 0, 0, 0);
        bar->Init(loader->GetOwner(), loader->GetResourceProvider(), rect);
        bar->SetTransparent(true);
    }
    if (!bar)
        return nullptr;
    TakeImage(loader, node, "background", bar, &CImageWidget::SetImage);
    TakeImage(loader, node, "progress", bar, &CProgressBar::SetProgressImage);
    TakeImage(loader, node, "progresslow", bar, &CProgressBar::SetProgressLowImage);
    bar->SetLowLimit(XMLNodeGetFloat(XMLNodeFindChild(node, "progresslowlimit"), "$value", bar->GetLowLimit()));
    bar->SetSide(XMLNodeGetInt(XMLNodeFindChild(node, "side"), "$value", bar->GetSide()));
    return bar;
}
