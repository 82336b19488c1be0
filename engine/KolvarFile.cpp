#include "KolvarFile.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {

// The 8-bit form of a path. A unit that narrowing would change (above 0xFF, or a zero that would
// cut the path short) names a different file than the caller asked for, so such a path is refused.
bool NarrowPath(const CKolvarString& path, std::string& out)
{
    const int length = path.GetLength();
    if (length <= 0)
        return false;
    const char16_t* units = path.GetBuffer();
    out.resize(length);
    for (int i = 0; i < length; i++) {
        if (units[i] == 0 || units[i] > 0xFF)
            return false;
        out[i] = static_cast<char>(units[i]);
    }
    return true;
}

// Opens a regular file only: fopen would succeed on a folder, whose stream has no meaningful size,
// and block on a named pipe until a writer comes, hanging the main thread. The non-blocking open
// lets the check happen before any wait.
FILE* OpenRegularFile(const std::string& path, int flags)
{
    int access = O_RDONLY;
    const char* mode = "rb";
    if (flags & KE_FILE_APPEND) {
        access = O_WRONLY | O_CREAT | O_APPEND;
        mode = "ab";
    } else if (flags & KE_FILE_WRITE) {
        access = O_WRONLY | O_CREAT | O_TRUNC;
        mode = "wb";
    }
    const int fd = open(path.c_str(), access | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, access & O_APPEND) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, mode);
    if (!file)
        close(fd);
    return file;
}

int32_t ClampToInt32(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace

CKolvarFile::CKolvarFile()
    : m_memory(nullptr), m_size(0), m_position(0), m_ownsFile(0), m_flags(KE_FILE_READ),
      m_file(nullptr), m_writable(0)
{
}

CKolvarFile::~CKolvarFile()
{
    Close();
}

int CKolvarFile::Open(const CKolvarString& path, int flags)
{
    Close();
    std::string narrow;
    if (!NarrowPath(path, narrow))
        return KE_CANNOT_OPEN;
    FILE* file = OpenRegularFile(narrow, flags);
    if (!file)
        return KE_CANNOT_OPEN;
    if (fseek(file, 0, SEEK_END) != 0) {
        fclose(file);
        return KE_CANNOT_OPEN;
    }
    const long end = ftell(file);
    if (end < 0 || end > INT32_MAX) {
        fclose(file);
        return KE_CANNOT_OPEN;
    }
    m_file = file;
    m_ownsFile = 1;
    m_size = static_cast<int32_t>(end);
    m_position = (flags & KE_FILE_APPEND) ? m_size : 0;
    m_flags = flags;
    m_writable = (flags & (KE_FILE_WRITE | KE_FILE_APPEND)) ? 1 : 0;
    return KE_OK;
}

int CKolvarFile::OpenMemory(void* block, int size, int flags)
{
    // Reopening a stream must not leak the file or copy it held.
    Close();
    if (!block || size <= 0)
        return KE_BAD_ARGUMENT;
    if (flags & KE_FILE_COPY_MEMORY) {
        uint8_t* copy = new (std::nothrow) uint8_t[size];
        if (!copy)
            return KE_OUT_OF_MEMORY;
        memcpy(copy, block, size);
        m_memory = copy;
    } else {
        m_memory = static_cast<uint8_t*>(block);
    }
    m_size = size;
    m_position = 0;
    m_flags = flags;
    m_writable = (flags & (KE_FILE_WRITE | KE_FILE_APPEND)) ? 1 : 0;
    return KE_OK;
}

int CKolvarFile::ShareStream(CKolvarFile* other)
{
    if (!other)
        return KE_BAD_ARGUMENT;
    if (other == this)
        return KE_OK;
    Close();
    m_memory = other->m_memory;
    m_file = other->m_file;
    m_size = other->m_size;
    m_position = other->m_position;
    m_writable = other->m_writable;
    m_flags = other->m_flags & ~KE_FILE_COPY_MEMORY;
    m_ownsFile = 0;
    return KE_OK;
}

void CKolvarFile::Close()
{
    if (m_file && m_ownsFile)
        fclose(m_file);
    if (m_memory && (m_flags & KE_FILE_COPY_MEMORY))
        delete[] m_memory;
    m_file = nullptr;
    m_memory = nullptr;
    m_ownsFile = 0;
    m_size = 0;
    m_position = 0;
    m_flags = 0;
    m_writable = 0;
}

int CKolvarFile::Read(void* dst, int len)
{
    if (!dst || len <= 0 || m_position < 0)
        return 0;
    if (m_memory) {
        const int64_t available = int64_t(m_size) - m_position;
        if (available <= 0)
            return 0;
        const int count = static_cast<int>(len < available ? len : available);
        memcpy(dst, m_memory + m_position, count);
        m_position += count;
        return count;
    }
    if (!m_file)
        return 0;
    // The file may be shared with other streams, each with its own position. A file that is never
    // written can skip the seek when it already stands there, which keeps its read buffer.
    if ((m_writable || ftell(m_file) != m_position) && fseek(m_file, m_position, SEEK_SET) != 0)
        return 0;
    const int64_t room = int64_t(INT32_MAX) - m_position;
    const size_t want = static_cast<size_t>(len < room ? len : room);
    const size_t count = fread(dst, 1, want, m_file);
    m_position += static_cast<int32_t>(count);
    return static_cast<int>(count);
}

int CKolvarFile::Write(const void* src, int len)
{
    if (!m_writable || !src || len <= 0 || m_position < 0)
        return 0;
    if (m_memory) {
        const int64_t available = int64_t(m_size) - m_position;
        if (available <= 0)
            return 0;
        const int count = static_cast<int>(len < available ? len : available);
        memcpy(m_memory + m_position, src, count);
        m_position += count;
        return count;
    }
    if (!m_file)
        return 0;
    if (fseek(m_file, m_position, SEEK_SET) != 0)
        return 0;
    const int64_t room = int64_t(INT32_MAX) - m_position;
    const size_t want = static_cast<size_t>(len < room ? len : room);
    const size_t count = fwrite(src, 1, want, m_file);
    m_position += static_cast<int32_t>(count);
    if (m_position > m_size)
        m_size = m_position;
    return static_cast<int>(count);
}

int CKolvarFile::Seek(int offset, int origin)
{
    if (origin == KE_SEEK_SET)
        m_position = offset;
    else if (origin == KE_SEEK_CUR)
        m_position = ClampToInt32(int64_t(m_position) + offset);
    else if (origin == KE_SEEK_END)
        m_position = ClampToInt32(int64_t(m_size) + offset);
    return m_position;
}

int CKolvarFile::Exists(const CKolvarString& path)
{
    std::string narrow;
    if (!NarrowPath(path, narrow))
        return 0;
    FILE* file = OpenRegularFile(narrow, KE_FILE_READ);
    if (!file)
        return 0;
    fclose(file);
    return 1;
}

int CKolvarFile::Delete(const CKolvarString& path)
{
    if (!Exists(path))
        return KE_NOT_FOUND;
    std::string narrow;
    NarrowPath(path, narrow);
    return unlink(narrow.c_str()) == 0 ? KE_OK : KE_SYSTEM_FAILED;
}
