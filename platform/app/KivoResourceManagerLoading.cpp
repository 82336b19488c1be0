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
    if (to)
        to->Set(KE_TruncateToInt(from.left), KE_TruncateToInt(from.top), KE_TruncateToInt(from.right),
                KE_TruncateToInt(from.bottom));
}

CKolvarString EntryPath(const CKolvarString& name)
{
    CKolvarString path("/");
    path.Append(name);
    return path;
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

void CKivoResourceManager::DestroySound(CKolvarSoundWave* sound)
{
    if (!sound)
        return;
    sound->ReleaseVoices();
    delete sound;
}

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
    if (!surface)
        return nullptr;
    for (int s = 1; s >= 0; --s)
        for (int i = 0; i < m_scopes[s].images.count; ++i)
            if (m_scopes[s].images.data[i].value->surface == surface) {
                if (scopeIndex)
                    *scopeIndex = s;
                if (mapIndex)
                    *mapIndex = i;
                return m_scopes[s].images.data[i].value;
            }
    return nullptr;
}

CKivoResourceManager::CSoundEntry* CKivoResourceManager::FindSoundEntry(const IKolvarSoundSource* sound) const
{
    if (!sound)
        return nullptr;
    for (int s = 1; s >= 0; --s)
        for (int i = 0; i < m_scopes[s].sounds.count; ++i)
            if (static_cast<const IKolvarSoundSource*>(m_scopes[s].sounds.data[i].value->sound) == sound)
                return m_scopes[s].sounds.data[i].value;
    return nullptr;
}

CKivoResourceManager::CFontEntry* CKivoResourceManager::FindFontEntry(const CKolvarBitmapFont* font) const
{
    if (!font)
        return nullptr;
    for (int s = 1; s >= 0; --s)
        for (int i = 0; i < m_scopes[s].fonts.count; ++i)
            if (m_scopes[s].fonts.data[i].value->font == font)
                return m_scopes[s].fonts.data[i].value;
    return nullptr;
}

CKivoResourceManager::CProgramEntry* CKivoResourceManager::FindProgramEntry(const CKolvar3DProgram* program) const
{
    if (!program)
        return nullptr;
    for (int i = 0; i < m_programs.count; ++i)
        if (m_programs.data[i].value->program == program)
            return m_programs.data[i].value;
    return nullptr;
}

int CKivoResourceManager::GetReferences(const void* object) const
{
    if (!object)
        return -1;
    for (int s = 1; s >= 0; --s) {
        const CScope& scope = m_scopes[s];
        for (int i = 0; i < scope.images.count; ++i)
            if (scope.images.data[i].value->surface == object)
                return scope.images.data[i].value->references;
        for (int i = 0; i < scope.sounds.count; ++i)
            if (static_cast<const void*>(scope.sounds.data[i].value->sound) == object)
                return scope.sounds.data[i].value->references;
        for (int i = 0; i < scope.fonts.count; ++i)
            if (scope.fonts.data[i].value->font == object)
                return scope.fonts.data[i].value->references;
    }
    for (int i = 0; i < m_programs.count; ++i)
        if (m_programs.data[i].value->program == object)
            return m_programs.data[i].value->references;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Surfaces

void CKivoResourceManager::AddSurface(const CKolvarString& name, CKolvarSurface* surface)
{
    if (name.GetLength() == 0 || !surface)
        return;
    const CKolvarHashKey key(name);
    if (m_scopes[0].images.Contains(key))
        return;
    CImageEntry* entry = new (std::nothrow) CImageEntry();
    if (!entry)
        return;
    entry->packId = -1;
    entry->surface = surface;
    entry->references = 1;
    if (!m_scopes[0].images.Add(key, entry))
        delete entry;
}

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
            if (s == 0)
                return nullptr;
        }
        if (rect) {
            const int sub = scope.subImages.Find(key);
            if (sub >= 0) {
                const CSubImageEntry* entry = scope.subImages.data[sub].value;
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

CKolvarSurface* CKivoResourceManager::ScaleToScreen(CKolvarSurface* decoded, int designSize)
{
    const int side = ScreenSide();
    if (designSize <= 0 || side <= 0 || side == designSize)
        return decoded;
    const float k = (float)side / (float)designSize;
    int width = KE_TruncateToInt(decoded->GetWidth() * k);
    int height = KE_TruncateToInt(decoded->GetHeight() * k);
    // A sliver of an image must not vanish (a surface needs a side of at least 1), nor a small
    // design size blow an image past what a surface can hold.
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    if (width > KE_SURFACE_MAX_SIDE || height > KE_SURFACE_MAX_SIDE)
        return decoded;
    CKolvarSurface* scaled = new (std::nothrow) CKolvarSurface();
    if (!scaled)
        return decoded;
    const CKolvarSurfaceDesc desc(width, height, decoded->GetPixelFormat(), decoded->GetCreationFlags());
    if (scaled->Create(m_application, &desc) != KE_OK) {
        delete scaled;
        return decoded;
    }
    scaled->DrawImageStretched(nullptr, decoded, nullptr, KE_BLT_SMOOTH);
    DestroySurface(decoded);
    return scaled;
}

CKolvarSurface* CKivoResourceManager::LoadSurface(const CKolvarString& name, CKolvarRect* rect)
{
    if (name.GetLength() == 0)
        return nullptr;
    const CKolvarHashKey key(name);
    CImageEntry* entry = nullptr;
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
    if (entry->surface) {
        ++entry->references;
        return entry->surface;
    }
    CKolvarMediaPack* pack = OpenPack(entry->packId);
    if (!pack)
        return nullptr;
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
    if (!surface)
        return 1;
    CImageEntry* entry = FindImageEntry(surface, nullptr, nullptr);
    if (!entry)
        return 0;
    ++entry->references;
    return 1;
}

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
    entry->surface = nullptr;
    entry->references = 0;
    if (entry->packId < 0) {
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

void CKivoResourceManager::CAsyncSoundLoader::Run()
{
    KE_Sleep(5);
    const int result = sound->LoadFromMemory(manager->GetSoundEngine(), bytes, (unsigned)size, 0,
                                             (unsigned)extraVoices);
    if (result != KE_OK)
        sound->ReleaseVoices();
    status.store(result);
    done.store(1);
}

void CKivoResourceManager::DestroyLoader(CAsyncSoundLoader* loader)
{
    if (!loader)
        return;
    loader->Stop();
    delete[] loader->bytes;
    loader->bytes = nullptr;
    delete loader;
}

const CKivoResourceManager::CAsyncSoundLoader* CKivoResourceManager::FindLoader(const IKolvarSoundSource* sound) const
{
    for (int i = 0; i < m_loaders.count; ++i)
        if (static_cast<const IKolvarSoundSource*>(m_loaders.data[i]->sound) == sound)
            return m_loaders.data[i];
    return nullptr;
}

CKolvarSoundWave* CKivoResourceManager::FindSound(const CKolvarString& name)
{
    if (name.GetLength() == 0)
        return nullptr;
    const CKolvarHashKey key(name);
    for (int s = 1; s >= 0; --s) {
        const int at = m_scopes[s].sounds.Find(key);
        if (at < 0)
            continue;
        CSoundEntry* entry = m_scopes[s].sounds.data[at].value;
        if (!entry->sound)
            return nullptr;
        ++entry->references;
        return entry->sound;
    }
    return nullptr;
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
    if (extraVoices < 0)
        extraVoices = 0;
    const CKolvarHashKey key(name);
    CSoundEntry* entry = nullptr;
    for (int s = 1; s >= 0 && !entry; --s) {
        const int at = m_scopes[s].sounds.Find(key);
        if (at >= 0)
            entry = m_scopes[s].sounds.data[at].value;
    }
    if (!entry)
        return nullptr;
    const CKolvarString path = EntryPath(name);
    if (!(flags & KIVO_SOUND_SYNCHRONOUS)) {
        m_loaderLock.Lock();
        const bool queued = FindLoader(entry->sound) != nullptr && entry->sound;
        m_loaderLock.Unlock();
        if (queued)
            return nullptr;  // its load is already under way
    }
    if (entry->sound) {
        // Already held: one more holder, never a second object that the entry would lose.
        ++entry->references;
        return entry->sound;
    }
    CKolvarMediaPack* pack = OpenPack(entry->packId);
    if (!pack)
        return nullptr;

    if (flags & KIVO_SOUND_SYNCHRONOUS) {
        CKolvarSoundWave* sound = new (std::nothrow) CKolvarSoundWave();
        if (!sound)
            return nullptr;
        if (sound->LoadFromMediaPack(m_soundEngine, pack, path, 0, 0, (unsigned)extraVoices) != KE_OK) {
            DestroySound(sound);
            return nullptr;
        }
        entry->sound = sound;
        entry->references += 1;
        return sound;
    }

    m_loaderLock.Lock();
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
    if (size <= 0 || m_loaders.InsertAt(m_loaders.count, loader) != KE_OK) {
        m_loaderLock.Unlock();
        delete[] bytes;
        delete loader;
        delete sound;
        return nullptr;
    }
    loader->bytes = bytes;
    loader->size = size;
    entry->sound = sound;
    entry->references += 1;
    m_loaderLock.Unlock();
    return sound;
}

void CKivoResourceManager::UpdateLoaders()
{
    if (m_skipFirstUpdate) {
        m_skipFirstUpdate = 0;
        return;
    }
    m_loaderLock.Lock();
    for (int i = 0; i < m_loaders.count; ++i) {
        CAsyncSoundLoader* loader = m_loaders.data[i];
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
    if (!sound)
        return 1;
    CSoundEntry* entry = FindSoundEntry(sound);
    if (!entry)
        return 0;
    ++entry->references;
    return 1;
}

int CKivoResourceManager::ReleaseSound(IKolvarSoundSource*& sound)
{
    if (!sound)
        return 1;
    CSoundEntry* entry = FindSoundEntry(sound);
    if (!entry)
        return 0;
    if (--entry->references > 0)
        return 1;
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
    const CKolvarHashKey key(name);
    for (int s = 1; s >= 0; --s) {
        const int at = m_scopes[s].fonts.Find(key);
        if (at < 0)
            continue;
        CFontEntry* entry = m_scopes[s].fonts.data[at].value;
        if (!entry->font)
            return nullptr;
        ++entry->references;
        return entry->font;
    }
    return nullptr;
}

CKolvarBitmapFont* CKivoResourceManager::GetFont(const CKolvarString& name)
{
    if (name.GetLength() == 0)
        return nullptr;
    CKolvarBitmapFont* font = FindFont(name);
    return font ? font : LoadFont(name);
}

CKolvarBitmapFont* CKivoResourceManager::LoadFont(const CKolvarString& name)
{
    if (name.GetLength() == 0)
        return nullptr;
    const CKolvarHashKey key(name);
    for (int s = 1; s >= 0; --s) {
        const int at = m_scopes[s].fonts.Find(key);
        if (at < 0)
            continue;
        CFontEntry* entry = m_scopes[s].fonts.data[at].value;
        if (entry->font) {
            ++entry->references;
            return entry->font;
        }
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
        const int designSize = m_openPack->fontDesignSize;
        CKolvarBitmapFont* font = new (std::nothrow) CKolvarBitmapFont();
        if (!font)
            return nullptr;
        if (font->LoadFromPack(m_application, pack, EntryPath(name), entry->flags & KIVO_FONT_KEEP_COLOR) != KE_OK) {
            DestroyFont(font);
            return nullptr;
        }
        const int side = ScreenSide();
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
    if (!entry) {
        delete font;
        return nullptr;
    }
    // The built-in font needs no pack; its status is not a reason to refuse the name.
    font->LoadDefault(m_application);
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
    if (!font)
        return 1;
    CFontEntry* entry = FindFontEntry(font);
    if (!entry)
        return 0;
    ++entry->references;
    return 1;
}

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
    if (name.GetLength() == 0)
        return;
    CProgramEntry** slot = m_programs.GetOrAdd(CKolvarHashKey(name));
    if (!slot)
        return;
    if (!*slot) {
        *slot = new (std::nothrow) CProgramEntry();
        if (!*slot) {
            m_programs.RemoveKey(CKolvarHashKey(name));
            return;
        }
    }
    CProgramEntry* entry = *slot;
    if (entry->program && entry->program != program) {
        entry->program->Release();
        delete entry->program;
    }
    entry->program = program;
    entry->references = program ? 1 : 0;
}

CKolvar3DProgram* CKivoResourceManager::FindProgram(const CKolvarString& name)
{
    if (name.GetLength() == 0)
        return nullptr;
    const int at = m_programs.Find(CKolvarHashKey(name));
    if (at < 0)
        return nullptr;
    CProgramEntry* entry = m_programs.data[at].value;
    if (!entry->program)
        return nullptr;
    ++entry->references;
    return entry->program;
}

CKolvar3DProgram* CKivoResourceManager::GetProgram(const CKolvarString& name)
{
    return FindProgram(name);
}

int CKivoResourceManager::AddRefProgram(CKolvar3DProgram* program)
{
    if (!program)
        return 1;
    CProgramEntry* entry = FindProgramEntry(program);
    if (!entry)
        return 0;
    ++entry->references;
    return 1;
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
    entry->program = nullptr;
    entry->references = 0;
    program = nullptr;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Lost and restored GL context

int CKivoResourceManager::OnGraphicsLost()
{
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
