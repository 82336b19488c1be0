// CLoginController: the platform login. It connects the lobby on demand and runs a queued step once
// the server accepted the connection, logs in as a guest, with an own account (nonce and MD5 digest,
// or the saved digest) or with an external account, creates accounts, logs out, keeps the
// credentials in the settings store and logs in again by itself, with a growing delay, after a
// lost connection or a redirect. The menu state derives from it and shows what it reports.
#pragma once

#include "../app/KivoNetworkSession.h"
#include "KolvarRunnable.h"
#include "KolvarString.h"

class CKivoplayApplication;
class CKivoStat;

// An external account provider's sign-in. Only its listener is needed here.
class IExternalLogin {
public:
    class IListener {
    public:
        virtual ~IListener() {}
        // The provider has an account id and token for the login.
        virtual void OnExternalLoginReady() = 0;
        // The sign-in ended without an account: cancelled by the player, or failed with a title,
        // a message and the error page's flags.
        virtual void OnExternalLoginFailed(int cancelled, const CKolvarString& title, const CKolvarString& message,
                                           int flags) = 0;
    };
    virtual ~IExternalLogin() {}
};

class CLoginController : public IKivoNetworkSession::StatusObserver,
                         public IKivoNetworkSession::LoginObserver,
                         public IExternalLogin::IListener {
public:
    // Login states.
    enum { kIdle = 0, kLoggingIn = 1, kLoggedIn = 2 };
    // Login types: own account or guest, external, external through the external login page.
    enum { kOwnLogin = 0, kExternalLogin = 1, kExternalPageLogin = 2 };
    // Relogin timer actions: log in again, connect, disconnect; the last logs in in the next frame
    // for a call that the session makes from inside its own message handling.
    enum { kActionLogin = 1, kActionConnect = 2, kActionDisconnect = 3, kActionLoginNextFrame = 4 };
    enum { kDefaultPort = 5000 };
    // Flags of ShowLoginError.
    enum { kErrorOfferRecovery = 1, kErrorTryAgainLabel = 2 };
    // Language texts.
    enum {
        kTextConnectFailed = 3,
        kTextTryAgain = 10,
        kTextRetry = 11,
        kTextLoginTitle = 12,
        kTextUpdate = 13,
        kTextConnectTitle = 14,
        kTextNameLength = 16,
        kTextNameCharacters = 17,
        kTextAccountTitle = 21,
        kTextAccountTaken = 22,
        kTextAccountEmail = 23,
        kTextAccountName = 24,
        kTextAccountFailed = 25,
        kTextExternalMissing = 29,
        kTextNoSession = 30,
        kTextNameTaken = 57
    };
    // The user name of a guest login; a name that begins with it is a guest's.
    static const char* const kGuestName;

    // One of the controller's steps, run with the session once the lobby connection is up.
    typedef void (CLoginController::*Step)(IKivoNetworkSession* session);

    // The per-frame runnable that logs in again, connects or disconnects after a delay.
    class ReloginTimer : public IKolvarRunnable {
    public:
        void Bind(CKivoplayApplication* application, CLoginController* controller);
        // Takes the timer off the application's runnables, keeps action and delay, and puts it back
        // when the delay is positive: Start(0, 1) stops it.
        void Start(float delay, int action);
        void Update(float seconds) override;

        float GetCountdown() const { return m_countdown; }
        int GetAction() const { return m_action; }
        bool IsRunning() const { return m_registered != 0; }

    private:
        CKivoplayApplication* m_application = nullptr;
        CLoginController* m_controller = nullptr;
        float m_countdown = 0.0f;
        int m_action = kActionLogin;
    };

    CLoginController();
    ~CLoginController() override;
    CLoginController(const CLoginController&) = delete;
    CLoginController& operator=(const CLoginController&) = delete;

    // ---- Status observer ----
    void OnConnectionStateChanged(IKivoNetworkSession* session, int state) override;
    void OnGameConnectionStateChanged(IKivoNetworkSession* session, int state) override;
    void OnNotification(IKivoNetworkSession* session, int first, int third, const CKolvarString& text) override;

    // ---- Life ----
    // Reads the login settings (creating those missing) and makes the relogin timer. 1; 0 without
    // an application or settings store.
    virtual int Init(CKivoplayApplication* application);
    virtual void Deinit();

    // ---- Operations ----
    // The account name, secret, e-mail and confirmed name become empty.
    virtual void ClearInput();
    virtual void StartReloginTimer(float delay, int action);
    // Only while idle: "guest" with the guest counter as its password.
    virtual void LoginAsGuest();
    virtual void LoginWithCredentials(const CKolvarString& name, const CKolvarString& password, int autoLogin);
    // Sends the account request for the name checked last. 1; 0 without a session.
    virtual int CreateAccount(const CKolvarString& name, const CKolvarString& password, const CKolvarString& email);
    virtual void LoginExternal(const CKolvarString& id, const CKolvarString& token, int type);
    virtual void RegisterExternal(const CKolvarString& name, const CKolvarString& id, const CKolvarString& token);
    // Checks length and characters here, then asks the server whether the name is free.
    virtual void CheckNewUserName(const CKolvarString& name);
    // Logs in again with the credentials held (external ones for login types 1 and 2).
    virtual void Login();
    // Logs out when logging in or logged in; the relogin timer always stops.
    virtual void Logout();
    virtual void Connect();
    virtual void Disconnect();
    virtual bool HasExternalLoginType();
    // The player's name: the user name of the login.
    virtual CKolvarString GetPlayerName();
    virtual int IsGuest();

    // ---- The menu state shows these ----
    virtual void OnLoginSucceeded(const CKolvarString& name, const CKolvarString& token, int newAccount) = 0;
    virtual void ShowLoginError(const CKolvarString& title, const CKolvarString& message, int flags,
                                const CKolvarString& url) = 0;
    virtual void ShowLoginScreen() = 0;
    virtual void ShowUpdateRequired(const CKolvarString& url) = 0;
    virtual void ResetLoginScreen() = 0;
    virtual void OnUserNameChecked(int ok, const CKolvarString& text) = 0;
    virtual void OnLoggedOut() = 0;
    virtual void ShowExternalLoginPage() = 0;

    // ---- Settings and input ----
    virtual CKolvarString GetSavedUserName();
    // The saved digest: a replayable login, never to be printed.
    virtual CKolvarString GetSavedPassword();
    virtual bool CanAutoLogin();
    // On only sets the flag; off also empties the saved name and password and saves.
    virtual void SetAutoLogin(bool on);
    virtual int GetGuestCounter();
    virtual CKolvarString GetAccountName();
    virtual CKolvarString GetAccountSecret();
    virtual CKolvarString GetAccountEmail();
    virtual CKolvarString GetConfirmedName();

    // ---- Login observer ----
    void OnUpdateRequired(IKivoNetworkSession* session, const CKolvarString& url) override;
    void OnLoginError(IKivoNetworkSession* session, const CKolvarString& text) override;
    void OnLoginNonce(IKivoNetworkSession* session, const CKolvarString& nonce) override;
    void OnLoggedIn(IKivoNetworkSession* session, int ownPlayerId, const CKolvarString& name,
                    const CKolvarString& token, const CKolvarString& text2, const CKolvarString& text5,
                    int value4) override;
    void OnConfirmUserNameResult(IKivoNetworkSession* session, int result, const CKolvarString& text) override;
    void OnConfirmEmailResult(IKivoNetworkSession* session, int result, const CKolvarString& text) override;
    void OnLoginEvent6(IKivoNetworkSession* session) override;
    void OnLoginEvent7(IKivoNetworkSession* session) override;
    void OnUserNameRequired(IKivoNetworkSession* session) override;

    // ---- External login listener ----
    void OnExternalLoginReady() override;
    void OnExternalLoginFailed(int cancelled, const CKolvarString& title, const CKolvarString& message,
                               int flags) override;

    // ---- Steps run by ConnectThen ----
    virtual void RequestLoginNonceNow(IKivoNetworkSession* session);
    virtual void SendLoginNow(IKivoNetworkSession* session);
    virtual void SendConfirmUserNameNow(IKivoNetworkSession* session);
    virtual void SendConfirmEmailNow(IKivoNetworkSession* session);
    virtual void SendExternalLoginNow(IKivoNetworkSession* session);
    virtual void SendRegisterExternalNow(IKivoNetworkSession* session);
    virtual void DoNothing();
    // Runs the step at once on a connected lobby link (state 1); otherwise makes a new session,
    // keeps the step and connects, the step running when the server accepts the connection.
    virtual void ConnectThen(Step step);

    int GetLoginState() const { return m_loginState; }
    int GetLoginType() const { return m_loginType; }
    void SetLoginType(int type);
    // A host and port the server gave: used for the connections until a login error.
    void Redirect(const CKolvarString& host, int port);

    // The delay before the next automatic attempt, shared by the whole process.
    static float GetReloginBackoff();
    // Test seam: the lobby server that Init takes from the installation's settings.
    void SetDefaultServer(const CKolvarString& host, int port);
    const CKolvarString& GetDefaultHost() const { return m_defaultHost; }
    int GetDefaultPort() const { return m_defaultPort; }
    int IsRedirected() const { return m_redirectOn; }
    ReloginTimer* GetReloginTimer() const { return m_reloginTimer; }
    CKivoplayApplication* GetApplication() const { return m_application; }

protected:
    // The session of the application, or null.
    IKivoNetworkSession* GetSession() const;
    // The application's language text, empty without one.
    CKolvarString Text(int number) const;
    // Saves the settings store when there is one.
    void SaveSettings();

private:
    // Connects to the redirect or default server with the step as pending; the error page when no
    // session could be made.
    void StartConnecting(Step step);
    // This controller as the login observer of a request, remembered as waiting for the answer.
    IKivoNetworkSession::LoginObserver* Awaiting();
    // The saved auto-login flag alone.
    bool CanAutoLoginFlag() const;

    CKivoplayApplication* m_application = nullptr;
    CKolvarString m_userName;
    CKolvarString m_password;  // plain or a digest; never printed
    int m_passwordIsPlain = 1;
    CKolvarString m_accountName;
    CKolvarString m_accountSecret;
    CKolvarString m_accountEmail;
    CKolvarString m_externalId;
    CKolvarString m_externalToken;  // never printed
    CKolvarString m_confirmedName;
    CKivoStat* m_autoLoginEntry = nullptr;
    CKivoStat* m_userNameEntry = nullptr;
    CKivoStat* m_passwordEntry = nullptr;
    CKivoStat* m_firstRunEntry = nullptr;
    CKivoStat* m_guestCounterEntry = nullptr;
    CKivoStat* m_lastLoginTypeEntry = nullptr;
    Step m_pendingStep = nullptr;
    CKolvarString m_defaultHost;
    int m_defaultPort = kDefaultPort;
    int m_defaultServerSet = 0;  // set by SetDefaultServer: Init keeps it
    int m_loginState = kIdle;
    int m_loginType = kOwnLogin;
    CKolvarString m_redirectHost;
    int m_redirectPort = 0;
    int m_redirectOn = 0;
    ReloginTimer* m_reloginTimer = nullptr;
    int m_guest = 0;
    int m_newAccount = 0;
    // Set while the session holds this controller as its pending login observer.
    int m_awaitingAnswer = 0;
};
