// One known language: where its pack was found and what the pack's header says.
#pragma once

#include "KolvarString.h"

class CKivoLanguageInfo {
public:
    CKolvarString packPath; // full path of the pack file that was found
    CKolvarString name;     // NAME header value, shown in the language chooser
    CKolvarString code;     // CODE header value, such as "en"
    CKolvarString digest;   // MD5 of the whole pack file, 32 lower-case hex digits
    int textFlags = 0;      // KE_TEXT_RIGHT, KE_TEXT_RIGHT_TO_LEFT, KE_BLT_CENTER_Y from FLAGS
    int specialChars = 0;   // 1 when SPECIAL_CHARS holds a non-zero number
};
