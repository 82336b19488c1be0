// The built-in element types of screen descriptions, in the order the loader registers them, with
// the factory of each and the type record of the class it builds; and the events that only some
// widget kinds take. A widget class brings its factory and its events by filling its own rows.
#include "Bubble.h"
#include "Button.h"
#include "Expandable.h"
#include "GradientWidget.h"
#include "GridLayout.h"
#include "InfiniteList.h"
#include "RotatingImageWidget.h"
#include "SlideArea.h"
#include "Slider.h"
#include "TextWidget.h"
#include "UIXMLLoader.h"
#include "Widget.h"

namespace {

// Row i here belongs to row i of kFactories below: "slider" is index 18 and so is its factory. A
// name inserted, removed or moved has to be matched there at the same index, or element types
// build the wrong widgets.
const char* const kNames[] = {
    "button",         "toggle_button", "image",         "gradient",      "text",          "page_layout",
    "page_button",    "slidearea",     "grid_layout",   "divider_layout", "ratio_layout", "aspect_layout",
    "anchor_layout",  "expand_layout", "frame",         "infinite_list", "running_list",  "web_button",
    "slider",         "progressbar",   "web_view",      "pie",           "rotating_image", "bubble",
};

// Taken from the names and used as the size of the factory table. A surplus factory row then fails
// to compile, while a missing one is filled with zeros, which RegisterFactories skips because its
// create pointer is null.
enum { COUNT = sizeof kNames / sizeof kNames[0] };

}  // namespace

// Hands out two parallel static tables; the caller frees nothing. The type record beside each
// factory is what LoadElement compares with a kept widget's own record before passing that widget
// in, so it has to be the record of the class the factory really builds. Otherwise reloads destroy
// widgets that could have been reused.
int CUIXMLLoader::GetBuiltInFactories(const char* const** names, const CUIElementFactory** factories)
{
    // Built on first use: the records are function-local statics of their own.
    static const CUIElementFactory kFactories[COUNT] = {
        {&CUIXMLLoader::LoadButtonElement, CWidgetTypes::Button()},
        {&CUIXMLLoader::LoadToggleButtonElement, CWidgetTypes::ToggleButton()},
        {&CUIXMLLoader::LoadImageElement, CWidgetTypes::Image()},
        {&CGradientWidget::LoadElement, CWidgetTypes::Gradient()},
        {&CUIXMLLoader::LoadTextElement, CWidgetTypes::TextWidget()},
        {&CUIXMLLoader::LoadPageLayoutElement, CWidgetTypes::PageView()},
        {&CUIXMLLoader::LoadPageButtonElement, CWidgetTypes::PageButton()},
        {&CUIXMLLoader::LoadSlideAreaElement, CWidgetTypes::SlideArea()},
        {&CUIXMLLoader::LoadGridLayoutElement, CWidgetTypes::GridLayout()},
        {&CUIXMLLoader::LoadDividerLayoutElement, CWidgetTypes::Divider()},
        {&CUIXMLLoader::LoadRatioLayoutElement, CWidgetTypes::RatioDivider()},
        {&CUIXMLLoader::LoadAspectLayoutElement, CWidgetTypes::AspectLayout()},
        {&CUIXMLLoader::LoadAnchorLayoutElement, CWidgetTypes::Alignment()},
        {&CUIXMLLoader::LoadExpandLayoutElement, CWidgetTypes::Expandable()},
        {&CUIXMLLoader::LoadFrameElement, CWidgetTypes::Frame()},
        {&CUIXMLLoader::LoadInfiniteListElement, CWidgetTypes::InfiniteList()},
        {&CUIXMLLoader::LoadRunningListElement, CWidgetTypes::RunningList()},
        {&CUIXMLLoader::LoadWebButtonElement, CWidgetTypes::WebButton()},
        {&CUIXMLLoader::LoadSliderElement, CWidgetTypes::Slider()},
        {&CUIXMLLoader::LoadProgressBarElement, CWidgetTypes::ProgressBar()},
        {&CUIXMLLoader::LoadWebViewElement, CWidgetTypes::WebView()},
        {&CUIXMLLoader::LoadPieElement, CWidgetTypes::Pie()},
        {&CRotatingImageWidget::LoadElement, CWidgetTypes::RotatingImage()},
        {&CBubble::LoadElement, CWidgetTypes::Bubble()},
    };
    *names = kNames;
    *factories = kFactories;
    // The number of rows in both tables, which RegisterFactories uses as its loop limit.
    return COUNT;
}

// Each row joins an event name, the widget kind that takes it and a function that stores the
// handler. The casts in the rows do not test the type themselves: they rely on BindEvents asking
// IsKindOf with the row's kind first. The kind is given as a function, called for the record only
// when a row's event name matches. Through IsKindOf a row also serves kinds derived from the one
// named, so a derived widget needs rows only for events of its own.
int CUIXMLLoader::GetEventBindings(const CUIEventBinding** bindings)
{
    // Rows, as each widget class lands: "onvaluechanged" (slider), "onclick" (button),
    // "onloaditem", "onforgetitem", "onloaditembatch", "onloadgroup" (infinite_list),
    // "onbeginexpand", "onendexpand" (expandable), "onbeginscroll", "onendscroll" (slide_area),
    // "onchanged", "onfinished" (text_widget).
    static const CUIEventBinding kBindings[] = {
        {"onclick", &CWidgetTypes::Button,
         [](CWidget* w, const WidgetEventHandler& h) { static_cast<CButton*>(w)->SetOnClick(h); }},
        {"onbeginexpand", &CWidgetTypes::Expandable,
         [](CWidget* w, const WidgetEventHandler& h) { static_cast<CExpandable*>(w)->SetOnBeginExpand(h); }},
        {"onendexpand", &CWidgetTypes::Expandable,
         [](CWidget* w, const WidgetEventHandler& h) { static_cast<CExpandable*>(w)->SetOnEndExpand(h); }},
        {"onloaditem", &CInfiniteList::StaticType, &CInfiniteList::BindOnLoadItem},
        {"onforgetitem", &CInfiniteList::StaticType, &CInfiniteList::BindOnForgetItem},
        {"onloaditembatch", &CInfiniteList::StaticType, &CInfiniteList::BindOnLoadItemBatch},
        {"onloadgroup", &CInfiniteList::StaticType, &CInfiniteList::BindOnLoadGroup},
        {"onbeginscroll", &CSlideArea::StaticType, &CSlideArea::BindOnBeginScroll},
        {"onendscroll", &CSlideArea::StaticType, &CSlideArea::BindOnEndScroll},
        {"onvaluechanged", &CSlider::StaticType, &CSlider::BindOnValueChanged},
        {"onchanged", &CTextWidget::StaticType, &CTextWidget::BindOnChanged},
        {"onfinished", &CTextWidget::StaticType, &CTextWidget::BindOnFinished},
        {nullptr, nullptr, nullptr},
    };
    *bindings = kBindings;
    // One less than the array size, leaving out the row of nulls at the end. BindEvents loops by
    // this count and calls through the function pointers, so counting that row would let it reach
    // a null kind.
    return (int)(sizeof kBindings / sizeof kBindings[0]) - 1;
}

CWidget* CUIXMLLoader::LoadWebViewElement(CUIXMLLoader*, CKolvarXMLDataNode*, CWidget*, CWidget*)
{
    return nullptr;
}
