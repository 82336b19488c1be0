/*
 * Carries an advert from its arrival to its close. SetAd stores the data and decides whether the
 * advert shows now, waits as pending or stays hidden. Update does the work over time: it turns
 * pending into showing, runs down the validity of a hidden advert, decodes the picture once the
 * advert shows, and steps the countdown and the animation. Actions of the loaded screen end in
 * Close, which opens a link, clears the state through Reset and may quit. The screen can serve
 * several adverts: Reset leaves the widgets alone, Destroy removes them, and SetAd loads them
 * again when they are gone.
 */
#include "KivoAdvertisement.h"

#include <cmath>
#include <cstring>
#include <new>

#include "GameXMLLoader.h"
#include "ImageWidget.h"
#include "KivoAdvertHost.h"
#include "KivoNetworkSession.h"
#include "KivoUIServices.h"
#include "KolvarGraphicsContext.h"
#include "KolvarSurface.h"
#include "TextWidget.h"
#include "UIActionMap.h"
#include "UIActionSequence.h"
#include "Widget.h"
#include "WidgetType.h"

#include <GLES2/gl2.h>

namespace {

// A kept advert serves at least this long.
const float kMinValiditySeconds = 300.0f;
// Numbers of language texts. The first is used as a format that takes the remaining seconds as one
// integer, the second is shown as it stands.
const int kCountdownText = 1;
const int kClosableText = 209;

}  // namespace

CKivoAdvertisement::~CKivoAdvertisement()
{
    Release();
}

int CKivoAdvertisement::Init(IKivoToastHost* application)
{
    CKivoNotification::Init(application);
    // A null application, or one that is no advert host, leaves m_host null; the context is then
    // null as well and Init returns 2.
    m_host = dynamic_cast<IKivoAdvertHost*>(application);
    IKolvarGraphicsContext* context = m_host ? m_host->GetOverlayContext() : nullptr;
    if (!context)
        return 2;
    return LoadUI(context->GetWidth(), context->GetHeight());
}

void CKivoAdvertisement::Release()
{
    Destroy();
    Reset(0);
}

int CKivoAdvertisement::OnResize(int width, int height)
{
    Destroy();
    // The load status is not passed on. After a failed load m_root is null, which Render and the
    // pointer methods accept, and the next SetAd tries to load the screen again.
    LoadUI(width, height);
    return 1;
}

int CKivoAdvertisement::OnThemeChanged(int)
{
    return 1;
}

void CKivoAdvertisement::Destroy()
{
    // Must come before the tree is deleted: Reset clears m_imageWidget, which points into it.
    Reset(0);
    if (m_sequences) {
        m_sequences->DeleteAll();
        delete m_sequences;
        m_sequences = nullptr;
    }
    if (m_root) {
        // The picture widget hands its reference of the surface back here.
        m_root->Shutdown();
        delete m_root;
        m_root = nullptr;
    }
}

// Builds the widget tree with the four actions bound to this object. Gives 2 without a host or
// when no tree comes out, 7 when memory runs out, otherwise the loader's status.
int CKivoAdvertisement::LoadUI(int width, int height)
{
    if (!m_host)
        return 2;
    // Callers destroy the old screen first; a second Init must not leak it either.
    if (m_root || m_sequences)
        Destroy();
    m_sequences = new (std::nothrow) CUIActionSequenceList();
    CUIActionMap* actions = new (std::nothrow) CUIActionMap();
    if (!m_sequences || !actions) {
        // Either allocation may be the one that failed; delete accepts null, so both are released
        // without asking which.
        delete actions;
        delete m_sequences;
        m_sequences = nullptr;
        return 7;
    }
    actions->SetSequenceList(m_sequences);
    actions->Register("ad_title", WidgetEventHandler(OnTitleAction, this), 1);
    actions->Register("ad_click", WidgetEventHandler(OnClickAction, this), 1);
    actions->Register("ad_ok", WidgetEventHandler(OnOkAction, this), 1);
    actions->Register("ad_close", WidgetEventHandler(OnCloseAction, this), 1);

    CGameXMLLoader* loader = new (std::nothrow) CGameXMLLoader();
    if (!loader) {
        // m_sequences stays behind here and after a failed load; Destroy, or the next LoadUI
        // through it, frees the list.
        delete actions;
        return 7;
    }
    int status = loader->SetContext(m_host->GetOverlayOwner(), actions, nullptr);
    if (status == 1)
        status = loader->Load("ad-root.xml");
    if (status == 1) {
        m_root = loader->CreateUI(width, height, nullptr);
        if (!m_root)
            status = 2;
    }
    loader->Release();
    delete loader;
    // The map serves only while the tree is built, whereas the sequence list it was given lives on
    // in m_sequences until Destroy.
    delete actions;
    return status;
}

// Gate for the server reports and the exit advert: in the full version it gives null, so Update
// and Reset send nothing and Trigger quits at once.
IKivoNetworkSession* CKivoAdvertisement::GetSessionIfFree()
{
    if (!m_host || m_host->IsFullVersion())
        return nullptr;
    return m_host->GetNetworkSession();
}

IKivoUIResourceProvider* CKivoAdvertisement::Resources()
{
    IKivoUIOwner* owner = m_host ? m_host->GetOverlayOwner() : nullptr;
    return owner ? owner->GetResourceProvider() : nullptr;
}

CWidget* CKivoAdvertisement::Find(const char* name) const
{
    return m_root ? m_root->FindChild(name, -1) : nullptr;
}

// Clears timing, picture and visibility but leaves the widgets, the texts and links, m_pending and
// m_quitOnClose. A validity of 0 also means "no advert held": Update then reports no expiry and
// Trigger has nothing to show.
void CKivoAdvertisement::Reset(int sendClosed)
{
    m_frameTime = 0.0f;
    m_validity = 0.0f;
    m_closingDelay = 0.0f;
    m_closingElapsed = 0.0f;
    m_frameIndex = 0;
    m_showing = 0;
    if (m_imageSurface) {
        IKivoUIResourceProvider* resources = Resources();
        if (!resources || !resources->ReleaseSurface(m_imageSurface)) {
            // Not registered: ours alone.
            m_imageSurface->Release();
            delete m_imageSurface;
        }
        m_imageSurface = nullptr;
    }
    delete[] m_imageBytes;
    m_imageBytes = nullptr;
    m_imageSize = 0;
    m_imageWidget = nullptr;
    m_frameDurations.RemoveAll();
    if (sendClosed == 1)
        if (IKivoNetworkSession* session = GetSessionIfFree())
            session->SendAdvertisementClosed();
}

int CKivoAdvertisement::SetAd(const CKolvarString& text, const CKolvarString& clickLink, int imageSize,
                              const char* image, int validityMs, int closingDelayMs,
                              const CKolvarArray<int>& frameDurationsMs, const CKolvarString& okLink, int flags,
                              const CKolvarString& title, const CKolvarString& titleLink)
{
    if (!m_host)
        return 0;
    // The full version shows no adverts but the exit advert; the advert held so far stays.
    if (m_host->IsFullVersion() && !(flags & 8))
        return 1;
    Reset(0);
    if (!m_root) {
        IKolvarGraphicsContext* context = m_host->GetOverlayContext();
        if (!context)
            return 2;
        int status = LoadUI(context->GetWidth(), context->GetHeight());
        if (status != 1)
            return status;
    }
    m_text = text;
    m_clickLink = clickLink;
    // Holds 8 or 0 here and 1 when Trigger sets it, so test it only for non-zero.
    m_quitOnClose = flags & 8;
    m_frameDurations.RemoveAll();
    m_imageSurface = nullptr;
    if (image && imageSize > 0) {
        // The bytes are copied because decoding waits for an Update while the advert shows.
        // Durations are kept only along with a picture, so an advert without one has no frame
        // animation.
        m_imageBytes = new (std::nothrow) char[imageSize];
        if (m_imageBytes) {
            std::memcpy(m_imageBytes, image, (size_t)imageSize);
            m_imageSize = imageSize;
            const int frames = frameDurationsMs.count < MAX_FRAMES ? frameDurationsMs.count : MAX_FRAMES;
            for (int i = 0; i < frames; ++i)
                m_frameDurations.SetAtGrow(m_frameDurations.count, (float)frameDurationsMs.data[i] * 0.001f);
        }
    }
    m_closingDelay = (float)closingDelayMs * 0.001f;
    const float validity = (float)validityMs * 0.001f;
    // The longer of the two wins: 120000 ms becomes 120 s and is raised to 300 s, while 600000 ms
    // stays 600 s.
    m_validity = validity > kMinValiditySeconds ? validity : kMinValiditySeconds;
    m_okLink = okLink;
    m_title = title;
    m_titleLink = titleLink;

    IKivoNetworkSession* session = m_host->GetNetworkSession();
    // With flag 2, or while the player is in a room, the advert is held without being marked
    // pending, so this call does not schedule it to appear; Trigger can still show it while its
    // validity lasts.
    if ((flags & 2) || (session && session->IsInRoom()))
        return 1;
    if (m_host->IsAdvertBlocked())
        m_pending = 1;
    else
        m_showing = 1;
    return 1;
}

// Turns the kept bytes into a surface registered with the resource manager, then fills the screen.
// Ownership moves from the local pointer to m_imageSurface only at the end, so each earlier exit
// frees the surface itself.
void CKivoAdvertisement::DecodeImage()
{
    CKolvarSurface* surface = new (std::nothrow) CKolvarSurface();
    int decoded = 0;
    if (surface && surface->LoadImageFromMemory(nullptr, m_imageBytes, m_imageSize, nullptr) == 1) {
        // The texture is made when a GL context is current; software drawing needs none.
        surface->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0);
        const int frames = m_frameDurations.count > 0 ? m_frameDurations.count : 1;
        // The frames lie one below the other, one for each duration: a picture 400 high with 4
        // durations gives frames 100 high. Without durations the whole picture is one frame.
        surface->SetFrameSize(surface->GetWidth(), surface->GetHeight() / frames);
        decoded = 1;
    }
    // The bytes go whether or not decoding worked. Update decodes while m_imageBytes is set, so a
    // broken picture is tried once and not on every frame.
    delete[] m_imageBytes;
    m_imageBytes = nullptr;
    m_imageSize = 0;
    if (!decoded) {
        if (surface) {
            surface->Release();
            delete surface;
        }
        return;
    }
    // Registered under a name of its own, so the manager frees it with the last reference: ours
    // (released by Reset) or the picture widget's (released when the screen goes).
    IKivoUIResourceProvider* resources = Resources();
    if (resources) {
        static unsigned s_serial = 0;
        CKolvarString name;
        name.Format(L"__kivo_advert_%u.png", ++s_serial);
        resources->AddSurface(name, surface);
        // Reading the name back shows whether this very surface was registered; null or another
        // surface means it was not.
        CKolvarSurface* found = resources->GetSurface(name, nullptr);
        if (found != surface) {
            // The name could not be registered: the advert goes on without its picture.
            if (found)
                resources->ReleaseSurface(found);
            surface->Release();
            delete surface;
            return;
        }
        resources->ReleaseSurface(found);  // GetSurface added one: back to ours alone
    }
    m_imageSurface = surface;
    FillUI();
}

int CKivoAdvertisement::FillUI()
{
    if (!m_root)
        return 0;
    // A negative elapsed time marks a finished countdown, when the button stays and the text goes;
    // otherwise the button is hidden until the countdown ends.
    if (m_closingElapsed < 0.0f) {
        if (CWidget* closing = Find("text_closing"))
            closing->SetVisible(false);
    } else if (CWidget* close = Find("button_close")) {
        if (close->IsKindOf(CWidgetTypes::Image()))
            CImageWidget::StopFadeTree((CImageWidget*)close);
        close->SetVisible(false);
    }
    if (m_title.GetLength() > 0) {
        CWidget* title = Find("text_title");
        if (title && title->IsKindOf(CWidgetTypes::TextWidget()))
            ((CTextWidget*)title)->SetText(m_title);
    }
    CWidget* picture = Find("adimage");
    m_imageWidget = picture && picture->IsKindOf(CWidgetTypes::Image()) ? (CImageWidget*)picture : nullptr;
    if (m_imageWidget) {
        m_imageWidget->SetImage(m_imageSurface);
        if (m_frameDurations.count > 0) {
            // The frames have durations of their own: the widget shows the frame it is told.
            m_imageWidget->SetDrawFlags(m_imageWidget->GetDrawFlags() | CImageWidget::SKIP_ANIMATION);
            m_imageWidget->SetFrameDuration(m_frameDurations.data[0] / (float)m_frameDurations.count);
        }
    }
    return 1;
}

// Shows the widget even when it is not a text widget; only the text is then left as it was.
void CKivoAdvertisement::SetClosingText(const CKolvarString& text)
{
    CWidget* closing = Find("text_closing");
    if (!closing)
        return;
    if (closing->IsKindOf(CWidgetTypes::TextWidget()))
        ((CTextWidget*)closing)->SetText(text);
    closing->SetVisible(true);
}

void CKivoAdvertisement::Update(float seconds)
{
    if (m_pending && m_host && !m_host->IsAdvertBlocked()) {
        m_pending = 0;
        m_showing = 1;
    }
    if (!m_showing) {
        IKivoNetworkSession* session = GetSessionIfFree();
        // Validity runs only while the advert is hidden. The test for more than 0 makes the expiry
        // report go out once, on the update that crosses zero.
        if (session && m_validity > 0.0f) {
            m_validity -= seconds;
            if (m_validity <= 0.0f)
                session->SendAdvertisementClosed();
        }
        return;
    }
    // Must precede the countdown: FillUI hides the close button, and with a closing delay of 0 the
    // step below shows it again in the same update.
    if (m_imageBytes)
        DecodeImage();

    if (m_closingElapsed >= 0.0f) {
        m_closingElapsed += seconds;
        if (m_closingElapsed >= m_closingDelay) {
            SetClosingText(m_host->GetText(kClosableText));
            if (CWidget* close = Find("button_close"))
                close->SetVisible(true);
            // The negative value keeps this whole block from running again until Reset sets the
            // time back to 0.
            m_closingElapsed = -1.0f;
        } else {
            // The remaining whole seconds, rounded; never "0" while the button is still hidden.
            int remaining = (int)std::floor(m_closingDelay - m_closingElapsed + 0.5f);
            if (remaining < 1)
                remaining = 1;
            CKolvarString countdown;
            countdown.FormatUtf16(m_host->GetText(kCountdownText).GetBuffer(), remaining);
            SetClosingText(countdown);
        }
    }

    if (m_frameDurations.count > 0) {
        m_frameTime += seconds;
        const float current = m_frameDurations.data[m_frameIndex];
        if (m_frameTime >= current) {
            m_frameIndex = (m_frameIndex + 1) % m_frameDurations.count;
            // The excess is carried over to keep the pace: with durations of 0.1 and 0.2 s, a step
            // of 0.13 s moves to frame 1 with 0.03 s already spent. One update advances at most
            // one frame, so after a long step the following updates catch up.
            m_frameTime -= current;
        }
        if (m_imageWidget)
            m_imageWidget->SetFrame((unsigned)m_frameIndex);
    }
    if (m_root)
        m_root->Update(seconds);
}

void CKivoAdvertisement::Render()
{
    if (!m_showing || !m_root || !m_host)
        return;
    if (IKolvarGraphicsContext* context = m_host->GetOverlayContext())
        m_root->Render(context);
}

int CKivoAdvertisement::OnPointerDown(int button, int x, int y)
{
    if (m_root) {
        // The point is brought into the root's own coordinates before it is routed; the two
        // methods below do the same.
        m_root->ParentToLocal(x, y);
        m_root->RoutePointerDown(button, x, y);
    }
    return 1;
}

int CKivoAdvertisement::OnPointerUp(int button, int x, int y)
{
    if (m_root) {
        m_root->ParentToLocal(x, y);
        m_root->RoutePointerUp(button, x, y);
    }
    return 1;
}

int CKivoAdvertisement::OnPointerMove(int button, int x, int y)
{
    if (m_root) {
        m_root->ParentToLocal(x, y);
        m_root->RoutePointerMove(button, x, y);
    }
    return 1;
}

void CKivoAdvertisement::Trigger()
{
    // A held advert that has not run out is shown, and its close then ends the application,
    // whatever flags it came with. The countdown starts only now, since Update does not advance it
    // while the advert is hidden.
    if (GetSessionIfFree() && m_validity > 0.0f) {
        m_showing = 1;
        m_quitOnClose = 1;
        return;
    }
    m_quitOnClose = 0;
    if (m_host)
        m_host->QuitApplication();
}

// Runs from widget actions, so it must not destroy the screen: Reset leaves the widget that raised
// the action alive.
void CKivoAdvertisement::Close(const CKolvarString& link)
{
    if (link.GetLength() > 0 && m_host)
        m_host->OpenUrl(link);
    const int quit = m_quitOnClose;
    // When the close also quits, the server is not told; otherwise Reset reports it.
    Reset(quit ? 0 : 1);
    if (quit) {
        m_quitOnClose = 0;
        if (m_host)
            m_host->QuitApplication();
    }
}

int CKivoAdvertisement::OnCloseAction(CWidget*, void* user)
{
    ((CKivoAdvertisement*)user)->Close(CKolvarString());
    return 1;
}

int CKivoAdvertisement::OnOkAction(CWidget*, void* user)
{
    CKivoAdvertisement* advert = (CKivoAdvertisement*)user;
    // Close gets a copy, so its link does not depend on the member while it runs.
    advert->Close(CKolvarString(advert->m_okLink));
    return 1;
}

int CKivoAdvertisement::OnClickAction(CWidget*, void* user)
{
    CKivoAdvertisement* advert = (CKivoAdvertisement*)user;
    advert->Close(CKolvarString(advert->m_clickLink));
    return 1;
}

// Uses the advert's own title link when it has one, otherwise builds the address of the page for
// buying the full version.
int CKivoAdvertisement::OnTitleAction(CWidget*, void* user)
{
    CKivoAdvertisement* advert = (CKivoAdvertisement*)user;
    if (advert->m_titleLink.GetLength() > 0) {
        advert->Close(CKolvarString(advert->m_titleLink));
        return 1;
    }
    CKolvarString link;
    IKivoNetworkSession* session = advert->m_host ? advert->m_host->GetNetworkSession() : nullptr;
    // Both texts are kept in locals so that their buffers stay valid while Format reads them.
    const CKolvarString page = advert->m_host ? advert->m_host->GetForwardPage() : CKolvarString();
    const CKolvarString suffix = session ? session->GetUrlSuffix() : CKolvarString();
    // The page must come without a scheme, and the suffix must bring its own separator, because
    // nothing is put between it and "buyfull".
    link.Format(L"http://%s?link=buyfull%s", page.GetBuffer(), suffix.GetBuffer());
    advert->Close(link);
    return 1;
}
