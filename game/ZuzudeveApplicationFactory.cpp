// The program's factory: the platform application hosting the gem game. These replace the
// engine's weak stand-ins at link time.
#include <new>

#include "GameState.h"
#include "KivoplayApplication.h"
#include "KolvarApplicationFactory.h"
#include "KolvarStatus.h"

IKolvarApplication* CreateApplication(void* parent)
{
    CKivoplayApplication* application = new (std::nothrow) CKivoplayApplication;
    CGameState* game = new (std::nothrow) CGameState;
    if (!application || !game) {
        delete game;
        delete application;
        return nullptr;
    }
    game->SetKeySource(application);
    // 240 x 320 is the size the handheld's factory always passed; the window takes the screen.
    if (application->Init(parent, 240, 320, game) != KE_OK) {
        delete game;
        delete application;
        return nullptr;
    }
    application->AdoptGameState();
    return application;
}

int GetPlatformFlags()
{
    return 2;
}
