/*
 * Runs a named time line: steps gather in three separate lists while a description is read, Start
 * arms them all, and Update moves the time on and fires what is due. m_time doubles as the running
 * flag, a value below 0 meaning stopped, so Start and Update test it before anything else. Each
 * step carries its own armed flag, cleared as it fires, so it acts once per run however late the
 * frame comes. The list class at the end owns whole sequences and drives them together.
 */
#include "UIActionSequence.h"

#include <new>

#include "KolvarSoundSource.h"

CUIActionSequence::~CUIActionSequence()
{
    DeleteSteps();
}

int CUIActionSequence::SetName(const CKolvarString& name)
{
    m_name = name;
    Stop();
    return 1;
}

void CUIActionSequence::Stop()
{
    m_time = -1.0f;
    m_startingWidget = nullptr;
}

// Creates the list on the first step of its kind. A failed Append is recognised by a returned
// count equal to the old one; the entry then still belongs to the caller, which deletes it.
int CUIActionSequence::AppendEntry(CKolvarPtrArray*& list, Entry* entry)
{
    if (!entry)
        return 7;
    if (!list) {
        list = new (std::nothrow) CKolvarPtrArray();
        if (!list)
            return 7;
    }
    int before = list->count;
    if (list->Append(entry) == before)
        return 7;
    return 1;
}

int CUIActionSequence::AddTrigger(float time, const WidgetEventHandler& handler)
{
    if (!handler.callback)
        return 2;
    Trigger* t = new (std::nothrow) Trigger();
    if (!t)
        return 7;
    t->time = time;
    t->handler = handler;
    int status = AppendEntry(m_triggers, t);
    if (status != 1)
        delete t;
    return status;
}

int CUIActionSequence::AddSound(float time, IKolvarSoundSource* sound)
{
    if (!sound)
        return 2;
    Sound* s = new (std::nothrow) Sound();
    if (!s)
        return 7;
    s->time = time;
    s->sound = sound;
    int status = AppendEntry(m_sounds, s);
    if (status != 1)
        delete s;  // the caller keeps the sound
    return status;
}

int CUIActionSequence::AddVibration(float time, int value)
{
    if (time < 0.0f)
        return 2;
    Vibration* v = new (std::nothrow) Vibration();
    if (!v)
        return 7;
    v->time = time;
    v->value = value;
    int status = AppendEntry(m_vibrations, v);
    if (status != 1)
        delete v;
    return status;
}

// The lists store every step as an Entry pointer, so one loop arms all three kinds. Entry has to
// stay the first base of each step type, because Update casts the same stored pointers straight to
// the derived type.
void CUIActionSequence::ArmAll(CKolvarPtrArray* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        static_cast<Entry*>(list->data[i])->armed = 1;
}

void CUIActionSequence::Start(CWidget* widget)
{
    if (m_time >= 0.0f)
        return;
    m_startingWidget = widget;
    // Set before Update runs, since Update returns at once while the time is negative.
    m_time = 0.0f;
    ArmAll(m_triggers);
    ArmAll(m_sounds);
    ArmAll(m_vibrations);
    Update(0.0f);
}

int CUIActionSequence::StartHandler(CWidget* widget, void* sequence)
{
    if (sequence)
        static_cast<CUIActionSequence*>(sequence)->Start(widget);
    return 1;
}

void CUIActionSequence::Update(float dt)
{
    if (m_time < 0.0f)
        return;
    m_time += dt;
    // A copy for this whole pass: a trigger that stops the sequence sets m_time to -1, and the
    // remaining steps are still compared with the time at which the pass began.
    const float now = m_time;
    bool pending = false;
    // A trigger runs other actions, which may stop, restart or empty this sequence: the list and
    // its count are read again after every call.
    for (int i = 0; m_triggers && i < m_triggers->count; ++i) {
        Trigger* t = static_cast<Trigger*>(m_triggers->data[i]);
        if (!t->armed)
            continue;
        if (now >= t->time) {
            // Disarmed before the call, so a handler that leads back into Update does not fire the
            // same step again.
            t->armed = 0;
            t->handler.Call(m_startingWidget);
        } else {
            pending = true;
        }
    }
    for (int i = 0; m_sounds && i < m_sounds->count; ++i) {
        Sound* s = static_cast<Sound*>(m_sounds->data[i]);
        if (!s->armed)
            continue;
        if (now >= s->time) {
            s->armed = 0;
            s->sound->Play(0, 0, 0);
        } else {
            pending = true;
        }
    }
    for (int i = 0; m_vibrations && i < m_vibrations->count; ++i) {
        Vibration* v = static_cast<Vibration*>(m_vibrations->data[i]);
        if (!v->armed)
            continue;
        if (now >= v->time) {
            v->armed = 0;
            // Without an owner or device the step is still used up: it was disarmed above and does
            // not hold the sequence open.
            IKivoUIDevice* device = m_owner ? m_owner->GetDevice() : nullptr;
            if (device)
                device->Vibrate(v->value);
        } else {
            pending = true;
        }
    }
    // With steps at 0.1 and 0.5 and frames of 0.2, the first fires at 0.2, the second at 0.6, and
    // that pass is the first to leave nothing pending.
    if (!pending)
        Stop();
}

// Each list is cast back to its concrete step type for deletion, as Entry has no virtual
// destructor.
void CUIActionSequence::DeleteSteps()
{
    if (m_triggers) {
        for (int i = 0; i < m_triggers->count; ++i)
            delete static_cast<Trigger*>(m_triggers->data[i]);
        delete m_triggers;
        m_triggers = nullptr;
    }
    if (m_sounds) {
        IKivoUIResourceProvider* provider = m_owner ? m_owner->GetResourceProvider() : nullptr;
        for (int i = 0; i < m_sounds->count; ++i) {
            Sound* s = static_cast<Sound*>(m_sounds->data[i]);
            IKolvarSoundSource* sound = s->sound;
            // ReleaseSound returning 0 means the provider did not take the sound back, so it is
            // freed here, voices first.
            if (sound && (!provider || provider->ReleaseSound(sound) == 0)) {
                sound->ReleaseVoices();
                delete sound;
            }
            delete s;
        }
        delete m_sounds;
        m_sounds = nullptr;
    }
    if (m_vibrations) {
        for (int i = 0; i < m_vibrations->count; ++i)
            delete static_cast<Vibration*>(m_vibrations->data[i]);
        delete m_vibrations;
        m_vibrations = nullptr;
    }
    m_startingWidget = nullptr;
}

CUIActionSequenceList::~CUIActionSequenceList()
{
    DeleteAll();
}

int CUIActionSequenceList::Init()
{
    return 1;
}

int CUIActionSequenceList::Append(CUIActionSequence* sequence)
{
    int before = m_list.count;
    return m_list.Append(sequence) == before ? 7 : 1;
}

void CUIActionSequenceList::UpdateAll(float dt)
{
    for (int i = 0; i < m_list.count; ++i) {
        CUIActionSequence* s = (CUIActionSequence*)m_list.data[i];
        if (s)
            s->Update(dt);
    }
}

void CUIActionSequenceList::DeleteAll()
{
    for (int i = 0; i < m_list.count; ++i) {
        CUIActionSequence* s = (CUIActionSequence*)m_list.data[i];
        if (!s)
            continue;
        // The slot is cleared before the sequence goes, because UpdateAll and this loop both pass
        // over null slots.
        m_list.data[i] = nullptr;
        s->DeleteSteps();
        delete s;
    }
    m_list.RemoveAll();
}
