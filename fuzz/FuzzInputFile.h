// Files a fuzz target hands to code that reads from a path. The scratch file is made once per
// process under /tmp, removed at exit, and rewritten with each input; one such file per target.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Writes the bytes as the whole of the file at the path; a target that cannot stops.
inline void WriteFuzzFile(const char* path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
}

// Writes the bytes to the target's scratch file "/tmp/<stem>.XXXXXX" and answers its path.
inline const char* WriteFuzzInputFile(const char* stem, const uint8_t* data, size_t size)
{
    static char path[64] = "";
    if (!path[0]) {
        snprintf(path, sizeof path, "/tmp/%s.XXXXXX", stem);
        const int fd = mkstemp(path);
        if (fd < 0)
            abort();
        close(fd);
        atexit([] { unlink(path); });
    }
    WriteFuzzFile(path, data, size);
    return path;
}
