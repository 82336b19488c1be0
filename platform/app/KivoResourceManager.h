// CKivoResourceManager: the platform's shared resources. Media packs are added to it by path and
// indexed once by bare file name and kind; images, sounds, bitmap fonts, shader programs and raw
// files are then handed out by bare file name, shared by reference count, and sounds can be
// decoded on a loader thread. It is the resource provider of every widget.
//
// Scopes: every pack goes to scope 0 or 1 (any non-zero scope value); lookups search scope 1
// first, then scope 0. Within a scope a name is indexed once per kind: the pack added first wins.
// Only one pack file is open at a time; loading from another pack re-opens that one.
//
// Reference counts: every successful Get, Find and AddRef adds one, every Release removes one; the
// last Release destroys the object and sets the caller's pointer to null, while the index entry
// stays so that the name can be loaded again. A Release or AddRef that answers 0 means the manager
// does not hold the object: the caller still owns it and deletes it itself.
//
// Threads: everything runs on the main thread except the sound loaders' decodes. The loader list
// is changed only by the main thread, under the loader lock; a loader thread touches only its own
// fields and its sound.
#pragma once

#include <atomic>
#include <cstdint>

#include "KivoUIServices.h"
#include "KolvarArray.h"
#include "KolvarHashKey.h"
#include "KolvarMap.h"
#include "KolvarMutex.h"
#include "KolvarRect.h"
#include "KolvarString.h"
#include "KolvarSoundWave.h"
#include "KolvarThread.h"

class CKolvar3DProgram;
class CKolvarBitmapFont;
class CKolvarMediaPack;
class CKolvarSoundEngine;
class CKolvarSurface;
class IKolvarApplication;
class IKolvarSoundSource;

// Flags of image entries (kmp.meta "no_mipmaps"), font entries ("keep_color") and sound loads.
enum : int {
    KIVO_IMAGE_NO_MIPMAPS = 0x1,
    KIVO_FONT_KEEP_COLOR = 0x1,
    KIVO_SOUND_SYNCHRONOUS = 0x1
};

class CKivoResourceManager : public IKivoUIResourceProvider {
public:
    // One added pack. Only the open pack's record holds a CKolvarMediaPack.
    struct CPackRecord {
        int id = 0;
        CKolvarString path;                 // as opened: resolved, and the ".jet" form if that opened
        CKolvarMediaPack* pack = nullptr;   // owned; non-null only while this is the open pack
        int scope = 0;                      // as given; the scope index is 1 for any non-zero value
        // kmp.meta's per-file flags by bare file name, kept only while the pack is indexed.
        CKolvarMap<CKolvarHashKey, int> imageFileFlags;  // bit 0: no mipmaps
        CKolvarMap<CKolvarHashKey, int> fontFileFlags;   // bit 0: keep colour
        int imageDesignSize = 0;            // smaller screen side the images were drawn for; 0 none
        int fontDesignSize = 0;
        bool separateAlpha = false;         // every image loads its "_alpha" companion
    };

    // Index entries. The pack id names the record that holds the entry (never a pointer to it); an
    // image of pack id -1 is a surface registered with AddSurface.
    struct CImageEntry {
        int packId = 0;
        CKolvarSurface* surface = nullptr;  // null until loaded
        int references = 0;
        int flags = 0;
    };
    struct CSubImageEntry {
        int packId = 0;
        CKolvarString sheetName;            // bare file name of the sheet image
        CKolvarRectF rect;
    };
    struct CSoundEntry {
        int packId = 0;
        CKolvarSoundWave* sound = nullptr;
        int references = 0;
    };
    struct CFontEntry {
        int packId = 0;
        CKolvarBitmapFont* font = nullptr;
        int references = 0;
        int flags = 0;
    };
    struct CFileEntry {
        int packId = 0;
    };
    struct CProgramEntry {
        CKolvar3DProgram* program = nullptr;  // null after its last release, until SetProgram
        int references = 0;
    };

    // Decodes one queued sound on its own thread. Run sleeps 5 ms, decodes the bytes the manager
    // read from the pack into the sound (releasing its voices when that fails) and sets the done
    // flag. It never frees the bytes: the manager does, after joining the thread.
    class CAsyncSoundLoader : public IKolvarThread {
    public:
        CAsyncSoundLoader(CKivoResourceManager* manager, CKolvarSoundWave* sound,
                          const CKolvarString& path, int extraVoices);
        ~CAsyncSoundLoader() override;
        void Run() override;

        CKivoResourceManager* manager;
        uint8_t* bytes = nullptr;
        int size = 0;
        CKolvarSoundWave* sound;
        CKolvarString path;              // "/" + the sound's name
        std::atomic<int> done;           // 1 once Run has finished; read by the main thread
        int extraVoices;
        std::atomic<int> status;         // the decode's status, 0 until it has run
    };

    CKivoResourceManager();
    // Clears what Clear was not called for (nothing, after the application's own Clear).
    ~CKivoResourceManager() override;
    CKivoResourceManager(const CKivoResourceManager&) = delete;
    CKivoResourceManager& operator=(const CKivoResourceManager&) = delete;

    // Binds the application (screen size, palette, fonts' screen) and the sound engine (null:
    // no sound); the next pack id becomes 1. 1.
    virtual int Init(IKolvarApplication* application, CKolvarSoundEngine* soundEngine);
    // Stops the loaders, closes and deletes every pack record, and destroys every resource and
    // entry whatever its references: holders must be gone first.
    virtual void Clear();

    // plain 0 resolves the path against the program's directory; a missing ".kmp" is retried with
    // ".jet" in its place. 1, or 0 when neither opens (nothing changes).
    int AddMediaPack(const CKolvarString& path, int plain, int scope) override;
    // 1 when a record's stored path is exactly this text.
    virtual int HasMediaPack(const CKolvarString& path);
    // Removes the first record whose path is this one (built as AddMediaPack builds it, or its
    // ".jet" form) with its entries, except loaded images, sounds and fonts. 1, or 0 when none.
    virtual int RemoveMediaPack(const CKolvarString& path, int plain);

    // Registers a surface made elsewhere in scope 0 with one reference; a name already there
    // changes nothing.
    void AddSurface(const CKolvarString& name, CKolvarSurface* surface) override;
    // A loaded surface with one more reference, or null; never loads. With rect, a sub-image whose
    // sheet is loaded gives the sheet and its rectangle.
    virtual CKolvarSurface* FindSurface(const CKolvarString& name, CKolvarRect* rect);
    // FindSurface, else LoadSurface; null for an empty name.
    CKolvarSurface* GetSurface(const CKolvarString& name, CKolvarRect* rect) override;
    int AddRefSurface(CKolvarSurface* surface) override;
    int ReleaseSurface(CKolvarSurface*& surface) override;

    virtual CKolvarSoundWave* FindSound(const CKolvarString& name);
    // flags bit 0 loads at once; otherwise the sound comes back at once without voices and a
    // loader decodes it on a later frame.
    CKolvarSoundWave* GetSound(const CKolvarString& name, int flags, int extraVoices) override;
    virtual int AddRefSound(IKolvarSoundSource* sound);
    // The last release also cancels a queued or running load (joining its thread).
    int ReleaseSound(IKolvarSoundSource*& sound) override;

    // "default" is the engine's built-in font when no pack holds a font of that name.
    virtual CKolvarBitmapFont* FindFont(const CKolvarString& name);
    CKolvarBitmapFont* GetFont(const CKolvarString& name) override;
    int AddRefFont(CKolvarBitmapFont* font) override;
    int ReleaseFont(CKolvarBitmapFont*& font) override;

    // Chooses the screen-size pack "<base>_<size>.kmp": the sizes 1536, 640, 480, 360, 320, 240
    // that are not above the screen's smaller side, largest first, then the larger ones, smallest
    // first. 1 with the name (without the program's directory) and the size, or 0 with both
    // outputs untouched.
    virtual int AddMediaPackForScreen(const CKolvarString& baseName, CKolvarString* chosenPath,
                                      int* chosenSize);

    // Stores a program with one reference, releasing and deleting one already stored so.
    void SetProgram(const CKolvarString& name, CKolvar3DProgram* program) override;
    virtual CKolvar3DProgram* FindProgram(const CKolvarString& name);
    CKolvar3DProgram* GetProgram(const CKolvarString& name) override;
    virtual int AddRefProgram(CKolvar3DProgram* program);
    int ReleaseProgram(CKolvar3DProgram*& program) override;

    // The whole pack entry of a bare file name (images, sounds, fonts and raw files) in a new[]
    // buffer with one zero byte after the data, which the caller delete[]s; its size. 0 with a
    // null buffer when the name is unknown, its pack cannot be opened or the entry cannot be read.
    int LoadFile(const CKolvarString& name, uint8_t*& bytes) override;

    // Deletes the GL objects of every loaded surface, font and program; their pixels and sources
    // stay. 1.
    virtual int OnGraphicsLost();
    // Re-creates them: 1, or the first failing status of a surface's texture.
    virtual int OnGraphicsRestored();

    virtual CKolvarSurface* LoadSurface(const CKolvarString& name, CKolvarRect* rect);
    virtual CKolvarSoundWave* LoadSound(const CKolvarString& name, int flags, int extraVoices);
    virtual CKolvarBitmapFont* LoadFont(const CKolvarString& name);

    // Once per frame, after the states: the first call only arms the loaders; later calls collect
    // at most one finished loader and start the first queued one, so one decode runs at a time.
    void UpdateLoaders();

    // The record's pack, made the open pack; null when there is no such record or it cannot be
    // opened (the open pack then stays as it was).
    CKolvarMediaPack* OpenPack(int packId);
    // Reads the record's "kmp.meta" into its design sizes, separate alpha and file flags.
    void ParseMeta(CPackRecord* record);
    // Reduces path to the text after its last "/" or backslash.
    static void GetFileName(CKolvarString& path);

    IKolvarApplication* GetApplication() const { return m_application; }
    CKolvarSoundEngine* GetSoundEngine() const { return m_soundEngine; }
    int GetPackCount() const { return m_packs.count; }
    const CPackRecord* GetPack(int index) const { return m_packs.data[index]; }
    const CPackRecord* GetOpenPack() const { return m_openPack; }
    int GetLoaderCount() const { return m_loaders.count; }
    // The loader of a queued or running load of this sound, or null (for tests and the frame's
    // "still loading" checks).
    const CAsyncSoundLoader* FindLoader(const IKolvarSoundSource* sound) const;
    // References of a held object, or -1 when no entry holds it.
    int GetReferences(const void* object) const;
    // Which entries exist, without touching references: "image", "subimage", "sound", "font",
    // "file" in scope 0 or 1; 1 when the name is a key there.
    int HasEntry(int scopeIndex, const char* kind, const CKolvarString& name) const;

private:
    struct CScope {
        CKolvarMap<CKolvarHashKey, CImageEntry*> images;
        CKolvarMap<CKolvarHashKey, CSubImageEntry*> subImages;
        CKolvarMap<CKolvarHashKey, CSoundEntry*> sounds;
        CKolvarMap<CKolvarHashKey, CFontEntry*> fonts;
        CKolvarMap<CKolvarHashKey, CFileEntry*> files;
    };

    // The working path of AddMediaPack and RemoveMediaPack.
    static CKolvarString WorkingPath(const CKolvarString& path, int plain);
    // Indexes one directory entry of a freshly opened pack.
    void IndexEntry(CPackRecord* record, CKolvarMediaPack* pack, const CKolvarString& entryName);
    void ParseSpriteSheet(CPackRecord* record, CKolvarMediaPack* pack, const CKolvarString& entryName);
    CPackRecord* FindRecord(int packId) const;
    // The smaller side of the application's screen, 0 without one.
    int ScreenSide() const;
    // Reads the pack entry of that name (substring lookup) into a new[] buffer with a zero byte
    // after the data; its size, or 0 with bytes null when it is missing, empty or cannot be read.
    static int ReadEntry(CKolvarMediaPack* pack, const CKolvarString& entryName, uint8_t*& bytes);
    CImageEntry* FindImageEntry(const CKolvarSurface* surface, int* scopeIndex, int* mapIndex) const;
    CSoundEntry* FindSoundEntry(const IKolvarSoundSource* sound) const;
    CFontEntry* FindFontEntry(const CKolvarBitmapFont* font) const;
    CProgramEntry* FindProgramEntry(const CKolvar3DProgram* program) const;
    // Stops (joins) a loader, frees its bytes and deletes it; the caller removes it from the list.
    static void DestroyLoader(CAsyncSoundLoader* loader);
    // Scales a freshly decoded surface to the screen; the result replaces it (or it is returned
    // unchanged when no scaling applies or the copy cannot be made).
    CKolvarSurface* ScaleToScreen(CKolvarSurface* decoded, int designSize);
    static void DestroySurface(CKolvarSurface* surface);
    static void DestroySound(CKolvarSoundWave* sound);
    static void DestroyFont(CKolvarBitmapFont* font);

    IKolvarApplication* m_application = nullptr;
    CKolvarSoundEngine* m_soundEngine = nullptr;
    CKolvarArray<CPackRecord*> m_packs;       // owned, in the order added
    CScope m_scopes[2];
    CKolvarMap<CKolvarHashKey, CProgramEntry*> m_programs;
    CKolvarMutex m_loaderLock;
    CKolvarArray<CAsyncSoundLoader*> m_loaders;  // owned, oldest first
    int m_skipFirstUpdate = 1;
    CPackRecord* m_openPack = nullptr;
    int m_nextPackId = 0;
};
