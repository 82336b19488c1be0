// The screen-description factory of the pie widget ("pie"): its colour, segment count and angle.
#include "PieWidget.h"
#include "UIXMLLoader.h"

CWidget* CUIXMLLoader::LoadPieElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                      CWidget* kept)
{
    CPieWidget* pie = loader->KeptOrNewElement<CPieWidget>(parent, kept);
    if (!pie)
        return nullptr;
    // Only a new pie gets the flag; a kept one holds on to its own setting.
    if (!kept)
        pie->SetTransparent(true);
    // The colour changes only when both the child and its "$value" exist. Segments and angle
    // instead pass the pie's current values as the defaults for a missing attribute.
    if (CKolvarXMLDataNode* color = XMLNodeFindChild(node, "color")) {
        if (const char* value = XMLNodeFindAttribute(color, "$value"))
            pie->SetColor(loader->ReadColorWithAlpha(value));
    }
    pie->SetSegments(XMLNodeGetInt(XMLNodeFindChild(node, "segments"), "$value", pie->GetSegments()));
    pie->SetAngle(XMLNodeGetFloat(XMLNodeFindChild(node, "angle"), "$value", pie->GetAngle()));
    return pie;
}
