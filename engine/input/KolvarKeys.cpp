/*
 * Translates X keysyms into the engine's key codes and those codes into display names. The code
 * links the two halves: KE_KeyFromKeysym produces it, and the name lookup uses it as an index into
 * kKeyNames. Contiguous runs of keysyms are mapped by arithmetic, the others by a scan of
 * kSingleKeys. The tables are constant, so no call depends on an earlier one.
 */
#include "KolvarKeys.h"

#include "KolvarString.h"


namespace {

// A name's position is its key code, so inserting or removing an entry shifts the names after it.
// The nine "Unknown key" entries hold codes 66 to 74, which F16 to F24 map to.
const char* const kKeyNames[KE_KEY_LAST + 1] = {
    "ARROW LEFT", "ARROW UP", "ARROW RIGHT", "ARROW DOWN", "ENTER",
    "DEVICE0", "DEVICE1", "DEVICE2", "DEVICE3", "DEVICE4",
    "DEVICE5", "DEVICE6", "DEVICE7", "DEVICE8", "DEVICE9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "0",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15",
    "Unknown key", "Unknown key", "Unknown key", "Unknown key", "Unknown key",
    "Unknown key", "Unknown key", "Unknown key", "Unknown key",
    "Esc", "SPACE", "Back", "L CONTROL", "R CONTROL", "L SHIFT", "R SHIFT", "CAPS LOCK",
    ",", ".", "Tab", "HOME", "END", "PAGEUP", "PAGEDOWN",
    "-", "=", "[", "]", "\\", "\\",
    "NUMLOCK", "SCROLL LOCK",
    "NUMPAD 1", "NUMPAD 2", "NUMPAD 3", "NUMPAD 4", "NUMPAD 5",
    "NUMPAD 6", "NUMPAD 7", "NUMPAD 8", "NUMPAD 9", "NUMPAD 0",
    "L ALT", "R ALT", "INSERT", "DELETE", "APPS KEY", "L FUNC", "R FUNC",
    "'", "YES", "NO", "*", "#",
    "NUMPAD .", "NUMPAD /", "NUMPAD *", "NUMPAD +", "NUMPAD -", "NUMPAD ENTER", "PAUSE/BREAK",
    "Menu", "Search", "Camera", "Backspace",
};

// Several keysyms may share one code: 0xFF0D and 0xFF8D both give 4.
struct KeysymKey {
    unsigned keysym;
    unsigned code;
};

// Keysyms outside the contiguous ranges handled in KE_KeyFromKeysym.
const KeysymKey kSingleKeys[] = {
    {0xFF51, 0}, {0xFF52, 1}, {0xFF53, 2}, {0xFF54, 3},
    {0xFF0D, 4}, {0xFF8D, 4},
    {0xFF1B, 75}, {0x20, 76},
    {0x1008FF26, 77},  // XF86Back: the device's Back key
    {0xFFE3, 78}, {0xFFE4, 79}, {0xFFE1, 80}, {0xFFE2, 81}, {0xFFE5, 82},
    {0x2C, 83}, {0x2E, 84}, {0xFF09, 85}, {0xFF50, 86}, {0xFF57, 87}, {0xFF55, 88}, {0xFF56, 89},
    {0x2D, 90}, {0xFF7F, 96}, {0xFF14, 97},
    {0xFF9C, 98}, {0xFF99, 99}, {0xFF9B, 100}, {0xFF96, 101}, {0xFF9D, 102},
    {0xFF98, 103}, {0xFF95, 104}, {0xFF97, 105}, {0xFF9A, 106},
    {0xFFB0, 107}, {0xFF9E, 107},
    {0xFFE9, 108}, {0xFFEA, 109}, {0xFF63, 110}, {0xFFFF, 111}, {0xFFEE, 112},
    {0xFF9F, 120}, {0xFFAC, 120}, {0xFFAE, 120},
    {0xFFAF, 121}, {0xFFAA, 122}, {0xFFAB, 123}, {0xFFAD, 124},
    {0xFFBD, 125}, {0xFF13, 126}, {0xFF08, 130},
};

}  // namespace

unsigned KE_KeyFromKeysym(unsigned keysym) {
    // Lower case only: 0x63 ('c') gives 15 + 2 = 17, while 0x43 ('C') matches nothing and gives
    // KE_KEY_NONE.
    if (keysym >= 0x61 && keysym <= 0x7A) return 15 + (keysym - 0x61);
    if (keysym >= 0x31 && keysym <= 0x39) return 41 + (keysym - 0x31);
    // Zero precedes 1 among the keysyms but follows 9 among the codes, so it cannot join the range
    // above.
    if (keysym == 0x30) return 50;
    if (keysym >= 0xFFBE && keysym <= 0xFFD5) return 51 + (keysym - 0xFFBE);  // F1..F24
    if (keysym >= 0xFFB1 && keysym <= 0xFFB9) return 98 + (keysym - 0xFFB1);  // KP_1..KP_9
    for (const KeysymKey& k : kSingleKeys)
        if (k.keysym == keysym) return k.code;
    return KE_KEY_NONE;
}

// The bound check also covers KE_KEY_NONE, which at 255 lies past the table.
const char* KE_GetKeyNameText(unsigned code) {
    return code <= KE_KEY_LAST ? kKeyNames[code] : "Unknown key";
}

void KE_GetKeyName(unsigned code, CKolvarString& out) { out.AssignAscii(KE_GetKeyNameText(code)); }
