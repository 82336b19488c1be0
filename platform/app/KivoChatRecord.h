// One line of the match chat as the session, the application, the menu and the game pass it on:
// sent as ChatMessage [64] on the game link and shown by the menu's chat.
#pragma once

#include "KolvarString.h"

struct CKivoChatRecord {
    // 0 present in the match chat, 1 and 5 left, 2 a text line, 3 information; others the menu's.
    int kind = 0;
    CKolvarString text;
    int playerId = 0;  // the sender
};
