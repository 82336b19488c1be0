/*
 * Reads the directory of a pack file and reports the sizes of its entries, and scrambles byte
 * buffers with a key. A pack is a four-byte mark, a record count and the records, each a name
 * length, a name and an offset; at that offset come four bytes not read here, a 32-bit size and
 * the data. Open checks all of this before it takes the place of the current pack. The pack owns
 * its stream, entries and key copy until Close. Scrambling is separate and works on memory alone.
 */
#include "KolvarMediaPack.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "KolvarFile.h"
#include "KolvarStatus.h"

namespace {

// Four bare characters without a terminating zero, so it is compared with memcmp.
const char kMagic[4] = {'K', 'M', 'P', '2'};
// The smallest directory record: a length, a one-byte name and an offset.
const int64_t kMinRecord = 2 + 1 + 4;

// Low byte first. A short read returns false and leaves value untouched, so callers test the
// result before using it.
bool ReadU16(CKolvarFile* file, uint32_t& value)
{
    uint8_t b[2];
    if (file->Read(b, 2) != 2)
        return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8;
    return true;
}

bool ReadU32(CKolvarFile* file, uint32_t& value)
{
    uint8_t b[4];
    if (file->Read(b, 4) != 4)
        return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

// Room for one more record. The list's own step of five would make a directory of n records cost
// n * n / 10 pointer copies; doubling, capped at the announced count, keeps opening linear.
bool MakeRoom(CKolvarPtrArray& directory, uint32_t count)
{
    if (directory.spare > 0)
        return true;
    // With 20 records announced, a full list of 8 asks for 16 and a full list of 16 asks for 20.
    // The 64-bit type keeps the doubling from overflowing.
    int64_t want = directory.count < 8 ? 8 : int64_t(directory.count) * 2;
    if (want > int64_t(count))
        want = count;
    return directory.Reserve(int(want)) != 0;
}

// The directory is outside input: every count, length, offset and size is checked against the
// bytes the file really holds before anything is allocated for it or read through it.
int ReadDirectory(CKolvarFile* file, CKolvarPtrArray& directory)
{
    const int64_t fileSize = file->GetSize();
    uint32_t count;
    if (!ReadU32(file, count) || count == 0)
        return KE_BAD_FORMAT;
    // The mark and the count take 8 bytes. A 50-byte file leaves 42, room for 6 of the smallest
    // records, so a count of 7 is refused.
    if (count > (fileSize - 8) / kMinRecord)
        return KE_BAD_FORMAT;
    // Names are at most 65535 bytes; the buffer lives on the heap to spare small thread stacks.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[0x10000]);
    if (!buffer)
        return KE_OUT_OF_MEMORY;
    char* name = buffer.get();
    for (uint32_t i = 0; i < count; i++) {
        uint32_t length, offset;
        if (!ReadU16(file, length) || length == 0)
            return KE_BAD_FORMAT;
        if (file->Read(name, int(length)) != int(length))
            return KE_BAD_FORMAT;
        // A name is text: a zero byte would cut it short and make it another name.
        if (memchr(name, 0, length))
            return KE_BAD_FORMAT;
        // The longest name, 65535 bytes, still leaves the buffer's last byte for this zero.
        name[length] = 0;
        if (!ReadU32(file, offset))
            return KE_BAD_FORMAT;
        CKolvarMediaPackEntry* entry = new (std::nothrow) CKolvarMediaPackEntry;
        // Until Append has taken the entry it belongs to this function and is deleted here.
        // Entries already in the list are left for Open to delete.
        if (!entry || !MakeRoom(directory, count)) {
            delete entry;
            return KE_OUT_OF_MEMORY;
        }
        entry->m_offset = offset;
        entry->m_name.AssignAscii(name);
        if (directory.Append(entry) != int(i) + 1) {
            delete entry;
            return KE_OUT_OF_MEMORY;
        }
    }
    // A second pass, because seeking to the entries during the first would lose the place in the
    // directory.
    for (int i = 0; i < directory.count; i++) {
        const uint32_t offset = static_cast<CKolvarMediaPackEntry*>(directory.data[i])->m_offset;
        uint32_t size;
        // Added in 64 bits: an offset of 0xFFFFFFFC plus 8 would wrap to 4 in 32 bits and pass.
        if (int64_t(offset) + 8 > fileSize)
            return KE_BAD_FORMAT;
        file->Seek(int(offset) + 4, KE_SEEK_SET);
        // An entry at offset 100 with size 50 needs a file of at least 158 bytes.
        if (!ReadU32(file, size) || int64_t(offset) + 8 + size > fileSize)
            return KE_BAD_FORMAT;
    }
    return KE_OK;
}

// Apply picks entries by seven bits of a key character, hence 128 of them. Data scrambled with one
// table needs the same table to be restored.
const uint8_t kScrambleTable[128] = {
    0x45, 0x9b, 0xab, 0x85, 0x47, 0x7f, 0x14, 0xef, 0x55, 0x61, 0x51, 0x3d, 0x9d, 0xa6, 0x2f, 0xbd,
    0x36, 0xfc, 0xef, 0xf2, 0xef, 0xe8, 0xc0, 0x1d, 0x59, 0xd7, 0x80, 0x25, 0xac, 0xa1, 0x98, 0xbe,
    0x9c, 0xea, 0x11, 0xe0, 0x3e, 0xcd, 0x53, 0x2a, 0xbe, 0x2e, 0xce, 0x2d, 0xbe, 0xe0, 0xe4, 0xd4,
    0xf4, 0x40, 0xa3, 0xed, 0x7a, 0xc3, 0x8a, 0x76, 0x96, 0x59, 0xd4, 0x99, 0xa7, 0x0b, 0x57, 0x71,
    0x5e, 0x6d, 0x5e, 0x95, 0x53, 0xf1, 0xeb, 0x78, 0xa3, 0x93, 0xa9, 0x55, 0x95, 0xe3, 0x6a, 0x7a,
    0xea, 0xb2, 0x78, 0x03, 0xee, 0x19, 0xef, 0x51, 0x48, 0x1f, 0x75, 0x08, 0xea, 0x73, 0x8a, 0x1e,
    0xd4, 0x77, 0xac, 0x20, 0x7a, 0x26, 0x0f, 0xa8, 0xa6, 0xf6, 0xd3, 0xf6, 0xcd, 0x37, 0x72, 0xd0,
    0x55, 0xf4, 0xe1, 0xc6, 0x46, 0x3e, 0x82, 0xb7, 0xb6, 0xfd, 0xbf, 0x06, 0xc8, 0x5b, 0xf0, 0xcc,
};

// The list holds untyped pointers, so each entry is cast back to its type for its destructor to
// run, and that has to happen before the list is emptied.
void DeleteEntries(CKolvarPtrArray& directory)
{
    for (int i = 0; i < directory.count; i++)
        delete static_cast<CKolvarMediaPackEntry*>(directory.data[i]);
    directory.RemoveAll();
}

// Does no range check; callers pass an index already known to be inside the list.
CKolvarMediaPackEntry* EntryAt(const CKolvarPtrArray& directory, int index)
{
    return static_cast<CKolvarMediaPackEntry*>(directory.data[index]);
}

} // namespace

CKolvarMediaPack::CKolvarMediaPack() : m_stream(nullptr), m_key(nullptr) {}

CKolvarMediaPack::~CKolvarMediaPack()
{
    Close();
}

// Everything is built in local variables first, so a failure returns its status and leaves the
// pack that was open as it was.
int CKolvarMediaPack::Open(const CKolvarString& path, const CKolvarString& key)
{
    CKolvarFile* stream = new (std::nothrow) CKolvarFile;
    if (!stream)
        return KE_OUT_OF_MEMORY;
    int status = stream->Open(path, KE_FILE_READ);
    if (status != KE_OK) {
        delete stream;
        return status;
    }
    char magic[4];
    CKolvarPtrArray directory;
    if (stream->Read(magic, 4) != 4 || memcmp(magic, kMagic, 4) != 0)
        status = KE_BAD_FORMAT;
    else
        status = ReadDirectory(stream, directory);
    // Stays null for an empty key, so a null m_key means that none was given.
    CKolvarString* newKey = nullptr;
    if (status == KE_OK && key.GetLength() > 0) {
        newKey = new (std::nothrow) CKolvarString(key);
        if (!newKey)
            status = KE_OUT_OF_MEMORY;
    }
    if (status != KE_OK) {
        DeleteEntries(directory);
        delete stream;
        return status;
    }
    // Only a pack that read whole replaces the one that was open.
    Close();
    m_stream = stream;
    // Swapping the fields hands the array over without copying the entries. The local list leaves
    // scope with what Close left in m_directory.
    std::swap(m_directory.count, directory.count);
    std::swap(m_directory.spare, directory.spare);
    std::swap(m_directory.data, directory.data);
    m_key = newKey;
    return KE_OK;
}

// The pointers are reset, so a second call, or one on a pack that was not opened, does nothing
// harmful. Entries obtained from GetEntry are gone afterwards.
void CKolvarMediaPack::Close()
{
    delete m_stream;
    m_stream = nullptr;
    DeleteEntries(m_directory);
    delete m_key;
    m_key = nullptr;
}

const CKolvarMediaPackEntry* CKolvarMediaPack::GetEntry(int index) const
{
    // As unsigned, -1 becomes 4294967295, so one comparison refuses both negative and too large
    // indices.
    if (unsigned(index) >= unsigned(m_directory.count))
        return nullptr;
    return EntryAt(m_directory, index);
}

// A non-empty name decides over index and picks the first entry, in directory order, in whose name
// Find locates it; index must be in range even then. A result of 0 can mean an empty entry as well
// as a failure. The stream's position moves.
int CKolvarMediaPack::GetEntrySize(const CKolvarString& name, int index)
{
    if (!m_stream || unsigned(index) >= unsigned(m_directory.count))
        return 0;
    const CKolvarMediaPackEntry* entry = nullptr;
    if (name.GetLength() > 0) {
        for (int i = 0; i < m_directory.count && !entry; i++) {
            if (EntryAt(m_directory, i)->m_name.Find(name, 0) >= 0)
                entry = EntryAt(m_directory, i);
        }
    } else {
        entry = EntryAt(m_directory, index);
    }
    if (!entry)
        return 0;
    uint8_t b[4];
    m_stream->Seek(int(entry->m_offset) + 4, KE_SEEK_SET);
    if (m_stream->Read(b, 4) != 4)
        return 0;
    const uint32_t size = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    // Open checked every entry against the file; a file that shrank since then gives no entry.
    if (int64_t(entry->m_offset) + 8 + size > m_stream->GetSize())
        return 0;
    return int(size);
}

// Appends the key's mirror image: "abc" becomes "abccba". Keys of more than 62 characters are
// copied unchanged.
void CKolvarDataScrambler::ExtendKey(const CKolvarString& key, CKolvarString& out)
{
    const CKolvarString source(key); // out may be key itself
    out = source;
    const int length = source.GetLength();
    if (length > 62)
        return;
    for (int i = length - 1; i >= 0; i--)
        out.AppendChar(source.GetBuffer()[i]);
}

// XORs each byte with a table entry, so a second call with the same key restores the data. Every
// call starts at the key's first character, so data must be restored in the same pieces it was
// scrambled in. Keys need at least 3 characters.
int CKolvarDataScrambler::Apply(const CKolvarString& key, void* data, int size)
{
    if (!data || size <= 0 || key.GetLength() <= 2)
        return KE_BAD_ARGUMENT;
    CKolvarString extended;
    ExtendKey(key, extended);
    const char16_t* units = extended.GetBuffer();
    const int length = extended.GetLength();
    uint8_t* bytes = static_cast<uint8_t*>(data);
    int position = 0;
    for (int i = 0; i < size; i++) {
        // For the key "abc" the bytes use a, b, c, c, b, a, then a again. The mask keeps the index
        // below 128 for characters outside ASCII too.
        bytes[i] ^= kScrambleTable[units[position % 128] & 0x7F];
        if (++position == length)
            position = 0;
    }
    return KE_OK;
}
