// Sound notifications: callbacks a buffer sends on the mixer thread when its cursor passes a
// position (type 0), when it stops (1) and when it starts (2). IKolvarSoundNotifyHandler keeps the
// entries; CKolvarSoundBuffer decides when to dispatch them.
#pragma once

#include "KolvarPtrArray.h"

class CKolvarSoundEngine;
class IKolvarSoundNotifyHandler;

enum {
    KE_SOUND_NOTIFY_POSITION = 0,
    KE_SOUND_NOTIFY_STOPPED = 1,
    KE_SOUND_NOTIFY_STARTED = 2
};

// Receives notifications. Called on the mixer thread while the engine's lock is held, which is
// not re-entrant: an implementation must not add or remove buffers or notifications, pause the
// engine or change 3-D parameters.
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

class IKolvarSoundNotifyHandler {
public:
    IKolvarSoundNotifyHandler();
    // Deletes the entries still registered.
    virtual ~IKolvarSoundNotifyHandler();

    virtual int UpdateNotifications() = 0;

    // owner must be the engine the buffer belongs to: the same field links the buffer to its
    // engine. Returns the new id (numbered by the engine), or -1 when there is no owner, the owner
    // is another engine than the buffer's, or memory runs out.
    int AddNotification(CKolvarSoundEngine* owner, IKolvarSoundNotifyTarget* target,
                        unsigned int type, unsigned int position, int userValue);
    // Deletes the first entry with that id, if any.
    void RemoveNotification(int id);
    void RemoveAllNotifications();
    // Calls the targets of the entries of this type that are due. The caller holds the engine's
    // lock (the mixer does) or knows that no mixer runs.
    int Dispatch(unsigned int type, unsigned int cursor);

    IKolvarSoundNotifyHandler(const IKolvarSoundNotifyHandler&) = delete;
    IKolvarSoundNotifyHandler& operator=(const IKolvarSoundNotifyHandler&) = delete;

protected:
    CKolvarSoundEngine* m_owner;
    CKolvarPtrArray m_notifications;  // owned CKolvarSoundNotification entries
};
