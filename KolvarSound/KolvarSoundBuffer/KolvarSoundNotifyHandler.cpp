/*
 * Keeps a buffer's notification entries and works out which of them are due. Collect tests the
 * entries of one type against a cursor and queues deliveries, without calling a target. Dispatch
 * makes those calls itself once the engine's lock is released, while a buffer's
 * UpdateNotifications leaves them to the engine. Entries change under the engine's lock, and
 * removal takes the engine's delivery lock before it.
 */
#include "KolvarSoundNotifyHandler.h"

#include <mutex>
#include <new>

#include "KolvarSoundEngine.h"
#include "KolvarSoundLock.h"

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
    // Starting from 0, an entry added when the cursor is already past its position fires at the
    // next check: position 4000 with the cursor at 10000 counts as just passed. An entry at
    // position 0 fires on a wrap.
    entry->lastCursor = 0;
    entry->position = position;
    entry->userValue = userValue;

    // The mixer walks the entries on its own thread under the engine's lock.
    const CKolvarSoundLock lock = LockSoundEngine();
    m_owner = owner;
    entry->id = static_cast<int>(owner->NextNotificationId());
    m_notifications.Append(entry);
    // The id is read while the lock is still held; after that another thread could delete the
    // entry.
    return entry->id;
}

void IKolvarSoundNotifyHandler::RemoveNotification(int id) {
    if (!m_owner) return;  // no entry was ever added
    // Taken before the engine's lock, the same order as in the engine's NotifyListeners; the
    // reverse could deadlock. It is recursive, so a target may remove entries from inside its own
    // callback.
    const std::lock_guard<std::recursive_mutex> delivery(m_owner->DeliveryLock());
    CKolvarSoundNotification* found = nullptr;
    {
        const CKolvarSoundLock lock = LockSoundEngine();
        for (int i = 0; i < m_notifications.count; ++i) {
            CKolvarSoundNotification* entry =
                static_cast<CKolvarSoundNotification*>(m_notifications.data[i]);
            if (entry && entry->id == id) {
                found = entry;
                m_notifications.RemoveAt(i);
                break;
            }
        }
    }
    delete found;
}

void IKolvarSoundNotifyHandler::RemoveAllNotifications() {
    if (!m_owner) return;
    const std::lock_guard<std::recursive_mutex> delivery(m_owner->DeliveryLock());
    const CKolvarSoundLock lock = LockSoundEngine();
    for (int i = 0; i < m_notifications.count; ++i)
        delete static_cast<CKolvarSoundNotification*>(m_notifications.data[i]);
    m_notifications.RemoveAll();
}

bool IKolvarSoundNotifyHandler::HasNotification(int id) const {
    for (int i = 0; i < m_notifications.count; ++i) {
        const CKolvarSoundNotification* entry =
            static_cast<const CKolvarSoundNotification*>(m_notifications.data[i]);
        if (entry && entry->id == id) return true;
    }
    return false;
}

void IKolvarSoundNotifyHandler::Collect(unsigned int type, unsigned int cursor,
                                        std::vector<CKolvarSoundDelivery>* due) {
    for (int i = 0; i < m_notifications.count; ++i) {
        CKolvarSoundNotification* entry =
            static_cast<CKolvarSoundNotification*>(m_notifications.data[i]);
        if (!entry || !entry->target || entry->type != type) continue;
        bool fire = false;
        if (type == KE_SOUND_NOTIFY_STOPPED || type == KE_SOUND_NOTIFY_STARTED) {
            fire = true;
        } else if (type == KE_SOUND_NOTIFY_POSITION) {
            // With position 500, a previous cursor of 90000 and now 800, the wrap makes the entry
            // fire. With position 1500 it does not fire yet, but 800 is remembered, so a next
            // cursor of 2600 passes 1500 in the ordinary way.
            bool wrapped = entry->lastCursor >= kWrapThreshold && cursor < kWrapThreshold;
            fire = cursor >= entry->position && (entry->lastCursor < entry->position || wrapped);
        }
        if (fire) due->push_back({this, entry->target, type, entry->id, cursor, entry->userValue});
        // Stored whether or not the entry fired, so a passed position is reported once per pass of
        // the cursor.
        entry->lastCursor = cursor;
    }
}

int IKolvarSoundNotifyHandler::Dispatch(unsigned int type, unsigned int cursor) {
    std::vector<CKolvarSoundDelivery> due;
    {
        const CKolvarSoundLock lock = LockSoundEngine();
        Collect(type, cursor, &due);
    }
    for (const CKolvarSoundDelivery& d : due) {
        bool live;
        {
            const CKolvarSoundLock lock = LockSoundEngine();
            // Looked up again by id before each call, since an earlier target may have removed the
            // entry.
            live = HasNotification(d.id);
        }
        if (live) d.target->Notify(this, d.type, d.id, d.cursor, d.userValue);
    }
    return 1;
}
