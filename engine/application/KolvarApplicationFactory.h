// The program's factory: the game's library supplies these two functions; main calls them. Until a
// game is linked, the engine's weak defaults answer (no application, flags 0).
#pragma once

class IKolvarApplication;

// Creates and initialises the application (window, graphics, the application's own start); null
// when anything fails. main passes a null parent.
IKolvarApplication* CreateApplication(void* parent);
// The game's platform flags; main stores them with bit 0 set before it creates the application.
int GetPlatformFlags();
