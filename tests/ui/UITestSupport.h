// Test doubles of the UI toolkit's surroundings: a graphics context that records fills with the
// clip in force, an owner and a resource provider that count what they hand out, and a widget that
// logs its hooks and handlers into one shared event log.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "KivoUIServices.h"
#include "KolvarFile.h"
#include "KolvarGraphicsContext.h"
#include "KolvarMediaPack.h"
#include "KolvarSoundSource.h"
#include "KolvarSurface.h"
#include "Widget.h"

// Gives the four edges in the order left, top, right, bottom, not a width and height. R(100, 0,
// 300, 240) reads "100,0,300,240" and is 200 wide. Both the logs and the expected strings of the
// tests depend on this exact form, without spaces.
inline std::string Rect(const CKolvarRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

inline CKolvarRect R(int l, int t, int r, int b)
{
    CKolvarRect rect;
    rect.Set(l, t, r, b);
    return rect;
}

// Casts the characters one at a time, so only plain ASCII is sure to come through unchanged. Map
// keys, log lines and paths all pass through here, so names used in tests should stay ASCII.
inline std::string Narrow(const CKolvarString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out += (char)s.GetBuffer()[i];
    return out;
}

// Records every FillRect as "fill <colour> at <rect> clip <clip>" and every clip change.
class CRecordingContext : public IKolvarGraphicsContext {
public:
    std::vector<std::string> log;
    int clipChanges = 0;

    // Sets the clip directly and not through SetClipRect, so clipChanges starts at 0 and counts
    // only what the code under test does.
    CRecordingContext(int width, int height)
    {
        m_width = width;
        m_height = height;
        m_clipRect.Set(0, 0, width, height);
    }

    int GetContextType() const override { return KE_CONTEXT_SOFTWARE; }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    // A null rect means the whole context, not an empty clip. The counter rises on every call,
    // also when the clip stays the same or is reset.
    void SetClipRect(const CKolvarRect* rect) override
    {
        ++clipChanges;
        if (rect)
            m_clipRect = *rect;
        else
            m_clipRect.Set(0, 0, m_width, m_height);
    }
    // Nothing is cut to the clip here: the log shows the rect as asked for and the clip beside it,
    // so a test can check both. The rect is dereferenced, so unlike SetClipRect this needs one.
    // Example: "fill 7 at 0,0,10,10 clip 0,0,100,100".
    int FillRect(uint32_t colour, const CKolvarRect* rect) override
    {
        log.push_back("fill " + std::to_string(colour) + " at " + Rect(*rect) + " clip " + Rect(m_clipRect));
        return 1;
    }
    // From here on the drawing calls answer success and leave no trace in the log. A widget that
    // draws with anything other than FillRect looks as if it drew nothing.
    int FillRectUnit(uint32_t, const CKolvarRectF*) override { return 1; }
    int FillGradient(uint32_t, uint32_t, uint32_t, uint32_t, const CKolvarRect*) override { return 1; }
    int FillGradientUnit(uint32_t, uint32_t, uint32_t, uint32_t, const CKolvarRectF*) override { return 1; }
    int BlendRect(uint32_t, const CKolvarRect*) override { return 1; }
    int BlendRectUnit(uint32_t, const CKolvarRectF*) override { return 1; }
    int DarkenRect(const CKolvarRect*, float) override { return 1; }
    int DarkenRectUnit(const CKolvarRectF*, float) override { return 1; }
    int DrawImage(int, int, IKolvarGraphicsContext*, const CKolvarRect*, uint32_t) override { return 1; }
    int DrawImageUnit(const CKolvarVector2&, IKolvarGraphicsContext*, const CKolvarRectF*, uint32_t) override
    {
        return 1;
    }
    int DrawImageStretched(const CKolvarRect*, IKolvarGraphicsContext*, const CKolvarRect*, uint32_t) override
    {
        return 1;
    }
    int DrawImageStretchedUnit(const CKolvarRectF*, IKolvarGraphicsContext*, const CKolvarRectF*,
                               uint32_t) override
    {
        return 1;
    }
    int DrawImageRotated(int, int, IKolvarGraphicsContext*, float, int, uint32_t) override { return 1; }
    int DrawImageRotatedUnit(const CKolvarVector2&, IKolvarGraphicsContext*, float, float, uint32_t) override
    {
        return 1;
    }
    int DrawImageTinted(int, int, IKolvarGraphicsContext*, const CKolvarRect*, uint32_t, uint32_t) override
    {
        return 1;
    }
    int DrawImageTintedUnit(const CKolvarVector2&, IKolvarGraphicsContext*, const CKolvarRectF*, uint32_t,
                            uint32_t) override
    {
        return 1;
    }
    int DrawImageStretchedTinted(const CKolvarRect*, IKolvarGraphicsContext*, const CKolvarRect*, uint32_t,
                                 uint32_t) override
    {
        return 1;
    }
    int DrawImageStretchedTintedUnit(const CKolvarRectF*, IKolvarGraphicsContext*, const CKolvarRectF*,
                                     uint32_t, uint32_t) override
    {
        return 1;
    }
    int DrawLine(int, int, int, int, uint32_t, uint32_t) override { return 1; }
    int DrawLineUnit(const CKolvarVector2&, const CKolvarVector2&, uint32_t, uint32_t) override { return 1; }
    int DrawImageTransformed(const CKolvarRectF*, const CKolvarMatrix4*, IKolvarGraphicsContext*,
                             const CKolvarRectF*, uint32_t) override
    {
        return 1;
    }
};

class CFakeDevice : public IKivoUIDevice {
public:
    std::vector<int> vibrations;
    std::vector<std::string> urls;
    // Not owned. Pointing it at the same list as sounds and actions makes their relative order
    // visible, which the separate vibrations list cannot show.
    std::vector<std::string>* log = nullptr;  // "vibrate <value>" lines, when set
    // The mixed case of the name matters: the import conditions are checked against it with
    // "MAEMO" in capitals.
    CKivoDeviceInfo GetInfo() override
    {
        CKivoDeviceInfo info;
        info.systemName = "Linux (Maemo)";
        return info;
    }
    void OpenUrl(const CKolvarString& url) override { urls.push_back(Narrow(url)); }
    void Vibrate(int value) override
    {
        vibrations.push_back(value);
        if (log)
            log->push_back("vibrate " + std::to_string(value));
    }
};

// Reference counts by pointer, like the resource manager's: surfaces and sounds registered by name
// are handed out with one reference more; a Release* of an unknown object answers 0. Files come
// from in-memory entries, then from packs opened for real (in the order they were added), then
// from plain files. The fake frees nothing itself: tests own their objects.
class CFakeProvider : public IKivoUIResourceProvider {
public:
    // Keyed by address. An entry that falls to 0 stays in the map, so "released completely" and
    // "never registered" remain different answers.
    std::map<const void*, int> refs;
    // Counts every Release* call, including those for null and for unknown objects.
    int releaseCalls = 0;
    std::map<std::string, std::string> files;
    std::map<std::string, CKolvarSurface*> surfaces;
    std::map<std::string, IKolvarSoundSource*> sounds;
    std::map<std::string, CKolvar3DProgram*> programs;
    std::vector<std::string> packPaths;  // every pack that opened
    std::vector<std::string> failedPacks;

    // Packs are the exception to the ownership rule above: AddMediaPack creates them, so they are
    // deleted here.
    ~CFakeProvider() override
    {
        for (CKolvarMediaPack* p : m_packs)
            delete p;
    }

    // Sets the count to 1 whatever it was before, so holding an object again forgets the
    // references already handed out.
    void Hold(const void* object) { refs[object] = 1; }
    // Answers -1 for an object that was never held and 0 for one whose references have all been
    // given back.
    int RefsOf(const void* object) const
    {
        auto it = refs.find(object);
        return it == refs.end() ? -1 : it->second;
    }
    // Null answers 1 without counting anything, and an object that was never held answers 0 and is
    // not entered. Only Hold starts a count.
    int AddRef(const void* object)
    {
        if (!object)
            return 1;
        auto it = refs.find(object);
        if (it == refs.end())
            return 0;
        ++it->second;
        return 1;
    }

    // A pack is kept only when Open answers 1, otherwise it is deleted at once and its path goes
    // to failedPacks. The two numbers are ignored. The order of the calls becomes the search order
    // of LoadFile.
    int AddMediaPack(const CKolvarString& path, int, int) override
    {
        CKolvarMediaPack* pack = new CKolvarMediaPack();
        if (pack->Open(path, CKolvarString()) != 1) {
            failedPacks.push_back(Narrow(path));
            delete pack;
            return 0;
        }
        m_packs.push_back(pack);
        packPaths.push_back(Narrow(path));
        return 1;
    }
    // Answers the size in bytes and hands over a new[] buffer that the caller must delete[].
    // Whenever the answer is 0 the buffer is null, so the caller has nothing to free.
    int LoadFile(const CKolvarString& name, uint8_t*& buffer) override
    {
        buffer = nullptr;
        std::string key = Narrow(name);
        auto it = files.find(key);
        // A name found here ends the search even when its content is empty: the answer is then 0,
        // and neither packs nor plain files are tried. This lets a test hide a real file.
        if (it != files.end())
            return Copy(it->second.data(), (int)it->second.size(), buffer);
        for (CKolvarMediaPack* pack : m_packs) {
            // Pack entries are stored with a leading slash, so "screen.xml" is looked up as
            // "/screen.xml". The in-memory and plain lookups use the name as given.
            CKolvarString entry("/");
            entry.Append(name);
            int size = pack->GetEntrySize(entry, 0);
            if (size > 0) {
                buffer = new uint8_t[size];
                // Reads straight from the pack's stream, so it relies on GetEntrySize having just
                // placed the stream at the entry. Do not put another pack call between the two.
                if (pack->GetStream()->Read(buffer, size) == size)
                    return size;
                // A short read ends the whole search with 0. Later packs and plain files are not
                // tried, so a damaged entry shows up as a failure instead of being replaced by a
                // file of the same name.
                delete[] buffer;
                buffer = nullptr;
                return 0;
            }
        }
        CKolvarFile file;
        // An empty file counts as not found, in line with the other two sources.
        if (file.Open(name, KE_FILE_READ) != 1 || file.GetSize() <= 0)
            return 0;
        int size = file.GetSize();
        buffer = new uint8_t[size];
        if (file.Read(buffer, size) != size) {
            delete[] buffer;
            buffer = nullptr;
            return 0;
        }
        return size;
    }
    CKolvarSurface* GetSurface(const CKolvarString& name, CKolvarRect*) override
    {
        auto it = surfaces.find(Narrow(name));
        if (it == surfaces.end())
            return nullptr;
        AddRef(it->second);
        return it->second;
    }
    // A second surface under the same name replaces the first in the lookup, while the first keeps
    // its own count in refs. The new one starts at 1, the reference of whoever registered it.
    void AddSurface(const CKolvarString& name, CKolvarSurface* surface) override
    {
        surfaces[Narrow(name)] = surface;
        Hold(surface);
    }
    int AddRefSurface(CKolvarSurface* surface) override { return AddRef(surface); }
    // The cast passes the caller's own pointer by reference, so that Release can clear it when the
    // last reference goes.
    int ReleaseSurface(CKolvarSurface*& surface) override { return Release((void*&)surface); }
    CKolvarBitmapFont* GetFont(const CKolvarString&) override { return nullptr; }
    // Fonts are never handed out here, so their count works only for a font that a test has passed
    // to Hold itself.
    int AddRefFont(CKolvarBitmapFont* font) override { return AddRef(font); }
    int ReleaseFont(CKolvarBitmapFont*& font) override { return Release((void*&)font); }
    // Tests fill the sounds map directly and must call Hold as well. Without it the sound is still
    // returned, but the result of AddRef is ignored and no reference is counted.
    IKolvarSoundSource* GetSound(const CKolvarString& name, int, int) override
    {
        auto it = sounds.find(Narrow(name));
        if (it == sounds.end())
            return nullptr;
        AddRef(it->second);
        return it->second;
    }
    int ReleaseSound(IKolvarSoundSource*& sound) override { return Release((void*&)sound); }
    CKolvar3DProgram* GetProgram(const CKolvarString& name) override
    {
        auto it = programs.find(Narrow(name));
        if (it == programs.end())
            return nullptr;
        AddRef(it->second);
        return it->second;
    }
    void SetProgram(const CKolvarString& name, CKolvar3DProgram* program) override
    {
        programs[Narrow(name)] = program;
        Hold(program);
    }
    int ReleaseProgram(CKolvar3DProgram*& program) override { return Release((void*&)program); }

private:
    // Leaves the buffer untouched when there is nothing to copy, so LoadFile has to set it to null
    // first.
    static int Copy(const char* bytes, int size, uint8_t*& buffer)
    {
        if (size <= 0)
            return 0;
        buffer = new uint8_t[size];
        std::memcpy(buffer, bytes, size);
        return size;
    }
    // The caller's pointer is cleared only when the count reaches 0. A surface that was added and
    // then fetched once stands at 2: the first release leaves 1 and the pointer as it is, the
    // second leaves 0 and sets it to null. A null object answers 1, as in AddRef.
    int Release(void*& object)
    {
        ++releaseCalls;
        if (!object)
            return 1;
        auto it = refs.find(object);
        if (it == refs.end())
            return 0;
        if (--it->second == 0)
            object = nullptr;
        return 1;
    }

    std::vector<CKolvarMediaPack*> m_packs;
};

// Hands out the addresses of its own device and provider, so it must outlive every widget and
// loader initialised with it. Application, language and fonts are absent, and the code under test
// has to cope with null for the first two.
class CFakeOwner : public IKivoUIOwner {
public:
    CFakeDevice device;
    CFakeProvider provider;
    IKolvarApplication* GetApplication() override { return nullptr; }
    IKivoUIResourceProvider* GetResourceProvider() override { return &provider; }
    CRaviZudaz* GetTheme() override { return theme; }
    IKivoUILanguage* GetLanguage() override { return nullptr; }
    IKivoUIDevice* GetDevice() override { return &device; }
    int GetGameId() override { return 28; }
    int GetReleaseId() override { return 1; }
    CKolvarString GetResellerId() override { return CKolvarString("Ravu"); }
    CKolvarString GetSessionToken() override { return CKolvarString(); }
    CKolvarString GetLinkCheck() override { return CKolvarString(); }
    // The user data folder: a test's own directory, or none (9) when empty.
    std::string userData;
    // Not owned. A test that points it at a local theme must set it back to null before that theme
    // goes out of scope.
    CRaviZudaz* theme = nullptr;
    // With userData "/tmp/x" the file "a.xml" gives "/tmp/x/a.xml". Without a folder the output is
    // emptied too, so no earlier path survives in it.
    int GetUserDataPath(CKolvarString& out, const CKolvarString& fileName) override
    {
        if (userData.empty()) {
            out = CKolvarString();
            return 9;
        }
        out = CKolvarString((userData + "/" + Narrow(fileName)).c_str());
        return 1;
    }
};

// A widget that fills its screen rect with its id, logs its hooks as "<name>:<hook>" and can be told
// to fail its draw or update.
class CLogWidget : public CWidget {
public:
    // Not owned, and usually shared by several widgets so that the order of their hooks can be
    // checked. While it is null the widget logs nothing.
    std::vector<std::string>* log = nullptr;
    // Doubles as the fill colour, which is how a line in the context's log is traced back to its
    // widget.
    uint32_t id = 0;
    int drawResult = 1;
    int updateResult = 1;
    int pointerResult = 1;

    CWidget* CreateInstance() override { return new CLogWidget(); }
    // The cast allows a source that is a plain CWidget, from which only the base part is copied.
    // The three result fields are not copied, so a clone of a failing widget succeeds again.
    void CopyFrom(const CWidget* other) override
    {
        CWidget::CopyFrom(other);
        if (const CLogWidget* o = dynamic_cast<const CLogWidget*>(other)) {
            log = o->log;
            id = o->id;
        }
    }
    // Fills before answering, so a widget told to fail still leaves its own fill in the log. What
    // is missing after it shows where drawing stopped.
    int DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override
    {
        context->FillRect(id, &screenRect);
        return drawResult;
    }
    int UpdateSelf(float) override
    {
        Log("update");
        return updateResult;
    }
    // The same pointerResult answers down, move and up. The pointer's index is left out of the log
    // line.
    int OnPointerDown(int, int x, int y) override
    {
        Log("down " + std::to_string(x) + "," + std::to_string(y));
        return pointerResult;
    }
    int OnPointerMove(int, int x, int y) override
    {
        Log("move " + std::to_string(x) + "," + std::to_string(y));
        return pointerResult;
    }
    int OnPointerUp(int, int x, int y) override
    {
        Log("up " + std::to_string(x) + "," + std::to_string(y));
        return pointerResult;
    }
    int OnKeyDown(int key) override
    {
        Log("key " + std::to_string(key));
        return 1;
    }
    void OnFocusGained(CWidget* previous) override { Log("gained from " + NameOf(previous)); }
    void OnFocusLost(CWidget* next) override { Log("lost to " + NameOf(next)); }
    void OnRectChanged(const CKolvarRect& o, const CKolvarRect& n) override
    {
        Log("rect " + Rect(o) + "->" + Rect(n));
    }
    void OnLayoutInvalidated(CWidget* child, const CKolvarRect& rect) override
    {
        Log("invalidated by " + NameOf(child) + " " + Rect(rect));
    }
    void OnChildAdded(CWidget* child) override { Log("added " + NameOf(child)); }
    void OnChildRemoved(CWidget* child) override { Log("removed " + NameOf(child)); }

    // The name is read at the moment of logging, so lines written after a rename carry the new
    // name. A press at 5,6 on widget "a" gives "a:down 5,6".
    void Log(const std::string& what)
    {
        if (log)
            log->push_back(Narrow(GetName()) + ":" + what);
    }
    // Focus hooks may come with no other widget, so null is spelled out instead of being
    // dereferenced.
    static std::string NameOf(CWidget* w) { return w ? Narrow(w->GetName()) : "null"; }
};
