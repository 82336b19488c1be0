// Operations of the software surface that are not supported yet: the GL texture copy.
// Each answers KE_UNSUPPORTED until its implementation lands in a file of its own and its entry
// here is deleted. This is the only place such placeholders live.
#include "KolvarSurface.h"

#include "KolvarStatus.h"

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
