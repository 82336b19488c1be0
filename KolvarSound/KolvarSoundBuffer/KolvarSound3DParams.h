// CKolvarSound3DParams: where a 3-D sound buffer is relative to the listener and how distance and
// motion change what is heard. The mixer uses position, velocity, the two distances and the
// Doppler factor; the cone values and the orientation are kept for callers only.
#pragma once

#include "KolvarVector3.h"

class CKolvarSound3DParams {
public:
    CKolvarSound3DParams();

    // Back to the defaults: distances 20 and 100, Doppler 1, cones 360/360/0, at the listener,
    // not moving, facing +z.
    void Reset();

    float minDistance;
    float maxDistance;
    float dopplerFactor;
    int coneInsideAngle;
    int coneOutsideAngle;
    int coneOutsideVolume;
    CKolvarVector3 position;
    CKolvarVector3 velocity;
    CKolvarVector3 orientation;
};
