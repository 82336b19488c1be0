/*
 * Checks how X keysyms turn into the engine's key codes and how those codes turn into display
 * names. The expected codes are listed by X key name and resolved through Xlib, so the mapping is
 * compared with numbers that were not typed in by hand. A sweep over whole keysym ranges then
 * shows that unlisted keysyms give 255. The remaining tests fix single mappings, codes that the
 * 16-bit keysyms do not reach, and the name table.
 */
#include <gtest/gtest.h>

#include <map>

#include "KolvarKeys.h"
#include "KolvarString.h"

// After GoogleTest: Xlib defines macros (None, Bool) that clash with its templates.
#include <X11/Xlib.h>

namespace {

struct NamedKey {
    const char* xname;
    unsigned code;
};

// The X names of every mapped key, resolved by Xlib's own keysym database.
const NamedKey kNamedKeys[] = {
    {"Left", 0}, {"Up", 1}, {"Right", 2}, {"Down", 3}, {"Return", 4}, {"KP_Enter", 4},
    {"a", 15}, {"b", 16}, {"c", 17}, {"d", 18}, {"e", 19}, {"f", 20}, {"g", 21}, {"h", 22},
    {"i", 23}, {"j", 24}, {"k", 25}, {"l", 26}, {"m", 27}, {"n", 28}, {"o", 29}, {"p", 30},
    {"q", 31}, {"r", 32}, {"s", 33}, {"t", 34}, {"u", 35}, {"v", 36}, {"w", 37}, {"x", 38},
    {"y", 39}, {"z", 40},
    {"1", 41}, {"2", 42}, {"3", 43}, {"4", 44}, {"5", 45}, {"6", 46}, {"7", 47}, {"8", 48},
    {"9", 49}, {"0", 50},
    {"F1", 51}, {"F2", 52}, {"F3", 53}, {"F4", 54}, {"F5", 55}, {"F6", 56}, {"F7", 57},
    {"F8", 58}, {"F9", 59}, {"F10", 60}, {"F11", 61}, {"F12", 62}, {"F13", 63}, {"F14", 64},
    {"F15", 65}, {"F16", 66}, {"F17", 67}, {"F18", 68}, {"F19", 69}, {"F20", 70}, {"F21", 71},
    {"F22", 72}, {"F23", 73}, {"F24", 74},
    {"Escape", 75}, {"space", 76}, {"XF86Back", 77},
    {"Control_L", 78}, {"Control_R", 79}, {"Shift_L", 80}, {"Shift_R", 81}, {"Caps_Lock", 82},
    {"comma", 83}, {"period", 84}, {"Tab", 85}, {"Home", 86}, {"End", 87}, {"Prior", 88},
    {"Next", 89}, {"minus", 90}, {"Num_Lock", 96}, {"Scroll_Lock", 97},
    {"KP_1", 98}, {"KP_2", 99}, {"KP_3", 100}, {"KP_4", 101}, {"KP_5", 102}, {"KP_6", 103},
    {"KP_7", 104}, {"KP_8", 105}, {"KP_9", 106},
    {"KP_End", 98}, {"KP_Down", 99}, {"KP_Next", 100}, {"KP_Left", 101}, {"KP_Begin", 102},
    {"KP_Right", 103}, {"KP_Home", 104}, {"KP_Up", 105}, {"KP_Prior", 106},
    {"KP_0", 107}, {"KP_Insert", 107}, {"Alt_L", 108}, {"Alt_R", 109}, {"Insert", 110},
    {"Delete", 111}, {"Hyper_R", 112},
    {"KP_Delete", 120}, {"KP_Separator", 120}, {"KP_Decimal", 120},
    {"KP_Divide", 121}, {"KP_Multiply", 122}, {"KP_Add", 123}, {"KP_Subtract", 124},
    {"KP_Equal", 125}, {"Pause", 126}, {"BackSpace", 130},
};

}  // namespace

TEST(Keys, EveryKeysymMapsAsXNamesIt) {
    std::map<unsigned, unsigned> expected;
    for (const NamedKey& k : kNamedKeys) {
        KeySym sym = XStringToKeysym(k.xname);
        // XStringToKeysym answers NoSymbol for a name it does not know; without this check a
        // misspelt entry would be filed under keysym 0.
        ASSERT_NE(static_cast<KeySym>(NoSymbol), sym) << k.xname;
        expected[static_cast<unsigned>(sym)] = k.code;
    }
    // Every 16-bit keysym and the device keysyms of the XF86 range: nothing else maps to a key.
    for (unsigned sym = 0; sym <= 0x1FFFF; ++sym) {
        auto it = expected.find(sym);
        // The sweep runs past 0xFFFF to catch a mapping that drops high bits: 0x1FF51 must not be
        // taken for 0xFF51, the Left key.
        EXPECT_EQ(it == expected.end() ? 255u : it->second, KE_KeyFromKeysym(sym)) << std::hex << sym;
    }
    for (unsigned sym = 0x1008FF00; sym <= 0x1008FFFF; ++sym) {
        auto it = expected.find(sym);
        EXPECT_EQ(it == expected.end() ? 255u : it->second, KE_KeyFromKeysym(sym)) << std::hex << sym;
    }
    EXPECT_EQ(255u, KE_KeyFromKeysym(0xFFFFFFFFu));
}

TEST(Keys, DocumentedMappings) {
    struct {
        unsigned keysym, code;
    } cases[] = {
        {0xFF0D, 4}, {0xFF8D, 4}, {0x41, 255}, {0x61, 15}, {0xFFBD, 125},
        {0x1008FF26, 77}, {0x5A, 255}, {0x7A, 40}, {0x10000, 255}, {0x1FF51, 255},
    };
    for (const auto& c : cases) EXPECT_EQ(c.code, KE_KeyFromKeysym(c.keysym)) << std::hex << c.keysym;
}

TEST(Keys, CodesWithoutKeysymsOnlyHaveNames) {
    // One flag for each possible code, 255 for unmapped keysyms included; a larger result would
    // index past the array.
    bool reached[256] = {};
    for (unsigned sym = 0; sym <= 0xFFFF; ++sym) reached[KE_KeyFromKeysym(sym)] = true;
    // Code 77 belongs in this list although XF86Back maps to it, because that keysym, 0x1008FF26,
    // lies above the range swept here.
    for (unsigned code : {5u, 14u, 77u, 91u, 95u, 113u, 119u, 127u, 129u})
        EXPECT_FALSE(reached[code]) << code;
    EXPECT_TRUE(reached[KE_KeyFromKeysym(0xFF1B)]);
}

TEST(Keys, NameTable) {
    // Codes 66 to 74 are reached by F16 to F24 yet have no name of their own, so a valid code can
    // still give "Unknown key". Codes past the end of the table, up to the largest unsigned value,
    // must give the same text.
    struct {
        unsigned code;
        const char* name;
    } cases[] = {
        {0, "ARROW LEFT"}, {3, "ARROW DOWN"}, {4, "ENTER"}, {5, "DEVICE0"}, {14, "DEVICE9"},
        {15, "A"}, {40, "Z"}, {41, "1"}, {49, "9"}, {50, "0"}, {51, "F1"}, {65, "F15"},
        {66, "Unknown key"}, {74, "Unknown key"}, {75, "Esc"}, {76, "SPACE"}, {77, "Back"},
        {78, "L CONTROL"}, {81, "R SHIFT"}, {82, "CAPS LOCK"}, {83, ","}, {84, "."},
        {85, "Tab"}, {88, "PAGEUP"}, {89, "PAGEDOWN"}, {90, "-"}, {91, "="}, {92, "["},
        {93, "]"}, {94, "\\"}, {95, "\\"}, {96, "NUMLOCK"}, {97, "SCROLL LOCK"},
        {98, "NUMPAD 1"}, {106, "NUMPAD 9"}, {107, "NUMPAD 0"}, {108, "L ALT"},
        {110, "INSERT"}, {111, "DELETE"}, {112, "APPS KEY"}, {113, "L FUNC"}, {114, "R FUNC"},
        {115, "'"}, {116, "YES"}, {117, "NO"}, {118, "*"}, {119, "#"}, {120, "NUMPAD ."},
        {121, "NUMPAD /"}, {124, "NUMPAD -"}, {125, "NUMPAD ENTER"}, {126, "PAUSE/BREAK"},
        {127, "Menu"}, {128, "Search"}, {129, "Camera"}, {130, "Backspace"},
        {131, "Unknown key"}, {255, "Unknown key"}, {0xFFFFFFFFu, "Unknown key"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.name, KE_GetKeyNameText(c.code)) << c.code;
        // The old content shows that KE_GetKeyName replaces the string and does not append to it.
        CKolvarString name("stale");
        KE_GetKeyName(c.code, name);
        EXPECT_EQ(0, name.Compare(CKolvarString(c.name))) << c.code;
    }
}
