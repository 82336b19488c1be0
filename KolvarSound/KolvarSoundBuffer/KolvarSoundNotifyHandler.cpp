#include "KolvarSoundNotifyHandler.h"

#include <new>

#include "KolvarCriticalSection.h"
#include "KolvarSoundEngine.h"

namespace {

// A looping buffer that restarted since the previous period has a cursor below this while the
// previous one was at or above it.
const unsigned int kWrapThreshold = 2000;

}  // namespace

IKolvarSoundNotifyHandler::IKolvarSoundNotifyHandler() : m_owner(nullptr) {}

IKolvarSoundNotifyHandler::~IKolvarSoundNotifyHandler() {
    for (int i = 0; i < m_notifications.count; ++i)
        delete static_cast<CKolvarSoundNotification*>(m_notifications.data[i]);
    m_notifications.RemoveAll();
}

int IKolvarSoundNotifyHandler::AddNotification(CKolvarSoundEngine* owner,
                                               IKolvarSoundNotifyTarget* target, unsigned int type,
                                               unsigned int position, int userValue) {
    if (!owner || (m_owner && m_owner != owner)) return -1;
    CKolvarSoundNotification* entry = new (std::nothrow) CKolvarSoundNotification;
    if (!entry) return -1;
    entry->type = type;
    entry->target = target;
    entry->lastCursor = 0;
    entry->position = position;
    entry->userValue = userValue;

    // The mixer walks the entries on its own thread under the engine's lock (every critical
    // section instance is that one process-wide lock).
    CKolvarCriticalSection lock;
    lock.Enter();
    m_owner = owner;
    entry->id = static_cast<int>(owner->NextNotificationId());
    m_notifications.Append(entry);
    lock.Leave();
    return entry->id;
}

void IKolvarSoundNotifyHandler::RemoveNotification(int id) {
    CKolvarSoundNotification* found = nullptr;
    CKolvarCriticalSection lock;
    lock.Enter();
    for (int i = 0; i < m_notifications.count; ++i) {
        CKolvarSoundNotification* entry =
            static_cast<CKolvarSoundNotification*>(m_notifications.data[i]);
        if (entry && entry->id == id) {
            found = entry;
            m_notifications.RemoveAt(i);
            break;
        }
    }
    lock.Leave();
    delete found;
}

void IKolvarSoundNotifyHandler::RemoveAllNotifications() {
    CKolvarCriticalSection lock;
    lock.Enter();
    for (int i = 0; i < m_notifications.count; ++i)
        delete static_cast<CKolvarSoundNotification*>(m_notifications.data[i]);
    m_notifications.RemoveAll();
    lock.Leave();
}

int IKolvarSoundNotifyHandler::Dispatch(unsigned int type, unsigned int cursor) {
    for (int i = 0; i < m_notifications.count; ++i) {
        CKolvarSoundNotification* entry =
            static_cast<CKolvarSoundNotification*>(m_notifications.data[i]);
        if (!entry || !entry->target || entry->type != type) continue;
        bool due = false;
        if (type == KE_SOUND_NOTIFY_STOPPED || type == KE_SOUND_NOTIFY_STARTED) {
            due = true;
        } else if (type == KE_SOUND_NOTIFY_POSITION) {
            bool wrapped = entry->lastCursor >= kWrapThreshold && cursor < kWrapThreshold;
            due = cursor >= entry->position && (entry->lastCursor < entry->position || wrapped);
        }
        if (due) entry->target->Notify(this, type, entry->id, cursor, entry->userValue);
        entry->lastCursor = cursor;
    }
    return 1;
}
