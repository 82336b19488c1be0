/*
 * Builds one linked record per widget kind and answers kind queries by walking the links. Each
 * accessor hands its base's record to the constructor, which stores it through Init; IsDerivedFrom
 * then climbs from a record towards the root, whose base is null.
 */
#include "WidgetType.h"

void CWidgetType::Init(const CWidgetType* base, const CKolvarString& name)
{
    // Only the pointer is kept, so the base record must outlive this one.
    m_base = base;
    m_name = CKolvarHashKey(name);
}

bool CWidgetType::IsDerivedFrom(const CWidgetType* record, const CWidgetType* type)
{
    // The loop dereferences type; a null record needs no check, as the loop then never runs.
    if (!type)
        return false;
    for (const CWidgetType* r = record; r; r = r->m_base) {
        // Button against image: the button record differs, the next one up has base widget and
        // name "image", so the answer is true.
        if (r->m_base == type->m_base && r->m_name == type->m_name)
            return true;
    }
    return false;
}

// Function-local statics: each record is built once, on first use, after its base (the base's
// accessor runs inside the initialiser), and the construction is guarded against races.
#define KIVO_RECORD(Accessor, BaseCall, text)           \
    const CWidgetType* CWidgetTypes::Accessor()         \
    {                                                   \
        static const CWidgetType record(BaseCall, text); \
        return &record;                                 \
    }

// A base argument must never lead back to its own accessor, since re-entering a static's
// initialiser is undefined.
KIVO_RECORD(Widget, nullptr, "widget")
KIVO_RECORD(Image, Widget(), "image")
KIVO_RECORD(Button, Image(), "button")
KIVO_RECORD(ToggleButton, Button(), "toggle_button")
KIVO_RECORD(PageButton, ToggleButton(), "page_button")
KIVO_RECORD(WebButton, Button(), "web_button")
KIVO_RECORD(Expandable, Button(), "expandable")
KIVO_RECORD(Bubble, Button(), "bubble")
KIVO_RECORD(Frame, Image(), "frame")
KIVO_RECORD(Gradient, Image(), "gradient")
KIVO_RECORD(ProgressBar, Image(), "progressbar")
KIVO_RECORD(RotatingImage, Image(), "rotating_image")
KIVO_RECORD(Layout, Widget(), "layout")
KIVO_RECORD(SlideArea, Layout(), "slide_area")
KIVO_RECORD(GridLayout, SlideArea(), "grid_layout")
KIVO_RECORD(InfiniteList, GridLayout(), "infinite_list")
KIVO_RECORD(RunningList, GridLayout(), "running_list")
KIVO_RECORD(PageView, Layout(), "page_layout")
KIVO_RECORD(Alignment, Layout(), "alignment")
KIVO_RECORD(AspectLayout, Layout(), "aspect_layout")
KIVO_RECORD(Divider, Layout(), "divider")
KIVO_RECORD(RatioDivider, Layout(), "ratio_divider_layout")
KIVO_RECORD(Pie, Widget(), "pie")
KIVO_RECORD(Slider, Widget(), "slider")
KIVO_RECORD(TextWidget, Widget(), "text_widget")
KIVO_RECORD(WebView, Widget(), "web_view")
