// The menu's answers to the session's lobby events and to the application's match, chat and
// shop calls. The match, chat, shop and download pages fill these in; until then each one
// leaves the menu as it is.
#include "KivoMenuState.h"
#include "KivoNetworkSession.h"
#include "KivoplayApplication.h"

