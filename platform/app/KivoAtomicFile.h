// Whole-file replacement that never leaves a half-written file behind: the bytes go to a temporary
// file in the same folder, reach the disk, and the temporary file is renamed over the old one, so a
// reader (or a crash at any moment) sees either the old content or the new, never a mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CKolvarString;

// Writes size bytes as the new content of path, with the permission bits mode (such as 0600), by
// way of path + ".tmp".
// 1; 2 for an empty path or null data with a size; 10 when the temporary file cannot be created
// (missing folder, no write permission); 9 when writing, syncing or renaming fails (the old file is
// then untouched and the temporary file removed).
int KivoWriteFileAtomically(const CKolvarString& path, const void* data, size_t size, int mode);

// Puts a finished file in place of path: from's bytes reach the disk, then from is renamed over
// path. 1; 2 for an empty path; 9 when syncing or renaming fails (from is then left as it was).
int KivoRenameFileAtomically(const CKolvarString& from, const CKolvarString& path);

// Little-endian serialisation into a byte buffer, for the writers above.
class CKivoByteWriter {
public:
    void PutInt32(int32_t value);
    void PutUInt16(uint16_t value);
    // A 32-bit count of units, then the units (the store's string form).
    void PutString(const CKolvarString& text);
    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};
