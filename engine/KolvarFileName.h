// The check every name from outside (server, downloaded packs, settings) passes before it becomes
// part of a file name: 1 to 32 units of [A-Za-z0-9_-], tested on the 16-bit text before narrowing.
#pragma once

class CKolvarString;

// 1 when the name is safe to use in a file name, else 0.
int KE_IsSafeFileName(const CKolvarString& name);
