// The texts of the current language as a table by number, and the languages whose packs were found.
// A language pack "<base>_<code>.kmp" (user data folder first, then the program's folder) holds as
// its first entry a UTF-16LE text: the header lines "NAME=", "CODE=", "FLAGS=", "SPECIAL_CHARS=",
// then one "N=text\r\n" line per text from 0 upward, "\n" (backslash, n) standing for a line break.
// Keys count only at the start of a line; a missing number is an empty text when a text of a larger
// number follows. A number outside the table reads as "X-X".
#pragma once

#include "KivoLanguageInfo.h"
#include "KolvarArray.h"
#include "KolvarPtrArray.h"
#include "KolvarString.h"

class CKolvarMediaPack;
class IKivoPlatformHost;

class CKivoLanguage {
public:
    // Texts beyond this many are not read: a pack from outside cannot make the table unbounded.
    enum : int { MAX_TEXTS = 65536 };
    // SortLanguages keys.
    enum : int { SORT_BY_CODE = 1, SORT_BY_NAME = 2, SORT_BY_PATH = 3 };

    CKivoLanguage();
    virtual ~CKivoLanguage();
    CKivoLanguage(const CKivoLanguage&) = delete;
    CKivoLanguage& operator=(const CKivoLanguage&) = delete;

    // Finds the packs of "en", "fi", "ar-sa", "es" and "fr" (8 when none), then loads the choice kept
    // under "__Kivo_Language_<base>" (created as "en"), falling back to "en".
    int Init(IKivoPlatformHost* application, const CKolvarString& baseName);
    // 1; 2 for a code that is no safe file name; 8 when no pack of the code exists; the pack's
    // open or header status.
    int AddLanguage(const CKolvarString& code);
    // Digest of the whole pack file, then the first entry's text. 1; 8 when the pack has no first
    // entry or it is empty; 4 when the text lacks "NAME=" or is too long to be a string.
    int ReadHeader(CKolvarMediaPack* pack, const CKolvarString& path, CKolvarString& text, CKolvarString& digest);
    // Makes the language of that NAME or CODE (any case) current and fills the table; 1 also when it
    // is current already; 8 for an unknown language; the pack's status, with nothing changed.
    int Load(const CKolvarString& codeOrName);
    // Stores the current code in "__Kivo_Language_<base>" when both exist, and saves the settings.
    void SaveChoice();
    const CKolvarString& GetString(int number) const;
    // A text used as a format: the engine's checked formatter, so a conversion without a matching
    // argument prints nothing and a pack with stray conversions cannot read past the arguments.
    template <typename... Args>
    CKolvarString Format(int number, Args... args) const
    {
        CKolvarString out;
        const CKolvarString& format = GetString(number);
        if (format.GetLength() > 0)
            out.FormatUtf16(format.GetBuffer(), args...);
        return out;
    }

    // 1 when no known language has the code (any case) or its digest differs; else 0.
    int IsPackStale(const CKolvarString& code, const CKolvarString& digest) const;
    // 1 when the code's pack path (user data folder, else the program's folder) is a known one.
    int IsPackKnown(const CKolvarString& code) const;
    // 1 when a known language has that pack path, name or code (any case).
    int HasEntry(const CKolvarString& text) const;
    // Re-reads the header of a code's pack after a newer one was written; nothing on failure.
    void RefreshLanguage(const CKolvarString& code);
    // Ascending by code, name or pack path, unit by unit; "ar-sa" languages always first.
    void SortLanguages(int key);
    void ListCodes(CKolvarArray<CKolvarString>& out) const;
    void ListNames(CKolvarArray<CKolvarString>& out) const;
    void Clear();

    const CKivoLanguageInfo* GetCurrent() const { return m_current; }
    int GetLanguageCount() const { return m_languages.count; }
    const CKivoLanguageInfo* GetLanguageAt(int index) const;
    int GetStringCount() const { return m_strings.count; }

private:
    // The pack file of a code: the user data folder's when it exists, else the program folder's.
    // 1, 2 for an unsafe code, 8 when neither exists.
    int FindPack(const CKolvarString& code, CKolvarString& path) const;
    void PackPaths(const CKolvarString& code, CKolvarString& user, CKolvarString& program) const;
    // Reads a pack's header into info; the text in text.
    int ReadPack(const CKolvarString& path, CKivoLanguageInfo& info, CKolvarString& text);
    void FillTable(const CKolvarString& text);
    void ChoiceKey(CKolvarString& out) const;

    IKivoPlatformHost* m_application;
    CKolvarString m_baseName;
    CKolvarString m_missing;
    CKivoLanguageInfo* m_current;
    CKolvarPtrArray m_languages; // owned CKivoLanguageInfo pointers, in the order found
    CKolvarArray<CKolvarString> m_strings;
};
