// The engine's device-independent key codes (0..130, 255 for no key), their display names and the
// mapping from X keysyms.
#pragma once

class CKolvarString;

enum : unsigned {
    KE_KEY_ARROW_LEFT = 0,
    KE_KEY_ARROW_UP = 1,
    KE_KEY_ARROW_RIGHT = 2,
    KE_KEY_ARROW_DOWN = 3,
    KE_KEY_ENTER = 4,
    KE_KEY_ESCAPE = 75,
    KE_KEY_SPACE = 76,
    KE_KEY_BACK = 77,
    KE_KEY_BACKSPACE = 130,
    KE_KEY_LAST = 130,
    KE_KEY_NONE = 255
};

// The key code of an X keysym; KE_KEY_NONE for every keysym without one.
unsigned KE_KeyFromKeysym(unsigned keysym);

// out = the key's display name; "Unknown key" for codes without a name of their own.
void KE_GetKeyName(unsigned code, CKolvarString& out);

// The same name as 8-bit text (never null).
const char* KE_GetKeyNameText(unsigned code);
