// Program-level services of the engine: the single-instance lock, sleeping, the program's own
// directory, the platform flags the entry point stores, and capability queries.
#pragma once

class CKolvarString;

// The lock file that keeps a second copy of the program from starting.
#define KE_INSTANCE_LOCK_PATH "/tmp/reda_red.lock"

// 1 when another running copy of this program (a process whose /proc/<pid>/exe is the same file as
// ours) holds the lock; otherwise 0 after taking it (also when the lock file cannot be written: the
// program then runs without a lock).
int KE_CheckRunningInstance();
// The same check on a lock file of the caller's choice (tests use a private folder).
int KE_CheckRunningInstanceAt(const char* lockPath);

// Blocks the calling thread for ms milliseconds; nothing for ms <= 0.
void KE_Sleep(int ms);
// Test seam: every KE_Sleep goes to sleeper instead (null restores the real sleep).
void KE_SetSleepForTesting(void (*sleeper)(int ms));
// Sleeps up to ms while none of the count descriptors has anything to read (negative ones are
// left out); the test sleeper, when one is set, takes the whole wait.
void KE_SleepUntilReadable(const int* fds, int count, int ms);

// out = the running executable's directory with its trailing "/", then name less one leading
// backslash. When the executable's path cannot be read, name is appended to what out held. out and
// name may be the same string.
void KE_ResolveAppPath(CKolvarString& out, const CKolvarString& name);

// The flags the entry point stores once before the application exists.
void KE_SetPlatformFlags(int flags);
int KE_GetPlatformFlags();

// Text drawing lays out right-to-left scripts: 1.
int KE_SupportsRightToLeftText();
