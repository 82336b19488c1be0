// Operations of the software surface that are not supported yet: the stretched, tinted and rotated
// draws, and the GL texture copy.
// Each answers KE_UNSUPPORTED until its implementation lands in a file of its own and its entry
// here is deleted. This is the only place such placeholders live.
#include "KolvarSurface.h"

#include "KolvarStatus.h"

int CKolvarSurface::DrawImageStretched(const CKolvarRect*, IKolvarGraphicsContext*, const CKolvarRect*,
                                       uint32_t)
{
    return KE_UNSUPPORTED;
}

int CKolvarSurface::DrawImageRotated(int, int, IKolvarGraphicsContext*, float, int, uint32_t)
{
    return KE_UNSUPPORTED;
}

int CKolvarSurface::DrawImageTinted(int, int, IKolvarGraphicsContext*, const CKolvarRect*, uint32_t,
                                    uint32_t)
{
    return KE_UNSUPPORTED;
}

int CKolvarSurface::DrawImageStretchedTinted(const CKolvarRect*, IKolvarGraphicsContext*,
                                             const CKolvarRect*, uint32_t, uint32_t)
{
    return KE_UNSUPPORTED;
}

// No texture can be made yet, so there is never one to upload or delete.
int IKolvarGraphicsContext::CreateTexture(unsigned int, unsigned int, int)
{
    return KE_UNSUPPORTED;
}

int IKolvarGraphicsContext::UpdateTexture()
{
    return KE_UNSUPPORTED;
}

int IKolvarGraphicsContext::CreateDefaultTexture(int)
{
    return KE_UNSUPPORTED;
}

int IKolvarGraphicsContext::ReloadTexture()
{
    return KE_UNSUPPORTED;
}

void IKolvarGraphicsContext::DeleteTexture()
{
    m_glTexture = 0;
    m_mipmapped = 0;
}
