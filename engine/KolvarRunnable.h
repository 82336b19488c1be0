// An object the application updates once per frame with the frame's delta in seconds.
#pragma once

#include "KolvarID.h"

class IKolvarRunnable : public CKolvarID {
public:
    virtual ~IKolvarRunnable() {}
    virtual void Update(float seconds) = 0;

    // 1 while the runnable is on an application's list; the application sets and clears it, derived
    // classes read it so that they do not register twice.
    int m_registered = 0;
};
