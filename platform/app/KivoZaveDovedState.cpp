/*
 * Plays the logo as a sequence of still frames with a sound, then fades to black. Enter registers
 * the pack and takes the surfaces, Update first counts down a delay and then runs the clock, and
 * Render derives both the frame and the darkening from that clock. Leave gives everything back and
 * removes the pack, while Deinit only releases what is still held.
 */
#include "KivoZaveDovedState.h"

#include "KivoResourceManager.h"
#include "KivoStateHost.h"
#include "KolvarGraphicsContext.h"
#include "KolvarSoundSource.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "KolvarSurface.h"
#include "KolvarVector2.h"

namespace {

const wchar_t* const kPackName = L"zavedoved.kmp";
const wchar_t* const kWelcomeSound = L"kl-welcome.wav";
const float kDuration = 2.0f;
const float kDarkenFrom = 1.5f;
// Frames shown per second: ⌊11 t⌋ reaches the last frame at 1.0 s.
const float kFrameRate = 11.0f;
const uint32_t kCentred = KE_BLT_CENTER_X | KE_BLT_CENTER_Y;

}  // namespace

CZaveDovedState::CZaveDovedState(IKivoStateHost* host) : m_host(host) {}

CZaveDovedState::~CZaveDovedState() {}

int CZaveDovedState::Init(CKivoplayApplication*)
{
    return m_host ? KE_OK : KE_NOT_READY;
}

void CZaveDovedState::Deinit()
{
    ReleaseResources();
}

int CZaveDovedState::Enter()
{
    m_time = 0.0f;
    m_startDelay = START_DELAY;
    // A second Enter without a Leave would otherwise hold every frame twice.
    ReleaseResources();
    CKivoResourceManager* resources = m_host->GetResourceManager();
    resources->AddMediaPack(CKolvarString(kPackName), 0, 0);
    for (int i = 0; i < FRAME_COUNT; ++i) {
        CKolvarString name;
        // The file numbers start at 1 and the array at 0, so index 0 holds logo 1.
        name.Format(L"kivoplay_logo%d.jpg", i + 1);
        m_frames[i] = resources->GetSurface(name, nullptr);
        // Frames taken before the failure stay in m_frames, and ReleaseResources returns them
        // later.
        if (!m_frames[i])
            return 0;
    }
    m_welcomeSound = resources->GetSound(CKolvarString(kWelcomeSound), KIVO_SOUND_SYNCHRONOUS, 0);
    return KE_OK;
}

void CZaveDovedState::Leave()
{
    if (!m_host)
        return;
    ReleaseResources();
    m_host->GetResourceManager()->RemoveMediaPack(CKolvarString(kPackName), 0);
}

int CZaveDovedState::Update(float seconds)
{
    // The delay counts updates, not seconds. The fifth update brings it to 0 without adding time,
    // so the sixth is the first to advance the clock.
    if (m_startDelay == 0)
        m_time += seconds;
    else
        --m_startDelay;
    // Independent of the delay, so the sound begins while the first frame is still standing.
    if (!m_soundPlayed && m_welcomeSound) {
        m_welcomeSound->Resume(0, 0, 0);
        m_soundPlayed = 1;
    }
    if (m_time >= kDuration)
        RequestFinish();
    // The logo animates without input: the engine's idle pacing would show it at a few frames a second.
    m_host->ResetIdle();
    return 1;
}

void CZaveDovedState::Render()
{
    IKolvarGraphicsContext* screen = m_host->GetGraphicsContext();
    screen->FillRect(0xFF000000, nullptr);
    const CKolvarVector2 origin(0.0f, 0.0f);
    float position = kFrameRate * m_time;
    // Written as a negated test so that a NaN also becomes 0 and cannot reach the array index.
    if (!(position > 0.0f))
        position = 0.0f;
    // From 1.0 s on the position stays at 11, so the last logo frame stands until the end.
    if (position > FRAME_COUNT - 1)
        position = FRAME_COUNT - 1;
    const int current = KE_TruncateToInt(position);
    if (m_frames[current])
        screen->DrawImageUnit(origin, m_frames[current], nullptr, kCentred);
    // At 0.5 s the position is 5.5, so frame 5 is drawn and frame 6 over it. On the last frame
    // this is 12, which the bound below rejects.
    const int next = KE_TruncateToInt(position + 1.0f);
    if (next < FRAME_COUNT && m_frames[next])
        screen->DrawImageTintedUnit(origin, m_frames[next], nullptr, 0xFFFFFFFF, kCentred);
    if (m_time >= kDarkenFrom) {
        // The remaining brightness: 1 at 1.5 s, 0.5 at 1.75 s, 0 at 2.0 s, held at 0 for a later
        // frame.
        float factor = (kDuration - m_time) * 2.0f;
        if (factor < 0.0f)
            factor = 0.0f;
        screen->DarkenRect(nullptr, factor);
    }
}

CKolvarSurface* CZaveDovedState::GetFrame(int index) const
{
    return index >= 0 && index < FRAME_COUNT ? m_frames[index] : nullptr;
}

void CZaveDovedState::ReleaseResources()
{
    if (!m_host)
        return;
    CKivoResourceManager* resources = m_host->GetResourceManager();
    // The null tests allow for an Enter that stopped halfway. Clearing the pointers afterwards
    // makes a second call, such as Deinit after Leave, do nothing.
    for (int i = 0; i < FRAME_COUNT; ++i)
        if (m_frames[i])
            resources->ReleaseSurface(m_frames[i]);
    if (m_welcomeSound)
        resources->ReleaseSound(m_welcomeSound);
    m_welcomeSound = nullptr;
    for (int i = 0; i < FRAME_COUNT; ++i)
        m_frames[i] = nullptr;
}
