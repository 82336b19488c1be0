// The ten kinds of animator of the gem game's scene (frames, fades, the twist-in of a gem, the
// rumble and screw of a captured gem, combo text, particles, the vanish effect and the slot move
// of a falling gem). Each Start attaches the animator to its element and answers 1, or 2 for a
// null element (the animator is then not queued and stays the caller's).
#pragma once

#include "GameElementAnimator.h"

class IKolvarSoundSource;

// Frames first .. last at a rate; a first frame not below the last is shown and ends at once.
class CFrameAnimator : public CGameElementAnimator {
public:
    int Start(CGameElement* element, int first, int last, float framesPerSecond, int loop);
    void Update(float seconds) override;

private:
    int m_first = 0, m_last = 0, m_loop = 0;
    float m_rate = 0.0f;
    float m_position = 0.0f;
};

// Alpha from 1 down to 0 at rate per second, after two counted frames and the delay.
class CFadeOutAnimator : public CGameElementAnimator {
public:
    int Start(CGameElement* element, float rate, float delay);
    void Update(float seconds) override;

private:
    float m_rate = 0.0f, m_alpha = 1.0f;
};

// Alpha from 0 up to 1 at rate per second, after two counted frames and one update of waiting.
class CFadeInAnimator : public CGameElementAnimator {
public:
    int Start(CGameElement* element, float rate);
    void Update(float seconds) override;

private:
    float m_rate = 0.0f, m_alpha = 0.0f;
};

// Turns the element in from -90 degrees while it grows from nothing to its size.
class CTwistAnimator : public CGameElementAnimator {
public:
    int Start(CGameElement* element, float speed, float delay);
    void Update(float seconds) override;

private:
    float m_speed = 0.0f;
    float m_progress = 0.0f, m_angle = -90.0f;
    int m_width = 0, m_height = 0;
};

// Waits, shakes on a 3-unit circle for the last 0.2 s, then queues a screw behind itself and
// optionally throws two particles of the element's image.
class CRumbleAnimator : public CGameElementAnimator {
public:
    int Start(CGameElement* element, float duration, int particles, float particleScale,
              int particleColumns);
    void Update(float seconds) override;

private:
    float m_duration = 0.0f, m_elapsed = 0.0f, m_particleScale = 1.0f, m_angle = 0.0f;
    int m_particles = 0, m_particleColumns = 1;
    int m_started = 0;
    int m_savedX = 0, m_savedY = 0;
};

// Grows in over a fifth of the duration, holds for the duration, shrinks again, then removes the
// element; with wobble it rocks between -3 and 3 degrees.
class CComboAnimator : public CGameElementAnimator {
public:
    int Start(CGameElement* element, float duration, int wobble);
    void Update(float seconds) override;

private:
    float m_duration = 0.0f, m_elapsed = 0.0f, m_wobbleSpeed = 160.0f, m_scale = 0.0f;
    int m_wobble = 0;
    int m_width = 0, m_height = 0;
};

// A particle's flight: gravity, spin and shrinking; removes the element when it has shrunk away.
class CSplurtAnimator : public CGameElementAnimator {
public:
    int Start(CGameElement* element, float vx, float vy, float gravity, float spin, float scale,
              float scaleRate);
    void Update(float seconds) override;
    // The capture's particle: a new child of parent at the source's place, showing frame of a
    // columns x 1 grid of the source's image, thrown up and sideways at random with a spin.
    // 1, or 2 when it could not be made.
    static int Throw(CGameElement* parent, CGameElement* source, int columns, int frame,
                     float scale, float scaleRate);

private:
    float m_vx = 0.0f, m_vy = 0.0f, m_gravity = 0.0f, m_spin = 0.0f;
    float m_scale = 1.0f, m_scaleRate = 0.0f;
    float m_x = 0.0f, m_y = 0.0f;
    int m_width = 0, m_height = 0;
};

// Plays the element's frames once at 30 per second from Attach on, then removes the element.
class CVanishAnimator : public CGameElementAnimator {
public:
    void Update(float seconds) override;

private:
    float m_position = 0.0f;
};

// Spins the element and shrinks it to nothing, then leaves a "Vanish" effect in its place (the
// root's vanish image, 8 x 1 frames). The element itself stays, at size 0.
class CScrewAnimator : public CGameElementAnimator {
public:
    int Start(CGameElement* element, float speed);
    void Update(float seconds) override;

private:
    float m_speed = 0.0f, m_scale = 1.0f, m_spin = 0.0f;
    int m_width = 0, m_height = 0;
};

// What the slot move needs of the gem it moves: the board's cell centres and the entry of the gem
// into its cell and into the board's gem grid. The board's gem implements it.
class ISlotTarget {
public:
    virtual ~ISlotTarget() {}
    virtual CGameElement* GetSlotElement() = 0;
    // The centre of cell (i, j) of the gem's board, in the gem's parent's scene units.
    virtual void GetCellCentre(int i, int j, int* x, int* y) = 0;
    // The gem takes cell (i, j) and moves to its centre.
    virtual void SetCell(int i, int j) = 0;
    // The board's gem grid holds the gem at (i, j).
    virtual void EnterBoardGrid(int i, int j) = 0;
};

// Moves a gem from a point into the centre of a board cell, accelerating; on arrival plays the
// sound and enters the gem in its cell and the board's grid. A start within 0.5 units of the
// target arrives in the first update.
class CSlotAnimator : public CGameElementAnimator {
public:
    int Start(ISlotTarget* gem, float fromX, float fromY, int i, int j, float speed,
              IKolvarSoundSource* sound);
    void Update(float seconds) override;

    static constexpr float kArrivedDistance = 0.5f;

private:
    ISlotTarget* m_gem = nullptr;
    IKolvarSoundSource* m_sound = nullptr;
    float m_fromX = 0.0f, m_fromY = 0.0f, m_dx = 0.0f, m_dy = 0.0f;
    float m_baseRate = 0.0f, m_rate = 0.0f, m_progress = 0.0f;
    int m_i = 0, m_j = 0;
    int m_arrivesAtOnce = 0;
};
