/*
 * Finds the language packs of a base name, lists their header values and fills a table of numbered
 * texts from the chosen one. Init builds the list; Load picks an entry by name or code, reads its
 * pack again, refills the table and stores the choice for the next Init. FindPack settles a pack's
 * path, then ReadPack and ReadHeader decode it. m_current points to an entry of the list, so code
 * that deletes that entry has to reset it. Clear forgets the application too, so Init has to run
 * again before packs can be found.
 */
#include "KivoLanguage.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KivoPlatformHost.h"
#include "KivoStats.h"
#include "KolvarFile.h"
#include "KolvarFileName.h"
#include "KolvarGraphicsContext.h"
#include "KolvarMD5.h"
#include "KolvarMediaPack.h"
#include "KolvarPlatform.h"
#include "KolvarStatus.h"

namespace {

// Init adds the packs in this order and passes over a code whose pack is missing or unreadable.
const wchar_t* const kCodes[] = {L"en", L"fi", L"ar-sa", L"es", L"fr"};

// Header values are read into buffers of this many units, the terminating zero included.
const int kHeaderValueUnits = 4096;

// The header line that starts with key, up to and including its carriage return (or the end of
// the text); empty when the key is absent. Scanning only this line keeps a number or text of the
// next line from being read as the value.
CKolvarString HeaderLine(const CKolvarString& text, const wchar_t* key)
{
    const int start = text.Find(CKolvarString(key));
    if (start < 0)
        return CKolvarString();
    // The carriage return is kept because the %s formats passed to HeaderText end in one.
    const int end = text.FindChar(u'\r', start);
    return CKolvarString::Mid(text, start, (end < 0 ? text.GetLength() : end + 1) - start);
}

CKolvarString HeaderText(const CKolvarString& text, const wchar_t* key, const wchar_t* format)
{
    const CKolvarString line = HeaderLine(text, key);
    char16_t value[kHeaderValueUnits] = {0};
    if (line.GetLength() == 0 || line.Scan(format, KE_ScanText(value)) != 1)
        return CKolvarString();
    return CKolvarString(value);
}

bool IsArabic(const CKivoLanguageInfo* info)
{
    return info->code.CompareNoCase(CKolvarString(L"ar-sa")) == 0;
}

// Only ASCII digits count, so digits of other scripts inside a translated text neither form a key
// nor stop the search in FillTable.
bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

CKivoLanguage::CKivoLanguage() : m_application(nullptr), m_missing(L"X-X"), m_current(nullptr) {}

CKivoLanguage::~CKivoLanguage()
{
    Clear();
}

int CKivoLanguage::Init(IKivoPlatformHost* application, const CKolvarString& baseName)
{
    m_application = application;
    m_baseName = baseName;
    for (const wchar_t* code : kCodes)
        AddLanguage(CKolvarString(code));
    if (m_languages.count == 0)
        return KE_NOT_FOUND;
    CKolvarString choice(L"en");
    CKivoStats* stats = application ? application->GetStats() : nullptr;
    if (stats) {
        CKolvarString key;
        ChoiceKey(key);
        CKivoStat* stat = stats->FindStat(key);
        // The first run creates the stat with English. SaveChoice only updates an existing stat,
        // so without this step no later choice would be stored.
        if (!stat && (stat = stats->AddStat(key)) != nullptr)
            stat->SetString(CKolvarString(L"en"));
        if (stat)
            choice = stat->GetString();
    }
    // The stored choice may name a pack that is gone or unreadable. English is tried then, and a
    // successful load stores it in place of the old choice.
    if (Load(choice) != KE_OK)
        return Load(CKolvarString(L"en"));
    return KE_OK;
}

// Each base name has a choice of its own: "menu" gives the key "__Kivo_Language_menu".
void CKivoLanguage::ChoiceKey(CKolvarString& out) const
{
    out = CKolvarString(L"__Kivo_Language_");
    out.Append(m_baseName);
}

// Base name "menu" and code "fi" give the file name "menu_fi.kmp" for both places. An empty path
// means that the place cannot be used, so callers test the length first.
void CKivoLanguage::PackPaths(const CKolvarString& code, CKolvarString& user, CKolvarString& program) const
{
    user.Clear();
    program.Clear();
    // The code may come from a server or a downloaded pack: it becomes part of a file name only
    // when it is a plain name.
    if (!m_application || !KE_IsSafeFileName(code) || !KE_IsSafeFileName(m_baseName))
        return;
    CKolvarString file(m_baseName);
    file.AppendChar(u'_');
    file.Append(code);
    file.Append(CKolvarString(L".kmp"));
    if (m_application->GetUserDataPath(user, file) != KE_OK)
        user.Clear();
    m_application->ResolveAppPath(program, file);
}

// A pack in the user data place wins over the program's, so a copy put there takes effect without
// replacing the installed one. path is set only with KE_OK.
int CKivoLanguage::FindPack(const CKolvarString& code, CKolvarString& path) const
{
    if (!KE_IsSafeFileName(code))
        return KE_BAD_ARGUMENT;
    CKolvarString user, program;
    PackPaths(code, user, program);
    if (user.GetLength() > 0 && CKolvarFile::Exists(user)) {
        path = user;
        return KE_OK;
    }
    if (program.GetLength() > 0 && CKolvarFile::Exists(program)) {
        path = program;
        return KE_OK;
    }
    return KE_NOT_FOUND;
}

int CKivoLanguage::ReadHeader(CKolvarMediaPack* pack, const CKolvarString& path, CKolvarString& text,
                              CKolvarString& digest)
{
    text.Clear();
    digest.Clear();
    if (!pack || !pack->GetStream())
        return KE_BAD_ARGUMENT;
    // Hashed before the text is read, because both use the same stream and the Read below starts
    // where GetEntrySize leaves it. The digest is set even when the text then proves unusable.
    CMD5 md5;
    md5.HashFile(pack->GetStream());
    CMD5::DigestToHex(md5.GetDigest(), digest);

    // The pack checked on opening that every entry lies inside the file, so the size read here
    // is backed by bytes that exist.
    const int size = pack->GetEntrySize(CKolvarString(), 0) & ~1;
    // The mask above makes the size even, as the text consists of 16-bit units: 101 bytes count as
    // 100, and a single byte as none.
    if (size <= 0)
        return KE_NOT_FOUND;
    if (size / 2 > KE_STRING_MAX_INPUT)
        return KE_BAD_FORMAT;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (pack->GetStream()->Read(bytes.data(), size) != size)
        return KE_BAD_FORMAT;
    int units = size / 2;
    // The text ends at the first zero unit. Both bytes must be zero, since the high byte of an
    // ASCII letter is zero as well.
    for (int i = 0; i < units; ++i) {
        if (bytes[2 * i] == 0 && bytes[2 * i + 1] == 0) {
            units = i;
            break;
        }
    }
    if (units == 0)
        return KE_NOT_FOUND;
    char16_t* out = text.Allocate(units + 1);
    if (!out)
        return KE_OUT_OF_MEMORY;
    // Units are stored low byte first: the bytes 0x41 0x06 become 0x0641, whatever the byte order
    // of the processor.
    for (int i = 0; i < units; ++i)
        out[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    // A text without a name entry is not accepted as a language; it is cleared so that no caller
    // goes on with it.
    if (text.Find(CKolvarString(L"NAME=")) < 0) {
        text.Clear();
        return KE_BAD_FORMAT;
    }
    return KE_OK;
}

// On failure info may already hold a digest but no other header value. Callers therefore pass a
// new record and use it only after KE_OK.
int CKivoLanguage::ReadPack(const CKolvarString& path, CKivoLanguageInfo& info, CKolvarString& text)
{
    CKolvarMediaPack pack;
    int status = pack.Open(path, CKolvarString());
    if (status != KE_OK)
        return status;
    status = ReadHeader(&pack, path, text, info.digest);
    pack.Close();
    if (status != KE_OK)
        return status;
    info.packPath = path;
    info.name = HeaderText(text, L"NAME=", L"NAME=%s\r");
    info.code = HeaderText(text, L"CODE=", L"CODE=%s\r");
    const CKolvarString flags = HeaderText(text, L"FLAGS=", L"FLAGS=%s\r");
    // Find matches parts of words, so KE_TEXT_RIGHT_TO_LEFT in the header sets KE_TEXT_RIGHT too.
    info.textFlags = 0;
    if (flags.Find(CKolvarString(L"KE_TEXT_RIGHT")) >= 0)
        info.textFlags |= KE_TEXT_RIGHT;
    if (flags.Find(CKolvarString(L"KE_TEXT_RIGHT_TO_LEFT")) >= 0)
        info.textFlags |= KE_TEXT_RIGHT_TO_LEFT;
    if (flags.Find(CKolvarString(L"KE_BLT_CENTER_Y")) >= 0)
        info.textFlags |= KE_BLT_CENTER_Y;
    int special = 0;
    const CKolvarString line = HeaderLine(text, L"SPECIAL_CHARS=");
    // An absent line, an unreadable number and 0 all give false.
    info.specialChars = line.GetLength() > 0 && line.Scan(L"SPECIAL_CHARS=%d", &special) == 1 && special != 0;
    return KE_OK;
}

int CKivoLanguage::AddLanguage(const CKolvarString& code)
{
    CKolvarString path;
    int status = FindPack(code, path);
    if (status != KE_OK)
        return status;
    CKivoLanguageInfo* info = new (std::nothrow) CKivoLanguageInfo();
    if (!info)
        return KE_OUT_OF_MEMORY;
    CKolvarString text;
    status = ReadPack(path, *info, text);
    if (status != KE_OK) {
        delete info;
        return status;
    }
    // A pack with special characters is left out where right-to-left text is not supported, still
    // with KE_OK, so that status does not prove the language is listed. Once appended, the record
    // belongs to the list and Clear deletes it.
    if ((info->specialChars && !KE_SupportsRightToLeftText()) || m_languages.Append(info) == 0) {
        delete info;
        return KE_OK;
    }
    return KE_OK;
}

int CKivoLanguage::Load(const CKolvarString& codeOrName)
{
    CKivoLanguageInfo* found = nullptr;
    // Case is ignored, and the first entry whose name or code matches is taken.
    for (int i = 0; i < m_languages.count && !found; ++i) {
        CKivoLanguageInfo* info = static_cast<CKivoLanguageInfo*>(m_languages.data[i]);
        if (info->name.CompareNoCase(codeOrName) == 0 || info->code.CompareNoCase(codeOrName) == 0)
            found = info;
    }
    if (!found)
        return KE_NOT_FOUND;
    if (found == m_current)
        return KE_OK;
    // The list keeps only header values, so the pack is read again for its texts. If that fails,
    // the old table, language and stored choice all remain.
    CKivoLanguageInfo fresh;
    CKolvarString text;
    const int status = ReadPack(found->packPath, fresh, text);
    if (status != KE_OK)
        return status;
    FillTable(text);
    // Set before SaveChoice, which takes the code from m_current.
    m_current = found;
    SaveChoice();
    return KE_OK;
}

// Texts are found by their keys "N=" at the start of a line (the first line or after a line
// feed), so the key of 2 is never taken from inside the key of 12 or from the middle of a text.
void CKivoLanguage::FillTable(const CKolvarString& text)
{
    m_strings.RemoveAll();
    const char16_t* units = text.GetBuffer();
    const int length = text.GetLength();

    // Every line that starts with a key, by number, in text order: {line start, text start}; and
    // all of them in text order with the largest number from each one on, which tells whether a
    // missing number is a gap before a later text or the end of the table.
    std::unordered_map<int, std::vector<std::pair<int, int>>> keys;
    std::vector<int> lineStarts;
    std::vector<int> largestFrom;
    for (int p = 0; p < length;) {
        int q = p, number = 0;
        // Nine digits at most keep the number within an int. With a tenth, units[q] is still a
        // digit, so the test for "=" rejects the line.
        while (q < length && q - p < 9 && IsDigit(units[q]))
            number = number * 10 + (units[q++] - u'0');
        // No leading zeros: the key of 5 is "5=", never "05=".
        if (q > p && q < length && units[q] == u'=' && (q - p == 1 || units[p] != u'0') && number < MAX_TEXTS) {
            keys[number].push_back({p, q + 1});
            lineStarts.push_back(p);
            largestFrom.push_back(number);
        }
        const int next = text.FindChar(u'\n', p);
        if (next < 0)
            break;
        p = next + 1;
    }
    // Running backwards leaves at each key the largest number from there on: 0, 5, 3 becomes 5, 5,
    // 3. The overall largest then tells how much room to reserve.
    int largest = -1;
    for (size_t i = largestFrom.size(); i-- > 0;)
        largest = largestFrom[i] = std::max(largestFrom[i], largest);
    if (largest >= 0)
        m_strings.Reserve(largest + 1);

    const CKolvarString lineBreak(L"\\n");
    const CKolvarString lineFeed(L"\n");
    // With "0=Yes", "2=No" and a line end after each, number 0 takes "Yes" and p moves to 6.
    // Number 1 has no key, but 2 follows, so an empty text is added and p goes to 7. Number 2
    // takes "No", and number 3 finds no more digits and ends the table at three texts.
    int p = 0;
    for (int n = 0; n < MAX_TEXTS && p < length; ++n) {
        int start = -1;
        auto it = keys.find(n);
        if (it != keys.end()) {
            // Takes the first key of n at or after p; one that lies before p counts as missing.
            // The -1 is below every text start, so a key exactly at p is found too.
            auto at = std::lower_bound(it->second.begin(), it->second.end(), std::make_pair(p, -1));
            if (at != it->second.end())
                start = at->second; // the text starts right after the key
        }
        if (start >= 0) {
            // The text runs up to a carriage return and line feed together; either one alone stays
            // part of it.
            int end = start;
            while (end + 1 < length && !(units[end] == u'\r' && units[end + 1] == u'\n'))
                ++end;
            if (end + 1 >= length) {
                // No line end after it: nothing for n, and the search goes on from its text.
                p = start;
                continue;
            }
            CKolvarString entry = CKolvarString::Mid(text, start, end - start);
            // A backslash followed by n in the pack stands for a line break in the text.
            if (entry.FindChar(u'\\') >= 0)
                entry.ReplaceAll(lineBreak, lineFeed);
            if (m_strings.SetAtGrow(m_strings.count, entry) != KE_OK)
                return;
            // This is the line feed, just before the place where the next key can start.
            p = end + 1;
            continue;
        }
        int digit = p;
        while (digit < length && !IsDigit(units[digit]))
            ++digit;
        if (digit >= length)
            return;
        // A missing number is a gap only when a text of a larger number follows; digits with no
        // such key after them would otherwise add empty texts without end.
        const size_t after = std::lower_bound(lineStarts.begin(), lineStarts.end(), p) - lineStarts.begin();
        if (after >= largestFrom.size() || largestFrom[after] <= n)
            return;
        if (m_strings.SetAtGrow(m_strings.count, CKolvarString()) != KE_OK)
            return;
        // Once p stands on a digit it stays there through a run of missing numbers, each of which
        // adds one empty text, until the next key's number is reached.
        p = digit;
    }
}

void CKivoLanguage::SaveChoice()
{
    CKivoStats* stats = m_application ? m_application->GetStats() : nullptr;
    if (!m_current || !stats)
        return;
    CKolvarString key;
    ChoiceKey(key);
    CKivoStat* stat = stats->FindStat(key);
    if (!stat)
        return;
    // The code is stored even when the language was chosen by its name.
    stat->SetString(m_current->code);
    stats->Save();
}

// A number outside the table gives "X-X", while a gap inside it gives an empty text. The reference
// points into the table, so it must not be kept across a Load of another language or a Clear.
const CKolvarString& CKivoLanguage::GetString(int number) const
{
    if (number < 0 || number >= m_strings.count)
        return m_missing;
    return *m_strings.GetAt(number);
}

const CKivoLanguageInfo* CKivoLanguage::GetLanguageAt(int index) const
{
    if (index < 0 || index >= m_languages.count)
        return nullptr;
    return static_cast<const CKivoLanguageInfo*>(m_languages.data[index]);
}

// A code that is not listed counts as stale, just like a differing digest.
int CKivoLanguage::IsPackStale(const CKolvarString& code, const CKolvarString& digest) const
{
    for (int i = 0; i < m_languages.count; ++i) {
        const CKivoLanguageInfo* info = GetLanguageAt(i);
        if (info->code.CompareNoCase(code) == 0)
            return info->digest.Compare(digest) != 0 ? 1 : 0;
    }
    return 1;
}

int CKivoLanguage::IsPackKnown(const CKolvarString& code) const
{
    CKolvarString user, program;
    PackPaths(code, user, program);
    // Empty paths are skipped, as HasEntry could otherwise match one against an entry with an
    // empty name or code.
    return (user.GetLength() > 0 && HasEntry(user)) || (program.GetLength() > 0 && HasEntry(program)) ? 1 : 0;
}

int CKivoLanguage::HasEntry(const CKolvarString& text) const
{
    for (int i = 0; i < m_languages.count; ++i) {
        const CKivoLanguageInfo* info = GetLanguageAt(i);
        if (info->packPath.CompareNoCase(text) == 0 || info->name.CompareNoCase(text) == 0 ||
            info->code.CompareNoCase(text) == 0)
            return 1;
    }
    return 0;
}

// Reads the pack found now into the entry that came from either of the code's two paths. An entry
// from the program's pack thus moves to the user's once that exists. Nothing is added when no
// entry matches, and m_strings keeps its texts.
void CKivoLanguage::RefreshLanguage(const CKolvarString& code)
{
    CKolvarString path;
    if (FindPack(code, path) != KE_OK)
        return;
    CKivoLanguageInfo fresh;
    CKolvarString text;
    if (ReadPack(path, fresh, text) != KE_OK)
        return;
    CKolvarString user, program;
    PackPaths(code, user, program);
    for (int i = 0; i < m_languages.count; ++i) {
        CKivoLanguageInfo* info = static_cast<CKivoLanguageInfo*>(m_languages.data[i]);
        const bool match = (user.GetLength() > 0 && info->packPath.Compare(user) == 0) ||
                           (program.GetLength() > 0 && info->packPath.Compare(program) == 0);
        // The record is overwritten in place below, so m_current stays valid when it points to
        // this one.
        if (!match)
            continue;
        *info = fresh;
        if (info->specialChars && !KE_SupportsRightToLeftText()) {
            // The new pack may need support that the platform lacks. The entry then leaves the
            // list and m_current before it is deleted, so neither keeps a dangling pointer.
            m_languages.RemoveAt(i);
            if (m_current == info)
                m_current = nullptr;
            delete info;
        }
        return;
    }
}

// Only the pointers move: m_current stays valid, but indexes for GetLanguageAt change. By code,
// en, fi, ar-sa, es, fr becomes ar-sa, en, es, fi, fr, as Arabic goes first under every key.
void CKivoLanguage::SortLanguages(int key)
{
    CKivoLanguageInfo** begin = reinterpret_cast<CKivoLanguageInfo**>(m_languages.data);
    if (!begin)
        return;
    CKivoLanguageInfo** end = begin + m_languages.count;
    auto field = [key](const CKivoLanguageInfo* info) -> const CKolvarString& {
        return key == SORT_BY_CODE ? info->code : key == SORT_BY_NAME ? info->name : info->packPath;
    };
    std::stable_sort(begin, end, [&](const CKivoLanguageInfo* a, const CKivoLanguageInfo* b) {
        const bool arA = IsArabic(a), arB = IsArabic(b);
        if (arA != arB)
            return arA;
        // With an unknown key the other languages keep their order, which the stable sort
        // preserves.
        if (key != SORT_BY_CODE && key != SORT_BY_NAME && key != SORT_BY_PATH)
            return false;
        return field(a).Compare(field(b)) < 0;
    });
}

// Appends to out without emptying it. ListNames uses the same order, so equal positions belong to
// the same language when both arrays start empty.
void CKivoLanguage::ListCodes(CKolvarArray<CKolvarString>& out) const
{
    for (int i = 0; i < m_languages.count; ++i)
        out.SetAtGrow(out.count, GetLanguageAt(i)->code);
}

void CKivoLanguage::ListNames(CKolvarArray<CKolvarString>& out) const
{
    for (int i = 0; i < m_languages.count; ++i)
        out.SetAtGrow(out.count, GetLanguageAt(i)->name);
}

void CKivoLanguage::Clear()
{
    // The list holds untyped pointers, so the records are deleted before it is emptied.
    for (int i = 0; i < m_languages.count; ++i)
        delete static_cast<CKivoLanguageInfo*>(m_languages.data[i]);
    m_languages.RemoveAll();
    m_strings.RemoveAll();
    m_application = nullptr;
    m_current = nullptr;
}
