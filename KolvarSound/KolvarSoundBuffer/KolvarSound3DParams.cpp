/*
 * Gives a parameter set its defaults, on construction and on request, through the same Reset.
 */
#include "KolvarSound3DParams.h"

CKolvarSound3DParams::CKolvarSound3DParams() { Reset(); }

void CKolvarSound3DParams::Reset() {
    minDistance = 20.0f;
    maxDistance = 100.0f;
    dopplerFactor = 1.0f;
    coneInsideAngle = 360;
    coneOutsideAngle = 360;
    coneOutsideVolume = 0;
    position.Set(0.0f, 0.0f, 0.0f);
    velocity.Set(0.0f, 0.0f, 0.0f);
    orientation.Set(0.0f, 0.0f, 1.0f);
}
