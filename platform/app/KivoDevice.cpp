/*
 * Provides the phone's services to the application through D-Bus: vibration, opening a web address
 * and reading the device number. Each request builds a CSystemBusCall, asks it for a proxy, makes
 * one blocking call with a time limit and drops the connection on leaving the scope. Failures stay
 * quiet: the request has no effect or gives an empty text. OpenUrl first passes its address
 * through IsWebAddress, whose surrogate check ToUtf8Pairs relies on. Init must run first, as it
 * sets the device details and switches vibration on.
 */
#include "KivoDevice.h"

#include <dbus/dbus-glib-lowlevel.h>
#include <dbus/dbus-glib.h>
#include <dbus/dbus.h>
#include <string>

#include "KolvarStatus.h"

namespace {

// One private connection to the system bus for one call. A shared connection would exit the
// whole program when the bus goes away (libdbus's default for bus connections) and would keep a
// dead bus cached; a private one is closed after its call.
class CSystemBusCall {
public:
    CSystemBusCall()
    {
        GError* error = nullptr;
        m_bus = dbus_g_bus_get_private(DBUS_BUS_SYSTEM, nullptr, &error);
        if (!m_bus) {
            // m_bus stays null, so Proxy returns null too and callers need only that one check.
            g_clear_error(&error);
            return;
        }
        dbus_connection_set_exit_on_disconnect(dbus_g_connection_get_connection(m_bus), FALSE);
    }
    ~CSystemBusCall()
    {
        // The proxy goes before the connection it was made on. A private connection must also be
        // closed explicitly before its last reference is dropped.
        if (m_proxy)
            g_object_unref(m_proxy);
        if (m_bus) {
            dbus_connection_close(dbus_g_connection_get_connection(m_bus));
            dbus_g_connection_unref(m_bus);
        }
    }
    CSystemBusCall(const CSystemBusCall&) = delete;
    CSystemBusCall& operator=(const CSystemBusCall&) = delete;

    // Makes one proxy per object: a second call returns the first proxy whatever names it is
    // given, so use a new object for another service.
    DBusGProxy* Proxy(const char* service, const char* path, const char* interface)
    {
        if (m_bus && !m_proxy)
            m_proxy = dbus_g_proxy_new_for_name(m_bus, service, path, interface);
        return m_proxy;
    }

private:
    DBusGConnection* m_bus = nullptr;
    DBusGProxy* m_proxy = nullptr;
};

// http:// or https://, in any case, with something after it; no zero unit and no lone surrogate
// (which would not be valid UTF-8, and D-Bus refuses strings that are not).
bool IsWebAddress(const CKolvarString& address)
{
    const char16_t* units = address.GetBuffer();
    const int length = address.GetLength();
    for (int i = 0; i < length; ++i) {
        const char16_t u = units[i];
        if (u == 0)
            return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= length || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            // Steps over the low half of a checked pair, which the next round would otherwise
            // refuse as a lone surrogate.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    CKolvarString lower(address);
    lower.MakeLower();
    const CKolvarString http(L"http://");
    const CKolvarString https(L"https://");
    return (lower.StartsWith(http) && length > http.GetLength()) ||
           (lower.StartsWith(https) && length > https.GetLength());
}

// UTF-8 of a text whose surrogate pairs IsWebAddress has checked.
std::string ToUtf8Pairs(const CKolvarString& text)
{
    std::string out;
    const char16_t* units = text.GetBuffer();
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
            // Joins the two halves: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600, written
            // below as F0 9F 98 80. The low half is not checked here.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        // The value's size picks the byte count: E9 becomes the two bytes C3 A9, and 20AC becomes
        // the three bytes E2 82 AC.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

int CKivoDevice::Init(IKivoPlatformHost* application)
{
    m_application = application;
    m_vibrationEnabled = 1;
    m_info.model = CKolvarString(L"N900");
    m_info.maker = CKolvarString(L"Nokia");
    // Blocks until the phone service answers or the time limit passes. A failure leaves the id
    // empty and Init still succeeds.
    m_info.deviceId = QueryImei();
    m_info.systemName = CKolvarString(L"Linux (Maemo)");
    m_info.systemVersion = CKolvarString(L"4.1");
    m_info.extra = CKolvarString();
    return KE_OK;
}

// The argument is ignored; each call plays the same named pattern.
void CKivoDevice::Vibrate(int)
{
    if (!m_vibrationEnabled)
        return;
    CSystemBusCall call;
    DBusGProxy* proxy = call.Proxy("com.nokia.mce", "/com/nokia/mce/request", "com.nokia.mce.request");
    if (!proxy)
        return;
    GError* error = nullptr;
    // The first G_TYPE_INVALID ends the arguments sent, the second ends the list of expected
    // results, which is empty here.
    if (!dbus_g_proxy_call_with_timeout(proxy, "req_vibrator_pattern_activate", DEVICE_CALL_TIMEOUT_MS, &error,
                                        G_TYPE_STRING, "PatternTouchscreen", G_TYPE_INVALID, G_TYPE_INVALID))
        g_clear_error(&error);
}

void CKivoDevice::OpenUrl(const CKolvarString& address)
{
    if (address.GetLength() == 0)
        return;
    CKolvarString url(address);
    url.ReplaceAll(CKolvarString(L" "), CKolvarString(L"_"));
    if (!IsWebAddress(url))
        return;
    const std::string text = ToUtf8Pairs(url);
    CSystemBusCall call;
    DBusGProxy* proxy =
        call.Proxy("com.nokia.osso_browser", "/com/nokia/osso_browser/request", "com.nokia.osso_browser");
    if (!proxy)
        return;
    GError* error = nullptr;
    if (!dbus_g_proxy_call_with_timeout(proxy, "load_url", DEVICE_CALL_TIMEOUT_MS, &error, G_TYPE_STRING,
                                        text.c_str(), G_TYPE_INVALID, G_TYPE_INVALID))
        g_clear_error(&error);
}

CKolvarString CKivoDevice::QueryImei()
{
    CSystemBusCall call;
    DBusGProxy* proxy = call.Proxy("com.nokia.phone.SIM", "/com/nokia/phone/SIM/security", "Phone.Sim.Security");
    if (!proxy)
        return CKolvarString();
    GError* error = nullptr;
    gchar* imei = nullptr;
    gint code = 0;
    // Nothing is sent, and the reply must hold a text and a number. The number is fetched only to
    // match the reply's form.
    if (!dbus_g_proxy_call_with_timeout(proxy, "get_imei", DEVICE_CALL_TIMEOUT_MS, &error, G_TYPE_INVALID,
                                        G_TYPE_STRING, &imei, G_TYPE_INT, &code, G_TYPE_INVALID)) {
        g_clear_error(&error);
        return CKolvarString();
    }
    // The text is 8-bit; the engine widens it unit by unit.
    CKolvarString result(imei ? imei : "");
    // The reply's text belongs to the caller, so it is freed once result has been built from it;
    // g_free accepts null.
    g_free(imei);
    return result;
}

// Expects one byte per unit, as only the low 8 bits are encoded. ASCII letters and digits stay and
// everything else becomes % with two hex digits: "a-b c" gives "a%2Db%20c". The percent sign is
// encoded too, so a second pass turns "%20" into "%2520".
void CKivoDevice::PercentEncode(CKolvarString& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    CKolvarString out;
    const char16_t* units = text.GetBuffer();
    for (int i = 0; i < text.GetLength(); ++i) {
        const unsigned byte = units[i] & 0xFF;
        const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        if (keep) {
            out.AppendChar(static_cast<char16_t>(byte));
        } else {
            out.AppendChar(u'%');
            out.AppendChar(static_cast<char16_t>(kHex[byte >> 4]));
            out.AppendChar(static_cast<char16_t>(kHex[byte & 15]));
        }
    }
    // Assigned only at the end, because units points into text during the loop.
    text = out;
}
