// CWebButton: a button that opens a web page in the device's browser when clicked. Its address is a
// template whose placeholders stand for values known only at run time: the game, the release, the
// reseller, the language, and the player's session token with its check value.
#pragma once

#include "Button.h"

class CWebButton : public CButton {
    KIVO_WIDGET_TYPE(CWebButton, WebButton)

public:
    CWebButton() = default;
    ~CWebButton() override;

    // Virtual operations added to the button's, in their fixed order.
    virtual const CKolvarString& GetUrl() const { return m_url; }
    virtual void SetUrl(const CKolvarString& url) { m_url = url; }

    // The template with "&amp;" as "&" and, with an owner, each placeholder replaced at its first
    // occurrence by its percent-encoded value; then the page opens (only an http or https address)
    // and the button's own click follows, with or without an owner. The address is never printed:
    // it may carry the session token.
    int Click() override;
    CWidget* CreateInstance() override;
    // The button's copy, then the other's template.
    void CopyFrom(const CWidget* other) override;

    // The address Click opens for the owner (empty without one or when it is not http or https).
    CKolvarString ExpandUrl() const;
    // Every unit outside RFC 3986's unreserved characters as the "%XX" bytes of its UTF-8.
    static CKolvarString PercentEncode(const CKolvarString& value);
    // "&amp;" by "&", each once, left to right: an "&amp;" that a replacement makes stays.
    static CKolvarString DecodeAmpersands(const CKolvarString& text);
    // True for "http://" or "https://" (in any case) with something after it.
    static bool IsWebAddress(const CKolvarString& address);

private:
    CKolvarString m_url;
};
