/*
 * Loads a named colour theme from a media pack and answers colour lookups by name. Init stores the
 * owner, checks the name and passes the pack's file name to Load, which needs that owner for its
 * resource provider and hands the theme to an XML loader. The sorted table holds raw pointers to
 * colour records the theme owns, so each place that drops an entry deletes its record as well.
 */
#include "RaviZudaz.h"

#include <new>

#include "KolvarFile.h"
#include "KolvarMD5.h"
#include "KolvarPlatform.h"
#include "UIXMLLoader.h"

CRaviZudaz::~CRaviZudaz()
{
    // Owners call ClearColors first; this only keeps a theme deleted without it from leaking.
    ClearColors();
    m_colors.FreeData();
}

bool CRaviZudaz::IsSafeName(const CKolvarString& name)
{
    int n = name.GetLength();
    if (n < 1 || n > 32)
        return false;
    const char16_t* p = name.GetBuffer();
    for (int i = 0; i < n; ++i) {
        char16_t c = p[i];
        bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                  c == u'_' || c == u'-';
        if (!ok)
            return false;
    }
    return true;
}

void CRaviZudaz::GetPackName(const CKolvarString& name, CKolvarString& out)
{
    out = CKolvarString("ravizudaz_");
    out.Append(name);
    out.Append(CKolvarString(".kmp"));
}

int CRaviZudaz::Init(IKivoUIOwner* owner, const CKolvarString& name)
{
    m_owner = owner;
    m_name = name;
    // The name comes from the server and becomes a file name.
    if (!IsSafeName(name))
        return KE_NOT_FOUND;
    CKolvarString pack;
    GetPackName(name, pack);
    return Load(pack);
}

void CRaviZudaz::ClearColors()
{
    for (int i = 0; i < m_colors.count; ++i) {
        // The table stores bare pointers, so the records have to be deleted before RemoveAll
        // discards the entries.
        delete m_colors.data[i].color;
        m_colors.data[i].color = nullptr;
    }
    m_colors.RemoveAll();
}

int CRaviZudaz::Load(const CKolvarString& packFileName)
{
    IKivoUIResourceProvider* provider = m_owner ? m_owner->GetResourceProvider() : nullptr;
    if (!provider)
        return KE_NOT_FOUND;
    CKolvarString path;
    // The user data copy is tried first; failing to get its path or to add it both lead to the
    // copy next to the program.
    bool added = m_owner->GetUserDataPath(path, packFileName) == 1 && provider->AddMediaPack(path, 1, 0) == 1;
    if (!added) {
        path = CKolvarString();
        KE_ResolveAppPath(path, packFileName);
        added = provider->AddMediaPack(path, 1, 0) == 1;
    }
    if (!added)
        return KE_NOT_FOUND;
    CUIXMLLoader* loader = new (std::nothrow) CUIXMLLoader();
    if (!loader)
        return 0;
    int status = 0;
    if (loader->Init(m_owner, nullptr, nullptr, nullptr, nullptr, nullptr) == 1)
        status = loader->LoadTheme(this);
    // Reached whether or not the loader started; in the latter case status is still 0.
    loader->Release();
    delete loader;
    return status;
}

void CRaviZudaz::SetColor(const CKolvarString& name, uint32_t argb)
{
    CColor* color = new (std::nothrow) CColor();
    if (!color)
        return;
    color->name = name;
    // For example 0x00FF8000 becomes 0xFFFF8000, while 0x80FF8000 keeps its half transparency.
    color->argb = argb < 0x10000000u ? (argb | 0xFF000000u) : argb;
    Entry entry;
    entry.name = name;
    int at;
    // The position is searched afresh after each removal, because RemoveAt shifts the entries
    // behind it.
    while ((at = m_colors.Find(entry)) >= 0) {
        delete m_colors.data[at].color;
        m_colors.RemoveAt(at, 1);
    }
    entry.color = color;
    // A failed insert leaves the record without an owner, so it is deleted here; the earlier
    // colour of that name is already gone by then.
    if (m_colors.Insert(entry) != KE_OK)
        delete color;
}

bool CRaviZudaz::LookupColor(const CKolvarString& name, uint32_t& argb) const
{
    Entry probe;
    // Compare looks at the name alone, so the probe needs no colour record.
    probe.name = name;
    int at = m_colors.Find(probe);
    if (at < 0 || !m_colors.data[at].color)
        return false;
    argb = m_colors.data[at].color->argb;
    return true;
}

void CRaviZudaz::GetXmlPath(CKolvarString& out) const
{
    out = CKolvarString("theme_");
    out.Append(m_name);
    out.Append(CKolvarString(".xml"));
}

CKolvarString CRaviZudaz::ReadPackInfo() const
{
    CKolvarString pack, path;
    GetPackName(m_name, pack);
    KE_ResolveAppPath(path, pack);
    CKolvarFile file;
    if (file.Open(path, KE_FILE_READ) != 1)
        return CKolvarString();
    CMD5 md5;
    int status = md5.HashFile(&file);
    file.Close();
    if (status != 1)
        return CKolvarString();
    CKolvarString hex;
    CMD5::DigestToHex(md5.GetDigest(), hex);
    return hex;
}
