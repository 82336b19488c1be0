// CKolvarBitmapFont: a bitmap font from an AngelCode BMFont XML description and its page images,
// or the built-in default font; measures, wraps and draws 16-bit text with alignment flags and
// inline colour tags, as batched quads on the GLES2 screen or into the pixels of a software surface.
#pragma once

#include <cstdint>

#include "KolvarID.h"
#include "KolvarPangoText.h"
#include "KolvarPtrArray.h"
#include "KolvarRect.h"
#include "KolvarString.h"
#include "KolvarVector2.h"

class CKolvar3DProgram;
class CKolvarMediaPack;
class CKolvarSurface;
class CKolvarXMLDataNode;
class IKolvarGraphicsContext;
class IKolvarGraphicsProvider;

// Load flags: bit 0 keeps the pages' colours (RGBA textures, colour glyph program).
enum : int { KE_FONT_KEEP_COLOR = 0x1 };

// The most quads one GL item of a glyph batch holds.
enum : int { KE_GLYPH_BATCH_QUADS = 64 };

// The largest line height, and the largest offset or advance of a glyph (either sign), a
// description may give; advances beyond it are cut to it.
enum : int { KE_FONT_MAX_METRIC = 1024 };

// A colour tag is "$COLOR=0x" and eight hexadecimal digits AARRGGBB: KE_COLOR_TAG_UNITS in all.
enum : int { KE_COLOR_TAG_LENGTH = 16, KE_COLOR_TAG_UNITS = 17 };

struct CKolvarGlyph {
    int32_t id;        // character code
    int32_t x;         // rectangle on the page, pixels
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t xoffset;   // drawn relative to the pen and the line top
    int32_t yoffset;
    int32_t xadvance;
    int32_t page;
    int32_t reserved;
    int32_t index;     // position in the glyph table
};

class CKolvarFontPage {
public:
    CKolvarFontPage() : coverage(nullptr), width(0), height(0), image(nullptr), texture(0) {}

    CKolvarString fileName;
    uint8_t* coverage;        // width × height bytes; kept for software drawing
    int32_t width;
    int32_t height;
    CKolvarSurface* image;    // owned
    unsigned int texture;     // GL texture id, 0 without one
};

class CKolvarGlyphBatchItem {
public:
    CKolvarGlyphBatchItem();
    ~CKolvarGlyphBatchItem();

    CKolvarGlyphBatchItem(const CKolvarGlyphBatchItem&) = delete;
    CKolvarGlyphBatchItem& operator=(const CKolvarGlyphBatchItem&) = delete;

    // Software path: one clipped glyph and where its coverage starts.
    const CKolvarGlyph* glyph;
    uint32_t colour;
    const uint8_t* coverage;
    int coveragePitch;
    int x, y, width, height;
    // GL path: a run of quads of one page texture and one colour.
    int quadCount;
    unsigned int texture;
    float* vertices;     // KE_GLYPH_BATCH_QUADS × 4 vertices × (x, y, u, v, offset x, offset y)
    uint16_t* indices;   // KE_GLYPH_BATCH_QUADS × 6
};

// What the items of a kept batch were laid out for (see CKolvarGlyphBatch::keep).
struct CKolvarGlyphLayoutKey {
    CKolvarGlyphLayoutKey() { rect.Set(0, 0, 0, 0); }

    uint64_t fontStamp = 0;   // the font's state then; 0 while nothing is kept
    const IKolvarGraphicsContext* context = nullptr;
    int contextWidth = 0;
    int contextHeight = 0;
    CKolvarRect rect;
    uint32_t argb = 0;
    uint32_t flags = 0;
    float scale = 0.0f;
    CKolvarString text;
};

class CKolvarGlyphBatch {
public:
    CKolvarGlyphBatch();
    ~CKolvarGlyphBatch();

    CKolvarGlyphBatch(const CKolvarGlyphBatch&) = delete;
    CKolvarGlyphBatch& operator=(const CKolvarGlyphBatch&) = delete;

    // Also forgets what kept items were laid out for.
    void DeleteItems();
    CKolvarGlyphBatchItem* GetItem(int n) const
    {
        return static_cast<CKolvarGlyphBatchItem*>(items.data[n]);
    }

    IKolvarGraphicsContext* context;
    uint32_t colour;
    uint32_t flags;
    CKolvarRect clip;
    CKolvarPtrArray items;
    // Set by an owner that draws one text again and again (a label, every frame) on a GLES2
    // screen: the font lays the text out (wrapping, alignment, colour tags, the glyphs' quads)
    // only when the text, rectangle, colour, flags, context or its size, the font's scale or the
    // font itself (loaded again, its textures lost or rebuilt) differ from the last layout, and
    // otherwise draws the items kept from it. Off by default: each draw lays out anew.
    bool keep;
    CKolvarGlyphLayoutKey laidOut;
};

class CKolvarBitmapFont : public CKolvarID {
public:
    static CKolvarBitmapFont* New();

    CKolvarBitmapFont();
    // Frees only the storage of the two lists: owners Unload first.
    ~CKolvarBitmapFont() override;

    CKolvarBitmapFont(const CKolvarBitmapFont&) = delete;
    CKolvarBitmapFont& operator=(const CKolvarBitmapFont&) = delete;

    int LoadFromPack(IKolvarGraphicsProvider* application, CKolvarMediaPack* pack,
                     const CKolvarString& entryName, int flags);
    int LoadFromFile(IKolvarGraphicsProvider* application, const CKolvarString& path, int flags);
    int LoadDefault(IKolvarGraphicsProvider* application);
    void Unload();
    void ReleaseTextures();
    void ReloadTextures();

    void SetScale(float scale) { m_scale = scale; }
    float GetScale() const { return m_scale; }
    unsigned int GetLineHeight() const;
    const CKolvarGlyph* FindGlyph(int code) const;
    unsigned int GetTextWidth(const CKolvarString& text, uint32_t flags);
    void MeasureText(CKolvarRect& rect, const CKolvarString& text);

    void DrawText(const CKolvarRect& rect, IKolvarGraphicsContext* context, const CKolvarString& text,
                  uint32_t argb, uint32_t flags, CKolvarGlyphBatch* batch);
    void DrawTextUnit(const CKolvarRectF& unitRect, IKolvarGraphicsContext* context,
                      const CKolvarString& text, uint32_t argb, uint32_t flags,
                      CKolvarGlyphBatch* batch);
    void DrawTextAt(int x, int y, IKolvarGraphicsContext* context, const CKolvarString& text,
                    uint32_t argb, uint32_t flags, CKolvarGlyphBatch* batch);
    void DrawTextAtUnit(const CKolvarVector2& unitPoint, IKolvarGraphicsContext* context,
                        const CKolvarString& text, uint32_t argb, uint32_t flags,
                        CKolvarGlyphBatch* batch);

    // Reads a description tree into the line height, the bold flag, the page names and the glyph
    // table, then builds the code lookup. 1; 8 for a missing section or a line height outside
    // 1..KE_FONT_MAX_METRIC; 4 for a count below 1; 7 when memory is short. The table holds at
    // most the char elements present; a glyph on a page the description lacks is no glyph.
    int ParseDescription(const CKolvarXMLDataNode* root);

    // 16 when a whole "$COLOR=0x" opens the text at index (the hexadecimal digits after it, as
    // many of the eight as there are, go into colour when given), else 0.
    static int ParseColorTag(const CKolvarString& text, int index, uint32_t* colour);
    // The text without its colour tags (a cut-short tag at the end goes with the rest).
    static void StripColorTags(const CKolvarString& text, CKolvarString& out);
    static bool NeedsPango(const CKolvarString& text);
    void WrapText(const CKolvarString& text, CKolvarString& out, const CKolvarRect& rect,
                  uint32_t flags) const;
    // The line from start on (units below 32 skipped first) into out; returns the index after it.
    static int ExtractLine(const CKolvarString& text, int start, CKolvarString& out);

    int GetBold() const { return m_bold; }
    int GetGlyphCount() const { return m_glyphCount; }
    const CKolvarGlyph* GetGlyphs() const { return m_glyphs; }
    const CKolvarPtrArray& GetPages() const { return m_pages; }
    CKolvarFontPage* GetPage(int n) const { return static_cast<CKolvarFontPage*>(m_pages.data[n]); }
    const float* GetVertexData() const { return m_vertexData; }
    CKolvar3DProgram* GetGlyphProgram() const { return m_glyphProgram; }
    int GetLoadFlags() const { return m_loadFlags; }
    CKolvarPangoText& GetPangoText() { return m_pango; }

private:
    void BuildGlyphLookup();
    int BuildVertexData(int flags);
    int LoadPages(CKolvarMediaPack* pack, int flags);
    int CreatePageTexture(CKolvarSurface* surface, CKolvarFontPage* page, int flags);
    int LoadBody(IKolvarGraphicsProvider* application, CKolvarXMLDataNode* root, CKolvarMediaPack* pack,
                 const CKolvarString& name, int flags);
    void FreePages();
    // Cuts every glyph rectangle to its page once the page sizes are known.
    void ClampGlyphs();
    // True (and the tag's colour in *colour when given) when a tag starts at index and tags count.
    static bool SkipTag(const CKolvarString& text, int index, uint32_t flags, uint32_t* colour);
    int FirstXOffset(const CKolvarString& text, uint32_t flags) const;
    int LineStartX(const CKolvarRect& rect, const CKolvarString& line, uint32_t flags);
    int LayoutTop(const CKolvarRect& rect, uint32_t flags, const CKolvarString& text);
    void DrawTextBatched(const CKolvarRect& rect, IKolvarGraphicsContext* context,
                         const CKolvarString& text, uint32_t argb, uint32_t flags,
                         CKolvarGlyphBatch* batch);
    void DrawTextBlit(const CKolvarRect& rect, IKolvarGraphicsContext* context,
                      const CKolvarString& text, uint32_t argb, uint32_t flags,
                      CKolvarGlyphBatch* batch);
    void FlushGlyphBatch(CKolvarGlyphBatch* batch);
    void FlushGlyphBatchGL(CKolvarGlyphBatch* batch);
    void FlushGlyphBatchSoftware(CKolvarGlyphBatch* batch);
    void BeginGlyphBatch(IKolvarGraphicsContext* context);
    void EndGlyphBatch();

    // A new stamp: layouts kept in batches for the font as it was no longer match.
    void Restamp();
    // True when batch holds a complete layout of this very draw.
    bool IsLaidOutFor(const CKolvarGlyphBatch& batch, const CKolvarRect& rect, const IKolvarGraphicsContext* context,
                      const CKolvarString& text, uint32_t argb, uint32_t flags) const;
    void KeepLayout(CKolvarGlyphBatch* batch, const CKolvarRect& rect, const CKolvarString& text) const;

    // Where the glyph program takes its inputs. Every text draw needs all five, so they are asked
    // of the program once per build of it rather than by name on every draw; a rebuild after a
    // lost context gives the program a new GL name, and a new context gives the font a new one.
    struct CGlyphLocations {
        const CKolvar3DProgram* program = nullptr;   // the program they were asked of, not owned
        unsigned int name = 0;                       // its GL name then
        int position = -1;
        int uv = -1;
        int offset = -1;
        int scale = -1;
        int colour = -1;
    };
    // The locations of m_glyphProgram (which must be set), asked again when it changed.
    const CGlyphLocations& GlyphLocations();
    // Texts with units above Latin-1 (KolvarBitmapFontPango.cpp): "Arial" at the scaled line height.
    void DrawTextPango(IKolvarGraphicsContext* context, CKolvarRect& rect, const CKolvarString& text,
                       uint32_t argb, uint32_t flags);

    IKolvarGraphicsProvider* m_application;   // not owned
    CKolvarPtrArray m_pages;                  // CKolvarFontPage, owned
    int32_t m_bold;
    unsigned int m_lineHeight;
    int32_t m_glyphCount;
    CKolvarGlyph* m_glyphs;
    const CKolvarGlyph** m_lookup;            // 256 entries, null where there is no glyph
    bool m_glyphBatchActive;
    float* m_vertexData;                      // 16 floats per glyph, in table order
    float m_scale;
    CKolvar3DProgram* m_glyphProgram;
    CGlyphLocations m_glyphLocations;         // of m_glyphProgram, when its program and name match
    int32_t m_loadFlags;                      // kept so that reloading keeps the pages' colours
    uint64_t m_stamp;                         // unique to this font's glyphs, pages and textures
    CKolvarPangoText m_pango;                 // cache, cache surface and layout of the Pango path
};
