// The engine's one byte stream: a disk file or a block of memory, with its own position, sized reads
// and writes and seeking. A stream can borrow another's file or memory (ShareStream), which is how a
// media pack hands out its entries without copying them.
#pragma once

#include <cstdint>
#include <cstdio>

class CKolvarString;

// Open flags.
enum : int {
    KE_FILE_READ = 0x1,
    KE_FILE_WRITE = 0x2,        // a file is created or truncated; a memory stream accepts writes
    KE_FILE_COPY_MEMORY = 0x8,  // memory streams: the stream owns and frees a copy of the block
    KE_FILE_APPEND = 0x10       // a file is appended to and starts at its end; memory accepts writes
};

// Seek origins. KE_SEEK_END is relative to the end of the stream. The values of KE_SEEK_END (1) and
// KE_SEEK_CUR (2) are the reverse of C's SEEK_CUR (1) and SEEK_END (2): callers use these names,
// never C's constants or bare numbers.
enum : int {
    KE_SEEK_SET = 0,
    KE_SEEK_END = 1,
    KE_SEEK_CUR = 2
};

class CKolvarFile {
public:
    CKolvarFile();
    virtual ~CKolvarFile();

    CKolvarFile(const CKolvarFile&) = delete;
    CKolvarFile& operator=(const CKolvarFile&) = delete;

    // 1, or 10 (KE_CANNOT_OPEN) when the file cannot be opened or is no regular file (a folder, a
    // pipe, a device); the stream is then closed.
    int Open(const CKolvarString& path, int flags);
    // 1, 2 for a null block or a size of 0 or less, 7 when the copy cannot be allocated.
    int OpenMemory(void* block, int size, int flags);
    // Borrows the other stream's file or memory with a position of its own; 1, or 2 for null.
    int ShareStream(CKolvarFile* other);
    void Close();

    // Both return the number of bytes moved; they never touch memory outside the stream's block.
    int Read(void* dst, int len);
    int Write(const void* src, int len);
    // Returns the new position.
    int Seek(int offset, int origin);

    int GetSize() const { return m_size; }
    int GetPosition() const { return m_position; }
    int GetFlags() const { return m_flags; }
    int IsOpen() const { return m_memory != nullptr || m_file != nullptr; }

    // 1 when the path names a regular file that can be opened for reading, else 0.
    static int Exists(const CKolvarString& path);
    // 1, 8 (KE_NOT_FOUND) when there is no such file, 9 (KE_SYSTEM_FAILED) when removal fails.
    static int Delete(const CKolvarString& path);

private:
    uint8_t* m_memory;
    int32_t m_size;
    int32_t m_position;
    int m_ownsFile;
    int32_t m_flags;
    FILE* m_file;
    int m_writable;
};
