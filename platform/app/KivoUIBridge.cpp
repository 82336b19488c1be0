#include "KivoUIBridge.h"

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
    CKivoDeviceInfo info;
    info.model = m_application->GetDeviceString(0);
    info.maker = m_application->GetDeviceString(1);
    info.deviceId = m_application->GetDeviceString(2);
    info.osName = m_application->GetDeviceString(3);
    info.osVersion = m_application->GetDeviceString(4);
    info.extra = m_application->GetDeviceString(5);
    return info;
}

void CKivoUIBridge::OpenUrl(const CKolvarString& url)
{
    m_application->OpenDeviceUrl(url);
}

void CKivoUIBridge::Vibrate(int value)
{
    m_application->VibrateDevice(value);
}
