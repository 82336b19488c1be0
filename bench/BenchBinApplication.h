// The platform application with the program's folder moved to the build's bin folder, where the
// packs are built, and without the intro and title states: for benchmarks of whole frames.
#pragma once

#include <string>

#include "KivoplayApplication.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

inline std::string InBin(const CKolvarString& name)
{
    std::string bare(static_cast<size_t>(name.ToUtf8(nullptr)), '\0');
    if (!bare.empty()) {
        name.ToUtf8(&bare[0]);
        bare.resize(bare.size() - 1);
    }
    return std::string(KOLVAR_BINARY_DIR) + "/bin/" + bare;
}

class CBenchBinApplication : public CKivoplayApplication {
public:
    int AddMediaPack(const CKolvarString& path, int plain, int scope) override
    {
        return CKivoplayApplication::AddMediaPack(plain ? path : CKolvarString(InBin(path).c_str()), 1, scope);
    }
    int RemoveMediaPack(const CKolvarString& path, int plain) override
    {
        return CKivoplayApplication::RemoveMediaPack(plain ? path : CKolvarString(InBin(path).c_str()), 1);
    }
    void ResolveAppPath(CKolvarString& out, const CKolvarString& name) override
    {
        out = CKolvarString(InBin(name).c_str());
    }

protected:
    int PushStartStates() override { return KE_OK; }
};
