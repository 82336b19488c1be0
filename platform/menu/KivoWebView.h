// CKivoWebView: the external login's web view as the menu uses it: a widget of the toolkit's kind
// "web_view" that loads a page, replaces it, answers value requests through its bound event and
// starts after the terms were accepted. The screens build none here; a port with a browser widget
// derives from it (the tests do with a recording one).
#pragma once

#include "KolvarString.h"
#include "Widget.h"
#include "WidgetEventHandler.h"

class CKivoWebView : public CWidget {
public:
    static const CWidgetType* StaticType() { return CWidgetTypes::WebView(); }
    const CWidgetType* GetType() const override { return StaticType(); }
    static CKivoWebView* Cast(CWidget* widget)
    {
        return widget && widget->IsKindOf(StaticType()) ? static_cast<CKivoWebView*>(widget) : nullptr;
    }

    // Shows the page at the address.
    virtual void LoadUrl(const CKolvarString& url) = 0;
    // Replaces the page by the address; an empty address clears it.
    virtual void ReplaceUrl(const CKolvarString& url) = 0;
    // Asks the page for a named value; the answer fires the view's value event with the name and text.
    virtual void RequestValue(const CKolvarString& name) = 0;
    virtual void Start() = 0;

    // The events the login page's actions bind to: shown, page loaded, value answered.
    void SetOnShown(const WidgetEventHandler& h) { m_onShown = h; }
    void SetOnLoaded(const WidgetEventHandler& h) { m_onLoaded = h; }
    void SetOnValue(const WidgetEventHandler& h) { m_onValue = h; }
    // The value the page answered last: what the value event's handler reads.
    const CKolvarString& GetAnswerName() const { return m_answerName; }
    const CKolvarString& GetAnswerText() const { return m_answerText; }

protected:
    void FireShown() { m_onShown.Call(this); }
    void FireLoaded() { m_onLoaded.Call(this); }
    // Keeps the answer, then fires the value event.
    void FireValue(const CKolvarString& name, const CKolvarString& text)
    {
        m_answerName = name;
        m_answerText = text;
        m_onValue.Call(this);
    }

private:
    WidgetEventHandler m_onShown;
    WidgetEventHandler m_onLoaded;
    WidgetEventHandler m_onValue;
    CKolvarString m_answerName;
    CKolvarString m_answerText;
};
