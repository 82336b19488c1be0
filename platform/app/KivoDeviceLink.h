// KivoDeviceLink: the application's calls into its device, kept in a file of their own. The
// device's information record and the UI toolkit's device record share a name, so no file may see
// both; the application's files see the toolkit's, and reach the device only through these.
#pragma once

class CKivoDevice;
class CKolvarString;
class IKivoPlatformHost;
struct CKivoDeviceInfo;

namespace KivoDeviceLink {

// A new device initialised with the host, or null without memory.
CKivoDevice* Create(IKivoPlatformHost* host);
// Releases and deletes the device; the pointer becomes null.
void Destroy(CKivoDevice*& device);
// The device's information record (its own type), for the session.
CKivoDeviceInfo* GetInfo(CKivoDevice* device);
// The information strings by index: model, maker, device id, system name, system version, extra.
CKolvarString GetString(CKivoDevice* device, int index);
void SetDeviceId(CKivoDevice* device, const CKolvarString& id);
void SetVibrationEnabled(CKivoDevice* device, int on);
void Vibrate(CKivoDevice* device, int value);
void OpenUrl(CKivoDevice* device, const CKolvarString& address);

}  // namespace KivoDeviceLink
