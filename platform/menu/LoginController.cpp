#include "LoginController.h"

#include <new>

#include "../net/KivoNetworkSession.h"
#include "KivoPlatformConfig.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"

namespace {

const char* const kAutoLoginKey = "__Kivo_AutoLogin";
const char* const kUserNameKey = "__Kivo_UserName";
const char* const kPasswordKey = "__Kivo_Password";
const char* const kFirstRunKey = "__Kivo_FirstRun";
const char* const kGuestCounterKey = "__Kivo_GuestCounter";
const char* const kLastLoginTypeKey = "__Kivo_LastLoginType";
const char* const kTimesLoggedInKey = "__Kivo_TimesLoggedIn";

// The characters a new user name may hold.
const char* const kNameCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890-_";
const int kNameMinimum = 4;
const int kNameMaximum = 15;

const float kBackoffStart = 1.0f;
const float kBackoffLimit = 10.0f;
// The delay that moves a login out of the session's own call into the next frame.
const float kNextFrame = 1e-6f;

// One value for the whole process: a new controller does not start the wait again.
float g_reloginBackoff = kBackoffStart;

CKolvarString DecimalOf(int value)
{
    CKolvarString text;
    text.FromInt(value);
    return text;
}

} // namespace

const char* const CLoginController::kGuestName = "guest";

// ---------------------------------------------------------------------------------------------
// Relogin timer

void CLoginController::ReloginTimer::Bind(CKivoplayApplication* application, CLoginController* controller)
{
    m_application = application;
    m_controller = controller;
}

void CLoginController::ReloginTimer::Start(float delay, int action)
{
    IKolvarRunnableHost* host = m_application ? m_application->GetRunnableHost() : nullptr;
    if (host && m_registered)
        host->RemoveRunnable(this);
    m_action = action;
    m_countdown = delay;
    if (host && delay > 0.0f)
        host->AddRunnable(this);
}

void CLoginController::ReloginTimer::Update(float seconds)
{
    if (m_countdown > 0.0f)
        m_countdown -= seconds;
    if (m_countdown > 0.0f && m_action != kActionLoginNextFrame)
        return;
    IKolvarRunnableHost* host = m_application ? m_application->GetRunnableHost() : nullptr;
    if (host && m_registered)
        host->RemoveRunnable(this);
    if (!m_controller)
        return;
    switch (m_action) {
    case kActionLogin:
        m_controller->OnLoggedOut();
        m_controller->Login();
        break;
    case kActionConnect:
        m_controller->Connect();
        break;
    case kActionDisconnect:
        m_controller->Disconnect();
        break;
    case kActionLoginNextFrame:
        // Not an attempt after a failure: the back-off stays.
        m_controller->Login();
        return;
    default:
        break;
    }
    g_reloginBackoff *= 10.0f;
    if (g_reloginBackoff > kBackoffLimit)
        g_reloginBackoff = kBackoffLimit;
}

// ---------------------------------------------------------------------------------------------
// Life

CLoginController::CLoginController()
{
    // The installation's lobby until Init reads the application's settings.
    const CKivoPlatformConfig defaults;
    m_defaultHost = defaults.GetLobbyHost();
    m_defaultPort = defaults.GetLobbyPort();
}

CLoginController::~CLoginController()
{
    Deinit();
}

int CLoginController::Init(CKivoplayApplication* application)
{
    m_application = application;
    CKivoStats* stats = application ? application->GetStats() : nullptr;
    if (!stats)
        return 0;
    if (!m_defaultServerSet) {
        m_defaultHost = application->GetConfig().GetLobbyHost();
        m_defaultPort = application->GetConfig().GetLobbyPort();
    }

    // Each entry is found, or created with its default.
    bool existed[6] = {};
    CKivoStat** const entries[6] = {&m_autoLoginEntry,    &m_userNameEntry,     &m_passwordEntry,
                                    &m_firstRunEntry,     &m_guestCounterEntry, &m_lastLoginTypeEntry};
    const char* const keys[6] = {kAutoLoginKey,    kUserNameKey,     kPasswordKey,
                                 kFirstRunKey,     kGuestCounterKey, kLastLoginTypeKey};
    for (int i = 0; i < 6; ++i) {
        CKivoStat* entry = stats->FindStat(CKolvarString(keys[i]));
        existed[i] = entry != nullptr;
        if (!entry && !(entry = stats->AddStat(CKolvarString(keys[i]))))
            return 0;
        if (!existed[i]) {
            if (entries[i] == &m_userNameEntry || entries[i] == &m_passwordEntry)
                entry->SetString(CKolvarString());
            else if (entries[i] == &m_autoLoginEntry || entries[i] == &m_firstRunEntry)
                entry->SetBool(entries[i] == &m_firstRunEntry ? 1 : 0);
            else
                entry->SetInt(0);
        }
        *entries[i] = entry;
    }
    int autoLogin = m_autoLoginEntry->GetBool();
    if (existed[1])
        m_userName = m_userNameEntry->GetString();
    if (existed[2])
        m_password = m_passwordEntry->GetString();
    // A saved password is the digest last sent; a fresh entry holds nothing to log in with.
    m_passwordIsPlain = existed[2] ? 0 : 1;
    if (!existed[1] || !existed[2])
        autoLogin = 0;
    if (existed[5])
        m_loginType = m_lastLoginTypeEntry->GetInt();

    if ((m_userName.GetLength() > 0 && m_password.GetLength() > 0) || m_loginType != kOwnLogin) {
        stats->Save();
        m_guest = 0;
        if (!autoLogin)
            m_passwordIsPlain = 1;
    } else {
        SetAutoLogin(false);
        stats->Save();
        m_guest = 0;
        m_passwordIsPlain = 1;
    }

    if (!m_reloginTimer)
        m_reloginTimer = new (std::nothrow) ReloginTimer();
    if (!m_reloginTimer)
        return 0;
    m_reloginTimer->Bind(application, this);
    m_loginState = kIdle;
    m_confirmedName.Clear();
    return 1;
}

void CLoginController::Deinit()
{
    if (m_reloginTimer) {
        IKolvarRunnableHost* host = m_application ? m_application->GetRunnableHost() : nullptr;
        if (host && m_reloginTimer->m_registered)
            host->RemoveRunnable(m_reloginTimer);
        delete m_reloginTimer;
        m_reloginTimer = nullptr;
    }
    IKivoNetworkSession* session = GetSession();
    // Forgotten first: what the session still delivers below reaches a controller that ignores it.
    m_application = nullptr;
    m_pendingStep = nullptr;
    if (session) {
        session->RemoveStatusObserver(this);
        // The session would call this controller, gone by then, with the answer it waits for:
        // closing the lobby link is the one way to make it forget the request.
        if (m_awaitingAnswer)
            session->Disconnect();
    }
    m_awaitingAnswer = 0;
    m_autoLoginEntry = m_userNameEntry = m_passwordEntry = nullptr;
    m_firstRunEntry = m_guestCounterEntry = m_lastLoginTypeEntry = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Helpers

IKivoNetworkSession* CLoginController::GetSession() const
{
    return m_application ? m_application->GetNetworkSession() : nullptr;
}

CKolvarString CLoginController::Text(int number) const
{
    return m_application ? m_application->GetText(number) : CKolvarString();
}

IKivoNetworkSession::LoginObserver* CLoginController::Awaiting()
{
    m_awaitingAnswer = 1;
    return this;
}

void CLoginController::SaveSettings()
{
    if (CKivoStats* stats = m_application ? m_application->GetStats() : nullptr)
        stats->Save();
}

void CLoginController::SetDefaultServer(const CKolvarString& host, int port)
{
    m_defaultHost = host;
    m_defaultPort = port;
    m_defaultServerSet = 1;
}

float CLoginController::GetReloginBackoff()
{
    return g_reloginBackoff;
}

// ---------------------------------------------------------------------------------------------
// Connecting

void CLoginController::ConnectThen(Step step)
{
    IKivoNetworkSession* session = GetSession();
    if (session && (session->GetStatus() & 0xff) == 1) {
        if (step)
            (this->*step)(session);
        return;
    }
    StartConnecting(step);
}

void CLoginController::StartConnecting(Step step)
{
    if (m_application)
        m_application->RecreateSession();
    IKivoNetworkSession* session = GetSession();
    if (!session) {
        m_pendingStep = nullptr;
        ShowLoginError(Text(kTextConnectTitle), Text(kTextConnectFailed), kErrorTryAgainLabel, CKolvarString());
        return;
    }
    session->AddStatusObserver(this);
    m_pendingStep = step;
    if (m_redirectOn)
        session->Connect(m_redirectHost, m_redirectPort, Awaiting());
    else
        session->Connect(m_defaultHost, m_defaultPort, Awaiting());
}

void CLoginController::Connect()
{
    StartConnecting(nullptr);
}

void CLoginController::Disconnect()
{
    if (IKivoNetworkSession* session = GetSession())
        session->Disconnect();
}

void CLoginController::StartReloginTimer(float delay, int action)
{
    if (m_reloginTimer)
        m_reloginTimer->Start(delay, action);
}

void CLoginController::Redirect(const CKolvarString& host, int port)
{
    m_redirectHost = host;
    m_redirectPort = port;
    m_redirectOn = 1;
    StartReloginTimer(g_reloginBackoff, m_loginState == kIdle ? kActionConnect : kActionLogin);
}

// ---------------------------------------------------------------------------------------------
// Status observer

void CLoginController::OnConnectionStateChanged(IKivoNetworkSession* session, int state)
{
    if (state == 0) {
        if (m_loginState != kIdle)
            StartReloginTimer(g_reloginBackoff, kActionLogin);
        else
            StartReloginTimer(0.0f, kActionLogin);
    } else if (state == 3) {
        StartReloginTimer(0.0f, kActionLogin);
        g_reloginBackoff = kBackoffStart;
        Step step = m_pendingStep;
        m_pendingStep = nullptr;
        if (step && session)
            (this->*step)(session);
    }
}

void CLoginController::OnGameConnectionStateChanged(IKivoNetworkSession*, int) {}

void CLoginController::OnNotification(IKivoNetworkSession*, int, int, const CKolvarString&) {}

// ---------------------------------------------------------------------------------------------
// Logins

void CLoginController::Login()
{
    Logout();
    const Step step = (m_loginType == kExternalLogin || m_loginType == kExternalPageLogin)
                          ? &CLoginController::SendExternalLoginNow
                          : &CLoginController::SendLoginNow;
    m_loginState = kLoggingIn;
    ConnectThen(step);
}

void CLoginController::LoginAsGuest()
{
    if (m_loginState != kIdle)
        return;
    SetAutoLogin(false);
    m_loginState = kLoggingIn;
    m_userName = kGuestName;
    m_password = DecimalOf(GetGuestCounter());
    m_guest = 1;
    m_passwordIsPlain = 1;
    ConnectThen(&CLoginController::SendLoginNow);
}

void CLoginController::LoginWithCredentials(const CKolvarString& name, const CKolvarString& password, int autoLogin)
{
    Logout();
    SetLoginType(kOwnLogin);
    m_loginState = kLoggingIn;
    SetAutoLogin(autoLogin != 0);
    m_userName = name;
    m_password = password;
    m_passwordIsPlain = 1;
    m_guest = name.StartsWith(CKolvarString(kGuestName)) ? 1 : 0;
    ConnectThen(&CLoginController::RequestLoginNonceNow);
}

void CLoginController::SendLoginNow(IKivoNetworkSession* session)
{
    if (!session)
        return;
    if (IsGuest()) {
        m_loginState = kLoggingIn;
        m_userName = kGuestName;
        m_password = DecimalOf(GetGuestCounter());
        m_passwordIsPlain = 1;
        session->SendLogin(m_userName, m_password, Awaiting());
    } else if (m_passwordIsPlain) {
        session->RequestLoginNonce(m_userName, Awaiting());
    } else {
        session->SendLogin(m_userName, m_password, Awaiting());
    }
}

void CLoginController::RequestLoginNonceNow(IKivoNetworkSession* session)
{
    if (session)
        session->RequestLoginNonce(m_userName, Awaiting());
}

void CLoginController::Logout()
{
    IKivoNetworkSession* session = GetSession();
    if (m_loginState != kIdle && session) {
        ResetLoginScreen();
        session->SendLogout();
        session->Disconnect();
        m_loginState = kIdle;
    }
    StartReloginTimer(0.0f, kActionLogin);
}

// ---------------------------------------------------------------------------------------------
// Login observer

void CLoginController::OnUpdateRequired(IKivoNetworkSession*, const CKolvarString& url)
{
    if (!m_application)
        return;  // after Deinit
    ShowUpdateRequired(url);
}

void CLoginController::OnLoginError(IKivoNetworkSession*, const CKolvarString& text)
{
    if (!m_application)
        return;  // after Deinit
    m_loginState = kIdle;
    m_redirectOn = 0;
    ShowLoginError(Text(kTextLoginTitle), text, kErrorOfferRecovery | kErrorTryAgainLabel, CKolvarString());
}

void CLoginController::OnLoginNonce(IKivoNetworkSession*, const CKolvarString& nonce)
{
    IKivoNetworkSession* session = GetSession();
    if (!session)
        return;
    m_password = KivoMd5OfConcat(m_password, nonce);
    m_passwordIsPlain = 0;
    session->SendLogin(m_userName, m_password, Awaiting());
}

void CLoginController::OnLoggedIn(IKivoNetworkSession*, int, const CKolvarString& name, const CKolvarString& token,
                                  const CKolvarString&, const CKolvarString&, int)
{
    if (!m_application)
        return;  // after Deinit
    m_loginState = kLoggedIn;
    CKivoStats* stats = m_application ? m_application->GetStats() : nullptr;
    if (stats) {
        if (!CanAutoLoginFlag() || m_guest) {
            if (m_userNameEntry)
                m_userNameEntry->SetString(CKolvarString());
            if (m_passwordEntry)
                m_passwordEntry->SetString(CKolvarString());
        } else {
            if (m_userNameEntry)
                m_userNameEntry->SetString(m_userName);
            if (m_passwordEntry)
                m_passwordEntry->SetString(m_password);
        }
        const CKolvarString timesKey(kTimesLoggedInKey);
        if (CKivoStat* times = stats->FindStat(timesKey))
            times->SetInt(times->GetInt() + 1);
        else if (CKivoStat* created = stats->AddStat(timesKey))
            created->SetInt(1);
        if (m_guest && m_guestCounterEntry)
            m_guestCounterEntry->SetInt(m_guestCounterEntry->GetInt() + 1);
        stats->Save();
    }
    const int newAccount = m_newAccount;
    m_newAccount = 0;
    OnLoginSucceeded(name, token, newAccount);
}

void CLoginController::OnLoginEvent6(IKivoNetworkSession*) {}

void CLoginController::OnLoginEvent7(IKivoNetworkSession*) {}

void CLoginController::OnUserNameRequired(IKivoNetworkSession*) {}

// ---------------------------------------------------------------------------------------------
// Accounts

void CLoginController::CheckNewUserName(const CKolvarString& name)
{
    const int length = name.GetLength();
    if (length < kNameMinimum || length > kNameMaximum) {
        OnUserNameChecked(0, Text(kTextNameLength));
        return;
    }
    const CKolvarString allowed(kNameCharacters);
    for (int i = 0; i < length; ++i) {
        if (allowed.FindChar(name.GetBuffer()[i]) < 0) {
            OnUserNameChecked(0, Text(kTextNameCharacters));
            return;
        }
    }
    m_confirmedName.Clear();
    m_accountName = name;
    ConnectThen(&CLoginController::SendConfirmUserNameNow);
}

void CLoginController::SendConfirmUserNameNow(IKivoNetworkSession* session)
{
    if (session)
        session->SendConfirmUserName(m_accountName, Awaiting());
}

void CLoginController::OnConfirmUserNameResult(IKivoNetworkSession*, int result, const CKolvarString& text)
{
    if (!m_application)
        return;  // after Deinit
    if (result != 0) {
        OnUserNameChecked(0, Text(kTextNameTaken));
        return;
    }
    m_confirmedName = m_accountName;
    m_accountSecret = text;
    OnUserNameChecked(1, CKolvarString());
}

int CLoginController::CreateAccount(const CKolvarString& name, const CKolvarString& password,
                                    const CKolvarString& email)
{
    IKivoNetworkSession* session = GetSession();
    if (!session)
        return 0;
    SetLoginType(kOwnLogin);
    m_accountName = name;
    m_accountEmail = email;
    m_accountSecret = KivoMd5OfConcat(password, m_accountSecret);
    m_passwordIsPlain = 0;
    SendConfirmEmailNow(session);
    return 1;
}

void CLoginController::SendConfirmEmailNow(IKivoNetworkSession* session)
{
    if (session)
        session->SendConfirmEmail(m_accountName, m_accountEmail, m_accountSecret, 0, CKolvarString(), CKolvarString(),
                                  Awaiting());
}

void CLoginController::OnConfirmEmailResult(IKivoNetworkSession*, int result, const CKolvarString& text)
{
    if (!m_application)
        return;  // after Deinit
    if (result != 0) {
        SetAutoLogin(false);
        const int message = result == -1   ? kTextAccountTaken
                            : result == -2 ? kTextAccountEmail
                            : result == -3 ? kTextAccountName
                                           : kTextAccountFailed;
        ShowLoginError(Text(kTextAccountTitle), Text(message), kErrorOfferRecovery | kErrorTryAgainLabel,
                       CKolvarString());
        return;
    }
    m_userName = text;
    m_password = m_accountSecret;
    m_passwordIsPlain = 0;
    SetAutoLogin(m_loginType == kOwnLogin);
    m_guest = 0;
    m_newAccount = 1;
    // The session is inside its own dispatch here and a login makes a new session: the login runs
    // in the next frame.
    StartReloginTimer(kNextFrame, kActionLoginNextFrame);
}

// ---------------------------------------------------------------------------------------------
// External accounts

void CLoginController::LoginExternal(const CKolvarString& id, const CKolvarString& token, int type)
{
    if (id.GetLength() == 0 || token.GetLength() == 0) {
        ShowLoginError(Text(kTextLoginTitle), Text(kTextExternalMissing), kErrorTryAgainLabel, CKolvarString());
        return;
    }
    Logout();
    m_loginState = kLoggingIn;
    SetLoginType(type);
    m_externalId = id;
    m_externalToken = token;
    if (m_userName.Compare(CKolvarString(kGuestName)) == 0) {
        m_userName.Clear();
        m_password.Clear();
    }
    SetAutoLogin(false);
    SetAutoLogin(true);
    ConnectThen(&CLoginController::SendExternalLoginNow);
}

void CLoginController::SendExternalLoginNow(IKivoNetworkSession* session)
{
    m_guest = 0;
    if (m_loginType == kExternalPageLogin && (m_externalId.GetLength() == 0 || m_externalToken.GetLength() == 0)) {
        ShowExternalLoginPage();
        return;
    }
    if (session)
        session->SendExternalLogin(m_loginType, m_externalId, m_externalToken, CKolvarString(), m_accountEmail, Awaiting());
}

void CLoginController::RegisterExternal(const CKolvarString& name, const CKolvarString& id,
                                        const CKolvarString& token)
{
    const bool accepted =
        m_loginType == kExternalLogin || (name.GetLength() > 0 && id.GetLength() > 0 && token.GetLength() > 0);
    if (!accepted) {
        ShowLoginError(Text(kTextLoginTitle), Text(kTextExternalMissing), kErrorTryAgainLabel, CKolvarString());
        return;
    }
    IKivoNetworkSession* session = GetSession();
    if (!session) {
        ShowLoginError(Text(kTextLoginTitle), Text(kTextNoSession), kErrorTryAgainLabel, CKolvarString());
        return;
    }
    m_accountName = name;
    m_externalId = id;
    m_externalToken = token;
    SetLoginType(kExternalPageLogin);
    SendRegisterExternalNow(session);
}

void CLoginController::SendRegisterExternalNow(IKivoNetworkSession* session)
{
    if (session)
        session->SendConfirmEmail(m_accountName, CKolvarString(), m_accountSecret, m_loginType, m_externalToken,
                                  m_externalId, Awaiting());
    m_externalId.Clear();
    m_externalToken.Clear();
}

void CLoginController::OnExternalLoginReady()
{
    StartReloginTimer(0.0f, kActionLogin);
    ConnectThen(&CLoginController::SendExternalLoginNow);
}

void CLoginController::OnExternalLoginFailed(int cancelled, const CKolvarString& title, const CKolvarString& message,
                                             int flags)
{
    if (cancelled)
        ShowLoginScreen();
    else
        ShowLoginError(title, message, flags, CKolvarString());
}

void CLoginController::DoNothing() {}

void CLoginController::ClearInput()
{
    m_accountName.Clear();
    m_accountSecret.Clear();
    m_accountEmail.Clear();
    m_confirmedName.Clear();
}

// ---------------------------------------------------------------------------------------------
// Settings and accessors

void CLoginController::SetAutoLogin(bool on)
{
    if (m_autoLoginEntry)
        m_autoLoginEntry->SetBool(on ? 1 : 0);
    if (on)
        return;
    if (m_userNameEntry)
        m_userNameEntry->SetString(CKolvarString());
    if (m_passwordEntry)
        m_passwordEntry->SetString(CKolvarString());
    SaveSettings();
}

bool CLoginController::CanAutoLoginFlag() const
{
    return m_autoLoginEntry && m_autoLoginEntry->GetBool() != 0;
}

bool CLoginController::CanAutoLogin()
{
    if (!CanAutoLoginFlag())
        return false;
    const bool saved = m_userNameEntry && m_passwordEntry && m_userNameEntry->GetString().GetLength() > 0 &&
                       m_passwordEntry->GetString().GetLength() > 0;
    return saved || m_loginType == kExternalLogin || m_loginType == kExternalPageLogin;
}

void CLoginController::SetLoginType(int type)
{
    m_loginType = type;
    if (m_lastLoginTypeEntry)
        m_lastLoginTypeEntry->SetInt(type);
}

CKolvarString CLoginController::GetSavedUserName()
{
    return m_userNameEntry ? m_userNameEntry->GetString() : CKolvarString();
}

CKolvarString CLoginController::GetSavedPassword()
{
    return m_passwordEntry ? m_passwordEntry->GetString() : CKolvarString();
}

int CLoginController::GetGuestCounter()
{
    return m_guestCounterEntry ? m_guestCounterEntry->GetInt() : 0;
}

CKolvarString CLoginController::GetAccountName()
{
    return m_accountName;
}

CKolvarString CLoginController::GetAccountSecret()
{
    return m_accountSecret;
}

CKolvarString CLoginController::GetAccountEmail()
{
    return m_accountEmail;
}

CKolvarString CLoginController::GetConfirmedName()
{
    return m_confirmedName;
}

bool CLoginController::HasExternalLoginType()
{
    return m_loginType != kOwnLogin;
}

CKolvarString CLoginController::GetPlayerName()
{
    return m_userName;
}

int CLoginController::IsGuest()
{
    return m_guest;
}
