// IGameSurfaceReferences: what the scene needs of its owner's resource manager: one more reference
// on a shared surface for every element that shows it, and one less when the element lets it go.
// The platform's resource manager satisfies it; tests use a counting fake.
#pragma once

class CKolvarSurface;

class IGameSurfaceReferences {
public:
    virtual ~IGameSurfaceReferences() {}

    // 1 (one more reference); 0 when the manager holds no entry of the surface; 1 for null.
    virtual int AddRefSurface(CKolvarSurface* surface) = 0;
    // 1, with surface set to null; 0 when the manager holds no entry of it; 1 for null.
    virtual int ReleaseSurface(CKolvarSurface*& surface) = 0;
};
