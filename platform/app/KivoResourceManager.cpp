// The resource manager's packs: adding and indexing them (kmp.meta, sprite sheets), the choice of
// a pack by screen size, removal, the one open pack and raw files. Typed resources are in
// KivoResourceManagerLoading.cpp.
#include "KivoResourceManager.h"

#include <new>

#include "Kolvar3DProgram.h"
#include "KolvarApplication.h"
#include "KolvarBitmapFont.h"
#include "KolvarFile.h"
#include "KolvarMediaPack.h"
#include "KolvarPlatform.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"
#include "KolvarXML.h"
#include "XMLLoaderWrapper.h"

namespace {

// The screen sizes of screen-size packs, in the order AddMediaPackForScreen walks them.
const int kScreenSizes[] = {1536, 640, 480, 360, 320, 240};

// The kinds an entry is indexed as, by its extension.
enum EntryKind { kImage, kSpriteSheet, kSound, kFont, kFile };

// Extension of a bare file name (the text after its last "." unless that is the first character),
// compared without regard to case.
EntryKind KindOf(const CKolvarString& bareName)
{
    // For "menu.v2.PNG" the last dot is at 7, so "PNG" is compared and the entry is an image.
    const int dot = bareName.ReverseFindChar(u'.');
    if (dot <= 0)
        return kFile;
    const CKolvarString extension = CKolvarString::Mid(bareName, dot + 1, -1);
    static const struct {
        const char* text;
        EntryKind kind;
    } kinds[] = {{"jpg", kImage}, {"png", kImage}, {"six", kSpriteSheet}, {"wav", kSound},
                 {"ogg", kSound}, {"fnt", kFont}};
    for (const auto& k : kinds)
        if (extension.CompareNoCase(CKolvarString(k.text)) == 0)
            return k.kind;
    return kFile;
}

// A new entry of the pack under the key, unless the key is taken (the first pack wins: the index
// keeps one owner per key). The entry, or null when the key was taken or memory ran out.
template <class T>
T* AddEntry(CKolvarMap<CKolvarHashKey, T*>& map, const CKolvarHashKey& key, int packId)
{
    T* entry = new (std::nothrow) T();
    if (!entry)
        return nullptr;
    entry->packId = packId;
    // Add refuses a taken key, and the new entry is then owned by nobody but this function, so it
    // is deleted here.
    if (!map.Add(key, entry)) {
        delete entry;
        return nullptr;
    }
    return entry;
}

// A file's kmp.meta flags, 0 when it has none.
int FileFlags(const CKolvarMap<CKolvarHashKey, int>& flags, const CKolvarHashKey& key)
{
    const int at = flags.Find(key);
    return at >= 0 ? flags.data[at].value : 0;
}

// Deletes every entry of the pack id for which keep() is false.
template <class T, class Keep>
void RemovePackEntries(CKolvarMap<CKolvarHashKey, T*>& map, int packId, Keep keep)
{
    // Walks from the end down, so that a removal can disturb only positions that were already
    // checked.
    for (int i = map.count - 1; i >= 0; --i) {
        T* entry = map.data[i].value;
        if (entry->packId == packId && !keep(entry)) {
            // The map holds bare pointers, so the entry has to be deleted before its slot is given
            // up.
            delete entry;
            map.RemoveAt(i, 1);
        }
    }
}

// Reads every "file" element from the first child of files on into the flags map.
void ReadFileFlags(CKolvarXMLDataNode* files, const char* flagAttribute, CKolvarMap<CKolvarHashKey, int>& out)
{
    for (CKolvarXMLDataNode* file = XMLNodeFirstChild(files); file; file = XMLNodeNextSibling(file)) {
        // The element's name is not compared: each child that is not a value node and has a
        // "$path" counts as a file.
        if (file->IsValueNode())
            continue;
        const char* path = XMLNodeFindAttribute(file, "$path");
        if (!path)
            continue;
        // The key is the path text as written, while IndexEntry looks flags up by bare file name,
        // so the meta file has to list bare names to match.
        CKolvarString key(path);
        int* flags = out.GetOrAdd(CKolvarHashKey(key));
        // Any non-zero attribute becomes exactly 1, the flag bit. A path listed twice keeps the
        // value of its last element.
        if (flags)
            *flags = XMLNodeGetInt(file, flagAttribute, 0) != 0 ? 1 : 0;
    }
}

}  // namespace

CKivoResourceManager::CKivoResourceManager() = default;

CKivoResourceManager::~CKivoResourceManager()
{
    // The application clears the manager at exit; a manager never cleared must still not leave a
    // loader thread running on freed memory, nor its entries behind.
    Clear();
}

int CKivoResourceManager::Init(IKolvarApplication* application, CKolvarSoundEngine* soundEngine)
{
    m_application = application;
    m_soundEngine = soundEngine;
    // Ids start at 1, so neither the 0 of a fresh entry nor the -1 of a registered surface ever
    // names a pack.
    m_nextPackId = 1;
    return 1;
}

void CKivoResourceManager::GetFileName(CKolvarString& path)
{
    const int slash = path.ReverseFindChar(u'/');
    const int backslash = path.ReverseFindChar(u'\\');
    // The later of the two separators counts, so mixed paths work: in "a/b\c.png" they are at 1
    // and 3, which leaves "c.png". Without a separator the path stays as it is.
    const int last = slash > backslash ? slash : backslash;
    if (last >= 0)
        path = CKolvarString::Mid(path, last + 1, -1);
}

CKolvarString CKivoResourceManager::WorkingPath(const CKolvarString& path, int plain)
{
    if (plain)
        return path;
    CKolvarString resolved;
    KE_ResolveAppPath(resolved, path);
    return resolved;
}

int CKivoResourceManager::ScreenSide() const
{
    IKolvarGraphicsContext* screen = m_application ? m_application->GetGraphicsContext() : nullptr;
    if (!screen)
        return 0;
    const int w = screen->GetWidth(), h = screen->GetHeight();
    return w < h ? w : h;
}

int CKivoResourceManager::ReadEntry(CKolvarMediaPack* pack, const CKolvarString& entryName, uint8_t*& bytes)
{
    bytes = nullptr;
    // This call has to come before the check and the read: it leaves the pack's stream at the
    // entry's data, and both the remaining size and Read count from that position.
    const int size = pack->GetEntrySize(entryName, 0);
    CKolvarFile* stream = pack->GetStream();
    // The pack is outside input: the size must fit what is left of the file before anything is
    // allocated for it (a pack that shrank after it was opened gives no entry).
    if (size <= 0 || !stream || size > stream->GetSize() - stream->GetPosition())
        return 0;
    bytes = new (std::nothrow) uint8_t[size + 1];
    if (!bytes)
        return 0;
    if (stream->Read(bytes, size) != size) {
        // A short read gives no partial data: the buffer is freed and the pointer reset, so a
        // caller that got 0 has nothing to delete.
        delete[] bytes;
        bytes = nullptr;
        return 0;
    }
    bytes[size] = 0;
    return size;
}

int CKivoResourceManager::AddMediaPack(const CKolvarString& path, int plain, int scope)
{
    CKolvarString working = WorkingPath(path, plain);
    CKolvarMediaPack* pack = new (std::nothrow) CKolvarMediaPack();
    if (!pack)
        return 0;
    if (pack->Open(working, CKolvarString()) != KE_OK) {
        CKolvarString jet(working);
        bool opened = false;
        // The retry needs a ".kmp" in the path: "ui_640.kmp" becomes "ui_640.jet", while a path
        // without it fails at once.
        if (jet.ReplaceFirst(CKolvarString(".kmp"), CKolvarString(".jet")) >= 0 && CKolvarFile::Exists(jet) &&
            pack->Open(jet, CKolvarString()) == KE_OK) {
            // The record must keep the name that really opened, because OpenPack later opens the
            // stored path as it stands, with no second try at the other extension.
            working = jet;
            opened = true;
        }
        if (!opened) {
            pack->Close();
            delete pack;
            return 0;
        }
    }
    CPackRecord* record = new (std::nothrow) CPackRecord();
    if (!record) {
        pack->Close();
        delete pack;
        return 0;
    }
    record->id = m_nextPackId++;
    record->path = working;
    record->pack = pack;
    record->scope = scope;

    // The meta data has to be read before the entries are indexed, since IndexEntry copies each
    // file's flags from the record into the new entry. After the loop the entries carry their
    // flags, so both flag maps are emptied.
    ParseMeta(record);
    for (int i = 0; i < pack->GetEntryCount(); ++i)
        IndexEntry(record, pack, pack->GetEntry(i)->m_name);
    record->imageFileFlags.RemoveAll();
    record->fontFileFlags.RemoveAll();

    if (m_packs.InsertAt(m_packs.count, record) != KE_OK) {
        // The entries already point at this id; they stay unloadable rather than dangling.
        pack->Close();
        delete pack;
        delete record;
        return 0;
    }
    // The previously open pack is closed only now that the new one is fully added, so every
    // failure above leaves it open and usable. Its record stays in the list with a null pack, and
    // OpenPack can open it again from its path.
    if (m_openPack && m_openPack->pack) {
        m_openPack->pack->Close();
        delete m_openPack->pack;
        m_openPack->pack = nullptr;
    }
    m_openPack = record;
    return 1;
}

void CKivoResourceManager::IndexEntry(CPackRecord* record, CKolvarMediaPack* pack, const CKolvarString& entryName)
{
    // The index key is the bare file name, so two files of the same name and kind in different
    // directories of a pack share one key, and the first one listed wins.
    CKolvarString key(entryName);
    GetFileName(key);
    const CKolvarHashKey hashKey(key);
    CScope& scope = m_scopes[record->scope ? 1 : 0];
    switch (KindOf(key)) {
    case kImage:
        if (CImageEntry* entry = AddEntry(scope.images, hashKey, record->id))
            entry->flags = FileFlags(record->imageFileFlags, hashKey);
        return;
    case kSpriteSheet:
        // A sheet gets no entry of its own, only the sub-images it lists do. It is read with its
        // full directory name and through the pack passed in, because the record is not yet in
        // m_packs and OpenPack could not find it.
        ParseSpriteSheet(record, pack, entryName);
        return;
    case kSound:
        AddEntry(scope.sounds, hashKey, record->id);
        return;
    case kFont:
        if (CFontEntry* entry = AddEntry(scope.fonts, hashKey, record->id))
            entry->flags = FileFlags(record->fontFileFlags, hashKey);
        return;
    case kFile:
        // The meta file describes the pack and is not a resource, so it is left out of the index
        // and LoadFile does not find it by name.
        if (key.Compare(CKolvarString("kmp.meta")) != 0)
            AddEntry(scope.files, hashKey, record->id);
        return;
    }
}

void CKivoResourceManager::ParseMeta(CPackRecord* record)
{
    if (!record || !record->pack)
        return;
    uint8_t* bytes = nullptr;
    // The lookup matches part of an entry's name, so the leading slash keeps a file whose name
    // merely ends in "kmp.meta" from being taken instead.
    const int size = ReadEntry(record->pack, CKolvarString("/kmp.meta"), bytes);
    if (size <= 0)
        return;
    CXMLLoaderWrapper document;
    // A document that does not parse is ignored: the pack is still added, with design sizes of 0,
    // no separate alpha and no file flags.
    if (document.Parse(reinterpret_cast<char*>(bytes), size) == KE_OK) {
        CKolvarXMLDataNode* root = document.GetDocumentRoot();
        if (CKolvarXMLDataNode* image = XMLNodeFindChild(root, "image")) {
            record->imageDesignSize = XMLNodeGetInt(XMLNodeFindChild(image, "original_size"), "$value", 0);
            record->separateAlpha = XMLNodeGetInt(XMLNodeFindChild(image, "separate_alpha"), "$value", 0) != 0;
            ReadFileFlags(XMLNodeFindChild(image, "files"), "$no_mipmaps", record->imageFileFlags);
        }
        if (CKolvarXMLDataNode* font = XMLNodeFindChild(root, "font")) {
            record->fontDesignSize = XMLNodeGetInt(XMLNodeFindChild(font, "original_size"), "$value", 0);
            ReadFileFlags(XMLNodeFindChild(font, "files"), "$keep_color", record->fontFileFlags);
        }
    }
    // The buffer is released after the document parsed from it, so no node is left while the text
    // it may refer to is gone.
    document.FreeDocument();
    delete[] bytes;
}

void CKivoResourceManager::ParseSpriteSheet(CPackRecord* record, CKolvarMediaPack* pack,
                                            const CKolvarString& entryName)
{
    uint8_t* bytes = nullptr;
    // The whole directory name: a lookup by a shorter name could find another entry first.
    const int size = ReadEntry(pack, entryName, bytes);
    if (size <= 0)
        return;
    CKolvarXMLDataNode document;
    if (document.ParseBuffer(reinterpret_cast<char*>(bytes), (unsigned)size) == KE_OK) {
        CKolvarXMLDataNode* surfaces = document.FindChild("surfaces", 0);
        if (surfaces) {
            // Reduced to the bare file name, because that is the form in which images are keyed;
            // the sheet's image itself need not be indexed yet.
            CKolvarString sheet(surfaces->GetString("$image", ""));
            GetFileName(sheet);
            CScope& scope = m_scopes[record->scope ? 1 : 0];
            const CKolvarString surfaceName("surface");
            for (CKolvarXMLDataNode* child = surfaces->GetFirstChild(); child; child = child->GetNextSibling()) {
                if (child->IsValueNode() || CKolvarString(child->GetName()).CompareNoCase(surfaceName) != 0)
                    continue;
                const CKolvarHashKey key(CKolvarString(child->GetString("$name", "")));
                CSubImageEntry* entry = AddEntry(scope.subImages, key, record->id);
                // A null entry mostly means that the name is taken: the earlier sub-image keeps
                // its own sheet and rectangle, and the rest of this sheet is still read.
                if (!entry)
                    continue;
                entry->sheetName = sheet;
                entry->rect.left = child->GetFloat("$left", 0.0f);
                entry->rect.top = child->GetFloat("$top", 0.0f);
                entry->rect.right = child->GetFloat("$right", 0.0f);
                entry->rect.bottom = child->GetFloat("$bottom", 0.0f);
            }
        }
    }
    document.Clear();
    delete[] bytes;
}

// Compares with the stored path and resolves nothing. A pack added with plain 0 is found by its
// resolved path, not by the shorter name it was added under, and one opened in its ".jet" form
// only by that form.
int CKivoResourceManager::HasMediaPack(const CKolvarString& path)
{
    for (int i = 0; i < m_packs.count; ++i)
        if (m_packs.data[i]->path.Compare(path) == 0)
            return 1;
    return 0;
}

int CKivoResourceManager::AddMediaPackForScreen(const CKolvarString& baseName, CKolvarString* chosenPath,
                                                int* chosenSize)
{
    // Without a screen the side is 0, so every size counts as larger and the packs are tried from
    // 240 upwards.
    const int side = ScreenSide();
    const int count = (int)(sizeof kScreenSizes / sizeof kScreenSizes[0]);
    int order[sizeof kScreenSizes / sizeof kScreenSizes[0]];
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (kScreenSizes[i] <= side)
            order[n++] = kScreenSizes[i];
    // The table runs from large to small, so walking it backwards gives the larger sizes in rising
    // order. For a side of 400 the whole order is 360, 320, 240, 480, 640, 1536. Each size falls
    // into exactly one of the two loops, so the order array is always filled and never overrun.
    for (int i = count - 1; i >= 0; --i)
        if (kScreenSizes[i] > side)
            order[n++] = kScreenSizes[i];
    for (int i = 0; i < n; ++i) {
        CKolvarString name;
        name.Format(L"%s_%d.kmp", baseName.GetBuffer(), order[i]);
        // The first pack that opens ends the search. AddMediaPack may have opened the ".jet" form,
        // but the name reported is still the ".kmp" one, which RemoveMediaPack with plain 0
        // accepts for both forms.
        if (AddMediaPack(name, 0, 0)) {
            if (chosenPath)
                *chosenPath = name;
            if (chosenSize)
                *chosenSize = order[i];
            return 1;
        }
    }
    return 0;
}

CKivoResourceManager::CPackRecord* CKivoResourceManager::FindRecord(int packId) const
{
    // Entries refer to packs by id, so one that outlives its pack gets null here instead of a
    // dangling pointer.
    for (int i = 0; i < m_packs.count; ++i)
        if (m_packs.data[i]->id == packId)
            return m_packs.data[i];
    return nullptr;
}

CKolvarMediaPack* CKivoResourceManager::OpenPack(int packId)
{
    // Repeated loads from the same pack take this path and do not open the file again.
    if (m_openPack && m_openPack->id == packId)
        return m_openPack->pack;
    CPackRecord* record = FindRecord(packId);
    if (!record)
        return nullptr;
    CKolvarMediaPack* pack = new (std::nothrow) CKolvarMediaPack();
    if (!pack)
        return nullptr;
    // The new pack is opened before the old one is closed, so a failure leaves the open pack
    // untouched. The stored path is already resolved and must not go through WorkingPath again.
    if (pack->Open(record->path, CKolvarString()) != KE_OK) {
        pack->Close();
        delete pack;
        return nullptr;
    }
    if (m_openPack && m_openPack->pack) {
        m_openPack->pack->Close();
        delete m_openPack->pack;
        m_openPack->pack = nullptr;
    }
    // Ownership moves to the record. Together with the reset above, this keeps the rule that only
    // the record m_openPack points to has a non-null pack.
    record->pack = pack;
    m_openPack = record;
    return pack;
}

int CKivoResourceManager::RemoveMediaPack(const CKolvarString& path, int plain)
{
    const CKolvarString working = WorkingPath(path, plain);
    // The record stores whichever form opened, so both are compared; if the path has no ".kmp",
    // the two texts are the same.
    CKolvarString jet(working);
    jet.ReplaceFirst(CKolvarString(".kmp"), CKolvarString(".jet"));
    int at = -1;
    for (int i = 0; i < m_packs.count && at < 0; ++i)
        if (m_packs.data[i]->path.Compare(working) == 0 || m_packs.data[i]->path.Compare(jet) == 0)
            at = i;
    if (at < 0)
        return 0;
    CPackRecord* record = m_packs.data[at];
    // Only the pointer is dropped here. The pack file itself is closed further down through the
    // record, which still owns it.
    if (m_openPack == record)
        m_openPack = nullptr;
    CScope& scope = m_scopes[record->scope ? 1 : 0];
    const int id = record->id;
    // What is loaded now stays in use; once released it cannot be loaded again.
    RemovePackEntries(scope.images, id, [](CImageEntry* e) { return e->surface != nullptr; });
    // Sub-images and raw files hold no loaded object, so their entries go without a condition,
    // even when the sheet of a sub-image is still loaded.
    RemovePackEntries(scope.subImages, id, [](CSubImageEntry*) { return false; });
    RemovePackEntries(scope.sounds, id, [](CSoundEntry* e) { return e->sound != nullptr; });
    RemovePackEntries(scope.fonts, id, [](CFontEntry* e) { return e->font != nullptr; });
    RemovePackEntries(scope.files, id, [](CFileEntry*) { return false; });
    m_packs.RemoveAt(at, 1);
    if (record->pack) {
        record->pack->Close();
        delete record->pack;
    }
    delete record;
    return 1;
}

int CKivoResourceManager::LoadFile(const CKolvarString& name, uint8_t*& bytes)
{
    bytes = nullptr;
    if (name.GetLength() == 0)
        return 0;
    const CKolvarHashKey key(name);
    int packId = 0;
    bool found = false;
    // Scope 1 hides scope 0, and within a scope images come before sounds, fonts and raw files.
    // The first hit settles the pack, and a failure to open or read it does not lead to a search
    // for another.
    for (int s = 1; s >= 0 && !found; --s) {
        const CScope& scope = m_scopes[s];
        int at;
        if ((at = scope.images.Find(key)) >= 0) {
            packId = scope.images.data[at].value->packId;
            if (packId < 0)
                return 0;  // a registered surface has no bytes in any pack
            found = true;
        } else if ((at = scope.sounds.Find(key)) >= 0) {
            packId = scope.sounds.data[at].value->packId;
            found = true;
        } else if ((at = scope.fonts.Find(key)) >= 0) {
            packId = scope.fonts.data[at].value->packId;
            found = true;
        } else if ((at = scope.files.Find(key)) >= 0) {
            packId = scope.files.data[at].value->packId;
            found = true;
        }
    }
    if (!found)
        return 0;
    // This may close the pack that was open and make this one the open pack, so a pack pointer
    // obtained earlier must not be used after LoadFile.
    CKolvarMediaPack* pack = OpenPack(packId);
    if (!pack)
        return 0;
    // The slash ties the match to the start of a file name: "/logo.png" is found in
    // "/gfx/logo.png" but not in "/gfx/biglogo.png".
    CKolvarString entryName("/");
    entryName.Append(name);
    return ReadEntry(pack, entryName, bytes);
}

void CKivoResourceManager::Clear()
{
    // The loaders go first because their threads decode into sounds that are destroyed further
    // down; DestroyLoader joins each thread. Joining while the lock is held cannot block, as a
    // loader thread does not take this lock.
    m_loaderLock.Lock();
    for (int i = 0; i < m_loaders.count; ++i)
        DestroyLoader(m_loaders.data[i]);
    m_loaders.RemoveAll();
    m_loaderLock.Unlock();

    for (int i = 0; i < m_packs.count; ++i) {
        CPackRecord* record = m_packs.data[i];
        if (record->pack) {
            record->pack->Close();
            delete record->pack;
        }
        delete record;
    }
    m_packs.RemoveAll();
    // The pointer referred to one of the records just deleted, and OpenPack reads it before
    // anything else.
    m_openPack = nullptr;

    for (CScope& scope : m_scopes) {
        for (int i = 0; i < scope.images.count; ++i) {
            // The surface is null for an entry that was never loaded or was released, so
            // DestroySurface has to accept null. The same holds for DestroySound and DestroyFont
            // below.
            DestroySurface(scope.images.data[i].value->surface);
            delete scope.images.data[i].value;
        }
        for (int i = 0; i < scope.subImages.count; ++i)
            delete scope.subImages.data[i].value;
        for (int i = 0; i < scope.sounds.count; ++i) {
            DestroySound(scope.sounds.data[i].value->sound);
            delete scope.sounds.data[i].value;
        }
        for (int i = 0; i < scope.fonts.count; ++i) {
            DestroyFont(scope.fonts.data[i].value->font);
            delete scope.fonts.data[i].value;
        }
        for (int i = 0; i < scope.files.count; ++i)
            delete scope.files.data[i].value;
        // The maps held bare pointers to entries that are now deleted, so they must be emptied; a
        // second Clear, such as the destructor's, then finds nothing to free.
        scope.images.RemoveAll();
        scope.subImages.RemoveAll();
        scope.sounds.RemoveAll();
        scope.fonts.RemoveAll();
        scope.files.RemoveAll();
    }
    for (int i = 0; i < m_programs.count; ++i) {
        CProgramEntry* entry = m_programs.data[i].value;
        // The entry outlives its program: after the last release the pointer is null until
        // SetProgram stores a new one.
        if (entry->program) {
            entry->program->Release();
            delete entry->program;
        }
        delete entry;
    }
    // The application, the sound engine and the next pack id are kept, so packs can be added again
    // without Init and do not reuse earlier ids.
    m_programs.RemoveAll();
}

int CKivoResourceManager::HasEntry(int scopeIndex, const char* kind, const CKolvarString& name) const
{
    // The index must be exactly 0 or 1 here, unlike the scope given to AddMediaPack, where any
    // non-zero value means 1. An unknown kind is answered with 0 as well.
    if (scopeIndex < 0 || scopeIndex > 1 || !kind)
        return 0;
    const CScope& scope = m_scopes[scopeIndex];
    const CKolvarHashKey key(name);
    const CKolvarString k(kind);
    if (k.Compare(CKolvarString("image")) == 0)
        return scope.images.Contains(key);
    if (k.Compare(CKolvarString("subimage")) == 0)
        return scope.subImages.Contains(key);
    if (k.Compare(CKolvarString("sound")) == 0)
        return scope.sounds.Contains(key);
    if (k.Compare(CKolvarString("font")) == 0)
        return scope.fonts.Contains(key);
    if (k.Compare(CKolvarString("file")) == 0)
        return scope.files.Contains(key);
    return 0;
}
