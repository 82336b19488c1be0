// Weak stand-ins for the game's factory. A static library member is linked only to resolve a
// symbol still undefined, and the game's libraries come before the engine on the link line, so the
// game's own definitions are taken whenever they exist; this file then stays out of the program.
// It holds nothing else, so nothing can pull it in beside them.
// Without a game there is nothing to start: the start fails silently, as every failed start does.
#include "KolvarApplicationFactory.h"

__attribute__((weak)) IKolvarApplication* CreateApplication(void* parent)
{
    return nullptr;
}

__attribute__((weak)) int GetPlatformFlags()
{
    return 0;
}
