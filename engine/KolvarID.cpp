/*
 * Defines the extension name strings and gives each new CKolvarID a default name formatted from
 * its own address.
 */
#include "KolvarID.h"

#include <cstdint>
#include <cstdio>

const CKolvarString KE_EXTENSION_GLES2("KolvarEngine OpenGL ES 2.0 Extension");
const CKolvarString KE_EXTENSION_GL2("KolvarEngine Desktop OpenGL 2.x Extension");
const CKolvarString KE_EXTENSION_DX9("KolvarEngine DirectX9 Extension");
const CKolvarString KE_EXTENSION_DX11("KolvarEngine DirectX11 Extension");

CKolvarID::CKolvarID()
{
    char label[16];
    // The cast keeps the low 32 bits, so the label is ten characters and fits; 64-bit addresses
    // may share one.
    snprintf(label, sizeof label, "0x%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    m_name.AssignAscii(label);
}

CKolvarID::~CKolvarID() {}

void* KE_DebugNew(void* object, int size, const char* file, int line)
{
    return object;
}
