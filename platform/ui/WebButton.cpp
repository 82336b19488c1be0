/*
 * Turns the button's address template into a finished address and hands it to the owner's device
 * on a click. Click calls ExpandUrl, which decodes the ampersands, fills in the owner's values in
 * percent-encoded form and checks the scheme last. An empty result stands for "nothing to open"
 * all along this path, and the button's normal click runs in either case.
 */
#include "WebButton.h"

#include <new>
#include <string>

#include "KivoUIServices.h"

namespace {

// Explicit ASCII ranges do not depend on the locale, and UTF-8 bytes from 0x80 up fail them and
// get escaped.
bool Unreserved(char16_t u)
{
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
           u == '_' || u == '~';
}

CKolvarString Decimal(int value)
{
    CKolvarString text;
    text.FromInt(value, 10);
    return text;
}

}  // namespace

CWebButton::~CWebButton() {}

CWidget* CWebButton::CreateInstance()
{
    return new (std::nothrow) CWebButton();
}

void CWebButton::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CButton::CopyFrom(other);
    // A plain button can be the source: its button part is copied and the address here stays. The
    // check also makes the cast below valid.
    if (!other->IsKindOf(StaticType()))
        return;
    SetUrl(static_cast<const CWebButton*>(other)->GetUrl());
}

CKolvarString CWebButton::PercentEncode(const CKolvarString& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    CKolvarString out;
    // The size includes a closing zero, hence the test for 1 and the resize to n - 1 below.
    const int n = value.ToUtf8(nullptr);
    if (n <= 1)
        return out;
    std::string bytes((size_t)n, '\0');
    value.ToUtf8(&bytes[0]);
    bytes.resize((size_t)n - 1);
    // The bytes are read as unsigned so that both hex indexes stay within 0 to 15: 0xC3 gives 12
    // and 3, written "%C3".
    for (unsigned char b : bytes) {
        if (Unreserved(b)) {
            out.AppendChar((char16_t)b);
        } else {
            out.AppendChar(u'%');
            out.AppendChar((char16_t)kHex[b >> 4]);
            out.AppendChar((char16_t)kHex[b & 15]);
        }
    }
    return out;
}

CKolvarString CWebButton::DecodeAmpersands(const CKolvarString& text)
{
    const CKolvarString entity("&amp;");
    CKolvarString out;
    int from = 0;
    for (int at = text.Find(entity, 0); at >= 0; at = text.Find(entity, from)) {
        out.Append(CKolvarString::Mid(text, from, at - from));
        out.AppendChar(u'&');
        // The search goes on after the entity in the source text, so "a&amp;amp;b" becomes
        // "a&amp;b" and is not decoded twice.
        from = at + entity.GetLength();
    }
    out.Append(CKolvarString::Mid(text, from, -1));
    return out;
}

bool CWebButton::IsWebAddress(const CKolvarString& address)
{
    CKolvarString lower(address);
    lower.MakeLower();
    const CKolvarString http("http://"), https("https://");
    return (lower.StartsWith(http) && lower.GetLength() > http.GetLength()) ||
           (lower.StartsWith(https) && lower.GetLength() > https.GetLength());
}

CKolvarString CWebButton::ExpandUrl() const
{
    IKivoUIOwner* owner = GetOwner();
    if (!owner)
        return CKolvarString();
    CKolvarString url = DecodeAmpersands(m_url);
    IKivoUILanguage* language = owner->GetLanguage();
    const struct {
        const char* placeholder;
        CKolvarString value;
    } table[] = {
        {"APPLICATION_ID", Decimal(owner->GetGameId())},
        {"RELEASE_ID", Decimal(owner->GetReleaseId())},
        {"RESELLER_ID", owner->GetResellerId()},
        {"LANGUAGE", language ? language->GetCode() : CKolvarString()},
        {"APPLICATION_TOKEN", owner->GetSessionToken()},
        {"APPLICATION_CHECK", owner->GetLinkCheck()},
    };
    for (const auto& row : table)
        url.ReplaceFirst(CKolvarString(row.placeholder), PercentEncode(row.value));
    // Tested after the replacements, so the check applies to the exact address that is opened.
    return IsWebAddress(url) ? url : CKolvarString();
}

int CWebButton::Click()
{
    if (IKivoUIOwner* owner = GetOwner()) {
        const CKolvarString url = ExpandUrl();
        IKivoUIDevice* device = owner->GetDevice();
        if (device && url.GetLength() > 0)
            device->OpenUrl(url);
    }
    return CButton::Click();
}
