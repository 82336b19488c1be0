// What the advertisement overlay needs of the application beyond what every overlay needs: the
// session it reports to, the game's edition, whether a match keeps adverts away, the language's
// texts, the browser and the exit. The decoded picture is kept by the overlay owner's resources.
// The platform application implements it; tests drive the advertisement with a small fake.
#pragma once

#include "KivoToastHost.h"
#include "KolvarString.h"

class IKivoNetworkSession;

class IKivoAdvertHost : public IKivoToastHost {
public:
    // Null before the session exists.
    virtual IKivoNetworkSession* GetNetworkSession() = 0;
    virtual int IsFullVersion() = 0;
    // Non-zero while the game link is up or the game runs a match.
    virtual int IsAdvertBlocked() = 0;
    // The current language's text of that number; empty when it has none.
    virtual const CKolvarString& GetText(int number) = 0;
    // Opens the address in the device's browser (http and https only).
    virtual void OpenUrl(const CKolvarString& url) = 0;
    // The platform's forwarding page, "<web host>/api/forward.php".
    virtual CKolvarString GetForwardPage() = 0;
    // Ends the application at the end of the frame.
    virtual void QuitApplication() = 0;
};
