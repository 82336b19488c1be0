// CRaviZudaz: a colour theme: a named table of colours that screen descriptions refer to by name,
// loaded from the pack "ravizudaz_<name>.kmp" (the user data folder first, then next to the
// program) and its document "theme_<name>.xml". The application owns the current theme and makes a
// new one when the server names another.
#pragma once

#include <cstdint>

#include "KivoUIServices.h"
#include "KolvarSortedArray.h"
#include "KolvarString.h"

class CRaviZudaz {
public:
    struct CColor {
        CKolvarString name;
        uint32_t argb = 0;
    };

    CRaviZudaz() = default;
    // Frees the name and the table storage, and any colour records still held (owners call
    // ClearColors first).
    virtual ~CRaviZudaz();

    CRaviZudaz(const CRaviZudaz&) = delete;
    CRaviZudaz& operator=(const CRaviZudaz&) = delete;

    // Virtual operations, in their fixed order.
    // Stores owner and name and loads the theme pack. 8 when the name is not a safe file name
    // ([A-Za-z0-9_-], 1 to 32 characters: the server chooses it) or neither pack can be added;
    // else the load's result.
    virtual int Init(IKivoUIOwner* owner, const CKolvarString& name);
    virtual void ClearColors();
    // Adds the pack to the owner's resource provider and reads the theme document from it: 1;
    // 8 when neither place holds the pack, 0 when the document loader cannot start.
    virtual int Load(const CKolvarString& packFileName);
    // Adds or replaces a colour. A value below 0x10000000 (fewer than eight hex digits) is made
    // opaque, so alphas 0x00 to 0x0F cannot be written in a theme.
    virtual void SetColor(const CKolvarString& name, uint32_t argb);
    // True with the colour when the name (exact, case counts) is in the table.
    virtual bool LookupColor(const CKolvarString& name, uint32_t& argb) const;
    // "theme_<name>.xml".
    virtual void GetXmlPath(CKolvarString& out) const;
    // The MD5 of the whole theme pack next to the program in 32 lower-case hex digits; empty when
    // it cannot be opened.
    virtual CKolvarString ReadPackInfo() const;

    const CKolvarString& GetName() const { return m_name; }
    int GetColorCount() const { return m_colors.GetCount(); }
    // "ravizudaz_<name>.kmp".
    static void GetPackName(const CKolvarString& name, CKolvarString& out);
    // [A-Za-z0-9_-]{1,32}, checked on the 16-bit text.
    static bool IsSafeName(const CKolvarString& name);

private:
    struct Entry {
        CKolvarString name;
        CColor* color = nullptr;
        int Compare(const Entry& other) const { return name.Compare(other.name); }
    };

    IKivoUIOwner* m_owner = nullptr;
    CKolvarString m_name;
    CKolvarSortedArray<Entry> m_colors;
};
