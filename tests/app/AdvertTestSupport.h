// The advert overlay's surroundings for its tests and its fuzz target: an application with an
// 800 x 480 screen, a session that counts the closed adverts, a browser that records addresses, and
// resources that count the decoded pictures' references and free each at its last release.
#pragma once

#include <string>
#include <vector>

#include "../ui/UITestSupport.h"
#include "FakeNetworkSession.h"
#include "KivoAdvertHost.h"

// Counts the references of the surfaces registered with it and frees each at its last release.
class CCountingProvider : public CFakeProvider {
public:
    int freed = 0;
    int registered = 0;
    void AddSurface(const CKolvarString& name, CKolvarSurface* surface) override
    {
        CFakeProvider::AddSurface(name, surface);
        ++registered;
    }
    int ReleaseSurface(CKolvarSurface*& surface) override
    {
        CKolvarSurface* kept = surface;
        const int known = kept && RefsOf(kept) > 0;
        const int result = CFakeProvider::ReleaseSurface(surface);
        if (known && RefsOf(kept) == 0) {
            refs.erase(kept);
            for (auto it = surfaces.begin(); it != surfaces.end(); ++it)
                if (it->second == kept) {
                    surfaces.erase(it);
                    break;
                }
            kept->Release();
            delete kept;
            ++freed;
        }
        return result;
    }
    int Live() const { return (int)surfaces.size(); }
};

class CCountingOwner : public CFakeOwner {
public:
    CCountingProvider counting;
    IKivoUIResourceProvider* GetResourceProvider() override { return &counting; }
};

class CAdvertSession : public CFakeNetworkSession {
public:
    int IsInRoom() override { return inRoom; }
    void SendAdvertisementClosed() override { ++closedSent; }
    int inRoom = 0;
    int closedSent = 0;
};

class CFakeAdvertHost : public IKivoAdvertHost {
public:
    CCountingOwner owner;
    CRecordingContext context{800, 480};
    CAdvertSession session;
    int full = 0;
    int blocked = 0;
    int quits = 0;
    std::vector<std::string> urls;
    CKolvarString texts[210];

    CFakeAdvertHost()
    {
        texts[1] = "You can close this in %d s";
        texts[209] = "Tap to close";
        session.urlSuffix = "&u=abc";
    }
    IKivoUIOwner* GetOverlayOwner() override { return &owner; }
    IKolvarGraphicsContext* GetOverlayContext() override { return &context; }
    void ResetOverlayIdle() override {}
    IKivoNetworkSession* GetNetworkSession() override { return &session; }
    int IsFullVersion() override { return full; }
    int IsAdvertBlocked() override { return blocked; }
    const CKolvarString& GetText(int number) override { return texts[number >= 0 && number < 210 ? number : 0]; }
    void OpenUrl(const CKolvarString& url) override { urls.push_back(Narrow(url)); }
    CKolvarString GetForwardPage() override { return CKolvarString("web.example/api/forward.php"); }
    void QuitApplication() override { ++quits; }
};
