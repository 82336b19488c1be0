/*
 * Maps names to event handlers and creates action sequences that can be started by name. A handler
 * can also be stored under its name with "app:" in front, and such names are refused without the
 * alsoApp flag. SetSequenceList has to come before AddSequence; the map does not delete that list.
 */
#include "UIActionMap.h"

#include <new>

#include "UIActionSequence.h"

namespace {

const CKolvarString& AppPrefix()
{
    // Built at the first call, so it does not depend on the order in which static objects are set
    // up.
    static const CKolvarString prefix("app:");
    return prefix;
}

}  // namespace

CUIActionMap::~CUIActionMap()
{
    Clear();
}

int CUIActionMap::SetSequenceList(CUIActionSequenceList* list)
{
    m_sequences = list;
    return 1;
}

void CUIActionMap::Clear()
{
    m_entries.RemoveAll();
}

WidgetEventHandler CUIActionMap::Lookup(const CKolvarString& name) const
{
    int at = m_entries.Find(CKolvarHashKey(name));
    // An unknown name gives an empty handler rather than an error.
    if (at < 0)
        return WidgetEventHandler();
    return m_entries.GetAt(at)->value;
}

int CUIActionMap::Register(const CKolvarString& name, const WidgetEventHandler& handler, int alsoApp)
{
    if (!alsoApp && name.StartsWith(AppPrefix()))
        return 2;
    WidgetEventHandler* slot = m_entries.GetOrAdd(CKolvarHashKey(name));
    if (!slot)
        return 7;
    *slot = handler;
    if (alsoApp) {
        // For example, "quit" is also stored as "app:quit". If this second entry fails, the first
        // one remains.
        CKolvarString appName(AppPrefix());
        appName.Append(name);
        slot = m_entries.GetOrAdd(CKolvarHashKey(appName));
        if (!slot)
            return 7;
        *slot = handler;
    }
    return 1;
}

CUIActionSequence* CUIActionMap::AddSequence(const CKolvarString& name)
{
    if (!m_sequences)
        return nullptr;
    CUIActionSequence* sequence = new (std::nothrow) CUIActionSequence();
    if (!sequence)
        return nullptr;
    sequence->SetName(name);
    if (m_sequences->Append(sequence) != 1) {
        // The list did not take the sequence, so it is still this method's to delete.
        delete sequence;
        return nullptr;
    }
    // An "app:" name is refused here; the sequence stays in the list, unreachable.
    Register(name, WidgetEventHandler(&CUIActionSequence::StartHandler, sequence), 0);
    return sequence;
}
