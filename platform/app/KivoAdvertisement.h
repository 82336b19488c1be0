// CKivoAdvertisement: the advert overlay built from "ad-root.xml". An advert from the server is
// shown at once, held until a match ends, or kept unshown as the exit advert that shows when the
// player leaves from the menu. It counts down before its close button appears, animates its
// picture frame by frame and opens its links in the browser; the server hears when an advert closes
// or a kept one runs out.
#pragma once

#include "KivoNotification.h"
#include "KolvarArray.h"
#include "KolvarString.h"

class CImageWidget;
class CKolvarSurface;
class CUIActionSequenceList;
class CWidget;
class IKivoAdvertHost;
class IKivoNetworkSession;
class IKivoUIResourceProvider;

class CKivoAdvertisement : public CKivoNotification {
public:
    // Frame durations kept from one message; the rest are dropped.
    enum : int { MAX_FRAMES = 256 };

    CKivoAdvertisement() = default;
    ~CKivoAdvertisement() override;

    // The application must be an IKivoAdvertHost (else 2). Builds the screen for the screen size:
    // 1, or the loader's status.
    int Init(IKivoToastHost* application) override;
    // Destroy, then Reset(0).
    void Release() override;
    // Rebuilds the screen; the advert on screen goes (without telling the server). 1.
    int OnResize(int width, int height) override;
    // Every point goes into the screen and is taken (1): the stack offers input only while it shows.
    int OnPointerDown(int button, int x, int y) override;
    int OnPointerUp(int button, int x, int y) override;
    int OnPointerMove(int button, int x, int y) override;
    void Render() override;
    void Update(float seconds) override;

    // A new advert from the server (validity, closing delay and durations in ms; flags bit 1 keeps
    // it unshown, bit 3 makes it the exit advert). 1, 0 without an application, or the status of a
    // screen that does not load.
    virtual int SetAd(const CKolvarString& text, const CKolvarString& clickLink, int imageSize, const char* image,
                      int validityMs, int closingDelayMs, const CKolvarArray<int>& frameDurationsMs,
                      const CKolvarString& okLink, int flags, const CKolvarString& title,
                      const CKolvarString& titleLink);
    // Builds the screen for that size: 1, or the loader's status.
    virtual int LoadUI(int width, int height);
    // Reset(0), then the screen and its action sequences go.
    virtual void Destroy();
    virtual int OnThemeChanged(int theme);
    float GetValidity() const { return m_validity; }

    // The exit: shows a kept advert that has not run out, whose closing quits; else quits at once.
    void Trigger();
    void SetShowing(int showing) { m_showing = showing; }
    int IsShowing() const { return m_showing; }
    int IsPending() const { return m_pending; }
    int IsQuitOnClose() const { return m_quitOnClose; }
    // The advert goes; with sendClosed 1 the server hears of it (only in the free version).
    void Reset(int sendClosed);
    // Opens the link (when not empty), resets, and quits when this was the exit advert.
    void Close(const CKolvarString& link);

    CWidget* GetRoot() const { return m_root; }
    CKolvarSurface* GetImageSurface() const { return m_imageSurface; }
    int GetImageSize() const { return m_imageSize; }
    float GetClosingDelay() const { return m_closingDelay; }
    float GetClosingElapsed() const { return m_closingElapsed; }
    int GetFrameCount() const { return m_frameDurations.count; }
    float GetFrameDuration(int index) const { return m_frameDurations.data[index]; }
    int GetFrameIndex() const { return m_frameIndex; }
    const CKolvarString& GetTitle() const { return m_title; }

private:
    // The session while the game is the free version, else null.
    IKivoNetworkSession* GetSessionIfFree();
    // After the picture was decoded: the countdown or the button hidden, the title, the picture.
    int FillUI();
    // The picture decoded once from the kept bytes.
    void DecodeImage();
    CWidget* Find(const char* name) const;
    // Where the decoded picture is registered: the overlay owner's resources (the widgets' too).
    IKivoUIResourceProvider* Resources();
    void SetClosingText(const CKolvarString& text);

    static int OnTitleAction(CWidget* widget, void* user);
    static int OnClickAction(CWidget* widget, void* user);
    static int OnOkAction(CWidget* widget, void* user);
    static int OnCloseAction(CWidget* widget, void* user);

    IKivoAdvertHost* m_host = nullptr;  // the base's application as what the advert needs
    int m_showing = 0;
    CWidget* m_root = nullptr;
    CUIActionSequenceList* m_sequences = nullptr;
    CImageWidget* m_imageWidget = nullptr;  // "adimage" in the screen
    float m_closingElapsed = 0.0f;           // -1 once the countdown ended
    CKolvarString m_text;
    CKolvarString m_clickLink;
    CKolvarString m_okLink;
    CKolvarString m_title;
    CKolvarString m_titleLink;
    char* m_imageBytes = nullptr;  // the encoded picture until it is decoded
    int m_imageSize = 0;
    CKolvarSurface* m_imageSurface = nullptr;  // one reference held through the resource manager
    float m_validity = 0.0f;
    float m_closingDelay = 0.0f;
    CKolvarArray<float> m_frameDurations;  // seconds
    int m_frameIndex = 0;
    float m_frameTime = 0.0f;
    int m_pending = 0;
    int m_quitOnClose = 0;
};
