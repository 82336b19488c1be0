// Sound notifications: callbacks a buffer sends on the mixer thread when its cursor passes a
// position (type 0), when it stops (1) and when it starts (2). IKolvarSoundNotifyHandler keeps the
// entries; CKolvarSoundBuffer decides when to dispatch them.
#pragma once

#include <vector>

#include "KolvarPtrArray.h"

class CKolvarSoundEngine;
class IKolvarSoundNotifyHandler;

enum {
    KE_SOUND_NOTIFY_POSITION = 0,
    KE_SOUND_NOTIFY_STOPPED = 1,
    KE_SOUND_NOTIFY_STARTED = 2
};

// Receives notifications, on the mixer thread (or the thread that pumps a caller-driven engine)
// after the engine's lock was released: a target may add or remove notifications, its own among
// them, set 3-D parameters and free buffers. It must not pause or shut down the engine, which
// would wait for the very thread it runs on.
class IKolvarSoundNotifyTarget {
public:
    virtual ~IKolvarSoundNotifyTarget() {}
    // cursor is 0 for the stopped and started types.
    virtual void Notify(IKolvarSoundNotifyHandler* handler, unsigned int type, int id,
                        unsigned int cursor, int userValue) = 0;
};

// One registered notification.
class CKolvarSoundNotification {
public:
    unsigned int type = 0;
    int id = 0;
    IKolvarSoundNotifyTarget* target = nullptr;
    unsigned int lastCursor = 0;  // the cursor at the previous dispatch of this type
    unsigned int position = 0;    // bytes, for the position type
    int userValue = 0;
};

// One notification found due, to be delivered once the engine's lock is released.
struct CKolvarSoundDelivery {
    IKolvarSoundNotifyHandler* handler;
    IKolvarSoundNotifyTarget* target;
    unsigned int type;
    int id;
    unsigned int cursor;
    int userValue;
};

class IKolvarSoundNotifyHandler {
public:
    IKolvarSoundNotifyHandler();
    // Deletes the entries still registered.
    virtual ~IKolvarSoundNotifyHandler();

    // Queues the notifications due after a mix with the owner (CKolvarSoundEngine::
    // PendingDeliveries), which calls their targets once its lock is released. The caller holds
    // the engine's lock.
    virtual int UpdateNotifications() = 0;

    // owner must be the engine the buffer belongs to: the same field links the buffer to its
    // engine. Returns the new id (numbered by the engine), or -1 when there is no owner, the owner
    // is another engine than the buffer's, or memory runs out.
    int AddNotification(CKolvarSoundEngine* owner, IKolvarSoundNotifyTarget* target,
                        unsigned int type, unsigned int position, int userValue);
    // Deletes the first entry with that id, if any. Both wait for a delivery under way on another
    // thread, so that a target removed here is not called once they return.
    void RemoveNotification(int id);
    void RemoveAllNotifications();
    // Calls the targets of the entries of this type that are due, after finding them all: a
    // target may remove entries, but not delete this handler. The caller holds no lock.
    int Dispatch(unsigned int type, unsigned int cursor);
    // Appends the entries of this type that are due to due, moving their last cursors. The caller
    // holds the engine's lock.
    void Collect(unsigned int type, unsigned int cursor, std::vector<CKolvarSoundDelivery>* due);
    // Whether an entry with that id is still registered; the caller holds the engine's lock.
    bool HasNotification(int id) const;

    IKolvarSoundNotifyHandler(const IKolvarSoundNotifyHandler&) = delete;
    IKolvarSoundNotifyHandler& operator=(const IKolvarSoundNotifyHandler&) = delete;

protected:
    CKolvarSoundEngine* m_owner;
    CKolvarPtrArray m_notifications;  // owned CKolvarSoundNotification entries
};
