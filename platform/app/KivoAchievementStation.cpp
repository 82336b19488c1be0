/*
 * Keeps a game's achievements in step with two files: a text of definitions in the pack and a
 * binary list of unlocks in the user data folder. Init makes the game's group, parses the
 * definitions into it and then marks the unlocked ones; the order matters because unlock entries
 * are matched against achievements already in the group. Unlock changes the achievement in memory
 * and has SaveUnlocked write the whole list anew from the group.
 */
#include "KivoAchievementStation.h"

#include <new>
#include <vector>

#include "KivoAtomicFile.h"
#include "KivoPlatformHost.h"
#include "KolvarDateTime.h"
#include "KolvarFile.h"
#include "KolvarMediaPack.h"
#include "KolvarStatus.h"

namespace {

const wchar_t kUnlockedFile[] = L"ach.dat";
const wchar_t kDefinitionsEntry[] = L"ach_EN.txt";
// One entry is a 4-byte id and six 2-byte time fields, 16 bytes; LoadUnlocked and SaveUnlocked
// have to agree on it.
const int kEntryBytes = 4 + 6 * 2;

// The tokens and quoted strings of a definitions text.
class CTokenReader {
public:
    // Keeps the pointer without copying, so the units must outlive the reader.
    CTokenReader(const char16_t* units, int length) : m_units(units), m_length(length) {}

    // The next token, false at the end. A carriage return is no separator: it stays in the token.
    bool Next(CKolvarString& token)
    {
        while (m_pos < m_length && IsSeparator(m_units[m_pos]))
            ++m_pos;
        if (m_pos >= m_length)
            return false;
        const int start = m_pos;
        while (m_pos < m_length && !IsSeparator(m_units[m_pos]))
            ++m_pos;
        token = Units(start, m_pos - start);
        return true;
    }

    // Everything between the next double quote and the one after it; without a closing quote the
    // rest of the text.
    CKolvarString Quoted()
    {
        // Anything before the opening quote is skipped, braces included. There are no escapes, so
        // a value cannot contain a double quote.
        while (m_pos < m_length && m_units[m_pos] != u'"')
            ++m_pos;
        if (m_pos >= m_length)
            return CKolvarString();
        const int start = ++m_pos;
        while (m_pos < m_length && m_units[m_pos] != u'"')
            ++m_pos;
        CKolvarString value = Units(start, m_pos - start);
        if (m_pos < m_length)
            ++m_pos;
        return value;
    }

private:
    static bool IsSeparator(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }

    CKolvarString Units(int start, int count) const
    {
        CKolvarString out;
        if (count <= 0)
            return out;
        char16_t* buffer = out.Allocate(count + 1);
        if (buffer)
            for (int i = 0; i < count; ++i)
                buffer[i] = m_units[start + i];
        return out;
    }

    const char16_t* m_units;
    int m_length;
    int m_pos = 0;
};

// An exact match, so braces and keywords need separators around them: "{name" is one token and
// equals neither "{" nor "name".
bool Is(const CKolvarString& token, const wchar_t* text)
{
    return token.Compare(CKolvarString(text)) == 0;
}

bool ReadUInt32(CKolvarFile& file, uint32_t& out)
{
    uint8_t b[4];
    if (file.Read(b, 4) != 4)
        return false;
    // The casts come first because a byte is promoted to int, where a top byte of 128 or more
    // shifted by 24 would not fit.
    out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
          static_cast<uint32_t>(b[3]) << 24;
    return true;
}

} // namespace

CKivoAchievementStation::~CKivoAchievementStation()
{
    Clear();
}

int CKivoAchievementStation::Init(IKivoPlatformHost* application, int gameId, const CKolvarString& packPath)
{
    m_application = application;
    m_gameId = gameId;
    m_packPath = packPath;
    if (!FindGroup(gameId)) {
        CKivoAchievementGroup* group = new (std::nothrow) CKivoAchievementGroup(this, gameId);
        if (!group || m_groups.Append(group) == 0) {
            delete group;
            return KE_OUT_OF_MEMORY;
        }
    }
    int status = LoadDefinitions();
    if (status != KE_OK)
        return status;
    status = LoadUnlocked();
    // Without an unlock file nothing has been unlocked yet, which is a normal start and no error.
    return status == KE_OK || status == KE_CANNOT_OPEN ? KE_OK : status;
}

void CKivoAchievementStation::Clear()
{
    for (int i = 0; i < m_groups.count; ++i)
        delete GetGroupAt(i);
    m_groups.RemoveAll();
    for (int i = 0; i < m_observers.count; ++i) {
        IKivoAchievementObserver* observer = GetObserverAt(i);
        observer->Release();
        delete observer;
    }
    m_observers.RemoveAll();
}

int CKivoAchievementStation::LoadDefinitions()
{
    CKolvarMediaPack pack;
    const int status = pack.Open(m_packPath, CKolvarString());
    if (status != KE_OK)
        return status;
    // The pack checked on opening that its entries lie inside the file.
    const int size = pack.GetEntrySize(CKolvarString(kDefinitionsEntry), 0) & ~1;
    // The size was rounded down to whole 16-bit units, 7 bytes to 6 for example; a negative size
    // also ends here.
    if (size <= 0)
        return KE_OK;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // No seek stands between the size look-up and this read, so it starts where that look-up left
    // the stream; keep the two together.
    const int got = pack.GetStream()->Read(bytes.data(), size);
    pack.Close();
    std::vector<char16_t> units(static_cast<size_t>(got / 2));
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    ParseDefinitions(units.data(), static_cast<int>(units.size()));
    return KE_OK;
}

void CKivoAchievementStation::ParseDefinitions(const char16_t* units, int length)
{
    CKivoAchievementGroup* group = FindGroup(m_gameId);
    if (!group || !units || length <= 0)
        return;
    // The file's bytes FF FE arrive here as 0xFEFF, since LoadDefinitions joins them low byte
    // first.
    if (units[0] == 0xFEFF || units[0] == 0xFFFE) {
        ++units;
        --length;
    }
    for (int i = 0; i < length; ++i) {
        if (units[i] == 0) {
            length = i;
            break;
        }
    }
    CTokenReader reader(units, length);
    CKolvarString token;
    // Counts the braces of blocks that are no definition, so an "achievement" inside one is
    // ignored. A surplus "}" takes it below 0, which still counts as the top level.
    int depth = 0;
    while (reader.Next(token)) {
        if (depth <= 0 && Is(token, L"achievement")) {
            CKolvarString idText;
            if (!reader.Next(idText))
                return;
            int id = 0;
            idText.Scan(L"%d", &id);
            if (!reader.Next(token))
                return;
            if (!Is(token, L"{"))
                continue; // dropped; the top level goes on after the token
            CKolvarString name, description, surfaceName;
            // Starts at 1 for the brace just read. In { name "A" x { name "B" } } it goes 1, 2, 1,
            // 0, and the name stays A because keywords count at 1 alone. The end of the text ends
            // the block too.
            int inner = 1;
            while (inner > 0 && reader.Next(token)) {
                if (Is(token, L"{"))
                    ++inner;
                else if (Is(token, L"}"))
                    --inner;
                else if (inner == 1 && Is(token, L"name"))
                    name = reader.Quoted();
                else if (inner == 1 && Is(token, L"description"))
                    description = reader.Quoted();
                else if (inner == 1 && Is(token, L"surfaceName"))
                    surfaceName = reader.Quoted();
            }
            if (name.GetLength() > 0) {
                CKivoAchievement* achievement = group->AddAchievement(id, name, description, 0);
                if (achievement)
                    achievement->SetIcon(1, surfaceName);
            }
        } else if (Is(token, L"{")) {
            ++depth;
        } else if (Is(token, L"}")) {
            --depth;
        }
    }
}

int CKivoAchievementStation::LoadUnlocked()
{
    if (!m_application)
        return KE_SYSTEM_FAILED;
    CKolvarString path;
    int status = m_application->GetUserDataPath(path, CKolvarString(kUnlockedFile));
    if (status != KE_OK)
        return status;
    CKolvarFile file;
    status = file.Open(path, KE_FILE_READ);
    if (status != KE_OK)
        return status;
    uint32_t version = 0, count = 0;
    // A file too short to hold the version is refused like a wrong version, whereas one that ends
    // right after it unlocks nothing and counts as loaded.
    if (!ReadUInt32(file, version) || version != 1)
        return KE_UNSUPPORTED;
    if (!ReadUInt32(file, count))
        return KE_OK;
    // The count is outside input: never more entries than the file holds.
    const uint32_t present = static_cast<uint32_t>((file.GetSize() - file.GetPosition()) / kEntryBytes);
    // A file of 40 bytes has 32 left after the 8-byte header, room for 2 entries, so a stored
    // count of 1000 becomes 2. Read as unsigned, a negative count turns huge and is cut the same
    // way.
    if (count > present)
        count = present;
    if (count > MAX_UNLOCKED_ENTRIES)
        count = MAX_UNLOCKED_ENTRIES;
    CKivoAchievementGroup* group = FindGroup(m_gameId);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t b[kEntryBytes];
        if (file.Read(b, kEntryBytes) != kEntryBytes)
            break;
        const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
        CKivoAchievement* achievement = group ? group->FindAchievement(id) : nullptr;
        // The entry's 16 bytes are already consumed, so skipping an unknown id leaves the next
        // read at an entry's start.
        if (!achievement)
            continue;
        int field[6];
        // Low byte first: the bytes E8 07 give 232 + 7 * 256 = 2024.
        for (int k = 0; k < 6; ++k)
            field[k] = b[4 + 2 * k] | b[5 + 2 * k] << 8;
        CKolvarDateTime time;
        time.SetYear(field[0]);
        time.SetMonth(field[1]);
        time.SetDay(field[2]);
        time.SetHour(field[3]);
        time.SetMinute(field[4]);
        time.SetSecond(field[5]);
        achievement->SetUnlocked(1);
        achievement->SetUnlockTime(time);
    }
    return KE_OK;
}

int CKivoAchievementStation::SaveUnlocked()
{
    if (!m_application)
        return KE_SYSTEM_FAILED;
    CKolvarString path;
    const int status = m_application->GetUserDataPath(path, CKolvarString(kUnlockedFile));
    if (status != KE_OK)
        return status;
    // Checked before anything is written, so a station without its group cannot empty the file.
    const CKivoAchievementGroup* group = FindGroup(m_gameId);
    if (!group)
        return KE_NOT_FOUND;
    // The count is written ahead of the entries, so it needs a pass of its own. Its test must
    // match the one in the writing loop, or the count and the entries disagree.
    int unlocked = 0;
    for (int i = 0; i < group->GetCount(); ++i) {
        const CKivoAchievement* a = group->GetAt(i);
        unlocked += a->GetName().GetLength() > 0 && a->IsUnlocked() ? 1 : 0;
    }
    CKivoByteWriter out;
    out.PutInt32(1);
    out.PutInt32(unlocked);
    for (int i = 0; i < group->GetCount(); ++i) {
        const CKivoAchievement* a = group->GetAt(i);
        if (a->GetName().GetLength() == 0 || !a->IsUnlocked())
            continue;
        // The fields go out in the order LoadUnlocked reads them back. With ids 3 and 7 unlocked
        // the file takes 8 + 2 * 16 = 40 bytes.
        const CKolvarDateTime& t = a->GetUnlockTime();
        out.PutInt32(a->GetId());
        for (int value : {t.m_year, t.m_month, t.m_day, t.m_hour, t.m_minute, t.m_second})
            out.PutUInt16(static_cast<uint16_t>(value));
    }
    const std::vector<uint8_t>& bytes = out.GetBytes();
    return KivoWriteFileAtomically(path, bytes.data(), bytes.size(), 0600);
}

int CKivoAchievementStation::Unlock(int id, const CKolvarDateTime& now)
{
    CKivoAchievementGroup* group = FindGroup(m_gameId);
    CKivoAchievement* achievement = group ? group->FindAchievement(id) : nullptr;
    if (!achievement)
        return 0;
    if (achievement->IsUnlocked())
        return 1;
    // Flag and time are set before the save, since SaveUnlocked takes both from the group.
    achievement->SetUnlocked(1);
    achievement->SetUnlockTime(now);
    SaveUnlocked();
    return 1;
}

CKivoAchievementGroup* CKivoAchievementStation::FindGroup(int gameId) const
{
    for (int i = 0; i < m_groups.count; ++i)
        if (GetGroupAt(i)->GetGameId() == gameId)
            return GetGroupAt(i);
    return nullptr;
}

void CKivoAchievementStation::AddObserver(IKivoAchievementObserver* observer)
{
    // Null is refused because the notify and look-up loops call each entry unchecked. The station
    // deletes what is added, so an observer has to come from new.
    if (observer)
        m_observers.Append(observer);
}

CKivoAchievementGroup* CKivoAchievementStation::GetGroupAt(int index) const
{
    if (index < 0 || index >= m_groups.count)
        return nullptr;
    return static_cast<CKivoAchievementGroup*>(m_groups.data[index]);
}

IKivoAchievementObserver* CKivoAchievementStation::GetObserverAt(int index) const
{
    if (index < 0 || index >= m_observers.count)
        return nullptr;
    return static_cast<IKivoAchievementObserver*>(m_observers.data[index]);
}

IKivoAchievementObserver* CKivoAchievementStation::FindObserver(const CKolvarString& name) const
{
    for (int i = 0; i < m_observers.count; ++i)
        if (GetObserverAt(i)->GetName().Compare(name) == 0)
            return GetObserverAt(i);
    return nullptr;
}

void CKivoAchievementStation::NotifyObservers(int value)
{
    // The count is read afresh on each pass, so an observer added during a call is notified too.
    for (int i = 0; i < m_observers.count; ++i)
        GetObserverAt(i)->OnNotify(value);
}

void CKivoAchievementStation::NotifyAll(int value)
{
    for (int i = 0; i < m_observers.count; ++i)
        GetObserverAt(i)->OnNotifyAll(value);
}
