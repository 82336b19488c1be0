/*
 * Shows the title picture over a background for a fixed time and then asks to be finished. Init
 * registers the picture pack, Enter takes the two surfaces from the resource manager, Update
 * advances one clock, and Render turns that same clock into the fade. The session is requested
 * through HandOver, which Render reaches when the fade-out begins and Leave calls again in case it
 * was never reached. Surfaces are held until ReleasePictures or OnResize gives them back to the
 * resource manager.
 */
#include "KivoTitleState.h"

#include <cmath>

#include "KivoResourceManager.h"
#include "KivoStateHost.h"
#include "KolvarGraphicsContext.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "KolvarSurface.h"
#include "KolvarVector2.h"

namespace {

const wchar_t* const kPackName = L"title.kmp";
const float kDuration = 3.0f;
const float kFadeInEnd = 0.5f;
const float kFadeOutStart = 2.5f;

// An image of the given size scaled by the factor and centred on the screen: sizes and offsets
// rounded half up.
CKolvarRect CentredScaled(int imageWidth, int imageHeight, int screenWidth, int screenHeight, float scale)
{
    const int width = KE_TruncateToInt(std::floor(imageWidth * scale + 0.5f));
    const int height = KE_TruncateToInt(std::floor(imageHeight * scale + 0.5f));
    // The offsets can be negative when the image is larger than the screen. Taking floor first
    // leaves the conversion no fraction to drop: -119.5 becomes -120, where cutting toward zero
    // would give -119.
    const int left = KE_TruncateToInt(std::floor(screenWidth / 2.0f - width / 2.0f + 0.5f));
    const int top = KE_TruncateToInt(std::floor(screenHeight / 2.0f - height / 2.0f + 0.5f));
    CKolvarRect rect;
    // Right and bottom are built from the already rounded size, so rounding the offset cannot
    // change the width or height by a pixel.
    rect.Set(left, top, left + width, top + height);
    return rect;
}

CKolvarRect EmptyRect()
{
    CKolvarRect rect;
    rect.Set(0, 0, 0, 0);
    return rect;
}

bool HasArea(int imageWidth, int imageHeight, int screenWidth, int screenHeight)
{
    // Keeps zero sizes away from the divisions in CoverRect and FitRect.
    return imageWidth > 0 && imageHeight > 0 && screenWidth > 0 && screenHeight > 0;
}

}  // namespace

CKivoTitleState::CKivoTitleState(IKivoStateHost* host) : m_host(host) {}

CKivoTitleState::~CKivoTitleState() {}

CKolvarRect CKivoTitleState::CoverRect(int imageWidth, int imageHeight, int screenWidth, int screenHeight)
{
    if (!HasArea(imageWidth, imageHeight, screenWidth, screenHeight))
        return EmptyRect();
    // The axis with the smaller image-to-screen ratio decides, so the other one overflows. An
    // 800x600 image on 1280x720 has ratios 0.625 and 0.833, giving scale 1.6, size 1280x960 and
    // top -120.
    const float scale = (float)imageWidth / screenWidth < (float)imageHeight / screenHeight
                            ? (float)screenWidth / imageWidth
                            : (float)screenHeight / imageHeight;
    return CentredScaled(imageWidth, imageHeight, screenWidth, screenHeight, scale);
}

CKolvarRect CKivoTitleState::FitRect(int imageWidth, int imageHeight, int screenWidth, int screenHeight)
{
    if (!HasArea(imageWidth, imageHeight, screenWidth, screenHeight))
        return EmptyRect();
    // The opposite choice to CoverRect: the larger ratio decides, so nothing overflows. The same
    // 800x600 image on 1280x720 gets scale 1.2, size 960x720 and left 160.
    const float scale = (float)imageWidth / screenWidth > (float)imageHeight / screenHeight
                            ? (float)screenWidth / imageWidth
                            : (float)screenHeight / imageHeight;
    return CentredScaled(imageWidth, imageHeight, screenWidth, screenHeight, scale);
}

int CKivoTitleState::Init(CKivoplayApplication*)
{
    if (!m_host)
        return KE_NOT_READY;
    m_host->GetResourceManager()->AddMediaPack(CKolvarString(kPackName), 0, 0);
    return KE_OK;
}

void CKivoTitleState::Deinit()
{
    if (!m_host)
        return;
    ReleasePictures();
    m_host->GetResourceManager()->RemoveMediaPack(CKolvarString(kPackName), 0);
}

int CKivoTitleState::Enter()
{
    // A second Enter without a Deinit would otherwise hold both pictures twice.
    ReleasePictures();
    LoadBackground(m_host->GetScreenWidth() > m_host->GetScreenHeight() ? 0 : 1);
    m_title = GetPicture(L"title");
    m_time = 0.0f;
    return KE_OK;
}

void CKivoTitleState::Leave()
{
    // Covers a state that is left before its fade-out was ever drawn; after a normal run this call
    // does nothing.
    HandOver();
}

int CKivoTitleState::Update(float seconds)
{
    // With neither picture there is nothing to time, so the clock stays still and the finish is
    // requested on each such update.
    if (!m_background && !m_title) {
        RequestFinish();
        return 1;
    }
    m_time += seconds;
    if (m_time >= kDuration)
        RequestFinish();
    // The fades run without input: the engine's idle pacing would show them at a few frames a second.
    m_host->ResetIdle();
    return 1;
}

void CKivoTitleState::Render()
{
    if (!m_background && !m_title) {
        m_host->DrawLoadingScreen();
        return;
    }
    IKolvarGraphicsContext* screen = m_host->GetGraphicsContext();
    const int screenWidth = m_host->GetScreenWidth(), screenHeight = m_host->GetScreenHeight();
    screen->FillRect(0xFF000000, nullptr);
    if (m_background) {
        const CKolvarRect rect =
            CoverRect(m_background->GetWidth(), m_background->GetHeight(), screenWidth, screenHeight);
        // The background goes first and without the alpha flag; the title is then blended over it.
        screen->DrawImageStretched(&rect, m_background, nullptr, 0);
    }
    if (m_title) {
        const int width = m_title->GetWidth(), height = m_title->GetHeight();
        // The title is only ever shrunk. On 1280x720 a 600x200 title keeps its size, while a
        // 1600x400 one is scaled by 0.8 to 1280x320 with its top at 200.
        if (width > screenWidth || height > screenHeight) {
            const CKolvarRect rect = FitRect(width, height, screenWidth, screenHeight);
            screen->DrawImageStretched(&rect, m_title, nullptr, KE_BLT_ALPHA);
        } else {
            screen->DrawImageUnit(CKolvarVector2(0.0f, 0.0f), m_title, nullptr,
                                  KE_BLT_ALPHA | KE_BLT_CENTER_X | KE_BLT_CENTER_Y);
        }
    }
    if (m_time <= kFadeInEnd) {
        // The factor is the share of brightness that remains: 0 at the start is black, 0.5 at 0.25
        // s, and 1 at 0.5 s leaves the picture as drawn.
        screen->DarkenRect(nullptr, 2.0f * m_time);
    } else if (m_time >= kFadeOutStart) {
        HandOver();
        // Falls from 1 at 2.5 s through 0.5 at 2.75 s to 0 at 3.0 s. A frame drawn later than that
        // would go negative, hence the clamp.
        float factor = 1.0f - 2.0f * (m_time - kFadeOutStart);
        if (factor < 0.0f)
            factor = 0.0f;
        screen->DarkenRect(nullptr, factor);
    }
}

int CKivoTitleState::OnResize(int width, int height)
{
    // Only the background depends on the orientation, so it alone is swapped. The new orientation
    // is taken from the arguments, not from the host's screen size.
    if (m_background)
        m_host->GetResourceManager()->ReleaseSurface(m_background);
    m_background = nullptr;
    LoadBackground(height > width ? 1 : 0);
    return 1;
}

// A surface returned here is held by the caller, who must give it back with ReleaseSurface.
CKolvarSurface* CKivoTitleState::GetPicture(const wchar_t* stem)
{
    CKivoResourceManager* resources = m_host->GetResourceManager();
    CKolvarString name(stem);
    name.Append(CKolvarString(L".jpg"));
    CKolvarSurface* picture = resources->GetSurface(name, nullptr);
    if (picture)
        return picture;
    name = CKolvarString(stem);
    name.Append(CKolvarString(L".png"));
    return resources->GetSurface(name, nullptr);
}

void CKivoTitleState::LoadBackground(int vertical)
{
    m_background = GetPicture(vertical ? L"background-vertical" : L"background-horizontal");
}

void CKivoTitleState::ReleasePictures()
{
    if (!m_host)
        return;
    CKivoResourceManager* resources = m_host->GetResourceManager();
    if (m_background)
        resources->ReleaseSurface(m_background);
    if (m_title)
        resources->ReleaseSurface(m_title);
    // Clearing the pointers makes a repeated call harmless, which Enter and Deinit rely on, and
    // makes Render treat the pictures as absent.
    m_background = nullptr;
    m_title = nullptr;
}

void CKivoTitleState::HandOver()
{
    if (m_handedOver || !m_host)
        return;
    // Set before the call, so a nested HandOver would return early. Nothing here clears it again,
    // not even a second Enter.
    m_handedOver = 1;
    m_host->CreateSession();
}
