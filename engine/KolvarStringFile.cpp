// CKolvarString's file form: a 32-bit unit count, then the units low byte first.
#include "KolvarString.h"

#include "KolvarFile.h"

#include <cstdlib>

namespace {

char16_t* AllocUnits(int count)
{
    return static_cast<char16_t*>(std::malloc(static_cast<size_t>(count) * sizeof(char16_t)));
}

} // namespace

// Returns the sum of what the file's Write calls report: a string of 300 units goes out as 4 count
// bytes, then blocks of 512 and 88 bytes, 604 in all. A null file gives 0.
int CKolvarString::Write(CKolvarFile* file) const
{
    if (!file)
        return 0;
    const int length = GetLength();
    const uint32_t n = static_cast<uint32_t>(length);
    const uint8_t head[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 24)};
    int written = file->Write(head, 4);
    if (length == 0)
        return written;
    uint8_t block[512];
    for (int i = 0; i < length;) {
        int k = 0;
        // i runs on across the blocks while k restarts in each, so a block takes up to 256 units
        // and the last one holds just the remainder.
        for (; k < static_cast<int>(sizeof block) / 2 && i < length; k++, i++) {
            block[2 * k] = static_cast<uint8_t>(m_units[i]);
            block[2 * k + 1] = static_cast<uint8_t>(m_units[i] >> 8);
        }
        written += file->Write(block, 2 * k);
    }
    return written;
}

int CKolvarString::Read(CKolvarFile* file)
{
    // Cleared before any check, so every early return below leaves the string empty, while the
    // result still counts the bytes already taken from the file.
    Clear();
    if (!file)
        return 0;
    uint8_t head[4];
    const int got = file->Read(head, 4);
    if (got != 4)
        return got > 0 ? got : 0;
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(head[0]) | static_cast<uint32_t>(head[1]) << 8 |
                                           static_cast<uint32_t>(head[2]) << 16 | static_cast<uint32_t>(head[3]) << 24);
    if (n == 0)
        return got;
    // A count from a file is outside input: refuse what cannot be there before allocating for it.
    const int64_t left = static_cast<int64_t>(file->GetSize()) - file->GetPosition();
    if (n < 0 || n > KE_STRING_MAX_INPUT || 2 * static_cast<int64_t>(n) > left)
        return got;
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(2 * static_cast<size_t>(n)));
    if (!bytes)
        return got;
    const int body = file->Read(bytes, 2 * n);
    const int total = got + (body > 0 ? body : 0);
    // The order matters: storage is allocated once the body has come in whole, so a short read
    // leaves the cleared members alone, and m_count is set after both have succeeded.
    if (body != 2 * n || !(m_units = AllocUnits(n + 1))) {
        std::free(bytes);
        return total;
    }
    for (int i = 0; i < n; i++)
        m_units[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    m_units[n] = 0;
    m_count = n + 1;
    std::free(bytes);
    return total;
}
