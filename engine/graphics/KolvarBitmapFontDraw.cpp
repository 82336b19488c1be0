// Bitmap fonts: the line layout both drawing paths share, the GL glyph batches and the software
// draw into a surface's pixels.
#include "KolvarBitmapFont.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "Kolvar3DProgram.h"
#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarGraphicsProvider.h"
#include "KolvarSurface.h"

namespace {

// Layout runs in 64 bits and is cut to ints where it meets the drawing interface.
int ClampToInt(long long value)
{
    // The low end is -2147483647, one above the smallest int, so the range is symmetric and
    // negating a clamped value cannot overflow.
    return value < -2147483647LL ? -2147483647 : value > 2147483647LL ? 2147483647 : static_cast<int>(value);
}

CKolvarRect Intersect(const CKolvarRect& a, const CKolvarRect& b)
{
    CKolvarRect r;
    r.Set(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
          a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
    return r;
}

// Writes and blends one colour into one pixel of a locked buffer, in the buffer's own format.
class CPixelWriter {
public:
    // Both tables are borrowed, so they must outlive the writer. The palette is used for reading
    // pixels back and the lookup for writing them, which is why a format may need one without the
    // other.
    CPixelWriter(int format, const uint32_t* palette, const uint8_t* lookup)
        : m_format(format), m_palette(palette), m_lookup(lookup)
    {
    }

    bool CanDraw() const
    {
        // The range test relies on the order of the format constants. RGB888 lies inside that
        // range but Put and Get have no case for it, so it is refused here. PAL8 needs the lookup
        // to write; a missing palette only makes Get return black.
        return m_format == KE_PIXELFORMAT_PAL8 ? m_lookup != nullptr
                                               : m_format >= KE_PIXELFORMAT_RGB444 &&
                                                     m_format <= KE_PIXELFORMAT_RGBA8888 &&
                                                     m_format != KE_PIXELFORMAT_RGB888;
    }

    // Takes 0xRRGGBB and ignores the top byte. Each channel is cut to its leading bits, not
    // rounded: 0xFF8040 becomes 0xFC08 in RGB565 and lookup index 0xF84 in PAL8, so the lookup
    // must hold 4096 entries.
    void Put(uint8_t* p, uint32_t rgb) const
    {
        const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
        switch (m_format) {
        case KE_PIXELFORMAT_PAL8:
            *p = m_lookup[(r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)];
            break;
        case KE_PIXELFORMAT_RGB444:
            Store16(p, (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
            break;
        case KE_PIXELFORMAT_RGB555:
            Store16(p, (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            break;
        case KE_PIXELFORMAT_RGB565:
            Store16(p, (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
            break;
        // The mask decides what survives of the old top byte: 0xFF000000 keeps the destination's
        // alpha, 0 clears it.
        case KE_PIXELFORMAT_ARGB8888: {
            const uint32_t word = (Load32(p) & m_keepAlpha) | (rgb & 0xFFFFFF);
            Store32(p, word);
            break;
        }
        // This format is addressed byte by byte, red first, so leaving alpha alone simply means
        // not writing the fourth byte.
        case KE_PIXELFORMAT_RGBA8888:
            p[0] = static_cast<uint8_t>(r);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(b);
            if (!m_keepAlpha)
                p[3] = 0;
            break;
        default:
            break;
        }
    }

    // The inverse of Put, giving 0xRRGGBB with a zero top byte so blending can work on 8-bit
    // channels whatever the format.
    uint32_t Get(const uint8_t* p) const
    {
        uint32_t v;
        switch (m_format) {
        case KE_PIXELFORMAT_PAL8:
            return m_palette ? m_palette[*p] & 0xFFFFFF : 0;
        case KE_PIXELFORMAT_RGB444:
            v = Load16(p);
            // Multiplying by 17 repeats the four bits in both halves of the byte: 0xA becomes 0xAA
            // and 0xF becomes 0xFF, so full intensity stays full.
            return ((v >> 8 & 0xF) * 17) << 16 | ((v >> 4 & 0xF) * 17) << 8 | (v & 0xF) * 17;
        case KE_PIXELFORMAT_RGB555:
            v = Load16(p);
            return Expand5(v >> 10) << 16 | Expand5(v >> 5) << 8 | Expand5(v);
        case KE_PIXELFORMAT_RGB565:
            v = Load16(p);
            return Expand5(v >> 11) << 16 | Expand6(v >> 5) << 8 | Expand5(v);
        case KE_PIXELFORMAT_ARGB8888:
            return Load32(p) & 0xFFFFFF;
        case KE_PIXELFORMAT_RGBA8888:
            return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        default:
            return 0;
        }
    }

    // Written pixels get alpha 0; blended ones keep the destination's.
    void SetBlending(bool blending) { m_keepAlpha = blending ? 0xFF000000u : 0u; }

private:
    // The top bits are copied into the gap left by the shift, so 31 gives 255 and not 248, and 16
    // gives 132. Masking inside lets callers pass the shifted pixel with higher bits still set.
    static uint32_t Expand5(uint32_t v) { return (v & 0x1F) << 3 | (v & 0x1F) >> 2; }
    static uint32_t Expand6(uint32_t v) { return (v & 0x3F) << 2 | (v & 0x3F) >> 4; }
    // Pixels are put together from bytes, low byte first, so the result depends neither on the
    // host's byte order nor on the alignment of the row.
    static uint32_t Load16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
    static void Store16(uint8_t* p, uint32_t v)
    {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
    static uint32_t Load32(const uint8_t* p)
    {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    static void Store32(uint8_t* p, uint32_t v)
    {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }

    int m_format;
    const uint32_t* m_palette;
    const uint8_t* m_lookup;
    uint32_t m_keepAlpha = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Entry points

void CKolvarBitmapFont::DrawText(const CKolvarRect& rect, IKolvarGraphicsContext* context,
                                 const CKolvarString& text, uint32_t argb, uint32_t flags,
                                 CKolvarGlyphBatch* batch)
{
    if (!context || text.GetLength() == 0)
        return;
    const CKolvarRect& clip = context->GetClipRect();
    // The comparison is strict, so a rectangle that only touches the clip still goes on. On this
    // exit the caller's batch is left exactly as it was.
    if (rect.right < clip.left || rect.left > clip.right || rect.bottom < clip.top ||
        rect.top > clip.bottom)
        return;
    const int type = context->GetContextType();
    // A kept layout of this very draw is drawn as it stands (its text was no Pango text).
    if (batch && batch->keep && (type == 1 || type == 2) && IsLaidOutFor(*batch, rect, context, text, argb, flags)) {
        // The clip is not part of the layout key, so it is worked out afresh here. A draw under a
        // moved clip can then reuse the same vertices.
        batch->clip = Intersect(rect, clip);
        FlushGlyphBatch(batch);
        return;
    }
    // Text above Latin-1 belongs to the Pango path, which draws it whole.
    if (NeedsPango(text)) {
        CKolvarRect area = rect;
        DrawTextPango(context, area, text, argb, flags);
        return;
    }
    // Serves callers that pass no batch. Both drawing paths flush what they laid out before they
    // return, so nothing needs the local one after this call.
    CKolvarGlyphBatch local;
    CKolvarGlyphBatch* use = batch ? batch : &local;
    if (type == KE_CONTEXT_SOFTWARE)
        DrawTextBlit(rect, context, text, argb, flags, use);
    else if (type == 1 || type == 2)
        DrawTextBatched(rect, context, text, argb, flags, use);
}

void CKolvarBitmapFont::DrawTextUnit(const CKolvarRectF& unitRect, IKolvarGraphicsContext* context,
                                     const CKolvarString& text, uint32_t argb, uint32_t flags,
                                     CKolvarGlyphBatch* batch)
{
    if (!context || text.GetLength() == 0)
        return;
    CKolvarRect rect;
    // Each edge is converted by itself rather than a position and a size, so rectangles sharing a
    // unit edge also share the pixel edge.
    rect.Set(context->ToPixelX(unitRect.left), context->ToPixelY(unitRect.top),
             context->ToPixelX(unitRect.right), context->ToPixelY(unitRect.bottom));
    DrawText(rect, context, text, argb, flags, batch);
}

void CKolvarBitmapFont::DrawTextAt(int x, int y, IKolvarGraphicsContext* context,
                                   const CKolvarString& text, uint32_t argb, uint32_t flags,
                                   CKolvarGlyphBatch* batch)
{
    if (!context)
        return;
    CKolvarRect rect;
    // The last two values are the context's far edges, not a size. With x 100 on a context 800
    // wide the rectangle runs from 100 to 800, so centred text is centred around 450, not around
    // x.
    rect.Set(x, y, context->GetWidth(), context->GetHeight());
    DrawText(rect, context, text, argb, flags, batch);
}

void CKolvarBitmapFont::DrawTextAtUnit(const CKolvarVector2& unitPoint, IKolvarGraphicsContext* context,
                                       const CKolvarString& text, uint32_t argb, uint32_t flags,
                                       CKolvarGlyphBatch* batch)
{
    if (!context)
        return;
    DrawTextAt(context->ToPixelX(unitPoint.x), context->ToPixelY(unitPoint.y), context, text, argb,
               flags, batch);
}

// ---------------------------------------------------------------------------------------------
// Layout

int CKolvarBitmapFont::LineStartX(const CKolvarRect& rect, const CKolvarString& line, uint32_t flags)
{
    // Only the tag flag affects how wide the line is measured; the alignment flags are dealt with
    // here.
    const uint32_t widthFlags = flags & KE_TEXT_NO_COLOR_TAGS;
    long long x = rect.left;
    if (flags & KE_TEXT_RIGHT)
        x = static_cast<long long>(rect.right) - GetTextWidth(line, widthFlags);
    if (flags & KE_BLT_CENTER_X)
        x = rect.left + (static_cast<long long>(rect.right) - rect.left) / 2 -
            static_cast<long long>(GetTextWidth(line, widthFlags)) / 2;
    return ClampToInt(x);
}

int CKolvarBitmapFont::LayoutTop(const CKolvarRect& rect, uint32_t flags, const CKolvarString& text)
{
    if (!(flags & KE_BLT_CENTER_Y))
        return rect.top;
    const long long height = static_cast<long long>(rect.bottom) - rect.top;
    // Without wrapping the height of one scaled line is centred, with no measuring. A rectangle
    // from 0 to 100 and a line height of 20 at scale 1 give 50 - 10 = 40.
    if (!(flags & KE_TEXT_WRAP))
        return ClampToInt(rect.top + height / 2 - KE_TruncateToInt(static_cast<float>(m_lineHeight) * m_scale) / 2);
    // Only left, top and right are given to the measurement; the bottom starts at 0 and is read
    // back afterwards as the text's lower edge.
    CKolvarRect measured;
    measured.Set(rect.left, rect.top, rect.right, 0);
    MeasureText(measured, text);
    return ClampToInt(rect.top + height / 2 - (static_cast<long long>(measured.bottom) - measured.top) / 2);
}

// ---------------------------------------------------------------------------------------------
// Kept layouts

bool CKolvarBitmapFont::IsLaidOutFor(const CKolvarGlyphBatch& batch, const CKolvarRect& rect,
                                     const IKolvarGraphicsContext* context, const CKolvarString& text,
                                     uint32_t argb, uint32_t flags) const
{
    // Everything that shapes the vertices has to match exactly, the scale included. The context's
    // size counts because glyph offsets are stored in units relative to it. The cheap fields come
    // first so that the text is compared only when all else agrees.
    const CKolvarGlyphLayoutKey& key = batch.laidOut;
    if (key.fontStamp != m_stamp || key.context != context || key.argb != argb || key.flags != flags ||
        key.scale != m_scale || key.rect.left != rect.left || key.rect.top != rect.top ||
        key.rect.right != rect.right || key.rect.bottom != rect.bottom ||
        key.contextWidth != context->GetWidth() || key.contextHeight != context->GetHeight())
        return false;
    // Lengths are compared before the memory, so memcmp does not read past the end of the shorter
    // text.
    const int length = text.GetLength();
    return key.text.GetLength() == length &&
           std::memcmp(key.text.GetBuffer(), text.GetBuffer(), sizeof(char16_t) * static_cast<size_t>(length)) == 0;
}

void CKolvarBitmapFont::KeepLayout(CKolvarGlyphBatch* batch, const CKolvarRect& rect, const CKolvarString& text) const
{
    // Context, colour and flags are read from the batch, so the caller must have stored them there
    // for this draw before calling.
    CKolvarGlyphLayoutKey& key = batch->laidOut;
    key.context = batch->context;
    key.contextWidth = batch->context->GetWidth();
    key.contextHeight = batch->context->GetHeight();
    key.rect = rect;
    key.argb = batch->colour;
    key.flags = batch->flags;
    key.scale = m_scale;
    key.text = text;
    // Kept items live as long as their owner: the room of a full run is given back.
    for (int n = 0; n < batch->items.count; ++n) {
        CKolvarGlyphBatchItem* item = batch->GetItem(n);
        // An item without quads keeps room for one, because realloc with size zero may free the
        // block. A run of 12 quads shrinks to 1152 bytes of vertices and 144 of indices.
        const size_t quads = static_cast<size_t>(item->quadCount > 0 ? item->quadCount : 1);
        // A failed realloc leaves the old block valid, so the pointer is replaced only on success.
        // After this the buffers are full and no glyph may be added to the item.
        if (float* v = static_cast<float*>(std::realloc(item->vertices, sizeof(float) * 24 * quads)))
            item->vertices = v;
        if (uint16_t* idx = static_cast<uint16_t*>(std::realloc(item->indices, sizeof(uint16_t) * 6 * quads)))
            item->indices = idx;
    }
    key.fontStamp = m_stamp;
}

// ---------------------------------------------------------------------------------------------
// GL path

void CKolvarBitmapFont::DrawTextBatched(const CKolvarRect& rect, IKolvarGraphicsContext* context,
                                        const CKolvarString& text, uint32_t argb, uint32_t flags,
                                        CKolvarGlyphBatch* batch)
{
    // These are stored before any early return, since both the flush and KeepLayout read them from
    // the batch and not from their arguments.
    batch->context = context;
    batch->colour = argb;
    batch->flags = flags;
    // Items of the previous draw go first, so an early return below leaves nothing old to be
    // flushed.
    batch->DeleteItems();
    if (m_pages.count == 0 || (argb >> 24) == 0 || !m_vertexData)
        return;
    batch->clip = Intersect(rect, context->GetClipRect());

    CKolvarString wrapped, line;
    WrapText(text, wrapped, rect, flags);
    ExtractLine(wrapped, 0, line);
    // Cut to whole pixels once and then added per line, so all lines are equally far apart: height
    // 15 at scale 1.5 gives 22, not 22 and 23 in turn.
    const int lineStep = KE_TruncateToInt(static_cast<float>(m_lineHeight) * m_scale);
    long long y = LayoutTop(rect, flags, text);
    long long pen = static_cast<long long>(LineStartX(rect, line, flags)) -
                    KE_TruncateToInt(FirstXOffset(wrapped, flags) * m_scale);
    uint32_t colour = argb;
    // The item now being filled, owned by the batch once appended. Null means that the next
    // visible glyph has to start a new one.
    CKolvarGlyphBatchItem* run = nullptr;
    bool complete = true;

    const int length = wrapped.GetLength();
    const char16_t* units = wrapped.GetBuffer();
    for (int i = 0; i < length; ++i) {
        uint32_t tagColour = 0;
        // Colour is a uniform set per item, so a tag has to close the run. The new item is made
        // only when a glyph arrives, so tags in a row leave no empty items behind.
        if (SkipTag(wrapped, i, flags, &tagColour)) {
            run = nullptr;
            colour = tagColour;
            i += KE_COLOR_TAG_LENGTH;
            continue;
        }
        if (units[i] == '\r' || units[i] == '\n') {
            y += lineStep;
            ExtractLine(wrapped, i + 1, line);
            pen = LineStartX(rect, line, flags);
            continue;
        }
        // A character the font lacks is dropped without moving the pen.
        const CKolvarGlyph* g = FindGlyph(units[i]);
        if (!g)
            continue;
        const unsigned int texture = GetPage(g->page)->texture;
        // One item is one draw call with one texture, and its buffers have room for
        // KE_GLYPH_BATCH_QUADS quads. A change of page or a full run therefore starts another item
        // in the same colour.
        if (run && (run->texture != texture || run->quadCount == KE_GLYPH_BATCH_QUADS))
            run = nullptr;
        if (!run) {
            // Cleared before the allocations and set again only once the item is in the batch, so
            // both breaks below leave it false and the partial layout is not kept.
            complete = false;
            run = new (std::nothrow) CKolvarGlyphBatchItem();
            if (!run)
                break;
            run->vertices = static_cast<float*>(std::malloc(sizeof(float) * KE_GLYPH_BATCH_QUADS * 24));
            run->indices = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * KE_GLYPH_BATCH_QUADS * 6));
            const int before = batch->items.count;
            // An unchanged count is taken as a failed append. The batch does not own the item
            // then, so it is deleted here.
            if (!run->vertices || !run->indices || batch->items.Append(run) == before) {
                delete run;
                break;
            }
            complete = true;
            run->colour = colour;
            run->texture = texture;
        }
        // Maps units running from 0 to 1 onto GL's -1 to 1: a pen at a quarter of the width lands
        // at -0.5. The glyph's offset is scaled after conversion, so its fraction of a pixel is
        // kept.
        const float ox =
            2.0f * (context->ToUnitX(ClampToInt(pen)) + context->ToUnitX(g->xoffset) * m_scale) - 1.0f;
        // Y is flipped because layout counts downwards and GL upwards: a quarter of the way down
        // becomes 0.5.
        const float oy =
            1.0f - 2.0f * (context->ToUnitY(ClampToInt(y)) + context->ToUnitY(g->yoffset) * m_scale);
        // The font's table holds 16 floats per glyph, four for each corner. The loop copies them
        // and adds the glyph's offset to every corner, giving 6 floats per corner and 24 per quad.
        const float* quad = m_vertexData + 16 * g->index;
        const int k = run->quadCount;
        float* v = run->vertices + 24 * k;
        for (int corner = 0; corner < 4; ++corner) {
            v[6 * corner + 0] = quad[4 * corner + 0];
            v[6 * corner + 1] = quad[4 * corner + 1];
            v[6 * corner + 2] = quad[4 * corner + 2];
            v[6 * corner + 3] = quad[4 * corner + 3];
            v[6 * corner + 4] = ox;
            v[6 * corner + 5] = oy;
        }
        uint16_t* idx = run->indices + 6 * k;
        // Two triangles share the diagonal from corner 0 to corner 2. Quad 2 starts at vertex 8
        // and gets 8, 9, 10 and 8, 10, 11. Indices are 16 bits wide, so four times the quads of a
        // run must fit in them.
        const uint16_t base = static_cast<uint16_t>(4 * k);
        idx[0] = base;
        idx[1] = base + 1;
        idx[2] = base + 2;
        idx[3] = base;
        idx[4] = base + 2;
        idx[5] = base + 3;
        run->quadCount = k + 1;
        // The scaled advance is truncated per glyph, keeping the pen on whole pixels: 7 at scale
        // 1.5 moves it 10.
        pen += KE_TruncateToInt(g->xadvance * m_scale);
    }
    // A layout cut short by memory is drawn as far as it got and laid out again next time.
    if (batch->keep && complete)
        KeepLayout(batch, rect, text);
    FlushGlyphBatch(batch);
}

// Sets up GL state once so that several draws can follow before EndGlyphBatch. Until a glyph
// program has been chosen, which the first GL flush does, this returns without marking a batch
// active and the flush opens its own.
void CKolvarBitmapFont::BeginGlyphBatch(IKolvarGraphicsContext* context)
{
    CKolvarGraphicsExt_GLES2* ext = m_application ? m_application->GetGraphicsExt() : nullptr;
    if (!ext || !m_glyphProgram)
        return;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Source factor GL_ONE expects colours already multiplied by alpha, which is how
    // FlushGlyphBatchGL sets the colour uniform. Changing one without the other would make
    // translucent text too bright or too dark.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The program must be current before the scale is set, as glUniform2f acts on the bound
    // program.
    ext->BindProgram(m_glyphProgram, nullptr);
    // Vertices and indices are drawn from client memory. With a buffer still bound, GL would read
    // those pointers as offsets into it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const CGlyphLocations& at = GlyphLocations();
    // A location of -1 means the program has no such input. The scale is sent only here, so a
    // change of m_scale inside an open batch does not reach the shader's glyph size.
    if (at.scale >= 0)
        glUniform2f(at.scale, context->ToUnitX(1) * m_scale, context->ToUnitY(1) * m_scale);
    for (const int location : {at.position, at.uv, at.offset})
        if (location >= 0)
            glEnableVertexAttribArray(static_cast<GLuint>(location));
    glActiveTexture(GL_TEXTURE0);
    // The attribute arrays and the active unit changed behind the screen's back.
    CKolvarGraphicsExt_GLES2::ForgetBindings();
    m_glyphBatchActive = true;
}

void CKolvarBitmapFont::EndGlyphBatch()
{
    // Makes a call without a matching begin harmless, including one after a begin that gave up
    // early.
    if (!m_glyphBatchActive)
        return;
    // Sets fixed values, not those found at the beginning: blending off, depth test and depth
    // writes on.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    if (m_glyphProgram) {
        const CGlyphLocations& at = GlyphLocations();
        for (const int location : {at.position, at.uv, at.offset})
            if (location >= 0)
                glDisableVertexAttribArray(static_cast<GLuint>(location));
    }
    m_glyphBatchActive = false;
}

const CKolvarBitmapFont::CGlyphLocations& CKolvarBitmapFont::GlyphLocations()
{
    CGlyphLocations& at = m_glyphLocations;
    // Locations are asked for once and cached. The GL name is compared as well as the object,
    // since an object that has been linked anew under another name may have other locations.
    // m_glyphProgram must not be null here.
    if (at.program == m_glyphProgram && at.name == m_glyphProgram->GetProgram())
        return at;
    at.program = m_glyphProgram;
    at.name = m_glyphProgram->GetProgram();
    // In the order a batch first needs them, so a first draw asks GL as it always has.
    at.scale = m_glyphProgram->GetUniformLocation(CKolvarString("scale"));
    at.position = m_glyphProgram->GetAttribLocation(CKolvarString("position"));
    at.uv = m_glyphProgram->GetAttribLocation(CKolvarString("uv"));
    at.offset = m_glyphProgram->GetAttribLocation(CKolvarString("offset"));
    at.colour = m_glyphProgram->GetUniformLocation(CKolvarString("color"));
    return at;
}

void CKolvarBitmapFont::FlushGlyphBatch(CKolvarGlyphBatch* batch)
{
    if (!batch || !batch->context || batch->items.count == 0)
        return;
    const int type = batch->context->GetContextType();
    if (type == KE_CONTEXT_SOFTWARE)
        FlushGlyphBatchSoftware(batch);
    else if (type == 1 || type == 2)
        FlushGlyphBatchGL(batch);
}

void CKolvarBitmapFont::FlushGlyphBatchGL(CKolvarGlyphBatch* batch)
{
    CKolvarGraphicsExt_GLES2* ext = m_application ? m_application->GetGraphicsExt() : nullptr;
    if (!ext)
        return;
    // Chosen at the first flush and then kept, because the load flags decide whether glyphs carry
    // their own colours.
    if (!m_glyphProgram)
        m_glyphProgram = (m_loadFlags & KE_FONT_KEEP_COLOR) ? ext->GetColorGlyphProgram()
                                                            : ext->GetGlyphProgram();
    if (!m_glyphProgram)
        return;
    bool began = false;
    // A batch the caller opened is left open for its next draw; only one begun here is ended
    // below.
    if (!m_glyphBatchActive) {
        BeginGlyphBatch(batch->context);
        began = true;
    }
    // A copy, since the clip is replaced on the next line and has to be put back after drawing.
    const CKolvarRect saved = ext->GetClipRect();
    ext->SetClipRect(&batch->clip);

    const CGlyphLocations& at = GlyphLocations();
    const int position = at.position, uv = at.uv, offset = at.offset, colourUniform = at.colour;
    // The uniform is set for the first item whatever its colour: other draws share the program.
    uint32_t previous = 0;
    for (int n = 0; n < batch->items.count; ++n) {
        const CKolvarGlyphBatchItem* item = batch->GetItem(n);
        if (item->quadCount <= 0 || !item->vertices || !item->indices)
            continue;
        ext->BindTexture(GL_TEXTURE0, item->texture);
        // The three attributes are interleaved with a stride of 24 bytes, or 6 floats: position at
        // float 0, uv at 2 and offset at 4. This must match the order in which DrawTextBatched
        // writes each corner.
        if (position >= 0)
            glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, 24, item->vertices);
        if (uv >= 0)
            glVertexAttribPointer(static_cast<GLuint>(uv), 2, GL_FLOAT, GL_FALSE, 24, item->vertices + 2);
        if (offset >= 0)
            glVertexAttribPointer(static_cast<GLuint>(offset), 2, GL_FLOAT, GL_FALSE, 24, item->vertices + 4);
        if ((n == 0 || item->colour != previous) && colourUniform >= 0) {
            const float a = (item->colour >> 24) / 255.0f;
            const float r = ((item->colour >> 16) & 0xFF) / 255.0f;
            const float g = ((item->colour >> 8) & 0xFF) / 255.0f;
            const float b = (item->colour & 0xFF) / 255.0f;
            // The channels are multiplied by alpha to suit the blend function. 0x80FF0000 gives
            // alpha 128 / 255, about 0.5, and the same 0.5 for red.
            glUniform4f(colourUniform, r * a, g * a, b * a, a);
        }
        previous = item->colour;
        glDrawElements(GL_TRIANGLES, 6 * item->quadCount, GL_UNSIGNED_SHORT, item->indices);
    }
    ext->SetClipRect(&saved);
    if (began)
        EndGlyphBatch();
}

// ---------------------------------------------------------------------------------------------
// Software path

void CKolvarBitmapFont::DrawTextBlit(const CKolvarRect& rect, IKolvarGraphicsContext* context,
                                     const CKolvarString& text, uint32_t argb, uint32_t flags,
                                     CKolvarGlyphBatch* batch)
{
    batch->context = context;
    batch->colour = argb;
    batch->flags = flags;
    batch->clip = Intersect(rect, context->GetClipRect());
    batch->DeleteItems();
    if (m_pages.count == 0)
        return;
    const bool noClip = (flags & KE_BLT_NOCLIP) != 0;
    if (!noClip && (batch->clip.bottom <= rect.top || batch->clip.right <= rect.left))
        return;
    // Without clipping glyphs are still kept inside the surface's pixels.
    CKolvarRect bounds;
    // The bounds replace the clip for trimming glyphs below, so the flush needs no clip test per
    // pixel.
    if (noClip)
        bounds.Set(0, 0, context->GetWidth(), context->GetHeight());
    else
        bounds = batch->clip;

    CKolvarString wrapped, line;
    WrapText(text, wrapped, rect, flags);
    ExtractLine(wrapped, 0, line);
    const int lineStep = KE_TruncateToInt(static_cast<float>(m_lineHeight) * m_scale);
    long long y = LayoutTop(rect, flags, text);
    long long pen = static_cast<long long>(LineStartX(rect, line, flags)) - FirstXOffset(wrapped, flags);
    uint32_t colour = argb;

    const int length = wrapped.GetLength();
    const char16_t* units = wrapped.GetBuffer();
    for (int i = 0; i < length; ++i) {
        uint32_t tagColour = 0;
        if (SkipTag(wrapped, i, flags, &tagColour)) {
            colour = tagColour;
            i += KE_COLOR_TAG_LENGTH;
            continue;
        }
        if (units[i] == '\r' || units[i] == '\n') {
            y += lineStep;
            ExtractLine(wrapped, i + 1, line);
            pen = LineStartX(rect, line, flags);
            continue;
        }
        const CKolvarGlyph* g = FindGlyph(units[i]);
        if (!g)
            continue;
        const CKolvarFontPage* page = GetPage(g->page);
        long long gx = pen + g->xoffset, gy = y + g->yoffset;
        int w = g->width, h = g->height;
        // The pen moves before any test that can drop the glyph, so blanks and glyphs outside the
        // bounds still take up their width.
        pen += g->xadvance;
        if (!page->coverage || w <= 0 || h <= 0)
            continue;
        // Coverage is one byte per pixel, and the page's width is the distance between rows. The
        // pointer starts at the glyph's top left corner within the page.
        const uint8_t* coverage = page->coverage + static_cast<size_t>(g->y) * page->width + g->x;
        // Right and bottom are trimmed before left and top, because gx + w is only the glyph's
        // right edge while gx is untouched. At gx 95 with width 10 and a bound of 100, 5 columns
        // remain.
        if (gx + w > bounds.right)
            w = static_cast<int>(bounds.right - gx > 0 ? bounds.right - gx : 0);
        if (gy + h > bounds.bottom)
            h = static_cast<int>(bounds.bottom - gy > 0 ? bounds.bottom - gy : 0);
        if (w <= 0 || h <= 0 || gy + h <= bounds.top || gx + w <= bounds.left)
            continue;
        // The source moves along with the target: at gy -3 with a top of 0 and height 12, three
        // rows of coverage are skipped and 9 are left. The test above has made sure that something
        // remains.
        if (gy < bounds.top) {
            coverage += static_cast<size_t>(bounds.top - gy) * page->width;
            h -= bounds.top - gy;
            gy = bounds.top;
        }
        if (gx < bounds.left) {
            coverage += bounds.left - gx;
            w -= bounds.left - gx;
            gx = bounds.left;
        }
        // Here an item is a single trimmed glyph, so a colour tag needs no run to be closed and
        // each item just takes the current colour.
        CKolvarGlyphBatchItem* item = new (std::nothrow) CKolvarGlyphBatchItem();
        if (!item)
            break;
        item->glyph = g;
        item->colour = colour;
        // Points into the font page and is not a copy, so the page must stay loaded for as long as
        // the batch may be flushed.
        item->coverage = coverage;
        item->coveragePitch = page->width;
        item->x = static_cast<int>(gx);
        item->y = static_cast<int>(gy);
        item->width = w;
        item->height = h;
        const int before = batch->items.count;
        if (batch->items.Append(item) == before) {
            delete item;
            break;
        }
    }
    FlushGlyphBatch(batch);
}

void CKolvarBitmapFont::FlushGlyphBatchSoftware(CKolvarGlyphBatch* batch)
{
    IKolvarGraphicsContext* surface = batch->context;
    CKolvarSurfaceDesc desc;
    uint8_t* pixels = surface->Lock(&desc, 0);
    CPixelWriter writer(desc.pixelFormat, surface->GetPalette(), surface->GetPaletteLookup());
    // The writer only stores its arguments, so it may be built before the lock's result is
    // checked. This exit unlocks too, keeping every Lock paired.
    if (!pixels || !writer.CanDraw() || desc.bytesPerPixel <= 0) {
        surface->Unlock();
        return;
    }
    const bool blend = (batch->flags & KE_BLT_ALPHA) != 0;
    writer.SetBlending(blend);
    for (int n = 0; n < batch->items.count; ++n) {
        const CKolvarGlyphBatchItem* item = batch->GetItem(n);
        // The clip keeps items inside the surface; a caller's batch reused on another surface
        // must not write outside it either.
        if (item->x < 0 || item->y < 0 || item->x + item->width > desc.width ||
            item->y + item->height > desc.height)
            continue;
        const uint32_t alpha = item->colour >> 24;
        const uint32_t cr = item->colour >> 16 & 0xFF, cg = item->colour >> 8 & 0xFF, cb = item->colour & 0xFF;
        for (int row = 0; row < item->height; ++row) {
            const uint8_t* cov = item->coverage + static_cast<size_t>(row) * item->coveragePitch;
            uint8_t* p = pixels + static_cast<size_t>(item->y + row) * desc.pitch +
                         static_cast<size_t>(item->x) * desc.bytesPerPixel;
            for (int col = 0; col < item->width; ++col, p += desc.bytesPerPixel) {
                const uint32_t c = cov[col];
                // Pixels without coverage are left alone in both modes, so the text has no
                // background box.
                if (!c)
                    continue;
                // Without blending any coverage above zero paints the full colour, which gives
                // hard edges and ignores the colour's alpha.
                if (!blend) {
                    writer.Put(p, item->colour & 0xFFFFFF);
                    continue;
                }
                // Coverage times alpha is the weight out of 65536, at most 255 * 255 = 65025, so
                // the difference below never goes negative and each sum fits in 32 bits. Coverage
                // 128 at alpha 255 gives 32640; a channel of 200 over 0 then becomes 99.
                const uint32_t w = c * alpha;
                const uint32_t d = writer.Get(p);
                const uint32_t r = ((d >> 16 & 0xFF) * (65536 - w) + cr * w) >> 16;
                const uint32_t g = ((d >> 8 & 0xFF) * (65536 - w) + cg * w) >> 16;
                const uint32_t b = ((d & 0xFF) * (65536 - w) + cb * w) >> 16;
                writer.Put(p, r << 16 | g << 8 | b);
            }
        }
    }
    surface->Unlock();
}
