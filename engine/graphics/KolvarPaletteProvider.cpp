/*
 * Holds one process-wide provider pointer in an atomic, so setting and reading it never race.
 */
#include "KolvarPaletteProvider.h"

#include <atomic>

namespace {
std::atomic<IKolvarPaletteProvider*> g_paletteProvider{nullptr};
}

void KE_SetPaletteProvider(IKolvarPaletteProvider* provider)
{
    g_paletteProvider.store(provider);
}

IKolvarPaletteProvider* KE_GetPaletteProvider()
{
    return g_paletteProvider.load();
}
