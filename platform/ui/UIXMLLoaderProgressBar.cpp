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
