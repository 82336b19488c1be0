/*
 * Accepts a name only when its length is in range and every unit is on an ASCII whitelist, so
 * dots, slashes and zero units are refused.
 */
#include "KolvarFileName.h"

#include "KolvarString.h"

int KE_IsSafeFileName(const CKolvarString& name)
{
    const int length = name.GetLength();
    if (length < 1 || length > 32)
        return 0;
    const char16_t* units = name.GetBuffer();
    for (int i = 0; i < length; i++) {
        const char16_t c = units[i];
        const bool safe = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                          c == u'_' || c == u'-';
        if (!safe)
            return 0;
    }
    return 1;
}
