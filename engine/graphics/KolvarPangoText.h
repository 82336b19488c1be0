// CKolvarPangoText: the path of a bitmap font for texts with units above Latin-1: Pango lays them
// out, GDK renders them once into a cache surface of premultiplied images, image draws show them.
#pragma once

#include <cstdint>

#include "KolvarPtrArray.h"
#include "KolvarRect.h"
#include "KolvarString.h"

class CKolvarSurface;
class CKolvarSurfaceDesc;
class IKolvarGraphicsContext;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

// One rendered text: its area inside the cache surface and the colour it was rendered with. A text
// that cannot share the cache has a surface of its own; its area is then (0, 0, width, height) of the
// whole text, and a text taller than that surface keeps only a window of its rows, moved as the text
// scrolls.
class CKolvarTextCacheEntry {
public:
    CKolvarTextCacheEntry() : colour(0), surface(nullptr), windowTop(0), size(0), bold(0), flags(0)
    {
        area.Set(0, 0, 0, 0);
        fontName[0] = 0;
    }
    ~CKolvarTextCacheEntry();
    CKolvarTextCacheEntry(const CKolvarTextCacheEntry&) = delete;
    CKolvarTextCacheEntry& operator=(const CKolvarTextCacheEntry&) = delete;
    CKolvarString text;         // without colour tags
    CKolvarRect area;
    uint32_t colour;            // 0xAARRGGBB
    CKolvarSurface* surface;    // owned; null for a text inside the cache surface
    int windowTop;              // the text's row held in the own surface's first row
    // Font, pixel size, weight and flags it was laid out with, to move the window.
    char fontName[64];
    int size;
    int bold;
    uint32_t flags;
};

// One measured extent: what Pango answered for a text laid out in a rect of the given size.
struct CKolvarTextMeasure {
    CKolvarString text;   // without colour tags
    char fontName[64];
    int size, bold, width, height;
    uint32_t flags;       // the ones the extent depends on
    int w, h;
};

// Cache sides: the first surface, and the most it grows to, for displays below and from this side.
enum : int {
    KE_PANGO_LARGE_DISPLAY = 1101,
    KE_PANGO_CACHE_SMALL = 512,
    KE_PANGO_CACHE_LARGE = 1024,
    KE_PANGO_CACHE_LIMIT_SMALL = 1024,
    KE_PANGO_CACHE_LIMIT_LARGE = 2048,
    // Texts with surfaces of their own kept at once; the oldest goes first.
    KE_PANGO_OWN_SURFACES = 4,
    // Measured extents kept, the oldest going first.
    KE_PANGO_MEASURES = 64
};

class CKolvarPangoText {
public:
    CKolvarPangoText();
    ~CKolvarPangoText();

    CKolvarPangoText(const CKolvarPangoText&) = delete;
    CKolvarPangoText& operator=(const CKolvarPangoText&) = delete;

    // The font's description "bold" attribute: bold texts ask Pango for a smaller point size.
    void SetBold(int bold) { m_bold = bold; }
    int GetBold() const { return m_bold; }

    // Draws the text into context, or with KE_TEXT_MEASURE writes its extent into rect. display is
    // the application's graphics context, whose larger side chooses the cache sizes (null counts as
    // small). Draws and measures nothing while GDK has no display. Callers end their glyph batch
    // before a draw. Always 0.
    int DrawTextPango(IKolvarGraphicsContext* context, IKolvarGraphicsContext* display, CKolvarRect& rect,
                      const char* fontName, int size, const CKolvarString& text, uint32_t argb,
                      uint32_t flags);

    // A new layout on GDK's Pango context with the font "name [bold] points". 1; 3 without a
    // GDK display; 7 when Pango gives no layout.
    int CreatePangoLayout(const char* fontName, int size);
    // Lays the text out at the rect's width; rect gets the extent. Unchanged for an empty text, an
    // empty rect, a size of 2 or less, or no layout.
    void MeasurePango(CKolvarRect& rect, int size, const CKolvarString& text, uint32_t flags);
    // Renders the current layout's text, wrapped at the area's width, into the area of the cache
    // surface (the part of it inside the surface: an area starting above the surface's top shows
    // the text's later rows).
    void RenderPango(CKolvarSurface* cacheSurface, const CKolvarRect& area, int size,
                     const CKolvarString& text, uint32_t argb, uint32_t flags);
    // The text without "$COLOR=0x" and the eight units after it, wherever it occurs.
    static void StripColorTags(const CKolvarString& text, CKolvarString& out);
    // 1 when an entry serves the text (drawn, or with KE_TEXT_MEASURE its area in rect), else 0.
    int FindCachedText(IKolvarGraphicsContext* context, CKolvarRect& rect, const CKolvarString& text,
                       uint32_t argb, uint32_t flags);
    // Draws an entry aligned in rect; a windowed text first brings the part in view into its window.
    void DrawCachedText(IKolvarGraphicsContext* context, CKolvarTextCacheEntry* entry,
                        const CKolvarRect& rect, uint32_t flags);
    // Drops the entries inside the cache surface and makes a new, cleared one. 1, or 7 when it cannot
    // be made. Texts with surfaces of their own stay.
    int CreateTextCache(int width, int height);
    // Drops every entry, texts with surfaces of their own too, and clears the cache surface.
    void ClearTextCache();
    // Tints 32-bit pixels (formats 6 and 7) inside rect: alpha and each colour byte scaled by the
    // matching channel of argb.
    static void CopyPangoPixels(const CKolvarSurfaceDesc& desc, uint8_t* pixels, int pitch,
                                const CKolvarRect& rect, uint32_t argb);

    // Frees the entries, the cache surface, the layout and the Pango context.
    void Unload();
    // The cache surface's texture goes with the font's textures; its pixels stay.
    void ReleaseTextures();
    void ReloadTextures();

    // "name bold points" or "name points" (points = size × 0.73 bold, × 0.9 otherwise) into
    // buffer; returns the characters written.
    static int FormatFontDescription(char* buffer, int capacity, const char* fontName, int size,
                                     int bold);
    // UTF-8 for Pango: surrogate pairs joined, unpaired surrogates as U+FFFD, zero units left out.
    // Returns a malloc'ed, zero-terminated text (null when memory is short) and its length.
    static char* ToPangoUtf8(const CKolvarString& text, int* length);

    CKolvarSurface* GetCacheSurface() const { return m_cacheSurface; }
    int GetEntryCount() const { return m_textCache.count; }
    const CKolvarTextCacheEntry* GetEntry(int n) const
    {
        return static_cast<const CKolvarTextCacheEntry*>(m_textCache.data[n]);
    }
    PangoLayout* GetLayout() const { return m_layout; }
    int GetLayoutSize() const { return m_layoutSize; }
    // How many texts were rendered through GDK: what the cache saves.
    int GetRenderCount() const { return m_renderCount; }
    // How many texts were laid out by Pango to be measured: what the measure cache saves.
    int GetMeasureCount() const { return m_measureCount; }

private:
    void DeleteEntries();
    // The entries inside the cache surface only.
    void DeleteSharedEntries();
    void ClearSurface(CKolvarSurface* surface);
    // The first free grid position for a w × h area, false when the cache has none.
    bool FindFreeArea(int w, int h, int step, int* x, int* y) const;
    // Gives a text that cannot share the cache a surface of its own, at most limit on each side,
    // dropping the oldest such text when KE_PANGO_OWN_SURFACES are kept. Null when it cannot.
    CKolvarTextCacheEntry* AddOwnSurfaceEntry(int w, int h, int limit, const char* fontName, int size,
                                              const CKolvarString& text, uint32_t argb, uint32_t flags);
    // A text taller than its own surface: re-renders the window of rows around the part of it the
    // context's clip shows at top y, when that part lies outside the window held, in the font the
    // text was first laid out in (a later draw may name another: the cache knows texts by text).
    void MoveWindow(IKolvarGraphicsContext* context, CKolvarTextCacheEntry* entry, int y);
    void SetLayoutText(int width, const CKolvarString& text, uint32_t flags);
    // The extent of a text in a rect of the given size, from the measure cache or measured (and
    // kept); false when no layout can be made.
    bool MeasureCached(const char* fontName, int size, int width, int height, const CKolvarString& text,
                       uint32_t flags, int* w, int* h, bool* laidOut);
    void DeleteMeasures();

    CKolvarPtrArray m_textCache;      // CKolvarTextCacheEntry, owned
    CKolvarSurface* m_cacheSurface;   // owned
    PangoContext* m_pangoContext;     // owned reference
    PangoLayout* m_layout;            // owned reference
    int32_t m_layoutSize;
    int32_t m_bold;
    int32_t m_renderCount;
    int32_t m_measureCount;
    CKolvarPtrArray m_measures;       // CKolvarTextMeasure, owned, oldest first
};
