// CKivoUIBridge: the platform application as the UI toolkit's owner, language and device. The
// toolkit's interfaces name some operations as the application and its language and device do but
// with other types (GetLanguage, GetDevice, GetString, GetInfo), so the application answers them
// through this small member object.
#pragma once

#include "KivoUIServices.h"

class CKivoplayApplication;

class CKivoUIBridge : public IKivoUIOwner, public IKivoUILanguage, public IKivoUIDevice {
public:
    explicit CKivoUIBridge(CKivoplayApplication* application) : m_application(application) {}

    IKolvarApplication* GetApplication() override;
    IKivoUIResourceProvider* GetResourceProvider() override;
    CRaviZudaz* GetTheme() override;
    IKivoUILanguage* GetLanguage() override { return this; }
    IKivoUIDevice* GetDevice() override { return this; }
    int GetGameId() override;
    int GetReleaseId() override;
    CKolvarString GetResellerId() override;
    CKolvarString GetSessionToken() override;
    CKolvarString GetLinkCheck() override;
    int GetUserDataPath(CKolvarString& out, const CKolvarString& fileName) override;

    // IKivoUILanguage: the platform language's texts; empty without a language.
    CKolvarString GetString(int index) override;
    CKolvarString GetCode() override;
    uint32_t GetFlags() override;

    // IKivoUIDevice: the platform device; nothing without one.
    CKivoDeviceInfo GetInfo() override;
    void OpenUrl(const CKolvarString& url) override;
    void Vibrate(int value) override;

private:
    CKivoplayApplication* m_application;
};
