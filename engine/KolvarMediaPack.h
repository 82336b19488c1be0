// A ".kmp" media pack: one file holding a directory of named entries followed by their bytes.
// Entries are found by name (the first directory name that contains the requested text) or by index;
// the pack's stream is left at the entry's data for the loaders, which borrow it with ShareStream.
#pragma once

#include <cstdint>

#include "KolvarPtrArray.h"
#include "KolvarString.h"

class CKolvarFile;

// One directory record: where the entry's data block starts and its name, one unit per name byte.
struct CKolvarMediaPackEntry {
    uint32_t m_offset = 0;
    CKolvarString m_name;
};

class CKolvarMediaPack {
public:
    CKolvarMediaPack();
    virtual ~CKolvarMediaPack();

    CKolvarMediaPack(const CKolvarMediaPack&) = delete;
    CKolvarMediaPack& operator=(const CKolvarMediaPack&) = delete;

    // 1; 7 when no stream can be created; 10 when the file cannot be opened; 4 for a malformed pack
    // (wrong magic, no entries, an empty name, a directory or an entry that runs past the end of
    // the file). A failed Open leaves the pack that was open before open and unchanged.
    int Open(const CKolvarString& path, const CKolvarString& key);
    void Close();

    int GetEntryCount() const { return m_directory.count; }
    // The record at index, or null outside the directory.
    const CKolvarMediaPackEntry* GetEntry(int index) const;
    // The data size of the entry named (by substring) or, for an empty name, at index; the stream
    // is left at the entry's first data byte. 0 when there is no such entry.
    int GetEntrySize(const CKolvarString& name, int index);

    CKolvarFile* GetStream() const { return m_stream; }
    // The key entries are scrambled with, or null.
    const CKolvarString* GetKey() const { return m_key; }

private:
    CKolvarFile* m_stream;
    CKolvarPtrArray m_directory; // owned CKolvarMediaPackEntry records, in file order
    CKolvarString* m_key;
};

// The keyed in-place transform of entry data; applying it twice restores the data.
class CKolvarDataScrambler {
public:
    // 1, or 2 for null data, a size of 0 or less, or a key of 2 characters or fewer.
    static int Apply(const CKolvarString& key, void* data, int size);
    // The key followed by its reverse when it has at most 62 characters, else the key alone.
    static void ExtendKey(const CKolvarString& key, CKolvarString& out);
};
