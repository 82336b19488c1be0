// Program entry of Zuzudeve Capture: one instance at a time, the game's factory builds the
// application, the engine's loop runs it.
#include "../platform/menu/KivoMenuFactory.h"
#include "KolvarApplication.h"
#include "KolvarApplicationFactory.h"
#include "KolvarPlatform.h"

int main()
{
    if (KE_CheckRunningInstance() == 1)
        return 0;
    KE_SetPlatformFlags(GetPlatformFlags() | 1);
    // The application makes the connectivity watcher, the session and the menu, which live above
    // it, here.
    static CKivoMenuFactory sessionFactory;
    IKivoSessionFactory::Install(&sessionFactory);
    IKolvarApplication* application = CreateApplication(nullptr);
    if (!application)
        return 0;
    int result = application->Run();
    delete application;
    return result;
}
