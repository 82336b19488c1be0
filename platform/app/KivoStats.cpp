/*
 * Keeps a list of named settings and moves it between memory and a small binary file. Init stores
 * the application, which supplies the folder, and then loads; without it both Load and Save stop
 * in GetPath. Load checks the version and count before it drops the old entries, then reads each
 * entry completely before adding it. Save builds the whole file in memory and hands it over in one
 * atomic write. The list owns its entries, so pointers from FindStat, AddStat and GetAt end with
 * Clear, a removal or a successful start of Load.
 */
#include "KivoStats.h"

#include <new>

#include "KivoAtomicFile.h"
#include "KivoPlatformHost.h"
#include "KolvarFile.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {

const wchar_t kFileName[] = L"stats.dat";

// The smallest entry the file can hold: a name length and a type.
const int kMinEntryBytes = 4 + 2;

// Built byte by byte, so the result does not depend on the machine's byte order. Widening to
// unsigned first keeps the top byte from being shifted into a sign bit: FF FF FF FF gives -1.
bool ReadInt32(CKolvarFile& file, int32_t& out)
{
    uint8_t b[4];
    if (file.Read(b, 4) != 4)
        return false;
    out = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool ReadInt16(CKolvarFile& file, int16_t& out)
{
    uint8_t b[2];
    if (file.Read(b, 2) != 2)
        return false;
    out = static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
    return true;
}

// A string in the file's form; false when it is cut short or its length cannot be in the file.
// The length is checked here against the bytes left, before the engine's reader allocates.
bool ReadString(CKolvarFile& file, CKolvarString& out)
{
    int32_t n = 0;
    if (!ReadInt32(file, n))
        return false;
    // Worked out in 64 bits so that doubling the length cannot overflow. A length of 5 needs 10
    // bytes to be left.
    const int64_t left = static_cast<int64_t>(file.GetSize()) - file.GetPosition();
    if (n < 0 || n > KE_STRING_MAX_INPUT || 2 * static_cast<int64_t>(n) > left)
        return false;
    // Steps back over the length, because the string's own reader takes it again; for 5 units it
    // must therefore report 4 + 10 = 14 bytes.
    file.Seek(-4, KE_SEEK_CUR);
    return out.Read(&file) == 4 + 2 * n && out.GetLength() == n;
}

} // namespace

CKivoStats::~CKivoStats()
{
    // The entries belong to Clear, which the application runs after its last Save; an object that
    // is deleted without it must still not leak them.
    Clear();
}

int CKivoStats::Init(IKivoPlatformHost* application)
{
    m_application = application;
    // The status is dropped on purpose of the contract: a missing or unreadable file just means
    // starting with what the list holds.
    Load();
    return KE_OK;
}

int CKivoStats::GetPath(CKolvarString& out) const
{
    if (!m_application)
        return KE_SYSTEM_FAILED;
    const int status = m_application->GetUserDataPath(out, CKolvarString(kFileName));
    // An empty path counts as a failure even when the host reports success.
    if (status != KE_OK || out.GetLength() == 0)
        return status != KE_OK ? status : KE_SYSTEM_FAILED;
    return KE_OK;
}

int CKivoStats::Load()
{
    CKolvarString path;
    int status = GetPath(path);
    if (status != KE_OK)
        return status;
    CKolvarFile file;
    status = file.Open(path, KE_FILE_READ);
    if (status != KE_OK)
        return status;
    int32_t version = 0;
    if (!ReadInt32(file, version) || version != 1)
        return KE_UNSUPPORTED;
    int32_t count = 0;
    if (!ReadInt32(file, count))
        return KE_BAD_FORMAT;
    const int64_t left = static_cast<int64_t>(file.GetSize()) - file.GetPosition();
    // Three entries need at least 18 bytes. Checking this before Clear and Reserve means a damaged
    // count neither wipes the list nor asks for a huge block.
    if (count < 0 || static_cast<int64_t>(count) * kMinEntryBytes > left)
        return KE_BAD_FORMAT;
    Clear();
    m_entries.Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        CKolvarString name;
        int16_t type = 0;
        if (!ReadString(file, name) || !ReadInt16(file, type))
            return KE_BAD_FORMAT;
        // The value is read before the entry is added, so an entry cut short leaves no half entry.
        int32_t value = 0;
        CKolvarString text;
        // True when the value could not be read: text for type 2, an int32 for types 0, 1 and 3.
        // Other types read nothing and pass.
        if (type == CKivoStat::TYPE_STRING ? !ReadString(file, text)
            : (type == CKivoStat::TYPE_INT || type == CKivoStat::TYPE_FLAG || type == CKivoStat::TYPE_RAW) &&
                  !ReadInt32(file, value))
            return KE_BAD_FORMAT;
        // Added without a lookup, so duplicates keep their file order and the same one still wins
        // after a reload.
        CKivoStat* stat = AddStat(name);
        if (!stat)
            return KE_OUT_OF_MEMORY;
        // An unknown type carries no value this reader could skip: the entry stays a type-0 entry of 0.
        if (type == CKivoStat::TYPE_INT)
            stat->SetInt(value);
        else if (type == CKivoStat::TYPE_FLAG)
            stat->SetBool(value);
        else if (type == CKivoStat::TYPE_STRING)
            stat->SetString(text);
        else if (type == CKivoStat::TYPE_RAW)
            stat->SetRaw(value);
    }
    return KE_OK;
}

int CKivoStats::Save()
{
    CKolvarString path;
    const int status = GetPath(path);
    if (status != KE_OK)
        return status;
    // Counted with the same test the loop below uses to skip entries. If the two differed, the
    // stored count would not match the entries and Load would fail or miss some.
    int written = 0;
    for (int i = 0; i < m_entries.count; ++i)
        written += GetAt(i)->GetName().GetLength() > 0 ? 1 : 0;
    CKivoByteWriter out;
    out.PutInt32(1);
    out.PutInt32(written);
    for (int i = 0; i < m_entries.count; ++i) {
        const CKivoStat* stat = GetAt(i);
        if (stat->GetName().GetLength() == 0)
            continue;
        out.PutString(stat->GetName());
        out.PutUInt16(static_cast<uint16_t>(stat->GetType()));
        switch (stat->GetType()) {
        case CKivoStat::TYPE_FLAG:
            out.PutInt32(stat->GetBool());
            break;
        case CKivoStat::TYPE_STRING:
            out.PutString(stat->GetString());
            break;
        case CKivoStat::TYPE_RAW:
            out.PutInt32(stat->GetRaw());
            break;
        // Covers TYPE_INT, and with it entries loaded with an unknown type, which were added as
        // type 0.
        default:
            out.PutInt32(stat->GetInt());
            break;
        }
    }
    const std::vector<uint8_t>& bytes = out.GetBytes();
    return KivoWriteFileAtomically(path, bytes.data(), bytes.size(), 0600);
}

CKivoStat* CKivoStats::FindStat(const CKolvarString& name) const
{
    for (int i = 0; i < m_entries.count; ++i) {
        CKivoStat* stat = GetAt(i);
        if (stat->GetName().Compare(name) == 0)
            return stat;
    }
    return nullptr;
}

CKivoStat* CKivoStats::AddStat(const CKolvarString& name)
{
    CKivoStat* stat = new (std::nothrow) CKivoStat(name);
    if (!stat)
        return nullptr;
    const int before = m_entries.count;
    // An unchanged count means the list could not grow; nothing owns the entry then, so it is
    // deleted here.
    if (m_entries.Append(stat) == before) {
        delete stat;
        return nullptr;
    }
    return stat;
}

void CKivoStats::Clear()
{
    // The array holds bare pointers, so the entries must be deleted before it is emptied.
    for (int i = 0; i < m_entries.count; ++i)
        delete GetAt(i);
    m_entries.RemoveAll();
}

CKivoStat* CKivoStats::GetAt(int index) const
{
    if (index < 0 || index >= m_entries.count)
        return nullptr;
    return static_cast<CKivoStat*>(m_entries.data[index]);
}

void CKivoStats::RemoveAt(int index)
{
    CKivoStat* stat = GetAt(index);
    if (!stat)
        return;
    // Taken off the list before the delete, so the list never holds a dead pointer.
    m_entries.RemoveAt(index);
    delete stat;
}

// Matches by address without reading through the pointer, so null or an entry no longer listed
// changes nothing. RemoveByName depends on this when FindStat returns null.
void CKivoStats::Remove(CKivoStat* stat)
{
    for (int i = 0; i < m_entries.count; ++i) {
        if (m_entries.data[i] == stat) {
            RemoveAt(i);
            return;
        }
    }
}

void CKivoStats::RemoveByName(const CKolvarString& name)
{
    Remove(FindStat(name));
}
