// CUIActionSequence: a named time line of triggers (calls of other UI actions), sounds and
// vibrations that a screen description defines under "actions"; started by the event that names it
// and advanced every frame by the screen's CUIActionSequenceList, which owns the sequences.
#pragma once

#include "KivoUIServices.h"
#include "KolvarPtrArray.h"
#include "KolvarString.h"
#include "WidgetEventHandler.h"

class CWidget;
class IKolvarSoundSource;

class CUIActionSequence {
public:
    // Stopped (time -1), no name, no entries, no owner.
    CUIActionSequence() = default;
    // Frees the entries as DeleteSteps does.
    ~CUIActionSequence();

    CUIActionSequence(const CUIActionSequence&) = delete;
    CUIActionSequence& operator=(const CUIActionSequence&) = delete;

    // The application: it vibrates the device and takes the sounds back.
    void SetOwner(IKivoUIOwner* owner) { m_owner = owner; }
    IKivoUIOwner* GetOwner() const { return m_owner; }
    const CKolvarString& GetName() const { return m_name; }
    // Sets the name and stops. 1.
    int SetName(const CKolvarString& name);
    // Time -1, no starting widget; entries keep their armed flags.
    void Stop();
    bool IsRunning() const { return m_time >= 0.0f; }
    float GetTime() const { return m_time; }

    // Entries are added unarmed; a negative time acts at the start. The handler's callback and the
    // sound must not be null (2, nothing added); the sequence takes the sound over. 7 without
    // memory, else 1.
    int AddTrigger(float time, const WidgetEventHandler& handler);
    int AddSound(float time, IKolvarSoundSource* sound);
    // 2 for a time below 0 (nothing added).
    int AddVibration(float time, int value);

    // Nothing while running. Otherwise the widget becomes the starting widget, the time 0, every
    // entry is armed and Update(0) runs, so entries at 0 or before act within the starting event.
    void Start(CWidget* widget);
    // Adds dt, then fires the due armed entries: triggers, then sounds, then vibrations. Stops
    // when no armed entry is left waiting.
    void Update(float dt);
    // The callback registered by CUIActionMap::AddSequence: Start with the sender. 1.
    static int StartHandler(CWidget* widget, void* sequence);
    // Frees every entry; sounds go back to the owner's resource provider, or are freed here when
    // it does not know them. The starting widget is forgotten.
    void DeleteSteps();

    int GetTriggerCount() const { return m_triggers ? m_triggers->count : 0; }
    int GetSoundCount() const { return m_sounds ? m_sounds->count : 0; }
    int GetVibrationCount() const { return m_vibrations ? m_vibrations->count : 0; }

private:
    struct Entry {
        int armed = 0;
        float time = 0.0f;
    };
    struct Trigger : Entry {
        WidgetEventHandler handler;
    };
    struct Sound : Entry {
        IKolvarSoundSource* sound = nullptr;
    };
    struct Vibration : Entry {
        int value = 0;
    };

    static int AppendEntry(CKolvarPtrArray*& list, Entry* entry);
    static void ArmAll(CKolvarPtrArray* list);

    IKivoUIOwner* m_owner = nullptr;
    CKolvarString m_name;
    float m_time = -1.0f;
    CKolvarPtrArray* m_triggers = nullptr;
    CKolvarPtrArray* m_sounds = nullptr;
    CKolvarPtrArray* m_vibrations = nullptr;
    CWidget* m_startingWidget = nullptr;
};

// The sequences of one screen, owned: advanced together every frame, deleted together when the
// screen goes.
class CUIActionSequenceList {
public:
    CUIActionSequenceList() = default;
    // DeleteAll.
    ~CUIActionSequenceList();

    CUIActionSequenceList(const CUIActionSequenceList&) = delete;
    CUIActionSequenceList& operator=(const CUIActionSequenceList&) = delete;

    // 1; nothing to prepare.
    int Init();
    // Takes the sequence over. 1, or 7 without memory (the sequence is then not taken).
    int Append(CUIActionSequence* sequence);
    // Update of every sequence, first to last; the count is read again after each.
    void UpdateAll(float dt);
    // DeleteSteps and delete of every sequence, then the list is emptied.
    void DeleteAll();
    int GetCount() const { return m_list.count; }
    CUIActionSequence* GetAt(int i) const { return (CUIActionSequence*)m_list.data[i]; }

private:
    CKolvarPtrArray m_list;
};
