#include "KivoAtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {

std::string NarrowPath(const CKolvarString& path)
{
    std::string out(static_cast<size_t>(path.ToUtf8(nullptr)), '\0');
    if (!out.empty()) {
        path.ToUtf8(&out[0]);
        out.resize(out.size() - 1); // the terminating zero
    }
    return out;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

int KivoWriteFileAtomically(const CKolvarString& path, const void* data, size_t size, int mode)
{
    const std::string target = NarrowPath(path);
    if (target.empty() || (!data && size > 0))
        return KE_BAD_ARGUMENT;
    // One fixed name beside the file: a crash leaves at most this one behind, and the next save
    // replaces it. It is never followed as a link, and starts 0600 so that no other user sees the
    // bytes before the final mode is set.
    const std::string temp = target + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return KE_CANNOT_OPEN;
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
    ok = ok && WriteAll(fd, static_cast<const uint8_t*>(data), size);
    // The data must be on the disk before the rename makes it the file, or a power loss could leave
    // an empty file under the old name.
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return KE_SYSTEM_FAILED;
    }
    return KE_OK;
}

int KivoRenameFileAtomically(const CKolvarString& from, const CKolvarString& path)
{
    const std::string source = NarrowPath(from);
    const std::string target = NarrowPath(path);
    if (source.empty() || target.empty())
        return KE_BAD_ARGUMENT;
    const int fd = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return KE_SYSTEM_FAILED;
    bool ok = fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(source.c_str(), target.c_str()) == 0;
    return ok ? KE_OK : KE_SYSTEM_FAILED;
}

void CKivoByteWriter::PutInt32(int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.push_back(static_cast<uint8_t>(v >> shift));
}

void CKivoByteWriter::PutUInt16(uint16_t value)
{
    m_bytes.push_back(static_cast<uint8_t>(value));
    m_bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void CKivoByteWriter::PutString(const CKolvarString& text)
{
    const int length = text.GetLength();
    PutInt32(length);
    const char16_t* units = text.GetBuffer();
    for (int i = 0; i < length; ++i)
        PutUInt16(static_cast<uint16_t>(units[i]));
}
