// The element factories of the alignment, aspect, divider and ratio layouts and of the expandable
// button: each makes its widget (or takes the kept one of a reload) and applies the element's
// properties to it. Fractions become pixels against the loader's reference size.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Alignment.h"
#include "AspectLayout.h"
#include "Divider.h"
#include "Expandable.h"
#include "KolvarGraphicsContext.h"
#include "RatioDivider.h"
#include "UIXMLLoader.h"

namespace {

// The kept widget of a reload as T (it keeps its transparency), else a new T set to transparent;
// null when neither.
template <class T>
T* MakeOrKeep(CUIXMLLoader* loader, CWidget* parent, CWidget* kept, bool transparent)
{
    // A kept widget that is not a T makes the factory return null; LoadElement then destroys it
    // and builds nothing in its place.
    if (kept)
        return T::Cast(kept);
    T* widget = loader->NewElement<T>(parent);
    if (widget)
        widget->SetTransparent(transparent);
    return widget;
}

bool Is(const char* text, const char* value)
{
    return text && std::strcmp(text, value) == 0;
}

// lroundf and floor(0.5 + x) with a saturating conversion: a fraction from a description may be
// anything.
int Round(float v)
{
    // Halves go away from zero here: 2.5 gives 3 and -2.5 gives -3.
    return KE_TruncateToInt(std::round(v));
}

int FloorHalf(float v)
{
    // Halves go upwards here: 2.5 gives 3, but -2.5 gives -2. The two helpers therefore differ
    // only for negative halves, and swapping them can move an edge by a pixel.
    return KE_TruncateToInt(std::floor(0.5f + v));
}

}  // namespace

CWidget* CUIXMLLoader::LoadDividerLayoutElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                                CWidget* kept)
{
    CDivider* divider = MakeOrKeep<CDivider>(loader, parent, kept, true);
    if (!divider)
        return nullptr;
    // Without the attribute the divider's orientation is left as it is. When it is present, a word
    // matched by none of the tests gives 0.
    if (const char* o = XMLNodeFindAttribute(node, "$orientation")) {
        int orientation = 0;
        if (Is(o, "vertical") || Is(o, "top"))
            orientation = CDivider::TOP;
        else if (Is(o, "right"))
            orientation = CDivider::RIGHT;
        else if (Is(o, "bottom"))
            orientation = CDivider::BOTTOM;
        divider->SetOrientation(orientation);
    }
    divider->SetAspect(XMLNodeGetFloat(node, "$aspect", 1.0f));
    // A fraction of the reference width: 0.25 of 1023 is 255.75 and becomes 256 pixels. Zero or
    // absent means no call at all, so a kept divider retains its former limit.
    float maxW = XMLNodeGetFloat(node, "$max_item_width", 0.0f);
    if (maxW != 0.0f)
        divider->SetMaxItemWidth(Round(maxW * (float)loader->GetReferenceWidth()));
    float maxH = XMLNodeGetFloat(node, "$max_item_height", 0.0f);
    if (maxH != 0.0f)
        divider->SetMaxItemHeight(Round(maxH * (float)loader->GetReferenceHeight()));
    return divider;
}

CWidget* CUIXMLLoader::LoadRatioLayoutElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                              CWidget* kept)
{
    CRatioDivider* ratio = MakeOrKeep<CRatioDivider>(loader, parent, kept, true);
    if (!ratio)
        return nullptr;
    // Has to come before the length below is chosen, as that asks the widget for its orientation;
    // without the attribute, the one it already has decides.
    if (const char* o = XMLNodeFindAttribute(node, "$orientation"))
        ratio->SetOrientation(Is(o, "vertical") ? CRatioDivider::VERTICAL : CRatioDivider::HORIZONTAL);
    // The length along which the two items share the space. Both size limits are fractions of it.
    const float L = (float)(ratio->GetOrientation() == CRatioDivider::VERTICAL ? loader->GetReferenceHeight()
                                                                              : loader->GetReferenceWidth());
    ratio->SetRatio(XMLNodeGetFloat(node, "$ratio", 1.0f));
    ratio->SetMinFirstItemSize(FloorHalf(XMLNodeGetFloat(node, "$min_first_item_size", 0.0f) * L));
    // The default is divided by the length because it is multiplied by it again in the next line,
    // which ends near 1e9 pixels, in effect no limit. The test avoids a division by zero when
    // there is no reference size.
    float noLimit = L != 0.0f ? 1e9f / L : 1e9f;
    ratio->SetMaxFirstItemSize(FloorHalf(XMLNodeGetFloat(node, "$max_first_item_size", noLimit) * L));
    return ratio;
}

CWidget* CUIXMLLoader::LoadAspectLayoutElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                               CWidget* kept)
{
    CAspectLayout* aspect = MakeOrKeep<CAspectLayout>(loader, parent, kept, true);
    if (!aspect)
        return nullptr;
    aspect->SetAspect(XMLNodeGetFloat(node, "$aspect", 1.0f));
    aspect->SetPositioning(XMLNodeGetFloat(node, "$positioning", 0.0f));
    // The name is built from the values read back from the widget after they are set. snprintf
    // cuts it to the buffer if the numbers are very long. LoadElement replaces it when the element
    // has a "$name".
    char name[96];
    std::snprintf(name, sizeof name, "aspect(%f,%f)", aspect->GetAspect(), aspect->GetPositioning());
    aspect->SetName(CKolvarString(name));
    return aspect;
}

CWidget* CUIXMLLoader::LoadAnchorLayoutElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                               CWidget* kept)
{
    CAlignment* alignment = MakeOrKeep<CAlignment>(loader, parent, kept, true);
    if (!alignment)
        return nullptr;
    char name[32];
    std::snprintf(name, sizeof name, "alignment(%d)", alignment->GetAlignment());
    alignment->SetName(CKolvarString(name));
    const char* v = XMLNodeFindAttribute(node, "$vertical");
    const char* h = XMLNodeFindAttribute(node, "$horizontal");
    // One vertical and one horizontal flag are added to form the alignment. Anything missing or
    // unknown falls back to top and left, also on a kept widget.
    int flags = Is(v, "center") ? CAlignment::VCENTER
                : Is(v, "scaled") ? CAlignment::VSCALED
                : Is(v, "bottom") ? CAlignment::BOTTOM
                                  : CAlignment::TOP;
    flags += Is(h, "center") ? CAlignment::HCENTER
             : Is(h, "scaled") ? CAlignment::HSCALED
             : Is(h, "right") ? CAlignment::RIGHT
                              : CAlignment::LEFT;
    alignment->SetAlignment(flags);
    float left = 0, top = 0, right = 0, bottom = 0;
    if (CKolvarXMLDataNode* border = XMLNodeFindChild(node, "border-size")) {
        // "$width" and "$height" only supply defaults for the single sides. With "$width" 0.05,
        // "$left" 0.1 and a reference width of 1000, the left border is 100 pixels and the right
        // one 50.
        float w = XMLNodeGetFloat(border, "$width", 0.0f), hh = XMLNodeGetFloat(border, "$height", 0.0f);
        left = XMLNodeGetFloat(border, "$left", w);
        right = XMLNodeGetFloat(border, "$right", w);
        top = XMLNodeGetFloat(border, "$top", hh);
        bottom = XMLNodeGetFloat(border, "$bottom", hh);
    }
    const float W = (float)loader->GetReferenceWidth(), H = (float)loader->GetReferenceHeight();
    // All four are written even without a "border-size" child, so a reload that drops it resets a
    // kept widget's borders to 0.
    alignment->SetBorder(CAlignment::BORDER_LEFT, Round(left * W));
    alignment->SetBorder(CAlignment::BORDER_RIGHT, Round(right * W));
    alignment->SetBorder(CAlignment::BORDER_TOP, Round(top * H));
    alignment->SetBorder(CAlignment::BORDER_BOTTOM, Round(bottom * H));
    return alignment;
}

CWidget* CUIXMLLoader::LoadExpandLayoutElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                               CWidget* kept)
{
    // Unlike the layouts above, a new expandable is made opaque.
    CExpandable* expandable = MakeOrKeep<CExpandable>(loader, parent, kept, false);
    if (!expandable)
        return nullptr;
    CKolvarArray<int> widths, heights;
    const float W = (float)loader->GetReferenceWidth(), H = (float)loader->GetReferenceHeight();
    // Widths and heights go into separate lists in document order, whatever their interleaving. A
    // child without a "$value" still adds a 0, so later presets keep their positions.
    for (CKolvarXMLDataNode* c = XMLNodeFirstChild(node); c; c = XMLNodeNextSibling(c)) {
        const char* name = XMLNodeGetName(c);
        if (Is(name, "width"))
            widths.SetAtGrow(widths.count, FloorHalf(XMLNodeGetFloat(c, "$value", 0.0f) * W));
        else if (Is(name, "height"))
            heights.SetAtGrow(heights.count, FloorHalf(XMLNodeGetFloat(c, "$value", 0.0f) * H));
    }
    expandable->SetPresets(widths, heights);
    if (CKolvarXMLDataNode* t = XMLNodeFindChild(node, "transition-time"))
        expandable->SetTransitionTime(XMLNodeGetFloat(t, "$value", 0.0f));
    return expandable;
}
