// The screen-description factory of the pie widget ("pie"): its colour, segment count and angle.
#include "PieWidget.h"
#include "UIXMLLoader.h"

CWidget* CUIXMLLoader::LoadPieElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                      CWidget* kept)
{
    CPieWidget* pie = kept ? CPieWidget::Cast(kept) : nullptr;
    if (!kept) {
        pie = new (std::nothrow) CPieWidget();
        if (!pie)
            return nullptr;
        CKolvarRect rect;
        if (parent)
            rect = parent->GetLocalRect();
        else
            rect.Set(0, 0, 0, 0);
        pie->Init(loader->GetOwner(), loader->GetResourceProvider(), rect);
        pie->SetTransparent(true);
    }
    if (!pie)
        return nullptr;
    if (CKolvarXMLDataNode* color = XMLNodeFindChild(node, "color")) {
        if (const char* value = XMLNodeFindAttribute(color, "$value"))
            pie->SetColor(loader->ReadColorWithAlpha(value));
    }
    pie->SetSegments(XMLNodeGetInt(XMLNodeFindChild(node, "segments"), "$value", pie->GetSegments()));
    pie->SetAngle(XMLNodeGetFloat(XMLNodeFindChild(node, "angle"), "$value", pie->GetAngle()));
    return pie;
}
