// CWidgetType: the toolkit's own type record of a widget class {base record, hashed type name}, on
// which CWidget::IsKindOf, the checked casts and the ancestor lookups stand. CWidgetTypes holds the
// one record of every class; KIVO_WIDGET_TYPE gives a class its StaticType, GetType and Cast.
#pragma once

#include "KolvarHashKey.h"

class CWidgetType {
public:
    CWidgetType() = default;
    CWidgetType(const CWidgetType* base, const char* name) { Init(base, name); }

    void Init(const CWidgetType* base, const CKolvarString& name);
    const CWidgetType* GetBase() const { return m_base; }
    const CKolvarHashKey& GetName() const { return m_name; }

    // True when record or one of its bases equals type. Records compare by content (base pointer,
    // hash and name text), so two records built apart for the same class and base are equal.
    static bool IsDerivedFrom(const CWidgetType* record, const CWidgetType* type);

private:
    const CWidgetType* m_base = nullptr;
    CKolvarHashKey m_name;
};

// The records of every widget kind, each built on first use after the records of its bases. The
// comment gives the screen-description element type that builds the kind.
class CWidgetTypes {
public:
    static const CWidgetType* Widget();         // "widget", no base; no element type
    static const CWidgetType* Image();          // "image" < widget; "image"
    static const CWidgetType* Button();         // "button" < image; "button"
    static const CWidgetType* ToggleButton();   // "toggle_button" < button; "toggle_button"
    static const CWidgetType* PageButton();     // "page_button" < toggle_button; "page_button"
    static const CWidgetType* WebButton();      // "web_button" < button; "web_button"
    static const CWidgetType* Expandable();     // "expandable" < button; "expand_layout"
    static const CWidgetType* Bubble();         // "bubble" < button; "bubble"
    static const CWidgetType* Frame();          // "frame" < image; "frame"
    static const CWidgetType* Gradient();       // "gradient" < image; "gradient"
    static const CWidgetType* ProgressBar();    // "progressbar" < image; "progressbar"
    static const CWidgetType* RotatingImage();  // "rotating_image" < image; "rotating_image"
    static const CWidgetType* Layout();         // "layout" < widget; no element type
    static const CWidgetType* SlideArea();      // "slide_area" < layout; "slidearea"
    static const CWidgetType* GridLayout();     // "grid_layout" < slide_area; "grid_layout"
    static const CWidgetType* InfiniteList();   // "infinite_list" < grid_layout; "infinite_list"
    static const CWidgetType* RunningList();    // "running_list" < grid_layout; "running_list"
    static const CWidgetType* PageView();       // "page_layout" < layout; "page_layout"
    static const CWidgetType* Alignment();      // "alignment" < layout; "anchor_layout"
    static const CWidgetType* AspectLayout();   // "aspect_layout" < layout; "aspect_layout"
    static const CWidgetType* Divider();        // "divider" < layout; "divider_layout"
    static const CWidgetType* RatioDivider();   // "ratio_divider_layout" < layout; "ratio_layout"
    static const CWidgetType* Pie();            // "pie" < widget; "pie"
    static const CWidgetType* Slider();         // "slider" < widget; "slider"
    static const CWidgetType* TextWidget();     // "text_widget" < widget; "text"
    static const CWidgetType* WebView();        // "web_view" < widget; "web_view" (builds nothing)
};

// Inside the class body of every widget class derived from CWidget, e.g.
//   class CButton : public CImageWidget { KIVO_WIDGET_TYPE(CButton, Button) ... };
// StaticType() is the class's record, GetType() reports it, Cast(widget) is the widget as that
// class when it is of that kind (or derived from it), else null. It leaves the class public.
#define KIVO_WIDGET_TYPE(Class, Record)                                                \
public:                                                                                \
    static const CWidgetType* StaticType() { return CWidgetTypes::Record(); }          \
    const CWidgetType* GetType() const override { return StaticType(); }               \
    static Class* Cast(CWidget* widget)                                                \
    {                                                                                  \
        return widget && widget->IsKindOf(StaticType()) ? static_cast<Class*>(widget) \
                                                        : nullptr;                     \
    }

// For the kinds whose items look up their own kind above them (expandable buttons, infinite
// lists): FindAncestor(widget) is the nearest ancestor of widget, from its parent up, of the kind.
#define KIVO_WIDGET_FIND_ANCESTOR(Class)                                 \
public:                                                                  \
    static Class* FindAncestor(CWidget* widget)                          \
    {                                                                    \
        return widget ? Cast(widget->FindAncestorOfType(StaticType())) \
                      : nullptr;                                         \
    }
