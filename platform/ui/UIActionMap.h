// CUIActionMap: the registry of a screen's named UI actions. Events of screen descriptions name an
// action; the map resolves the name (exactly, case counts) to the handler the screen registered.
// Screens register each action also under "app:" and its name, so a timed sequence that a
// description defines under an action's own name can still reach the screen's handler.
#pragma once

#include "KolvarHashKey.h"
#include "KolvarMap.h"
#include "WidgetEventHandler.h"

class CUIActionSequence;
class CUIActionSequenceList;

class CUIActionMap {
public:
    CUIActionMap() = default;
    // Frees the entries; the sequences stay with their list.
    ~CUIActionMap();

    CUIActionMap(const CUIActionMap&) = delete;
    CUIActionMap& operator=(const CUIActionMap&) = delete;

    // The owner's list, which holds the sequences AddSequence makes. 1.
    int SetSequenceList(CUIActionSequenceList* list);
    CUIActionSequenceList* GetSequenceList() const { return m_sequences; }
    void Clear();
    // The handler under exactly that name, or the empty handler.
    WidgetEventHandler Lookup(const CKolvarString& name) const;
    // Inserts or replaces; with alsoApp non-zero also under "app:" + name. 2 (nothing changed) for
    // a name beginning with "app:" when alsoApp is 0; 7 when memory runs out; else 1.
    int Register(const CKolvarString& name, const WidgetEventHandler& handler, int alsoApp);
    // A new sequence of that name, registered (alsoApp 0) to start on the event that names it and
    // appended to the sequence list. An "app:" name leaves it in the list but unregistered. Null
    // without a sequence list or memory.
    CUIActionSequence* AddSequence(const CKolvarString& name);
    int GetCount() const { return m_entries.GetCount(); }

private:
    CKolvarMap<CKolvarHashKey, WidgetEventHandler> m_entries;
    CUIActionSequenceList* m_sequences = nullptr;
};
