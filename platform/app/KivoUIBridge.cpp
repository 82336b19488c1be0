/*
 * Answers the UI toolkit by passing each call on to the application, keeping no state but the
 * pointer to it. Language and device are fetched anew on each call and may be null; texts then
 * come back empty, flags as 0, and device actions do nothing. The application pointer is used
 * without a test, so the bridge needs a live application whenever it is called.
 */
#include "KivoUIBridge.h"

#include "KivoDevice.h"
#include "KivoLanguage.h"
#include "KivoLanguageInfo.h"
#include "KivoplayApplication.h"

IKolvarApplication* CKivoUIBridge::GetApplication()
{
    return m_application;
}

IKivoUIResourceProvider* CKivoUIBridge::GetResourceProvider()
{
    return m_application;
}

CRaviZudaz* CKivoUIBridge::GetTheme()
{
    return m_application->GetTheme();
}

int CKivoUIBridge::GetGameId()
{
    return m_application->GetGameId();
}

int CKivoUIBridge::GetReleaseId()
{
    return m_application->GetReleaseId();
}

CKolvarString CKivoUIBridge::GetResellerId()
{
    return m_application->GetResellerId();
}

CKolvarString CKivoUIBridge::GetSessionToken()
{
    return m_application->GetSessionToken();
}

CKolvarString CKivoUIBridge::GetLinkCheck()
{
    return m_application->GetLinkCheck();
}

int CKivoUIBridge::GetUserDataPath(CKolvarString& out, const CKolvarString& fileName)
{
    return m_application->GetUserDataPath(out, fileName);
}

CKolvarString CKivoUIBridge::GetString(int index)
{
    CKivoLanguage* language = m_application->GetLanguage();
    return language ? language->GetString(index) : CKolvarString();
}

CKolvarString CKivoUIBridge::GetCode()
{
    CKivoLanguage* language = m_application->GetLanguage();
    // Two things can be absent, the language object and its current entry, and both must be tested
    // before the code is read.
    if (!language || !language->GetCurrent())
        return CKolvarString();
    return language->GetCurrent()->code;
}

uint32_t CKivoUIBridge::GetFlags()
{
    CKivoLanguage* language = m_application->GetLanguage();
    if (!language || !language->GetCurrent())
        return 0;
    return (uint32_t)language->GetCurrent()->textFlags;
}

CKivoDeviceInfo CKivoUIBridge::GetInfo()
{
    CKivoDevice* device = m_application->GetDevice();
    // Returns a copy, default-constructed when there is no device. A device that exists must give
    // a non-null info pointer, as it is dereferenced directly.
    return device ? *device->GetInfo() : CKivoDeviceInfo();
}

void CKivoUIBridge::OpenUrl(const CKolvarString& url)
{
    if (CKivoDevice* device = m_application->GetDevice())
        device->OpenUrl(url);
}

void CKivoUIBridge::Vibrate(int value)
{
    if (CKivoDevice* device = m_application->GetDevice())
        device->Vibrate(value);
}
