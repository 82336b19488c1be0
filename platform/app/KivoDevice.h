// The platform's window on the handheld: six fixed information strings, a short vibration through
// the mode-control service, opening an address in the browser and reading the IMEI from the SIM
// service. The three device calls are synchronous D-Bus calls on the system bus (dbus-glib), each
// on a private connection with a time-out of DEVICE_CALL_TIMEOUT_MS; a missing bus, a missing
// service or a failing call leaves the vibration undone, the page unopened or the IMEI empty.
#pragma once

#include "KivoUIServices.h"
#include "KolvarString.h"

class IKivoPlatformHost;

class CKivoDevice {
public:
    enum : int { DEVICE_CALL_TIMEOUT_MS = 3000 };

    CKivoDevice() = default;
    virtual ~CKivoDevice() = default;
    CKivoDevice(const CKivoDevice&) = delete;
    CKivoDevice& operator=(const CKivoDevice&) = delete;

    // Remembers the application, switches vibration on and fills the six strings ("N900",
    // "Nokia", the IMEI, "Linux (Maemo)", "4.1", ""); 1.
    int Init(IKivoPlatformHost* application);
    // The information strings, read by the session's connect description, the menu's web links
    // and the screen loader's device condition. Writable: when the SIM gives no IMEI the platform
    // load puts the generated "__Kivo_UID" into the device id.
    CKivoDeviceInfo* GetInfo() { return &m_info; }

    void SetVibrationEnabled(int flag) { m_vibrationEnabled = flag; }
    int IsVibrationEnabled() const { return m_vibrationEnabled; }

    // Asks the mode-control service for the touch-screen pattern; nothing while vibration is off.
    void Vibrate(int unused);
    // Asks the browser to load the address with every space as "_". Only http and https addresses
    // are sent (the address may come from a server); the text goes as UTF-8.
    void OpenUrl(const CKolvarString& address);
    // The SIM service's IMEI, or empty when it gives none.
    CKolvarString QueryImei();
    // Replaces the text by its percent-encoded bytes (low 8 bits of each unit): letters and digits
    // stay, every other byte becomes "%" and two upper-case hex digits.
    static void PercentEncode(CKolvarString& text);
    // Nothing to release: each call owns its connection.
    void Release() {}

private:
    IKivoPlatformHost* m_application = nullptr;
    CKivoDeviceInfo m_info;
    int m_vibrationEnabled = 0;
};
