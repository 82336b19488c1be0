/*
 * Passes calls on to the device and turns a null device into a no-op, a null record or an empty
 * string, so a caller can carry on when Create found no memory.
 */
#include "KivoDeviceLink.h"

#include <new>

#include "KivoDevice.h"

namespace KivoDeviceLink {

CKivoDevice* Create(IKivoPlatformHost* host)
{
    // Without memory this gives null instead of an exception, and Init is then skipped.
    CKivoDevice* device = new (std::nothrow) CKivoDevice;
    if (device)
        device->Init(host);
    return device;
}

void Destroy(CKivoDevice*& device)
{
    if (!device)
        return;
    device->Release();
    delete device;
    // Cleared so that a second Destroy with the same pointer returns at the null test above.
    device = nullptr;
}

CKivoDeviceInfo* GetInfo(CKivoDevice* device)
{
    return device ? device->GetInfo() : nullptr;
}

CKolvarString GetString(CKivoDevice* device, int index)
{
    if (!device)
        return CKolvarString();
    const CKivoDeviceInfo* info = device->GetInfo();
    switch (index) {
    case 0: return info->model;
    case 1: return info->maker;
    case 2: return info->deviceId;
    case 3: return info->systemName;
    case 4: return info->systemVersion;
    case 5: return info->extra;
    // An index outside 0 to 5 gives an empty string.
    default: return CKolvarString();
    }
}

void SetDeviceId(CKivoDevice* device, const CKolvarString& id)
{
    if (device)
        device->GetInfo()->deviceId = id;
}

void SetVibrationEnabled(CKivoDevice* device, int on)
{
    if (device)
        device->SetVibrationEnabled(on);
}

void Vibrate(CKivoDevice* device, int value)
{
    if (device)
        device->Vibrate(value);
}

void OpenUrl(CKivoDevice* device, const CKolvarString& address)
{
    if (device)
        device->OpenUrl(address);
}

}  // namespace KivoDeviceLink
