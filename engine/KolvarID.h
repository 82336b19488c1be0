// The named root of the engine's resources and plug-in objects (runnables, drawing contexts and the
// graphics extension, programs, fonts, sound sources), the application's notification root, the
// graphics-extension identifiers and the allocation hook.
#pragma once

#include "KolvarString.h"

class CKolvarID {
public:
    // Named after its own address, "0x%08x" of the address's low 32 bits: a debugging label.
    CKolvarID();
    virtual ~CKolvarID();

    void SetName(const CKolvarString& name) { m_name = name; }
    const CKolvarString& GetName() const { return m_name; }

protected:
    CKolvarString m_name;
};

class IKolvarNotify {
public:
    virtual ~IKolvarNotify() {}
    virtual void Notify(int code) = 0;
};

// Names of graphics extensions; only the first has an implementation in this engine.
extern const CKolvarString KE_EXTENSION_GLES2;
extern const CKolvarString KE_EXTENSION_GL2;
extern const CKolvarString KE_EXTENSION_DX9;
extern const CKolvarString KE_EXTENSION_DX11;

// Allocation bookkeeping hook: returns object unchanged.
void* KE_DebugNew(void* object, int size, const char* file, int line);
