/*
 * Changes frame, alpha, size, rotation and position of scene elements over time. A Start queues
 * the animator on its element and puts the element in its first state; Update then adds the
 * elapsed seconds to a running value, writes the result to the element and calls Finish at the
 * end. The element's queue ticks its first animator only and deletes finished ones. Effects chain
 * through these queues: a rumble leaves a screw behind itself and may throw splurt particles, and
 * the screw puts a vanish effect under the same parent.
 */
#include "GameAnimators.h"

#include <cmath>
#include <new>

#include "GameElement.h"
#include "GameElementRoot.h"
#include "KolvarRandom.h"

// --- frames -----------------------------------------------------------------------------------

int CFrameAnimator::Start(CGameElement* element, int first, int last, float framesPerSecond,
                          int loop)
{
    if (!element)
        return 2;
    Attach(element);
    m_first = first;
    m_last = last;
    // A negative rate counts as 0, so the position never falls below the first frame; at rate 0 a
    // non-empty range stays there and never ends by itself.
    m_rate = framesPerSecond < 0.0f ? 0.0f : framesPerSecond;
    m_loop = loop;
    m_position = static_cast<float>(first);
    element->SetFrame(first);
    // An empty or reversed range has nothing to play: the first frame stays, and a looping one
    // would otherwise return to it for ever.
    if (first >= last)
        Finish();
    return 1;
}

void CFrameAnimator::Update(float seconds)
{
    if (IsDone())
        return;
    m_position += seconds * m_rate;
    // The last frame gets its full time: with frames 0 to 3 at 10 per second, position 3.9 still
    // shows frame 3 and 4.0 ends or wraps.
    if (static_cast<int>(m_position) > m_last) {
        if (m_loop) {
            m_position = static_cast<float>(m_first);
        } else {
            m_position = static_cast<float>(m_last);
            Finish();
        }
    }
    m_element->SetFrame(static_cast<int>(m_position));
}

// --- fades ------------------------------------------------------------------------------------

int CFadeOutAnimator::Start(CGameElement* element, float rate, float delay)
{
    if (!element)
        return 2;
    Attach(element);
    m_rate = rate;
    m_delay = delay;
    m_alpha = 1.0f;
    // The element is made opaque at once, so it shows fully through the wait.
    element->SetColor(element->GetRed(), element->GetGreen(), element->GetBlue(), 1.0f);
    return 1;
}

// Red, green and blue are read back from the element, so a colour set meanwhile is kept while the
// alpha is overwritten. At rate 2 the fade takes half a second.
void CFadeOutAnimator::Update(float seconds)
{
    if (WaitBeforeStart(seconds))
        return;
    m_alpha -= seconds * m_rate;
    if (m_alpha < 0.0f) {
        m_alpha = 0.0f;
        Finish();
    }
    m_element->SetColor(m_element->GetRed(), m_element->GetGreen(), m_element->GetBlue(), m_alpha);
}

int CFadeInAnimator::Start(CGameElement* element, float rate)
{
    if (!element)
        return 2;
    Attach(element);
    m_rate = rate;
    m_alpha = 0.0f;
    element->SetColor(element->GetRed(), element->GetGreen(), element->GetBlue(), 0.0f);
    return 1;
}

void CFadeInAnimator::Update(float seconds)
{
    if (WaitBeforeStart(seconds))
        return;
    m_alpha += seconds * m_rate;
    if (m_alpha > 1.0f) {
        m_alpha = 1.0f;
        Finish();
    }
    m_element->SetColor(m_element->GetRed(), m_element->GetGreen(), m_element->GetBlue(), m_alpha);
}

// --- twist ------------------------------------------------------------------------------------

int CTwistAnimator::Start(CGameElement* element, float speed, float delay)
{
    if (!element)
        return 2;
    Attach(element);
    m_speed = speed;
    m_delay = delay;
    // The full size must be read before the element is set to 0 by 0 below; Update multiplies it
    // by the progress.
    m_width = element->GetWidth();
    m_height = element->GetHeight();
    m_progress = 0.0f;
    m_angle = -90.0f;
    element->SetRotation(-180.0f);
    element->SetSize(0, 0);
    return 1;
}

void CTwistAnimator::Update(float seconds)
{
    if (WaitBeforeStart(seconds))
        return;
    m_progress += seconds * m_speed;
    m_angle += m_speed * 90.0f * seconds;
    if (m_progress >= 1.0f) {
        m_progress = 1.0f;
        m_angle = 0.0f;
        Finish();
    }
    m_element->SetRotation(m_angle);
    m_element->SetSize(static_cast<int>(m_width * m_progress),
                       static_cast<int>(m_height * m_progress));
}

// --- rumble -----------------------------------------------------------------------------------

int CRumbleAnimator::Start(CGameElement* element, float duration, int particles,
                           float particleScale, int particleColumns)
{
    if (!element)
        return 2;
    Attach(element);
    m_duration = duration;
    m_particles = particles;
    m_particleScale = particleScale;
    m_particleColumns = particleColumns;
    m_elapsed = 0.0f;
    m_started = 0;
    m_angle = KE_RandomFloat(-3.14f, 3.14f);
    return 1;
}

void CRumbleAnimator::Update(float seconds)
{
    m_elapsed += seconds;
    // The resting place is read on the first update, not in Start, since the element may be moved
    // while the rumble waits in the queue.
    if (!m_started) {
        m_started = 1;
        m_savedX = m_element->GetX();
        m_savedY = m_element->GetY();
    }
    if (m_duration - m_elapsed < 0.2f) {
        // The angle moves away from 0 on the side where it began, so the direction never turns; 45
        // radians per second is about seven turns.
        m_angle += m_angle < 0.0f ? -45.0f * seconds : 45.0f * seconds;
        m_element->SetPosition(static_cast<int>(m_savedX + 3.0f * std::sin(m_angle)),
                               static_cast<int>(m_savedY + 3.0f * std::cos(m_angle)));
    }
    if (m_elapsed < m_duration)
        return;

    // Queued behind this animator on the same element, the screw is first ticked after the rumble
    // has left the queue.
    CScrewAnimator* screw = new (std::nothrow) CScrewAnimator;
    if (screw)
        screw->Start(m_element, 6.0f);
    CGameElement* parent = m_element->GetParent();
    if (m_particles && parent) {
        // The particles become children of the parent, so without one there are none. At -0.75 per
        // second a scale of 1.5 is used up in 2 s.
        for (int n = 0; n < 2; ++n)
            if (CSplurtAnimator::Throw(parent, m_element, m_particleColumns, m_element->GetFrame(),
                                       m_particleScale, -0.75f) != 1)
                break;
    }
    Finish();
}

// --- combo ------------------------------------------------------------------------------------

int CComboAnimator::Start(CGameElement* element, float duration, int wobble)
{
    if (!element)
        return 2;
    Attach(element);
    m_duration = duration;
    m_wobble = wobble;
    m_wobbleSpeed = 160.0f;
    m_elapsed = 0.0f;
    m_scale = 0.0f;
    m_width = element->GetWidth();
    m_height = element->GetHeight();
    element->SetSize(0, 0);
    return 1;
}

void CComboAnimator::Update(float seconds)
{
    m_elapsed += seconds;
    if (m_wobble) {
        float rotation = m_element->GetRotation() + seconds * m_wobbleSpeed;
        // At 160 degrees per second the swing from -3 to 3 takes 0.0375 s; clamping before turning
        // keeps a long step inside the range.
        if (rotation > 3.0f) {
            rotation = 3.0f;
            m_wobbleSpeed = -160.0f;
        } else if (rotation < -3.0f) {
            rotation = -3.0f;
            m_wobbleSpeed = 160.0f;
        }
        m_element->SetRotation(rotation);
    }
    // For a duration of 1 s, q is 0.2: the element grows until 0.2 s, holds until 1.2, shrinks
    // until 1.4 and is then removed.
    const float q = m_duration / 5.0f;
    if (m_elapsed <= q) {
        m_scale = m_elapsed / q;
    } else if (m_elapsed <= m_duration + q) {
        m_scale = 1.0f;
    } else if (m_elapsed <= m_duration + 2.0f * q) {
        m_scale = 1.0f - (m_elapsed - (m_duration + q)) / q;
    } else {
        // The element has to outlive this call, as its size is still set below.
        RemoveFinishedElement(m_element);
        Finish();
    }
    m_element->SetSize(static_cast<int>(m_width * m_scale), static_cast<int>(m_height * m_scale));
}

// --- splurt -----------------------------------------------------------------------------------

int CSplurtAnimator::Start(CGameElement* element, float vx, float vy, float gravity, float spin,
                           float scale, float scaleRate)
{
    if (!element)
        return 2;
    Attach(element);
    m_vx = vx;
    m_vy = vy;
    m_gravity = gravity;
    m_spin = spin;
    m_scale = scale;
    m_scaleRate = scaleRate;
    m_width = element->GetWidth();
    m_height = element->GetHeight();
    // The place is kept in floats because the element stores whole units: steps of 0.5 would be
    // cut off on each update and never add up.
    m_x = static_cast<float>(element->GetX());
    m_y = static_cast<float>(element->GetY());
    return 1;
}

int CSplurtAnimator::Throw(CGameElement* parent, CGameElement* source, int columns, int frame,
                           float scale, float scaleRate)
{
    CGameElement* particle = parent && source ? new (std::nothrow) CGameElement : nullptr;
    if (!particle)
        return 2;
    particle->Create(parent, CKolvarString("Particle"), source->GetImage(), source->GetX(),
                     source->GetY(), 0, 0);
    // The grid comes before the frame, which it resets to 0, and before the splurt's Start, which
    // reads the cell size it sets.
    particle->SetFrameGrid(columns, 1);
    particle->SetFrame(frame);
    const float vx = KE_RandomFloat(-200.0f, 200.0f);
    // Negative is up, since y grows downwards. From -300, a gravity of 1200 stops the rise after
    // 0.25 s, 37.5 units higher.
    const float vy = KE_RandomFloat(-100.0f, -435.0f);
    const float spin = KE_RandomFloat(-360.0f, 360.0f);
    CSplurtAnimator* splurt = new (std::nothrow) CSplurtAnimator;
    if (splurt)
        splurt->Start(particle, vx, vy, 1200.0f, spin, scale, scaleRate);
    return 1;
}

void CSplurtAnimator::Update(float seconds)
{
    m_scale += seconds * m_scaleRate;
    const float vy = m_vy;
    m_vy = vy + seconds * m_gravity;
    if (m_scale < 0.0f) {
        m_scale = 0.0f;
        RemoveFinishedElement(m_element);
        Finish();
    }
    m_x += m_vx * seconds;
    m_y += vy * seconds;
    m_element->SetPosition(static_cast<int>(m_x), static_cast<int>(m_y));
    m_element->SetRotation(m_element->GetRotation() + m_spin * seconds);
    m_element->SetSize(static_cast<int>(m_width * m_scale), static_cast<int>(m_height * m_scale));
}

// --- vanish -----------------------------------------------------------------------------------

void CVanishAnimator::Update(float seconds)
{
    if (!m_element || IsDone())
        return;
    m_position += 30.0f * seconds;
    // Without an image columns and rows are 0, so last is -1 and the effect ends on its first
    // update. With 8 x 1 frames last is 7 and the end comes when the position reaches 8, after
    // about 0.27 s.
    const int last = m_element->GetColumns() * m_element->GetRows() - 1;
    if (static_cast<int>(m_position) <= last) {
        m_element->SetFrame(static_cast<int>(m_position));
        return;
    }
    m_element->SetFrame(last);
    Finish();
    RemoveFinishedElement(m_element);
}

// --- screw ------------------------------------------------------------------------------------

int CScrewAnimator::Start(CGameElement* element, float speed)
{
    if (!element)
        return 2;
    Attach(element);
    m_speed = speed;
    m_scale = 1.0f;
    m_spin = 0.0f;
    m_width = element->GetWidth();
    m_height = element->GetHeight();
    return 1;
}

// Scale and spin share one speed, so the element makes about one full turn while it shrinks from 1
// to 0.
void CScrewAnimator::Update(float seconds)
{
    m_scale -= seconds * m_speed;
    m_spin += m_speed * 360.0f * seconds;
    if (m_scale < 0.0f) {
        m_scale = 0.0f;
        CGameElement* parent = m_element->GetParent();
        CGameElementRoot* root = m_element->GetRoot();
        CGameElement* vanish = parent ? new (std::nothrow) CGameElement : nullptr;
        if (vanish) {
            vanish->Create(parent, CKolvarString("Vanish"), root ? root->GetVanishImage() : nullptr,
                           m_element->GetX(), m_element->GetY(), 0, 0);
            vanish->SetFrameGrid(8, 1);
            CVanishAnimator* effect = new (std::nothrow) CVanishAnimator;
            if (effect)
                effect->Attach(vanish);
        }
        Finish();
    }
    m_element->SetRotation(m_spin);
    m_element->SetSize(static_cast<int>(m_width * m_scale), static_cast<int>(m_height * m_scale));
}

// --- slot -------------------------------------------------------------------------------------

int CSlotAnimator::Start(ISlotTarget* gem, float fromX, float fromY, int i, int j, float speed,
                         IKolvarSoundSource* sound)
{
    CGameElement* element = gem ? gem->GetSlotElement() : nullptr;
    if (!element)
        return 2;
    Attach(element);
    m_gem = gem;
    m_sound = sound;
    m_i = i;
    m_j = j;
    int targetX = 0, targetY = 0;
    gem->GetCellCentre(i, j, &targetX, &targetY);
    m_fromX = fromX;
    m_fromY = fromY;
    m_dx = targetX - fromX;
    m_dy = targetY - fromY;
    const float distance = std::sqrt(m_dx * m_dx + m_dy * m_dy);
    // Rates over a distance of (nearly) nothing are infinite or NaN, and NaN progress never
    // arrives: such a gem is already there.
    m_arrivesAtOnce = distance < kArrivedDistance ? 1 : 0;
    // Rates are in whole distances per second: 200 units at speed 400 give a base of 2, a start at
    // 0.7 and a limit of 4, reached after 0.33 s.
    m_baseRate = m_arrivesAtOnce ? 0.0f : speed / distance;
    m_rate = 0.35f * m_baseRate;
    m_progress = 0.0f;

    element->SetPosition(static_cast<int>(fromX), static_cast<int>(fromY));
    element->RestoreFrameSize();
    element->SetRotation(0.0f);
    return 1;
}

void CSlotAnimator::Update(float seconds)
{
    // A second arrival would play the sound and enter the gem in the grid again.
    if (IsDone())
        return;
    if (m_arrivesAtOnce) {
        m_progress = 2.0f;
    } else {
        m_rate += seconds * m_baseRate * 5.0f;
        if (m_rate > 2.0f * m_baseRate)
            m_rate = 2.0f * m_baseRate;
        m_progress += seconds * m_rate;
    }
    if (m_progress > 1.0f) {
        CGameElementRoot* root = m_element->GetRoot();
        if (m_sound && root)
            root->PlaySound(m_sound);
        // Progress is cut to 1, so the position set below is the target and not a point beyond it.
        m_progress = 1.0f;
        m_gem->SetCell(m_i, m_j);
        m_gem->EnterBoardGrid(m_i, m_j);
        Finish();
    }
    m_element->SetPosition(static_cast<int>(m_fromX + m_dx * m_progress),
                           static_cast<int>(m_fromY + m_dy * m_progress));
}
