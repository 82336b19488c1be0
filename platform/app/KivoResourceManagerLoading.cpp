// The resource manager's typed resources: surfaces scaled to the screen and uploaded as textures,
// sounds decoded at once or on a loader thread, bitmap fonts, shader programs, their reference
// counts, and the reaction to a lost and restored GL context.
#include "KivoResourceManager.h"

#include <GLES2/gl2.h>

#include <new>

#include "Kolvar3DProgram.h"
#include "KolvarApplication.h"
#include "KolvarBitmapFont.h"
#include "KolvarMediaPack.h"
#include "KolvarPlatform.h"
#include "KolvarSoundWave.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"

namespace {

// Sub-image rectangles are stored as written; the provider's callers work in whole pixels.
void ToPixelRect(const CKolvarRectF& from, CKolvarRect* to)
{
    // The fraction is dropped, not rounded: a left edge of 10.9 becomes 10.
    if (to)
        to->Set(KE_TruncateToInt(from.left), KE_TruncateToInt(from.top), KE_TruncateToInt(from.right),
                KE_TruncateToInt(from.bottom));
}

CKolvarString EntryPath(const CKolvarString& name)
{
    // Pack entries are addressed from the root, so "click.wav" becomes "/click.wav". The same path
    // also identifies a queued sound load in LoadSound.
    CKolvarString path("/");
    path.Append(name);
    return path;
}

// The entry of that name in one map, or null.
template <typename Entry>
Entry* NamedEntry(const CKolvarMap<CKolvarHashKey, Entry*>& map, const CKolvarHashKey& key)
{
    // Find gives a negative index for a missing key, and index 0 is a valid hit, hence the test
    // with >= 0.
    const int at = map.Find(key);
    return at >= 0 ? map.data[at].value : nullptr;
}

// The entry of that name in scope 1, else scope 0, or null.
template <typename Scope, typename Entry>
Entry* ScopedEntry(const Scope (&scopes)[2], CKolvarMap<CKolvarHashKey, Entry*> Scope::*kind,
                   const CKolvarHashKey& key)
{
    // The search stops at the first entry of that name, loaded or not. An entry in scope 1 whose
    // object is still null therefore hides a loaded one of the same name in scope 0.
    for (int s = 1; s >= 0; --s)
        if (Entry* entry = NamedEntry(scopes[s].*kind, key))
            return entry;
    return nullptr;
}

// The entry of one map whose held object is this one, or null; its index in the map. The held
// pointer is converted to the caller's type before comparing (a sound is asked for by its
// interface).
template <typename Entry, typename Object, typename Asked>
Entry* HoldingEntry(const CKolvarMap<CKolvarHashKey, Entry*>& map, Object* Entry::*held, const Asked* object,
                    int* mapIndex)
{
    // Entries that are not loaded hold a null object, so a null argument would match the first of
    // them.
    if (!object)
        return nullptr;
    // The maps are keyed by name, so finding an entry by its object is a linear scan over the
    // whole map.
    for (int i = 0; i < map.count; ++i)
        if (static_cast<const Asked*>(map.data[i].value->*held) == object) {
            if (mapIndex)
                *mapIndex = i;
            return map.data[i].value;
        }
    return nullptr;
}

// HoldingEntry over scope 1, then scope 0; the scope's index too.
template <typename Scope, typename Entry, typename Object, typename Asked>
Entry* ScopedHoldingEntry(const Scope (&scopes)[2], CKolvarMap<CKolvarHashKey, Entry*> Scope::*kind,
                          Object* Entry::*held, const Asked* object, int* scopeIndex, int* mapIndex)
{
    for (int s = 1; s >= 0; --s)
        if (Entry* entry = HoldingEntry(scopes[s].*kind, held, object, mapIndex)) {
            if (scopeIndex)
                *scopeIndex = s;
            return entry;
        }
    return nullptr;
}

// The entry's loaded object with one more reference, or null when there is no entry or it is not
// loaded.
template <typename Entry, typename Object>
Object* TakeReference(Entry* entry, Object* Entry::*held)
{
    // Each non-null result is one reference that the caller gives back through the matching
    // Release method.
    if (!entry || !(entry->*held))
        return nullptr;
    ++entry->references;
    return entry->*held;
}

// What AddRef answers: 1 with one more reference, 0 when no entry holds the object.
template <typename Entry>
int AddReference(Entry* entry)
{
    if (!entry)
        return 0;
    ++entry->references;
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Destruction helpers

void CKivoResourceManager::DestroySurface(CKolvarSurface* surface)
{
    if (!surface)
        return;
    surface->Release();
    delete surface;
}

// The voices are released while the wave still exists, and only then is the object deleted. A null
// sound is accepted.
void CKivoResourceManager::DestroySound(CKolvarSoundWave* sound)
{
    if (!sound)
        return;
    sound->ReleaseVoices();
    delete sound;
}

// Unload runs before the delete, and a null font is accepted. This ignores reference counts:
// callers use it for a font that failed to load or register, or whose last reference is gone.
void CKivoResourceManager::DestroyFont(CKolvarBitmapFont* font)
{
    if (!font)
        return;
    font->Unload();
    delete font;
}

// ---------------------------------------------------------------------------------------------
// Lookups by pointer, scope 1 first

CKivoResourceManager::CImageEntry* CKivoResourceManager::FindImageEntry(const CKolvarSurface* surface,
                                                                      int* scopeIndex, int* mapIndex) const
{
    // Both indexes are written only on a hit. ReleaseSurface needs them to remove a registered
    // entry from the right map.
    return ScopedHoldingEntry(m_scopes, &CScope::images, &CImageEntry::surface, surface, scopeIndex, mapIndex);
}

CKivoResourceManager::CSoundEntry* CKivoResourceManager::FindSoundEntry(const IKolvarSoundSource* sound) const
{
    return ScopedHoldingEntry(m_scopes, &CScope::sounds, &CSoundEntry::sound, sound, nullptr, nullptr);
}

CKivoResourceManager::CFontEntry* CKivoResourceManager::FindFontEntry(const CKolvarBitmapFont* font) const
{
    return ScopedHoldingEntry(m_scopes, &CScope::fonts, &CFontEntry::font, font, nullptr, nullptr);
}

CKivoResourceManager::CProgramEntry* CKivoResourceManager::FindProgramEntry(const CKolvar3DProgram* program) const
{
    return HoldingEntry(m_programs, &CProgramEntry::program, program, nullptr);
}

// Answers -1 when nothing holds the object, which includes null. Held pointers are compared as
// plain addresses, so a sound has to be given by its CKolvarSoundWave address; the address of its
// interface may differ if the class has several bases.
int CKivoResourceManager::GetReferences(const void* object) const
{
    for (int s = 1; s >= 0; --s) {
        const CScope& scope = m_scopes[s];
        if (const CImageEntry* entry = HoldingEntry(scope.images, &CImageEntry::surface, object, nullptr))
            return entry->references;
        if (const CSoundEntry* entry = HoldingEntry(scope.sounds, &CSoundEntry::sound, object, nullptr))
            return entry->references;
        if (const CFontEntry* entry = HoldingEntry(scope.fonts, &CFontEntry::font, object, nullptr))
            return entry->references;
    }
    const CProgramEntry* entry = HoldingEntry(m_programs, &CProgramEntry::program, object, nullptr);
    return entry ? entry->references : -1;
}

// ---------------------------------------------------------------------------------------------
// Surfaces

void CKivoResourceManager::AddSurface(const CKolvarString& name, CKolvarSurface* surface)
{
    if (name.GetLength() == 0 || !surface)
        return;
    const CKolvarHashKey key(name);
    // Only scope 0 is checked, as registered surfaces go there. A taken name leaves the existing
    // entry as it is, and the new surface is not adopted. An entry of that name in scope 1 still
    // comes first in lookups.
    if (m_scopes[0].images.Contains(key))
        return;
    CImageEntry* entry = new (std::nothrow) CImageEntry();
    if (!entry)
        return;
    // The negative pack number marks a surface that no pack can supply again. ReleaseSurface tests
    // it to drop the whole entry after the last reference.
    entry->packId = -1;
    entry->surface = surface;
    entry->references = 1;
    // When the map refuses the entry, only the entry is deleted; the surface stays with the
    // caller.
    if (!m_scopes[0].images.Add(key, entry))
        delete entry;
}

// Finds loaded surfaces only and adds a reference to what it returns. For a sub-image the result
// is its sheet, and that is the surface to release later. The rectangle is written only for a
// sub-image whose sheet was found; for a whole surface it keeps the caller's values.
CKolvarSurface* CKivoResourceManager::FindSurface(const CKolvarString& name, CKolvarRect* rect)
{
    if (name.GetLength() == 0)
        return nullptr;
    const CKolvarHashKey key(name);
    for (int s = 1; s >= 0; --s) {
        CScope& scope = m_scopes[s];
        const int at = scope.images.Find(key);
        if (at >= 0) {
            CImageEntry* entry = scope.images.data[at].value;
            if (entry->surface) {
                ++entry->references;
                return entry->surface;
            }
            // In scope 1 an entry that is not loaded does not end the search: the sub-images of
            // that scope and then scope 0 are still tried. In scope 0 it does end it, and
            // GetSurface goes on to LoadSurface.
            if (s == 0)
                return nullptr;
        }
        if (rect) {
            const int sub = scope.subImages.Find(key);
            if (sub >= 0) {
                const CSubImageEntry* entry = scope.subImages.data[sub].value;
                // The null rectangle turns off the sub-image lookup in the inner call, so a sheet
                // must be a whole image and the recursion goes one level deep.
                CKolvarSurface* sheet = FindSurface(entry->sheetName, nullptr);
                if (sheet) {
                    ToPixelRect(entry->rect, rect);
                    return sheet;
                }
            }
        }
    }
    return nullptr;
}

CKolvarSurface* CKivoResourceManager::GetSurface(const CKolvarString& name, CKolvarRect* rect)
{
    if (name.GetLength() == 0)
        return nullptr;
    CKolvarSurface* surface = FindSurface(name, rect);
    return surface ? surface : LoadSurface(name, rect);
}

// Takes over the decoded surface and returns the one to use from then on: either a resized copy,
// with the original destroyed, or the original when no scaling is needed or possible. The caller
// must replace its pointer with the result.
CKolvarSurface* CKivoResourceManager::ScaleToScreen(CKolvarSurface* decoded, int designSize)
{
    const int side = ScreenSide();
    if (designSize <= 0 || side <= 0 || side == designSize)
        return decoded;
    // One factor serves both sides, so the proportions stay. With a design size of 640 and a
    // screen side of 960 the factor is 1.5, and a 101 by 50 image becomes 151 by 75, since 151.5
    // is truncated.
    const float k = (float)side / (float)designSize;
    int width = KE_TruncateToInt(decoded->GetWidth() * k);
    int height = KE_TruncateToInt(decoded->GetHeight() * k);
    // A sliver of an image must not vanish (a surface needs a side of at least 1), nor a small
    // design size blow an image past what a surface can hold.
    if (width < 1)
        width = 1;
    // At a factor of 0.5 an image one pixel high would give 0.5, truncated to 0; it is kept at 1.
    if (height < 1)
        height = 1;
    if (width > KE_SURFACE_MAX_SIDE || height > KE_SURFACE_MAX_SIDE)
        return decoded;
    CKolvarSurface* scaled = new (std::nothrow) CKolvarSurface();
    if (!scaled)
        return decoded;
    // The copy takes the pixel format and creation flags of the original, so only the size
    // changes.
    const CKolvarSurfaceDesc desc(width, height, decoded->GetPixelFormat(), decoded->GetCreationFlags());
    if (scaled->Create(m_application, &desc) != KE_OK) {
        delete scaled;
        return decoded;
    }
    scaled->DrawImageStretched(nullptr, decoded, nullptr, KE_BLT_SMOOTH);
    // The original is the source of the stretched draw, so it can go only after that draw.
    DestroySurface(decoded);
    return scaled;
}

// Loads a registered image from its pack, scales it, and stores it in the entry with one reference
// for the caller. A sub-image name loads its sheet instead and fills the rectangle. An
// unregistered name, a pack that does not open or a failed decode gives null and leaves the entry
// unloaded, so a later call can try again.
CKolvarSurface* CKivoResourceManager::LoadSurface(const CKolvarString& name, CKolvarRect* rect)
{
    if (name.GetLength() == 0)
        return nullptr;
    const CKolvarHashKey key(name);
    CImageEntry* entry = nullptr;
    // The first scope that knows the name decides, and within a scope a whole image goes before a
    // sub-image. Without a rectangle sub-images are not considered.
    for (int s = 1; s >= 0 && !entry; --s) {
        CScope& scope = m_scopes[s];
        const int at = scope.images.Find(key);
        if (at >= 0) {
            entry = scope.images.data[at].value;
        } else if (rect) {
            const int sub = scope.subImages.Find(key);
            if (sub >= 0) {
                // Copies: loading the sheet may not touch the sub-image map, but keep it safe.
                const CKolvarString sheetName = scope.subImages.data[sub].value->sheetName;
                // The copied rectangle is handed out only once the sheet is there, so a failed
                // load leaves the caller's rectangle untouched.
                const CKolvarRectF stored = scope.subImages.data[sub].value->rect;
                CKolvarSurface* sheet = LoadSurface(sheetName, nullptr);
                if (sheet)
                    ToPixelRect(stored, rect);
                return sheet;
            }
        }
    }
    if (!entry)
        return nullptr;
    // A registered surface or one already loaded has nothing to load: hand it out as Find would.
    if (entry->surface)
        return TakeReference(entry, &CImageEntry::surface);
    CKolvarMediaPack* pack = OpenPack(entry->packId);
    if (!pack)
        return nullptr;
    // The pack's settings are read from m_openPack, so this has to follow the OpenPack call for
    // this entry.
    const CPackRecord* record = m_openPack;
    CKolvarSurface* surface = new (std::nothrow) CKolvarSurface();
    if (!surface)
        return nullptr;
    CKolvarSurfaceDesc options(0, 0, 0, KE_SURFACE_ALPHA_IMAGE);
    const int status = surface->LoadImageFromPack(m_application, pack, EntryPath(name), 0,
                                                  record->separateAlpha ? &options : nullptr);
    if (status != KE_OK) {
        DestroySurface(surface);
        return nullptr;
    }
    // Scaling comes before the entry stores the pointer, because ScaleToScreen may destroy the
    // surface it is given. The texture is made last, from the final size.
    surface = ScaleToScreen(surface, record->imageDesignSize);
    entry->surface = surface;
    entry->references += 1;
    // The texture's outcome does not decide the load: the pixels are there for software draws and
    // OnGraphicsRestored makes the texture again.
    surface->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, (entry->flags & KIVO_IMAGE_NO_MIPMAPS) ? 0 : 1);
    return surface;
}

int CKivoResourceManager::AddRefSurface(CKolvarSurface* surface)
{
    return surface ? AddReference(FindImageEntry(surface, nullptr, nullptr)) : 1;
}

// Answers 1 for null or a released reference and 0 for a surface no entry holds. The caller's
// pointer is cleared only with the last reference: from a count of 2, the first call leaves 1 and
// the pointer as it was, the second destroys the surface and sets it to null.
int CKivoResourceManager::ReleaseSurface(CKolvarSurface*& surface)
{
    if (!surface)
        return 1;
    int scopeIndex = 0, mapIndex = 0;
    CImageEntry* entry = FindImageEntry(surface, &scopeIndex, &mapIndex);
    if (!entry)
        return 0;
    if (--entry->references > 0)
        return 1;
    DestroySurface(entry->surface);
    // A pack entry stays in the map with a null surface, so its name can be loaded again.
    entry->surface = nullptr;
    entry->references = 0;
    if (entry->packId < 0) {
        // The map is not changed between the lookup and this removal, so the index still fits.
        m_scopes[scopeIndex].images.RemoveAt(mapIndex, 1);
        delete entry;
    }
    surface = nullptr;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Sounds

CKivoResourceManager::CAsyncSoundLoader::CAsyncSoundLoader(CKivoResourceManager* owner, CKolvarSoundWave* wave,
                                                         const CKolvarString& entryPath, int extra)
    : manager(owner), sound(wave), path(entryPath), done(0), extraVoices(extra), status(0)
{
}

CKivoResourceManager::CAsyncSoundLoader::~CAsyncSoundLoader()
{
    // The thread must be gone before the fields it reads.
    Stop();
}

// Runs on the loader's own thread and decodes the bytes that LoadSound read. It touches neither
// the loader list nor the entries; the main thread learns of the end through the atomic fields.
void CKivoResourceManager::CAsyncSoundLoader::Run()
{
    KE_Sleep(5);
    const int result = sound->LoadFromMemory(manager->GetSoundEngine(), bytes, (unsigned)size, 0,
                                             (unsigned)extraVoices);
    if (result != KE_OK)
        sound->ReleaseVoices();
    // The result is stored before the done mark, so whoever sees done as 1 also sees the final
    // status.
    status.store(result);
    done.store(1);
}

// Stops the thread first, because Run reads the bytes freed here. The sound is left alone: it
// belongs to its entry, which outlives the loader.
void CKivoResourceManager::DestroyLoader(CAsyncSoundLoader* loader)
{
    if (!loader)
        return;
    loader->Stop();
    delete[] loader->bytes;
    loader->bytes = nullptr;
    delete loader;
}

// Walks m_loaders, so the caller holds m_loaderLock, as LoadSound does.
const CKivoResourceManager::CAsyncSoundLoader* CKivoResourceManager::FindLoader(const IKolvarSoundSource* sound) const
{
    for (int i = 0; i < m_loaders.count; ++i)
        if (static_cast<const IKolvarSoundSource*>(m_loaders.data[i]->sound) == sound)
            return m_loaders.data[i];
    return nullptr;
}

// A sound still waiting for its decode is found too, since its entry holds the object from the
// moment it is queued.
CKolvarSoundWave* CKivoResourceManager::FindSound(const CKolvarString& name)
{
    if (name.GetLength() == 0)
        return nullptr;
    return TakeReference(ScopedEntry(m_scopes, &CScope::sounds, CKolvarHashKey(name)), &CSoundEntry::sound);
}

CKolvarSoundWave* CKivoResourceManager::GetSound(const CKolvarString& name, int flags, int extraVoices)
{
    if (name.GetLength() == 0)
        return nullptr;
    CKolvarSoundWave* sound = FindSound(name);
    return sound ? sound : LoadSound(name, flags, extraVoices);
}

CKolvarSoundWave* CKivoResourceManager::LoadSound(const CKolvarString& name, int flags, int extraVoices)
{
    if (!m_soundEngine || name.GetLength() == 0)
        return nullptr;
    // The count is cast to unsigned further down, where -1 would turn into a huge number of
    // voices.
    if (extraVoices < 0)
        extraVoices = 0;
    CSoundEntry* entry = ScopedEntry(m_scopes, &CScope::sounds, CKolvarHashKey(name));
    if (!entry)
        return nullptr;
    const CKolvarString path = EntryPath(name);
    if (!(flags & KIVO_SOUND_SYNCHRONOUS)) {
        m_loaderLock.Lock();
        // The entry must hold a sound for this to count. A load request for a sound still in the
        // queue gets null and no reference, while FindSound would hand out the same object.
        const bool queued = FindLoader(entry->sound) != nullptr && entry->sound;
        m_loaderLock.Unlock();
        if (queued)
            return nullptr;  // its load is already under way
    }
    // Already held: one more holder, never a second object that the entry would lose.
    if (entry->sound)
        return TakeReference(entry, &CSoundEntry::sound);
    CKolvarMediaPack* pack = OpenPack(entry->packId);
    if (!pack)
        return nullptr;

    if (flags & KIVO_SOUND_SYNCHRONOUS) {
        CKolvarSoundWave* sound = new (std::nothrow) CKolvarSoundWave();
        if (!sound)
            return nullptr;
        // The decode is finished when this returns, and the entry is changed only on success, so a
        // failure leaves it ready for another attempt.
        if (sound->LoadFromMediaPack(m_soundEngine, pack, path, 0, 0, (unsigned)extraVoices) != KE_OK) {
            DestroySound(sound);
            return nullptr;
        }
        entry->sound = sound;
        entry->references += 1;
        return sound;
    }

    m_loaderLock.Lock();
    // The path does not say which pack it comes from, so a queued load of the same name for the
    // other scope's entry also makes this call return null.
    for (int i = 0; i < m_loaders.count; ++i)
        if (m_loaders.data[i]->path.Compare(path) == 0) {
            m_loaderLock.Unlock();
            return nullptr;
        }
    CKolvarSoundWave* sound = new (std::nothrow) CKolvarSoundWave();
    CAsyncSoundLoader* loader = sound ? new (std::nothrow) CAsyncSoundLoader(this, sound, path, extraVoices) : nullptr;
    uint8_t* bytes = nullptr;
    // The pack file is read here, on the main thread, where it is open; the thread only decodes.
    const int size = loader ? ReadEntry(pack, path, bytes) : 0;
    // The size stays 0 when the sound or the loader could not be allocated, so this test covers
    // those failures as well, and a null loader is never inserted. Until the insertion succeeds
    // nothing else points to the three objects, and all are freed here. New loaders go to the end
    // of the queue.
    if (size <= 0 || m_loaders.InsertAt(m_loaders.count, loader) != KE_OK) {
        m_loaderLock.Unlock();
        delete[] bytes;
        delete loader;
        delete sound;
        return nullptr;
    }
    // The bytes can be filled in after the insertion because the thread is not started here;
    // UpdateLoaders starts it later, under the same lock.
    loader->bytes = bytes;
    loader->size = size;
    // The entry owns the sound before it is decoded, and the caller gets a usable pointer at once,
    // with the sample data to follow.
    entry->sound = sound;
    entry->references += 1;
    m_loaderLock.Unlock();
    return sound;
}

// Moves the queue on: removes at most one finished loader, then starts the one at the front if it
// has not run yet. Since only the front is ever started, sounds are decoded one at a time in the
// order they were queued.
void CKivoResourceManager::UpdateLoaders()
{
    if (m_skipFirstUpdate) {
        m_skipFirstUpdate = 0;
        return;
    }
    m_loaderLock.Lock();
    for (int i = 0; i < m_loaders.count; ++i) {
        CAsyncSoundLoader* loader = m_loaders.data[i];
        // The done mark is set while the thread is still leaving Run. Waiting until it has stopped
        // keeps the join in DestroyLoader from holding up this call.
        if (loader->done.load() == 1 && !loader->IsRunning()) {
            DestroyLoader(loader);
            m_loaders.RemoveAt(i, 1);
            break;
        }
    }
    if (m_loaders.count > 0) {
        CAsyncSoundLoader* first = m_loaders.data[0];
        if (first->done.load() == 0 && !first->IsRunning())
            first->Start(IKolvarThread::KE_PRIORITY_DEFAULT);
    }
    m_loaderLock.Unlock();
}

int CKivoResourceManager::AddRefSound(IKolvarSoundSource* sound)
{
    return sound ? AddReference(FindSoundEntry(sound)) : 1;
}

// Works like ReleaseSurface, but the last reference also cancels a load that is queued or running.
// The entry itself stays, so the name can be loaded again.
int CKivoResourceManager::ReleaseSound(IKolvarSoundSource*& sound)
{
    if (!sound)
        return 1;
    CSoundEntry* entry = FindSoundEntry(sound);
    if (!entry)
        return 0;
    if (--entry->references > 0)
        return 1;
    // Run does not take this lock, so waiting for its thread while holding it does not block that
    // thread.
    m_loaderLock.Lock();
    for (int i = 0; i < m_loaders.count; ++i)
        if (m_loaders.data[i]->sound == entry->sound) {
            // Joins a running decode before the sound it fills goes away.
            DestroyLoader(m_loaders.data[i]);
            m_loaders.RemoveAt(i, 1);
            break;
        }
    m_loaderLock.Unlock();
    DestroySound(entry->sound);
    entry->sound = nullptr;
    entry->references = 0;
    sound = nullptr;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Fonts

CKolvarBitmapFont* CKivoResourceManager::FindFont(const CKolvarString& name)
{
    if (name.GetLength() == 0)
        return nullptr;
    return TakeReference(ScopedEntry(m_scopes, &CScope::fonts, CKolvarHashKey(name)), &CFontEntry::font);
}

CKolvarBitmapFont* CKivoResourceManager::GetFont(const CKolvarString& name)
{
    if (name.GetLength() == 0)
        return nullptr;
    CKolvarBitmapFont* font = FindFont(name);
    return font ? font : LoadFont(name);
}

// Loads a font from its pack, or makes the built-in one. The name "default" works without being
// registered, but a registered entry of that name in either scope goes first.
CKolvarBitmapFont* CKivoResourceManager::LoadFont(const CKolvarString& name)
{
    if (name.GetLength() == 0)
        return nullptr;
    const CKolvarHashKey key(name);
    if (CFontEntry* entry = ScopedEntry(m_scopes, &CScope::fonts, key)) {
        if (entry->font)
            return TakeReference(entry, &CFontEntry::font);
        if (entry->packId <= 0) {
            // The built-in "default" after its last release: made again the same way.
            CKolvarBitmapFont* font = new (std::nothrow) CKolvarBitmapFont();
            if (!font)
                return nullptr;
            font->LoadDefault(m_application);
            entry->font = font;
            entry->references = 1;
            return font;
        }
        CKolvarMediaPack* pack = OpenPack(entry->packId);
        if (!pack)
            return nullptr;
        // Read after OpenPack, which sets m_openPack to the record of this font's pack.
        const int designSize = m_openPack->fontDesignSize;
        CKolvarBitmapFont* font = new (std::nothrow) CKolvarBitmapFont();
        if (!font)
            return nullptr;
        if (font->LoadFromPack(m_application, pack, EntryPath(name), entry->flags & KIVO_FONT_KEEP_COLOR) != KE_OK) {
            DestroyFont(font);
            return nullptr;
        }
        const int side = ScreenSide();
        // The font gets the factor through SetScale instead of being redrawn like a surface: a
        // screen side of 960 against a design size of 640 gives 1.5.
        if (designSize > 0 && side > 0 && side != designSize)
            font->SetScale((float)side / (float)designSize);
        entry->font = font;
        entry->references += 1;
        return font;
    }
    if (name.Compare(CKolvarString("default")) != 0)
        return nullptr;
    CKolvarBitmapFont* font = new (std::nothrow) CKolvarBitmapFont();
    CFontEntry* entry = font ? new (std::nothrow) CFontEntry() : nullptr;
    // A null entry stands for either failed allocation, and deleting a null font does nothing.
    if (!entry) {
        delete font;
        return nullptr;
    }
    // The built-in font needs no pack; its status is not a reason to refuse the name.
    font->LoadDefault(m_application);
    // Pack number 0 marks the built-in font, which the branch for existing entries above
    // recognises when the font is asked for after its last release.
    entry->packId = 0;
    entry->font = font;
    entry->references = 1;
    if (!m_scopes[0].fonts.Add(key, entry)) {
        DestroyFont(font);
        delete entry;
        return nullptr;
    }
    return font;
}

int CKivoResourceManager::AddRefFont(CKolvarBitmapFont* font)
{
    return font ? AddReference(FindFontEntry(font)) : 1;
}

// The entry is kept even for the built-in font; LoadFont then fills it again instead of adding a
// second one.
int CKivoResourceManager::ReleaseFont(CKolvarBitmapFont*& font)
{
    if (!font)
        return 1;
    CFontEntry* entry = FindFontEntry(font);
    if (!entry)
        return 0;
    if (--entry->references > 0)
        return 1;
    DestroyFont(entry->font);
    entry->font = nullptr;
    entry->references = 0;
    font = nullptr;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Programs

void CKivoResourceManager::SetProgram(const CKolvarString& name, CKolvar3DProgram* program)
{
    // On success the manager owns the program and counts one reference for it. When this returns
    // early, for an empty name or without memory, the program stays with the caller.
    if (name.GetLength() == 0)
        return;
    CProgramEntry** slot = m_programs.GetOrAdd(CKolvarHashKey(name));
    if (!slot)
        return;
    if (!*slot) {
        *slot = new (std::nothrow) CProgramEntry();
        if (!*slot) {
            // The slot was added with a null value, and the scans over m_programs read through
            // every value without a check, so an empty slot must not remain.
            m_programs.RemoveKey(CKolvarHashKey(name));
            return;
        }
    }
    CProgramEntry* entry = *slot;
    // The replaced program is deleted whatever its count, so no one may still be using it. Setting
    // the same program again deletes nothing and puts its count back to 1.
    if (entry->program && entry->program != program) {
        entry->program->Release();
        delete entry->program;
    }
    entry->program = program;
    // A null program empties the entry but keeps the name, and FindProgram then answers null.
    entry->references = program ? 1 : 0;
}

CKolvar3DProgram* CKivoResourceManager::FindProgram(const CKolvarString& name)
{
    if (name.GetLength() == 0)
        return nullptr;
    return TakeReference(NamedEntry(m_programs, CKolvarHashKey(name)), &CProgramEntry::program);
}

CKolvar3DProgram* CKivoResourceManager::GetProgram(const CKolvarString& name)
{
    // Programs have no pack to load from, so getting one is the same as finding one that
    // SetProgram stored.
    return FindProgram(name);
}

int CKivoResourceManager::AddRefProgram(CKolvar3DProgram* program)
{
    return program ? AddReference(FindProgramEntry(program)) : 1;
}

int CKivoResourceManager::ReleaseProgram(CKolvar3DProgram*& program)
{
    if (!program)
        return 1;
    CProgramEntry* entry = FindProgramEntry(program);
    if (!entry)
        return 0;
    if (--entry->references > 0)
        return 1;
    entry->program->Release();
    delete entry->program;
    // The emptied entry stays in the map; only another SetProgram makes the name usable again.
    entry->program = nullptr;
    entry->references = 0;
    program = nullptr;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Lost and restored GL context

int CKivoResourceManager::OnGraphicsLost()
{
    // Only the GL side is dropped. The objects, their entries and their reference counts stay, so
    // pointers held elsewhere remain valid until OnGraphicsRestored rebuilds the textures and
    // programs.
    for (int s = 1; s >= 0; --s) {
        CScope& scope = m_scopes[s];
        for (int i = 0; i < scope.images.count; ++i)
            if (scope.images.data[i].value->surface)
                scope.images.data[i].value->surface->DeleteTexture();
        for (int i = 0; i < scope.fonts.count; ++i)
            if (scope.fonts.data[i].value->font)
                scope.fonts.data[i].value->font->ReleaseTextures();
    }
    for (int i = 0; i < m_programs.count; ++i)
        if (m_programs.data[i].value->program)
            m_programs.data[i].value->program->Destroy();
    return 1;
}

int CKivoResourceManager::OnGraphicsRestored()
{
    for (int s = 1; s >= 0; --s) {
        CScope& scope = m_scopes[s];
        for (int i = 0; i < scope.images.count; ++i) {
            CKolvarSurface* surface = scope.images.data[i].value->surface;
            if (!surface)
                continue;
            const int status = surface->ReloadTexture();
            // The first texture that fails ends the restore with its status, before the remaining
            // surfaces, the fonts of this scope and the programs are reached. The results of fonts
            // and programs are not checked.
            if (status != KE_OK)
                return status;
        }
        for (int i = 0; i < scope.fonts.count; ++i)
            if (scope.fonts.data[i].value->font)
                scope.fonts.data[i].value->font->ReloadTextures();
    }
    for (int i = 0; i < m_programs.count; ++i)
        if (m_programs.data[i].value->program)
            m_programs.data[i].value->program->Rebuild();
    return 1;
}
