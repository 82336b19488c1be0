/*
 * Draws text by laying it out with Pango, rendering it white on black into a GDK pixmap and
 * turning the coverage read back into premultiplied pixels of a cached surface. A draw strips
 * colour tags, looks for a cached entry, and otherwise measures, finds a place, renders and blits.
 * Small texts share one cache surface, and very tall ones get a surface of their own that may hold
 * just a window of their rows. Layout calls share m_layout and m_bold, so CreatePangoLayout must
 * have run for the right font, size and weight before text is measured or rendered. Measurements
 * are kept in a separate list that outlives a flush of the rendered texts.
 */
#include "KolvarPangoText.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <pango/pango.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "KolvarGraphicsContext.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"

namespace {

const char16_t kColorTag[] = u"$COLOR=0x";
const int kColorTagPrefix = 9;   // "$COLOR=0x"
const int kColorTagUnits = 17;   // the prefix and eight digits

// Tests the prefix alone; the eight digits after it are not checked. The length test comes first
// so that the comparison stays inside the text.
bool StartsTag(const char16_t* units, int length, int i)
{
    if (length - i < kColorTagPrefix)
        return false;
    return std::memcmp(units + i, kColorTag, kColorTagPrefix * sizeof(char16_t)) == 0;
}

// Compares unit by unit, so texts that differ in case or composition are different. Two empty
// texts are equal without their buffers being touched.
bool SameText(const CKolvarString& a, const CKolvarString& b)
{
    const int length = a.GetLength();
    if (length != b.GetLength())
        return false;
    return length == 0 || std::memcmp(a.GetBuffer(), b.GetBuffer(), length * sizeof(char16_t)) == 0;
}

// Areas that touch count as overlapping.
bool Overlaps(const CKolvarRect& a, const CKolvarRect& b)
{
    // The comparisons include equality, which keeps a gap between neighbours in the cache: next to
    // an area whose right is 40, a new one may start at 41 but not at 40.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Pango widths are in 1/1024 pixel; a wider rect than Pango can express wraps at the widest it can.
int ToPangoWidth(int pixels)
{
    // The limit is 2147483647 / 1024 = 2097151 pixels. A width of 300 gives 307200, while 3000000
    // is cut to 2097151 first, as the product would overflow an int.
    if (pixels > INT_MAX / PANGO_SCALE)
        pixels = INT_MAX / PANGO_SCALE;
    return pixels * PANGO_SCALE;
}

// A missing display counts as side 0, so DrawTextPango then picks the small cache sizes.
int LargerSide(IKolvarGraphicsContext* display)
{
    return display ? std::max(display->GetWidth(), display->GetHeight()) : 0;
}

void DeleteSurface(CKolvarSurface* surface)
{
    if (surface) {
        surface->Release();
        delete surface;
    }
}

} // namespace

// An entry owns its surface. Shared entries have none and refer to an area of m_cacheSurface
// instead, so deleting them leaves that surface alone.
CKolvarTextCacheEntry::~CKolvarTextCacheEntry()
{
    DeleteSurface(surface);
}

// Nothing of GDK or Pango is touched here. The cache surface is made by the first draw and the
// context and layout when first needed, because they require an open display.
CKolvarPangoText::CKolvarPangoText()
    : m_cacheSurface(nullptr),
      m_pangoContext(nullptr),
      m_layout(nullptr),
      m_layoutSize(0),
      m_bold(0),
      m_renderCount(0),
      m_measureCount(0)
{
}

CKolvarPangoText::~CKolvarPangoText()
{
    Unload();
}

// Pango takes the size as part of the description string, and the factor depends on the weight:
// size 24 gives 24 * 0.9 = 21.6, cut to 21, or for bold 24 * 0.73 = 17.52, cut to 17.
int CKolvarPangoText::FormatFontDescription(char* buffer, int capacity, const char* fontName, int size,
                                            int bold)
{
    if (!buffer || capacity <= 0)
        return 0;
    if (!fontName)
        fontName = "";
    const int points = bold ? static_cast<int>(static_cast<float>(size) * 0.73f)
                            : static_cast<int>(static_cast<float>(size) * 0.9f);
    const int n = bold ? std::snprintf(buffer, capacity, "%s bold %d", fontName, points)
                       : std::snprintf(buffer, capacity, "%s %d", fontName, points);
    // snprintf returns the length the whole string would have had, so a cut string is reported
    // with the length really stored. An encoding error counts as 0.
    return std::min(std::max(n, 0), capacity - 1);
}

// Returns a malloc'd, zero-terminated string that the caller frees with std::free, or null with
// length 0 when memory is short. Zero units are dropped, so the terminator is the one zero byte in
// the result.
char* CKolvarPangoText::ToPangoUtf8(const CKolvarString& text, int* length)
{
    const int units = text.GetLength();
    const char16_t* src = text.GetBuffer();
    // Three bytes a unit at most: a pair of two units takes four.
    char* out = static_cast<char*>(std::malloc(static_cast<size_t>(units) * 3 + 1));
    if (!out) {
        if (length)
            *length = 0;
        return nullptr;
    }
    int n = 0;
    for (int i = 0; i < units; ++i) {
        uint32_t cp = src[i];
        if (cp == 0)
            continue;
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units && src[i + 1] >= 0xDC00 && src[i + 1] < 0xE000) {
            // Each half of the pair carries ten bits. 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600, written below as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00u);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            // Half a pair on its own has no valid UTF-8 form, so the replacement character stands
            // in for it and Pango still gets valid text.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out[n++] = static_cast<char>(cp);
        } else if (cp < 0x800) {
            out[n++] = static_cast<char>(0xC0 | (cp >> 6));
            out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out[n++] = static_cast<char>(0xE0 | (cp >> 12));
            out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out[n++] = static_cast<char>(0xF0 | (cp >> 18));
            out[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    out[n] = 0;
    if (length)
        *length = n;
    return out;
}

// Copies everything but the tags into a buffer as long as the input, which is enough because the
// text can just shrink. "$COLOR=0xFF00FF00Hi" skips 17 units and leaves "Hi". The result is
// assigned after the last read of the input, so text and out may be the same string. Out becomes
// empty for an empty text or when the buffer cannot be had.
void CKolvarPangoText::StripColorTags(const CKolvarString& text, CKolvarString& out)
{
    const int length = text.GetLength();
    const char16_t* units = text.GetBuffer();
    CKolvarString result;
    char16_t* dst = length > 0 ? result.Allocate(length + 1) : nullptr;
    if (!dst) {
        out = result;
        return;
    }
    int n = 0;
    for (int i = 0; i < length;) {
        if (StartsTag(units, length, i)) {
            i += kColorTagUnits;   // a tag cut short at the end goes with it
            continue;
        }
        dst[n++] = units[i++];
    }
    result.Resize(n);
    out = result;
}

// Replaces m_layout with one for this font, size and the current m_bold. The old layout goes
// first, so after a failure m_layout is null and MeasurePango and RenderPango do nothing.
int CKolvarPangoText::CreatePangoLayout(const char* fontName, int size)
{
    if (m_layout) {
        g_object_unref(m_layout);
        m_layout = nullptr;
    }
    // Without an open display there is no screen to take a Pango context from.
    if (!gdk_display_get_default())
        return KE_NOT_READY;
    // The context is our own reference, kept across layouts and given back in Unload.
    if (!m_pangoContext)
        m_pangoContext = gdk_pango_context_get();
    if (!m_pangoContext)
        return KE_NOT_READY;
    m_layout = pango_layout_new(m_pangoContext);
    if (!m_layout)
        return KE_OUT_OF_MEMORY;

    char description[160];
    FormatFontDescription(description, sizeof(description), fontName, size, m_bold);
    PangoFontDescription* font = pango_font_description_from_string(description);
    pango_layout_set_font_description(m_layout, font);
    // The layout keeps its own copy of the description, so this one can be freed at once.
    pango_font_description_free(font);
    m_layoutSize = size;
    return KE_OK;
}

// Needs a valid m_layout. Both measuring and rendering go through here, so that they break and
// align lines by the same rules. Centring wins when both alignment flags are set.
void CKolvarPangoText::SetLayoutText(int width, const CKolvarString& text, uint32_t flags)
{
    pango_layout_set_width(m_layout, ToPangoWidth(width));
    // Lines break between words and not inside them, so a word wider than the layout sticks out
    // and the measured width can exceed the one asked for.
    pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD);
    PangoAlignment alignment = PANGO_ALIGN_LEFT;
    if (flags & KE_BLT_CENTER_X)
        alignment = PANGO_ALIGN_CENTER;
    else if (flags & KE_TEXT_RIGHT)
        alignment = PANGO_ALIGN_RIGHT;
    pango_layout_set_alignment(m_layout, alignment);
    int length = 0;
    char* utf8 = ToPangoUtf8(text, &length);
    // Pango copies the text, so the buffer can be freed right after. A failed conversion lays out
    // an empty text rather than keeping the previous one.
    pango_layout_set_text(m_layout, utf8 ? utf8 : "", utf8 ? length : 0);
    std::free(utf8);
}

// Keeps the rect's left and top and moves right and bottom to the size of the text. When there is
// nothing to lay out, the rect stays as it came, and MeasureCached then reports the full width and
// height it was given.
void CKolvarPangoText::MeasurePango(CKolvarRect& rect, int size, const CKolvarString& text, uint32_t flags)
{
    const int width = rect.Width();
    if (!m_layout || text.GetLength() == 0 || width <= 0 || rect.Height() <= 0 || size <= 2)
        return;
    SetLayoutText(width, text, flags);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(m_layout, &w, &h);
    // A single long word can make w larger than the rect. With w 130 in a width of 100, the wrap
    // flag reports 100 and without it the result is 130.
    rect.right = rect.left + ((flags & KE_TEXT_WRAP) ? std::min(w, width) : w);
    rect.bottom = rect.top + h;
}

// Draws the current layout into area of the surface, replacing the pixels there, background
// included. The area may reach past the surface on any side. The layout must already be made for
// the wanted font and size, because size is used here just to refuse values up to 2.
void CKolvarPangoText::RenderPango(CKolvarSurface* cacheSurface, const CKolvarRect& area, int size,
                                   const CKolvarString& text, uint32_t argb, uint32_t flags)
{
    const int w = area.Width();
    const int h = area.Height();
    if (!cacheSurface || !m_layout || text.GetLength() == 0 || w <= 0 || h <= 0 || size <= 2)
        return;
    // Only what lies inside the surface is rendered: a text larger than the cache is cut off.
    const int left = std::max(area.left, 0);
    const int top = std::max(area.top, 0);
    const int right = std::min(area.right, cacheSurface->GetWidth());
    const int bottom = std::min(area.bottom, cacheSurface->GetHeight());
    const int format = cacheSurface->GetPixelFormat();
    // The pixels are written as four-byte words below, so other formats are refused.
    if (right <= left || bottom <= top ||
        (format != KE_PIXELFORMAT_ARGB8888 && format != KE_PIXELFORMAT_RGBA8888))
        return;
    // The pixmap holds the layout's columns up to the surface's right and its rows from the first
    // inside the surface.
    const int pw = right - area.left;
    const int ph = bottom - top;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    const int depth = XDefaultDepth(GDK_DISPLAY_XDISPLAY(display), 0);
    GdkColormap* colormap = gdk_colormap_get_system();   // GDK's own: never unreferenced here
    // GDK wants a drawable and its colormap to have the same depth, so on a mismatch nothing is
    // drawn.
    if (!colormap || gdk_visual_get_depth(gdk_colormap_get_visual(colormap)) != depth)
        return;

    GdkPixmap* pixmap = gdk_pixmap_new(nullptr, pw, ph, depth);
    if (!pixmap)
        return;
    // A pixmap made from a depth alone has no colormap, and the graphics context needs one to turn
    // the RGB colours into pixel values. It must therefore be set before gdk_gc_new.
    gdk_drawable_set_colormap(pixmap, colormap);
    GdkGC* gc = gdk_gc_new(pixmap);
    GdkColor black = {0, 0, 0, 0};
    GdkColor white = {0, 65535, 65535, 65535};
    gdk_gc_set_rgb_fg_color(gc, &black);
    // A new pixmap has undefined contents; the black fill makes every pixel without a glyph read
    // as coverage 0.
    gdk_draw_rectangle(pixmap, gc, TRUE, 0, 0, pw, ph);

    PangoRenderer* renderer = gdk_pango_renderer_get_default(gdk_drawable_get_screen(pixmap));
    GdkPangoRenderer* gdkRenderer = GDK_PANGO_RENDERER(renderer);
    gdk_pango_renderer_set_drawable(gdkRenderer, pixmap);
    gdk_pango_renderer_set_gc(gdkRenderer, gc);
    // The text is drawn white on black whatever its real colour, so that each channel read back is
    // the glyph's coverage. The colour comes in through the table further down.
    gdk_pango_renderer_set_override_color(gdkRenderer, PANGO_RENDER_PART_FOREGROUND, &white);
    gdk_pango_renderer_set_override_color(gdkRenderer, PANGO_RENDER_PART_BACKGROUND, &black);
    // The layout is now as wide as the area, which is the measured text and not the caller's rect.
    // Aligned lines thus sit within the text's own box, and DrawCachedText places that box in the
    // rect.
    SetLayoutText(w, text, flags);
    // The offset is zero or negative and scrolls hidden rows out above the pixmap. With area.top
    // -300 the first surface row shows row 300 of the layout.
    pango_renderer_draw_layout(renderer, m_layout, 0, (area.top - top) * PANGO_SCALE);
    // The renderer is shared by the screen: it must not keep pointing at a pixmap that goes away.
    gdk_pango_renderer_set_override_color(gdkRenderer, PANGO_RENDER_PART_FOREGROUND, nullptr);
    gdk_pango_renderer_set_override_color(gdkRenderer, PANGO_RENDER_PART_BACKGROUND, nullptr);
    gdk_pango_renderer_set_drawable(gdkRenderer, nullptr);
    gdk_pango_renderer_set_gc(gdkRenderer, nullptr);

    CKolvarSurfaceDesc desc;
    uint8_t* pixels = cacheSurface->Lock(&desc, 0);
    GdkImage* image = gdk_drawable_get_image(pixmap, 0, 0, pw, ph);
    if (pixels && image) {
        // One premultiplied pixel per coverage value, so the rows are converted by lookup.
        const uint32_t alpha = argb >> 24;
        const uint32_t red = (argb >> 16) & 0xFF;
        const uint32_t green = (argb >> 8) & 0xFF;
        const uint32_t blue = argb & 0xFF;
        uint32_t table[256];
        for (uint32_t v = 0; v < 256; ++v) {
            // Colour premultiplied by the pixel's own alpha, so a translucent colour stays
            // translucent under the (1, 1 - alpha) blend of image draws.
            const uint32_t a = alpha * v / 255;
            const uint32_t r = red * a / 255;
            const uint32_t g = green * a / 255;
            const uint32_t b = blue * a / 255;
            uint32_t word = a << 24 | r << 16 | g << 8 | b;
            // RGBA8888 is defined by its byte order in memory, so the word is assembled from
            // bytes.
            if (format == KE_PIXELFORMAT_RGBA8888) {
                const uint8_t bytes[4] = {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
                std::memcpy(&word, bytes, 4);
            }
            table[v] = word;
        }
        const int visibleWidth = right - left;
        const int firstColumn = left - area.left;
        const uint8_t* mem = static_cast<const uint8_t*>(image->mem);
        const int bytesPerPixel = image->bpp;
        // The image memory is read directly just when its layout is known: little-endian pixels of
        // one to four bytes. Anything else goes through gdk_image_get_pixel, which is slower but
        // handles each layout.
        const bool direct = mem && image->bpl > 0 && bytesPerPixel >= 1 && bytesPerPixel <= 4 &&
                            image->byte_order == GDK_LSB_FIRST;
        for (int y = top; y < bottom; ++y) {
            uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(desc.pitch) +
                           static_cast<size_t>(left) * 4;
            const int imageRow = y - top;
            if (direct && bytesPerPixel == 4 && depth >= 24) {
                const uint8_t* in = mem + static_cast<size_t>(imageRow) * static_cast<size_t>(image->bpl) +
                                    static_cast<size_t>(firstColumn) * 4;
                // The coverage is the low byte of each little-endian pixel value.
                for (int x = 0; x < visibleWidth; ++x)
                    std::memcpy(row + static_cast<size_t>(x) * 4, &table[in[4 * x]], 4);
                continue;
            }
            for (int x = 0; x < visibleWidth; ++x) {
                uint32_t value;
                if (direct) {
                    const uint8_t* in = mem + static_cast<size_t>(imageRow) * static_cast<size_t>(image->bpl) +
                                        static_cast<size_t>(firstColumn + x) * static_cast<size_t>(bytesPerPixel);
                    value = 0;
                    // Joins the bytes from the highest down, as the lowest comes first in memory:
                    // F0 0F becomes 0x0FF0.
                    for (int k = bytesPerPixel - 1; k >= 0; --k)
                        value = value << 8 | in[k];
                } else {
                    value = gdk_image_get_pixel(image, firstColumn + x, imageRow);
                }
                // At depths below 24 the low channel is taken as five bits and widened by 8, so 31
                // becomes 248. Either way v stays below 256 and inside the table.
                const uint32_t v = depth >= 24 ? (value & 0xFF) : ((value & 0x1F) << 3);
                std::memcpy(row + static_cast<size_t>(x) * 4, &table[v], 4);
            }
        }
        // Counts the renders that reached the surface, not the early returns above.
        ++m_renderCount;
    }
    if (image)
        g_object_unref(image);
    g_object_unref(gc);
    g_object_unref(pixmap);
    // Pairs with the Lock above, also when there were no pixels or no image.
    cacheSurface->Unlock();
}

// Tints pixels that already hold coverage in their colour channels, in place and clipped to the
// surface. The channel in bits 16-23 also supplies the new alpha: 0x80 there with a colour alpha
// of 255 gives 128. Running it twice over the same rect would tint the tinted result.
void CKolvarPangoText::CopyPangoPixels(const CKolvarSurfaceDesc& desc, uint8_t* pixels, int pitch,
                                       const CKolvarRect& rect, uint32_t argb)
{
    if (!pixels || (desc.pixelFormat != KE_PIXELFORMAT_ARGB8888 &&
                    desc.pixelFormat != KE_PIXELFORMAT_RGBA8888))
        return;
    const int left = std::max(rect.left, 0);
    const int top = std::max(rect.top, 0);
    const int right = std::min(rect.right, static_cast<int>(desc.width));
    const int bottom = std::min(rect.bottom, static_cast<int>(desc.height));
    const uint32_t alpha = argb >> 24;
    uint32_t c0 = argb & 0xFF;            // bits 0-7
    const uint32_t c1 = (argb >> 8) & 0xFF;
    uint32_t c2 = (argb >> 16) & 0xFF;    // bits 16-23
    // In RGBA8888 red is the lowest byte of a little-endian word, so red and blue change places.
    if (desc.pixelFormat == KE_PIXELFORMAT_RGBA8888)
        std::swap(c0, c2);
    for (int y = top; y < bottom; ++y) {
        uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = left; x < right; ++x) {
            uint32_t word;
            std::memcpy(&word, row + static_cast<size_t>(x) * 4, 4);
            const uint32_t a = ((word >> 16) & 0xFF) * alpha / 255;
            const uint32_t b2 = ((word >> 16) & 0xFF) * c2 / 255;
            const uint32_t b1 = ((word >> 8) & 0xFF) * c1 / 255;
            const uint32_t b0 = (word & 0xFF) * c0 / 255;
            word = a << 24 | b2 << 16 | b1 << 8 | b0;
            std::memcpy(row + static_cast<size_t>(x) * 4, &word, 4);
        }
    }
}

void CKolvarPangoText::DeleteEntries()
{
    for (int i = 0; i < m_textCache.count; ++i)
        delete static_cast<CKolvarTextCacheEntry*>(m_textCache.data[i]);
    m_textCache.RemoveAll();
}

// Drops the entries whose pixels lie in m_cacheSurface; it must accompany any replacing or
// clearing of that surface, or they would point at pixels that are gone. Entries with their own
// surface stay valid.
void CKolvarPangoText::DeleteSharedEntries()
{
    // Runs from the end, so that removing an entry does not shift one that is still to be visited.
    for (int i = m_textCache.count - 1; i >= 0; --i)
        if (!GetEntry(i)->surface) {
            delete static_cast<CKolvarTextCacheEntry*>(m_textCache.data[i]);
            m_textCache.RemoveAt(i);
        }
}

// Zero is transparent in premultiplied pixels. The rows are cleared one by one because the pitch
// may be larger than the row's pixels.
void CKolvarPangoText::ClearSurface(CKolvarSurface* surface)
{
    CKolvarSurfaceDesc desc;
    uint8_t* pixels = surface->Lock(&desc, 0);
    if (pixels) {
        for (int y = 0; y < desc.height; ++y)
            std::memset(pixels + static_cast<size_t>(y) * static_cast<size_t>(desc.pitch), 0,
                        static_cast<size_t>(desc.width) * static_cast<size_t>(desc.bytesPerPixel));
    }
    surface->Unlock();
}

// Replaces the shared cache and flushes what was in it. The old surface goes before the new one is
// made, so a failure leaves m_cacheSurface null and the next draw that gets that far tries again.
int CKolvarPangoText::CreateTextCache(int width, int height)
{
    DeleteSharedEntries();
    DeleteSurface(m_cacheSurface);
    m_cacheSurface = nullptr;
    CKolvarSurface* surface = CKolvarSurface::New();
    if (!surface)
        return KE_OUT_OF_MEMORY;
    CKolvarSurfaceDesc desc(width, height, 0, KE_SURFACE_CREATE_TEXTURE);
    if (surface->Create(nullptr, &desc) != KE_OK) {
        delete surface;
        return KE_OUT_OF_MEMORY;
    }
    ClearSurface(surface);
    m_cacheSurface = surface;
    return KE_OK;
}

void CKolvarPangoText::ClearTextCache()
{
    DeleteEntries();
    if (m_cacheSurface)
        ClearSurface(m_cacheSurface);
}

void CKolvarPangoText::DeleteMeasures()
{
    for (int i = 0; i < m_measures.count; ++i)
        delete static_cast<CKolvarTextMeasure*>(m_measures.data[i]);
    m_measures.RemoveAll();
}

// Gives the size of a text from the kept measurements or lays it out anew. laidOut tells the
// caller that m_layout now fits this font and size; after a hit it may still belong to another
// text. Returns false when no layout can be made.
bool CKolvarPangoText::MeasureCached(const char* fontName, int size, int width, int height,
                                     const CKolvarString& text, uint32_t flags, int* w, int* h,
                                     bool* laidOut)
{
    *laidOut = false;
    if (!fontName)
        fontName = "";
    // Keeps just the flags that affect measuring, so that a draw and a measurement of the same
    // text share one record.
    flags &= KE_BLT_CENTER_X | KE_TEXT_RIGHT | KE_TEXT_WRAP;
    for (int i = m_measures.count - 1; i >= 0; --i) {
        const CKolvarTextMeasure* m = static_cast<const CKolvarTextMeasure*>(m_measures.data[i]);
        if (m->size == size && m->bold == m_bold && m->width == width && m->height == height &&
            m->flags == flags && std::strcmp(m->fontName, fontName) == 0 && SameText(m->text, text)) {
            *w = m->w;
            *h = m->h;
            return true;
        }
    }
    if (CreatePangoLayout(fontName, size) != KE_OK)
        return false;
    *laidOut = true;
    CKolvarRect extent;
    extent.Set(0, 0, width, height);
    MeasurePango(extent, size, text, flags);
    ++m_measureCount;
    *w = extent.Width();
    *h = extent.Height();
    // New records are appended, so the first one is the oldest and makes room.
    if (m_measures.count >= KE_PANGO_MEASURES) {
        delete static_cast<CKolvarTextMeasure*>(m_measures.data[0]);
        m_measures.RemoveAt(0);
    }
    CKolvarTextMeasure* kept = new (std::nothrow) CKolvarTextMeasure();
    if (kept) {
        kept->text = text;
        std::snprintf(kept->fontName, sizeof(kept->fontName), "%s", fontName);
        kept->size = size;
        kept->bold = m_bold;
        kept->width = width;
        kept->height = height;
        kept->flags = flags;
        kept->w = *w;
        kept->h = *h;
        const int before = m_measures.count;
        // An unchanged count means the list did not take the record, which is then still ours to
        // delete. The sizes are already in w and h, so the call succeeds either way.
        if (m_measures.Append(kept) == before)
            delete kept;
    }
    return true;
}

// Resets each pointer it releases, so it can be called again, as the destructor does, and a later
// draw builds everything anew.
void CKolvarPangoText::Unload()
{
    DeleteEntries();
    DeleteMeasures();
    DeleteSurface(m_cacheSurface);
    m_cacheSurface = nullptr;
    if (m_layout) {
        g_object_unref(m_layout);
        m_layout = nullptr;
    }
    if (m_pangoContext) {
        g_object_unref(m_pangoContext);
        m_pangoContext = nullptr;
    }
    m_layoutSize = 0;
}

// Covers the shared cache and the surfaces owned by entries. The entries themselves stay, so
// ReloadTextures can walk the same surfaces afterwards.
void CKolvarPangoText::ReleaseTextures()
{
    if (m_cacheSurface)
        m_cacheSurface->DeleteTexture();
    for (int i = 0; i < m_textCache.count; ++i)
        if (GetEntry(i)->surface)
            GetEntry(i)->surface->DeleteTexture();
}

void CKolvarPangoText::ReloadTextures()
{
    if (m_cacheSurface)
        m_cacheSurface->ReloadTexture();
    for (int i = 0; i < m_textCache.count; ++i)
        if (GetEntry(i)->surface)
            GetEntry(i)->surface->ReloadTexture();
}

// Re-renders an own-surface entry when the rows visible through the clip are not all in its
// surface. The surface must be shorter than the text, as DrawCachedText checks. With 3000 rows of
// text, a surface of 1000, y -1200 and a clip from 0 to 600, rows 1200 to 1800 are needed; the
// window then starts at 1200 - (1000 - 600) / 2 = 1000.
void CKolvarPangoText::MoveWindow(IKolvarGraphicsContext* context, CKolvarTextCacheEntry* entry, int y)
{
    const int height = entry->area.Height();
    const int window = entry->surface->GetHeight();
    const CKolvarRect& clip = context->GetClipRect();
    const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(clip.top) - y);
    const int64_t last = std::min<int64_t>(height, static_cast<int64_t>(clip.bottom) - y);
    // Nothing is rendered while the text is outside the clip or the window already holds all
    // visible rows.
    if (last <= first || (first >= entry->windowTop && last <= entry->windowTop + window))
        return;
    // Centred on what is shown, so a scroll either way runs a while before the next render.
    const int64_t shown = last - first;
    const int64_t top = first - std::max<int64_t>(0, window - shown) / 2;
    // Keeps the window inside the text, so no surface rows are wasted above its start or below its
    // end.
    entry->windowTop = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(top, height - window)));
    // CreatePangoLayout reads the weight from m_bold, so the entry's own is put in for the render
    // and the caller's restored afterwards, whether or not the layout was made.
    const int32_t bold = m_bold;
    m_bold = entry->bold;
    if (CreatePangoLayout(entry->fontName, entry->size) == KE_OK) {
        ClearSurface(entry->surface);
        CKolvarRect area;
        // The negative top puts text row windowTop on the surface's first row.
        area.Set(0, -entry->windowTop, entry->area.Width(), height - entry->windowTop);
        RenderPango(entry->surface, area, entry->size, entry->text, entry->colour, entry->flags);
    }
    m_bold = bold;
}

// Aligns the entry's box in the rect and blits it; the text is not clipped to the rect here. The
// entry need not be in the list yet.
void CKolvarPangoText::DrawCachedText(IKolvarGraphicsContext* context, CKolvarTextCacheEntry* entry,
                                      const CKolvarRect& rect, uint32_t flags)
{
    if (!context || !entry || (!entry->surface && !m_cacheSurface))
        return;
    const int entryWidth = entry->area.Width();
    const int entryHeight = entry->area.Height();
    int x = rect.left;
    int y = rect.top;
    if (flags & KE_BLT_CENTER_X)
        x = rect.left + rect.Width() / 2 - entryWidth / 2;
    else if (flags & KE_TEXT_RIGHT)
        x = rect.right - entryWidth;
    if (flags & KE_BLT_CENTER_Y)
        y = rect.top + rect.Height() / 2 - entryHeight / 2;
    if (!entry->surface) {
        context->DrawImage(x, y, m_cacheSurface, &entry->area, KE_BLT_ALPHA);
        return;
    }
    // This has to come before the blit, because it may change windowTop, which the position below
    // depends on.
    if (entry->surface->GetHeight() < entryHeight)
        MoveWindow(context, entry, y);
    CKolvarRect source;
    source.Set(0, 0, entry->surface->GetWidth(), entry->surface->GetHeight());
    context->DrawImage(x, y + entry->windowTop, entry->surface, &source, KE_BLT_ALPHA);
}

// Returns 1 when an entry answered the call. A measurement takes an entry of any colour, as colour
// does not change the size; a draw also needs the same red, green and blue.
int CKolvarPangoText::FindCachedText(IKolvarGraphicsContext* context, CKolvarRect& rect,
                                     const CKolvarString& text, uint32_t argb, uint32_t flags)
{
    const bool measure = (flags & KE_TEXT_MEASURE) != 0;
    for (int i = 0; i < m_textCache.count; ++i) {
        CKolvarTextCacheEntry* entry = static_cast<CKolvarTextCacheEntry*>(m_textCache.data[i]);
        if (!SameText(entry->text, text))
            continue;
        if (measure) {
            rect = entry->area;
            return 1;
        }
        if ((entry->colour & 0xFFFFFF) == (argb & 0xFFFFFF)) {
            DrawCachedText(context, entry, rect, flags);
            return 1;
        }
    }
    return 0;
}

// Tries positions on a grid of step pixels, row by row from the top left, and takes the first that
// no shared entry touches. Step must be at least 1, since it is a divisor and the loop's advance.
// An area larger than the cache finds no place.
bool CKolvarPangoText::FindFreeArea(int w, int h, int step, int* foundX, int* foundY) const
{
    const int cacheWidth = m_cacheSurface->GetWidth();
    const int cacheHeight = m_cacheSurface->GetHeight();
    // An area may reach the cache's last row and column exactly.
    for (int y = 0; y <= cacheHeight - h; y += step) {
        int x = 0;
        while (x <= cacheWidth - w) {
            CKolvarRect candidate;
            candidate.Set(x, y, x + w, y + h);
            const CKolvarTextCacheEntry* blocker = nullptr;
            // Entries with their own surface are passed over: their areas start at 0, 0 of that
            // surface and take no room here.
            for (int i = 0; i < m_textCache.count && !blocker; ++i)
                if (!GetEntry(i)->surface && Overlaps(candidate, GetEntry(i)->area))
                    blocker = GetEntry(i);
            if (!blocker) {
                *foundX = x;
                *foundY = y;
                return true;
            }
            // Every grid position up to the blocker's right edge overlaps it as well.
            x = (blocker->area.right / step + 1) * step;
        }
    }
    return false;
}

// Makes an entry with its own surface and renders the text's first rows into it. The caller must
// have prepared m_layout for this font and size. The list owns the returned entry; null means it
// could not be made or stored.
CKolvarTextCacheEntry* CKolvarPangoText::AddOwnSurfaceEntry(int w, int h, int limit, const char* fontName,
                                                            int size, const CKolvarString& text,
                                                            uint32_t argb, uint32_t flags)
{
    int own = 0;
    int oldest = -1;
    for (int i = 0; i < m_textCache.count; ++i)
        if (GetEntry(i)->surface) {
            if (oldest < 0)
                oldest = i;
            ++own;
        }
    // The oldest goes before the new surface is created, so the number of such surfaces never
    // passes the limit, not even briefly.
    if (own >= KE_PANGO_OWN_SURFACES) {
        delete static_cast<CKolvarTextCacheEntry*>(m_textCache.data[oldest]);
        m_textCache.RemoveAt(oldest);
    }
    CKolvarTextCacheEntry* entry = new (std::nothrow) CKolvarTextCacheEntry();
    CKolvarSurface* surface = entry ? CKolvarSurface::New() : nullptr;
    CKolvarSurfaceDesc desc(std::max(1, std::min(w, limit)), std::max(1, std::min(h, limit)), 0,
                            KE_SURFACE_CREATE_TEXTURE);
    if (!surface || surface->Create(nullptr, &desc) != KE_OK) {
        // Either pointer may be null here, which delete accepts. The surface is not attached to
        // the entry yet, so both need deleting.
        delete surface;
        delete entry;
        return nullptr;
    }
    ClearSurface(surface);
    // From here on the entry owns the surface, and deleting the entry is enough on failure.
    entry->surface = surface;
    entry->text = text;
    entry->colour = argb;
    // Font, size, weight and flags are kept because MoveWindow lays the text out again long after
    // this call.
    std::snprintf(entry->fontName, sizeof(entry->fontName), "%s", fontName ? fontName : "");
    entry->size = size;
    entry->bold = m_bold;
    entry->flags = flags;
    // The area keeps the full height although the surface may be shorter: with a limit of 1000 and
    // h 3000, DrawCachedText sees 1000 < 3000 and lets MoveWindow choose the rows. The width has
    // no such window and is cut at the limit.
    entry->area.Set(0, 0, std::min(w, limit), h);
    const int before = m_textCache.count;
    if (m_textCache.Append(entry) == before) {
        delete entry;
        return nullptr;
    }
    CKolvarRect area;
    area.Set(0, 0, w, h);
    RenderPango(surface, area, size, text, argb, flags);
    return entry;
}

// Measures or draws one text and returns 0 on every path, failures included. A measurement changes
// rect and draws nothing; a draw leaves rect alone.
int CKolvarPangoText::DrawTextPango(IKolvarGraphicsContext* context, IKolvarGraphicsContext* display,
                                    CKolvarRect& rect, const char* fontName, int size,
                                    const CKolvarString& text, uint32_t argb, uint32_t flags)
{
    const bool measure = (flags & KE_TEXT_MEASURE) != 0;
    // An invisible draw would bake alpha 0 into the entry that later, visible draws reuse.
    if (!measure && (argb >> 24) == 0)
        return 0;
    if (!gdk_display_get_default())
        return 0;
    CKolvarString stripped;
    // Lookup, measuring and rendering all use the stripped text, so tags take up no room and texts
    // that differ just in tags can share an entry.
    StripColorTags(text, stripped);

    const bool largeDisplay = LargerSide(display) >= KE_PANGO_LARGE_DISPLAY;
    if (!m_cacheSurface) {
        const int side = largeDisplay ? KE_PANGO_CACHE_LARGE : KE_PANGO_CACHE_SMALL;
        if (CreateTextCache(side, side) != KE_OK)
            return 0;
    } else if (FindCachedText(context, rect, stripped, argb, flags)) {
        return 0;
    }

    // Measured once, whether the text is then drawn or only measured again.
    int w = 0, h = 0;
    bool laidOut = false;
    if (!MeasureCached(fontName, size, rect.Width(), rect.Height(), stripped, flags, &w, &h, &laidOut))
        return 0;
    if (measure) {
        rect.Set(0, 0, w, h);
        return 0;
    }
    // The layout just made for the measurement serves the rendering too.
    if (!laidOut && CreatePangoLayout(fontName, size) != KE_OK)
        return 0;

    const int limit = largeDisplay ? KE_PANGO_CACHE_LIMIT_LARGE : KE_PANGO_CACHE_LIMIT_SMALL;
    // A text that leaves too little room beside it even in a cache at its limit never shares it:
    // it and the texts around it would push each other out every frame.
    if (static_cast<int64_t>(h) * 4 > static_cast<int64_t>(limit) * 3) {
        CKolvarTextCacheEntry* own = AddOwnSurfaceEntry(w, h, limit, fontName, size, stripped, argb, flags);
        if (own)
            DrawCachedText(context, own, rect, flags);
        return 0;
    }

    int cacheWidth = m_cacheSurface->GetWidth();
    int cacheHeight = m_cacheSurface->GetHeight();
    // Growing replaces the surface and so flushes the shared texts. Neither side shrinks: a 512 by
    // 512 cache with a limit of 1024 and a text of 600 by 100 becomes 605 by 512.
    if (cacheWidth < w || cacheHeight < h) {
        const int newWidth = std::min(limit, std::max(cacheWidth, w > INT_MAX - 5 ? INT_MAX : w + 5));
        // Room for as much again below a tall text, so the next texts do not flush it.
        const int newHeight = std::min(limit, std::max(cacheHeight, 2 * h));
        if (CreateTextCache(newWidth, newHeight) != KE_OK)
            return 0;
        cacheWidth = newWidth;
        cacheHeight = newHeight;
    }

    // A text wider than the cache keeps its first columns, so it needs a place only that wide.
    const int placed = std::min(w, cacheWidth);
    int x = 0, y = 0;
    // The font size serves as the grid step, raised to 1 if needed. When no place is left the
    // whole shared cache is emptied rather than single entries, and this text starts it again at
    // the top left.
    if (!FindFreeArea(placed, h, std::max(size, 1), &x, &y)) {
        DeleteSharedEntries();
        ClearSurface(m_cacheSurface);
        x = 0;
        y = 0;
    }
    CKolvarTextCacheEntry* entry = new (std::nothrow) CKolvarTextCacheEntry();
    if (!entry)
        return 0;
    entry->text = stripped;
    entry->colour = argb;
    // The area the text is laid out in may reach past the cache; the entry keeps what is inside.
    CKolvarRect layoutArea;
    layoutArea.Set(x, y, x + w, y + h);
    entry->area.Set(x, y, x + placed, y + h);
    // Rendering gets the full layout width, so the lines break as measured, and clips at the
    // surface's edge by itself.
    RenderPango(m_cacheSurface, layoutArea, size, stripped, argb, flags);
    // Drawn before it is stored, so a list that cannot grow costs the reuse and not this draw.
    // Once the entry is deleted, its area counts as free again.
    DrawCachedText(context, entry, rect, flags);
    const int before = m_textCache.count;
    if (m_textCache.Append(entry) == before)
        delete entry;
    return 0;
}
