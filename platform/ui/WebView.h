// CWebView: the web view, a widget kind that screens may name and code may test for; no class
// implements it and the screen loader builds nothing for it, so it carries its record and cast only.
#pragma once

#include "Widget.h"

class CWebView : public CWidget {
public:
    static const CWidgetType* StaticType() { return CWidgetTypes::WebView(); }
    static CWebView* Cast(CWidget* widget)
    {
        return widget && widget->IsKindOf(StaticType()) ? static_cast<CWebView*>(widget) : nullptr;
    }
    CWebView() = delete;
};
