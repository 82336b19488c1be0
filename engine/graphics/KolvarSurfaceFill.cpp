// The area and line operations of the software surface: fills, four-corner gradients, blends,
// darkening, lines and the radial gradient. Each picks one row routine by pixel format per call and
// runs it over the rows of the area; all arithmetic is on 8-bit channels in integers.
#include "KolvarSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "KolvarStatus.h"
#include "KolvarPixelAccess.h"

namespace {

// Exchanges bits 0-7 with bits 16-23 and leaves green and the top byte alone, so applying it twice
// gives the input back. 0x80112233 becomes 0x80332211.
uint32_t SwapRedBlue(uint32_t colour)
{
    return (colour & 0xFF00FF00u) | (colour >> 16 & 0xFF) | (colour & 0xFF) << 16;
}

// Builds the 12-bit index of the palette lookup from the top four bits of each channel. Channels
// must lie in 0..255, otherwise one spills into its neighbour's bits. (255, 128, 16) gives 0xF81,
// entry 3969.
int Lookup444(int r, int g, int b)
{
    return (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
}

// c moved toward target by weight ÷ 256; the shift rounds toward minus infinity on negative values.
int Toward(int c, int target, int weight)
{
    // For weights 0..255 the result stays between c and target, so 8-bit inputs give an 8-bit
    // result. The rounding makes the two directions differ at weight 255: 0 toward 255 stops at
    // 254 (65025 >> 8), while 255 toward 0 arrives at 0, because -65025 >> 8 is -255.
    return c + ((weight * (target - c)) >> 8);
}

// The intersection of two rectangles; false when it is empty (an inverted rectangle is empty).
bool Intersect(const CKolvarRect& a, const CKolvarRect& b, CKolvarRect& out)
{
    // Right and bottom are exclusive, so rectangles that merely touch count as empty. The result
    // is written even when the function returns false, and must not be used then.
    out.Set(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom));
    return out.right > out.left && out.bottom > out.top;
}

// Constants a row routine works with; each operation uses the fields it needs.
struct CRowConstants {
    // Already in the surface's own format (from ColorToPixel), so the fill rows store it without
    // looking at the format.
    uint32_t value;          // a converted pixel value
    // In the order of the pixel word, not of the caller's colour: for KE_PIXELFORMAT_RGBA8888
    // BlendRect exchanges red and blue before filling these.
    int r, g, b;             // a colour's channels
    // Kept in 0..255 by both BlendRect and DarkenRect; the row routines rely on that to keep
    // channels inside their fields.
    int weight;              // alpha or darkening factor
    // The palette turns an index into a colour and the lookup turns a 4-4-4 colour back into an
    // index. BlendRect and DarkenRect set both for KE_PIXELFORMAT_PAL8 and leave them null
    // otherwise.
    const uint32_t* palette;
    const uint8_t* lookup;
};

using RowRoutine = void (*)(uint8_t* row, int count, const CRowConstants& k);

// FillRect rows. The first pixel is written and then copied onto the rest of the row in doubling
// blocks, so wide rows are filled by a few memory copies whatever the pixel size.

void Replicate(uint8_t* row, size_t pixelBytes, size_t rowBytes)
{
    // The first pixel must already be in place. Each copy is no longer than the part already done,
    // so source and destination never overlap, as memcpy requires. A 28-byte row of 4-byte pixels
    // takes copies of 4, 8 and 12 bytes.
    for (size_t done = pixelBytes; done < rowBytes;) {
        const size_t n = std::min(done, rowBytes - done);
        std::memcpy(row + done, row, n);
        done += n;
    }
}

void FillRow8(uint8_t* row, int count, const CRowConstants& k)
{
    // A pixel is one byte here, so memset does the whole row. A count of 0 writes nothing, but a
    // negative one would turn into a huge size.
    std::memset(row, static_cast<int>(k.value & 0xFF), static_cast<size_t>(count));
}

void FillRow16(uint8_t* row, int count, const CRowConstants& k)
{
    // The first pixel is stored unconditionally below, so an empty row has to leave here or it
    // would write past its end.
    if (count <= 0)
        return;
    KE_Store16(row, static_cast<uint16_t>(k.value));
    Replicate(row, 2, static_cast<size_t>(count) * 2);
}

void FillRow24(uint8_t* row, int count, const CRowConstants& k)
{
    if (count <= 0)
        return;
    // Stored byte by byte with bits 16-23 first in memory, which fixes the order without a 24-bit
    // store.
    row[0] = uint8_t(k.value >> 16);
    row[1] = uint8_t(k.value >> 8);
    row[2] = uint8_t(k.value);
    Replicate(row, 3, static_cast<size_t>(count) * 3);
}

void FillRow32(uint8_t* row, int count, const CRowConstants& k)
{
    if (count <= 0)
        return;
    KE_Store32(row, k.value);
    Replicate(row, 4, static_cast<size_t>(count) * 4);
}

// BlendRect rows: every channel moves toward the colour by alpha ÷ 256.

void BlendRow8(uint8_t* row, int count, const CRowConstants& k)
{
    // Pixels are indices and can't be mixed directly: each is decoded through the palette, blended
    // in 8-bit channels and encoded again through the lookup. The low four bits of each blended
    // channel have no influence on the entry chosen.
    for (int i = 0; i < count; ++i) {
        const uint32_t p = k.palette[row[i]];
        const int r = Toward(p >> 16 & 0xFF, k.r, k.weight);
        const int g = Toward(p >> 8 & 0xFF, k.g, k.weight);
        const int b = Toward(p & 0xFF, k.b, k.weight);
        row[i] = k.lookup[Lookup444(r, g, b)];
    }
}

void BlendRow565(uint8_t* row, int count, const CRowConstants& k)
{
    for (int i = 0; i < count; ++i) {
        const uint16_t p = KE_Load16(row + 2 * i);
        // Fields are widened by shifting, not by repeating bits, so a full red of 31 counts as 248
        // and a full green of 63 as 252. The same shifts reversed pack the result, which fits
        // because Toward stays within 0..255.
        const int r = Toward((p >> 11 & 0x1F) << 3, k.r, k.weight);
        const int g = Toward((p >> 5 & 0x3F) << 2, k.g, k.weight);
        const int b = Toward((p & 0x1F) << 3, k.b, k.weight);
        KE_Store16(row + 2 * i, static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
    }
}

// The colour's red goes to bits 16-23 of the word; format 7 callers exchange red and blue first.
// Only the colour bytes are computed: the pixel is stored with alpha 0.
void BlendRow32(uint8_t* row, int count, const CRowConstants& k)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t p = KE_Load32(row + 4 * i);
        // Toward can't go negative for weights up to 255, so the conversion to unsigned is exact
        // and the three fields don't overlap when joined.
        const uint32_t r = Toward(p >> 16 & 0xFF, k.r, k.weight);
        const uint32_t g = Toward(p >> 8 & 0xFF, k.g, k.weight);
        const uint32_t b = Toward(p & 0xFF, k.b, k.weight);
        KE_Store32(row + 4 * i, r << 16 | g << 8 | b);
    }
}

// DarkenRect rows: every channel c becomes c × f >> 8.

void DarkenRow8(uint8_t* row, int count, const CRowConstants& k)
{
    const uint32_t f = static_cast<uint32_t>(k.weight);
    for (int i = 0; i < count; ++i) {
        const uint32_t p = k.palette[row[i]];
        // The shift of 12 joins two steps: 8 for the factor and 4 to cut the channel to its lookup
        // digit. A channel of 200 with f = 128 gives 25600 >> 12 = 6, the same as 100 >> 4.
        const uint32_t r = (p >> 16 & 0xFF) * f >> 12, g = (p >> 8 & 0xFF) * f >> 12,
                       b = (p & 0xFF) * f >> 12;
        row[i] = k.lookup[r << 8 | g << 4 | b];
    }
}

void DarkenRow565(uint8_t* row, int count, const CRowConstants& k)
{
    const uint32_t f = static_cast<uint32_t>(k.weight);
    for (int i = 0; i < count; ++i) {
        const uint32_t p = KE_Load16(row + 2 * i);
        // Fields are scaled at their own width. Since f is at most 255 they can't grow out of
        // their bits; even then a full red of 31 drops to 30 (7905 >> 8).
        const uint32_t r = (p >> 11 & 0x1F) * f >> 8, g = (p >> 5 & 0x3F) * f >> 8,
                       b = (p & 0x1F) * f >> 8;
        KE_Store16(row + 2 * i, static_cast<uint16_t>(r << 11 | g << 5 | b));
    }
}

void DarkenRow32(uint8_t* row, int count, const CRowConstants& k)
{
    const uint32_t f = static_cast<uint32_t>(k.weight);
    for (int i = 0; i < count; ++i) {
        const uint32_t p = KE_Load32(row + 4 * i);
        const uint32_t r = (p >> 16 & 0xFF) * f >> 8, g = (p >> 8 & 0xFF) * f >> 8,
                       b = (p & 0xFF) * f >> 8;
        // The top byte is carried over unchanged, unlike in BlendRow32. The other three bytes are
        // scaled alike, so one routine serves both 32-bit formats without exchanging red and blue.
        KE_Store32(row + 4 * i, (p & 0xFF000000u) | r << 16 | g << 8 | b);
    }
}

// A 16.16 channel, clamped to the 8-bit range it stands for.
int Channel(int64_t v)
{
    // The comparison happens in 64 bits, before narrowing to int. The shift floors, so a value
    // just below zero becomes -1 and is raised to 0.
    return static_cast<int>(std::min<int64_t>(std::max<int64_t>(v >> 16, 0), 255));
}

// One pixel of a line or row gradient from 16.16 channels (red, green, blue in colour-word order).
void PutGradientPixel(uint8_t* p, int format, int64_t r, int64_t g, int64_t b, const uint8_t* lookup)
{
    // The lookup is read for KE_PIXELFORMAT_PAL8 alone and may be null for the other formats.
    // DrawLine checks HasRowRoutines first, so the default case can only be
    // KE_PIXELFORMAT_RGBA8888.
    const int r8 = Channel(r), g8 = Channel(g), b8 = Channel(b);
    switch (format) {
    case KE_PIXELFORMAT_PAL8:
        *p = lookup[Lookup444(r8, g8, b8)];
        break;
    case KE_PIXELFORMAT_RGB565:
        KE_Store16(p, static_cast<uint16_t>((r8 >> 3) << 11 | (g8 >> 2) << 5 | (b8 >> 3)));
        break;
    case KE_PIXELFORMAT_ARGB8888:
        KE_Store32(p, uint32_t(r8) << 16 | uint32_t(g8) << 8 | uint32_t(b8));
        break;
    default: // KE_PIXELFORMAT_RGBA8888
        // Writing the bytes one by one puts red first in memory, so the caller passes unswapped
        // colours, whereas FillGradient exchanges red and blue beforehand.
        p[0] = uint8_t(r8);
        p[1] = uint8_t(g8);
        p[2] = uint8_t(b8);
        p[3] = 0;
        break;
    }
}

bool HasRowRoutines(int format)
{
    // For a format not listed here FillGradient reports KE_UNSUPPORTED, while DrawLine returns
    // KE_OK and draws nothing.
    return format == KE_PIXELFORMAT_PAL8 || format == KE_PIXELFORMAT_RGB565 ||
           format == KE_PIXELFORMAT_ARGB8888 || format == KE_PIXELFORMAT_RGBA8888;
}

} // namespace

void CKolvarSurface::FinishSoftwareDraw()
{
    // Called once after the last row, so a draw refreshes the texture copy a single time however
    // many rows it touched.
    if (m_glTexture && !(m_lockMode & KE_LOCK_READ_ONLY))
        UpdateTexture();
}

uint8_t* CKolvarSurface::PixelAt(int x, int y) const
{
    // Coordinates are not checked. They must be non-negative and on the surface, so callers clip
    // first; a negative one would wrap in the conversion to size_t. Converting before multiplying
    // keeps large offsets out of int range limits.
    return m_pixels + static_cast<size_t>(y) * static_cast<size_t>(m_pitch) +
           static_cast<size_t>(x) * static_cast<size_t>(m_bytesPerPixel);
}

int CKolvarSurface::FillRect(uint32_t colour, const CKolvarRect* rect)
{
    // Clears a read-only mode left by an earlier lock, which would otherwise keep
    // FinishSoftwareDraw from refreshing the texture copy. The other drawing operations begin the
    // same way.
    m_lockMode = 0;
    if (!m_pixels)
        return KE_NOT_READY;

    // Clearing the whole surface needs no colour conversion and no row routine, so it also works
    // for pixel sizes the switch below refuses. On a palette surface it writes index 0, whatever
    // colour that entry holds.
    if (!rect && colour == 0) {
        const size_t rowBytes = static_cast<size_t>(m_width) * static_cast<size_t>(m_bytesPerPixel);
        // Equality means the buffer holds every row with its padding, so a single memset covers
        // it. The product is taken in 64 bits to avoid overflow.
        if (static_cast<int64_t>(m_bufferSize) == int64_t(m_height) * m_pitch) {
            std::memset(m_pixels, 0, static_cast<size_t>(m_bufferSize));
        } else {
            // A borrowed buffer need not extend to the last row's padding: write the pixels only.
            for (int y = 0; y < m_height; ++y)
                std::memset(PixelAt(0, y), 0, rowBytes);
        }
        // The alpha plane holds one byte per pixel with rows of exactly m_width bytes, independent
        // of m_pitch.
        if (m_alphaPlane)
            std::memset(m_alphaPlane, 0, static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
        FinishSoftwareDraw();
        return KE_OK;
    }

    RowRoutine fill;
    // Chosen by pixel size and not by format: the 16-bit formats share FillRow16, because
    // ColorToPixel has already settled the bit layout.
    switch (m_bytesPerPixel) {
    case 1: fill = FillRow8; break;
    case 2: fill = FillRow16; break;
    case 3: fill = FillRow24; break;
    case 4: fill = FillRow32; break;
    default: return KE_UNSUPPORTED;
    }

    CKolvarRect area;
    if (rect) {
        // A rectangle off the surface is a success with nothing drawn, and the texture copy is not
        // refreshed. One that starts exactly at m_width passes this test but is found empty after
        // clamping.
        if (rect->left > m_width || rect->top > m_height || rect->bottom < 0 || rect->right < 0)
            return KE_OK;
        area.Set(std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, m_width),
                 std::min(rect->bottom, m_height));
        // An inverted or empty rectangle has nothing to fill.
        if (area.right <= area.left || area.bottom <= area.top)
            return KE_OK;
    } else {
        area.Set(0, 0, m_width, m_height);
    }

    CRowConstants k = {};
    k.value = ColorToPixel(colour);
    const int count = area.right - area.left;
    for (int y = area.top; y < area.bottom; ++y)
        fill(PixelAt(area.left, y), count, k);
    // The plane takes the colour's alpha byte over the same area as the pixels, so both stay in
    // step.
    if (m_alphaPlane) {
        for (int y = area.top; y < area.bottom; ++y)
            std::memset(m_alphaPlane + static_cast<size_t>(y) * static_cast<size_t>(m_width) +
                            static_cast<size_t>(area.left),
                        static_cast<int>(colour >> 24), static_cast<size_t>(count));
    }
    FinishSoftwareDraw();
    return KE_OK;
}

int CKolvarSurface::FillGradient(uint32_t topLeft, uint32_t topRight, uint32_t bottomRight,
                                 uint32_t bottomLeft, const CKolvarRect* rect)
{
    m_lockMode = 0;
    if (!m_pixels)
        return KE_NOT_READY;
    if (!HasRowRoutines(m_pixelFormat))
        return KE_UNSUPPORTED;
    const uint8_t* lookup = nullptr;
    // The row loop reads the lookup for each palette pixel without a test, so its absence has to
    // end the call before anything is drawn.
    if (m_pixelFormat == KE_PIXELFORMAT_PAL8 && !(lookup = GetPaletteLookup()))
        return KE_NOT_READY;

    if (m_pixelFormat == KE_PIXELFORMAT_RGBA8888) {
        // Bits 0-7 of each channel set land in the first byte, which is red in this format.
        topLeft = SwapRedBlue(topLeft);
        topRight = SwapRedBlue(topRight);
        bottomRight = SwapRedBlue(bottomRight);
        bottomLeft = SwapRedBlue(bottomLeft);
    }

    // 64-bit sizes: a rectangle may span more than an int.
    int64_t left = 0, top = 0, w = m_width, h = m_height;
    if (rect) {
        left = rect->left;
        top = rect->top;
        w = int64_t(rect->right) - rect->left;
        h = int64_t(rect->bottom) - rect->top;
    }
    if (h <= 0 || w <= 0 || left > m_clipRect.right)
        return KE_OK;
    // Column 0 takes the left-edge colour when the rectangle starts left of the surface.
    int64_t count = left < 0 ? w + left : w;
    const int64_t startX = std::max<int64_t>(left, 0);
    // Clipping shortens the run but not the gradient: with left = -10 and w = 100 the run is 90
    // pixels from column 0, and a clip edge at 50 cuts it to 50, while the colour step is still
    // taken over 100.
    count = std::min<int64_t>(count, m_clipRect.right - startX);
    if (count <= 0)
        return KE_OK;

    // Channels as value × 65535 in 16.16, so a full channel draws as 254.
    auto channels = [](uint32_t c, int64_t out[3]) {
        out[0] = int64_t(c >> 16 & 0xFF) * 65535;
        out[1] = int64_t(c >> 8 & 0xFF) * 65535;
        out[2] = int64_t(c & 0xFF) * 65535;
    };
    int64_t tl[3], tr[3], br[3], bl[3], leftStep[3], rightStep[3];
    channels(topLeft, tl);
    channels(topRight, tr);
    channels(bottomRight, br);
    channels(bottomLeft, bl);
    for (int c = 0; c < 3; ++c) {
        // The division truncates toward zero, so an edge never passes its bottom colour and the
        // row loops can shift without clamping. The last row stays one step short: from 0 to 255
        // over h = 4 the step is 4177856, and row 3 draws 191.
        leftStep[c] = (bl[c] - tl[c]) / h;
        rightStep[c] = (br[c] - tr[c]) / h;
    }

    // Rows above the surface are skipped by moving the edges on directly.
    const int64_t firstRow = std::max<int64_t>(top, 0);
    const int64_t endRow = std::min<int64_t>(top + h, m_clipRect.bottom);
    const int n = static_cast<int>(count);
    const int format = m_pixelFormat;
    for (int64_t y = firstRow; y < endRow; ++y) {
        // Counted from the rectangle's own top, so a rectangle partly above the surface shows the
        // matching slice of its gradient.
        const int64_t rowIndex = y - top;
        int64_t value[3], step[3];
        for (int c = 0; c < 3; ++c) {
            const int64_t l = tl[c] + leftStep[c] * rowIndex;
            const int64_t r = tr[c] + rightStep[c] * rowIndex;
            value[c] = l;
            // Divided by the full width w, not by the clipped count; otherwise clipping would
            // squeeze the gradient into the visible part.
            step[c] = (r - l) / w;
        }
        uint8_t* p = PixelAt(static_cast<int>(startX), static_cast<int>(y));
        switch (format) {
        case KE_PIXELFORMAT_PAL8:
            // A shift of 20 drops the 16 fraction bits and the low 4 bits of the channel, giving
            // the same index as Lookup444.
            for (int i = 0; i < n; ++i, ++p) {
                *p = lookup[(value[0] >> 20) << 8 | (value[1] >> 20) << 4 | (value[2] >> 20)];
                for (int c = 0; c < 3; ++c)
                    value[c] += step[c];
            }
            break;
        case KE_PIXELFORMAT_RGB565:
            for (int i = 0; i < n; ++i, p += 2) {
                // The shifts drop the 16 fraction bits plus 3 for red and blue or 2 for green,
                // leaving 5, 6 and 5 bits.
                KE_Store16(p, static_cast<uint16_t>((value[0] >> 19) << 11 | (value[1] >> 18) << 5 |
                                                 (value[2] >> 19)));
                for (int c = 0; c < 3; ++c)
                    value[c] += step[c];
            }
            break;
        default:
            // Blue, green, red in memory for format 6; red, green, blue for format 7 after the
            // exchange above. The alpha byte is left alone.
            for (int i = 0; i < n; ++i, p += 4) {
                p[0] = static_cast<uint8_t>(value[2] >> 16);
                p[1] = static_cast<uint8_t>(value[1] >> 16);
                p[2] = static_cast<uint8_t>(value[0] >> 16);
                for (int c = 0; c < 3; ++c)
                    value[c] += step[c];
            }
            break;
        }
    }
    FinishSoftwareDraw();
    return KE_OK;
}

int CKolvarSurface::BlendRect(uint32_t colour, const CKolvarRect* rect)
{
    m_lockMode = 0;
    if (!m_pixels)
        return KE_NOT_READY;
    RowRoutine blend;
    switch (m_pixelFormat) {
    case KE_PIXELFORMAT_PAL8: blend = BlendRow8; break;
    case KE_PIXELFORMAT_RGB565: blend = BlendRow565; break;
    case KE_PIXELFORMAT_ARGB8888:
    case KE_PIXELFORMAT_RGBA8888: blend = BlendRow32; break;
    default: return KE_UNSUPPORTED;
    }
    CKolvarRect whole, area;
    whole.Set(0, 0, m_width, m_height);
    // No further bounds test follows, so m_clipRect must lie within the surface for PixelAt to
    // stay inside the buffer.
    if (!Intersect(rect ? *rect : whole, m_clipRect, area))
        return KE_OK;
    CRowConstants k = {};
    k.weight = static_cast<int>(colour >> 24);
    // Full transparency leaves before any row runs. Going on would keep the colours, but
    // BlendRow32 would still zero the alpha byte of each pixel.
    if (k.weight == 0)
        return KE_OK;
    // Red belongs in bits 16-23 of a format 6 word but in bits 0-7 of a format 7 one.
    if (m_pixelFormat == KE_PIXELFORMAT_RGBA8888)
        colour = SwapRedBlue(colour);
    k.r = colour >> 16 & 0xFF;
    k.g = colour >> 8 & 0xFF;
    k.b = colour & 0xFF;
    if (m_pixelFormat == KE_PIXELFORMAT_PAL8) {
        k.palette = GetPalette();
        k.lookup = GetPaletteLookup();
        if (!k.palette || !k.lookup)
            return KE_NOT_READY;
    }
    const int count = area.right - area.left;
    for (int y = area.top; y < area.bottom; ++y)
        blend(PixelAt(area.left, y), count, k);
    FinishSoftwareDraw();
    return KE_OK;
}

int CKolvarSurface::DarkenRect(const CKolvarRect* rect, float factor)
{
    m_lockMode = 0;
    if (!m_pixels)
        return KE_NOT_READY;
    RowRoutine darken;
    switch (m_pixelFormat) {
    case KE_PIXELFORMAT_PAL8: darken = DarkenRow8; break;
    case KE_PIXELFORMAT_RGB565: darken = DarkenRow565; break;
    case KE_PIXELFORMAT_ARGB8888:
    case KE_PIXELFORMAT_RGBA8888: darken = DarkenRow32; break;
    default: return KE_UNSUPPORTED;
    }
    CKolvarRect whole, area;
    whole.Set(0, 0, m_width, m_height);
    if (!Intersect(rect ? *rect : whole, m_clipRect, area))
        return KE_OK;

    // A factor above 1 would carry channels into their neighbours, and NaN or a huge value has no
    // integer: both are held to 0..1.
    const double scaled = static_cast<double>(factor) * 255.0;
    // Zero is the default because a comparison with NaN is false, so NaN and negative factors both
    // darken to black.
    int f = 0;
    if (scaled > 0.0)
        f = scaled >= 255.0 ? 255 : static_cast<int>(scaled);
    // Lower factors are scaled once more, while 255 is left out so that full brightness loses as
    // little as possible. Factor 0.5 gives 127, then 126, and a channel of 200 becomes 98; factor
    // 1 gives 199.
    if (f != 255)
        f = f * 255 >> 8;
    CRowConstants k = {};
    k.weight = f;
    if (m_pixelFormat == KE_PIXELFORMAT_PAL8) {
        k.palette = GetPalette();
        k.lookup = GetPaletteLookup();
        if (!k.palette || !k.lookup)
            return KE_NOT_READY;
    }
    const int count = area.right - area.left;
    for (int y = area.top; y < area.bottom; ++y)
        darken(PixelAt(area.left, y), count, k);
    FinishSoftwareDraw();
    return KE_OK;
}

// Walks the line row by row and draws in each row the horizontal run between its x position there
// and its position in the next row. A flat line is thus a single run and a steep one a column of
// single pixels.
int CKolvarSurface::DrawLine(int x0, int y0, int x1, int y1, uint32_t startColour, uint32_t endColour)
{
    m_lockMode = 0;
    if (!m_pixels)
        return KE_NOT_READY;
    if (!HasRowRoutines(m_pixelFormat))
        return KE_OK;
    const CKolvarRect& clip = m_clipRect;
    // Rejects a line whose two ends lie beyond the same side of the clip rectangle. A diagonal
    // that misses a corner still passes, and the loop then clips each of its runs.
    if (!((clip.left <= x0 || clip.left <= x1) && (clip.top <= y0 || clip.top <= y1) &&
          (x0 <= clip.right || x1 <= clip.right) && (y0 <= clip.bottom || y1 <= clip.bottom)))
        return KE_OK;
    const uint8_t* lookup = nullptr;
    if (m_pixelFormat == KE_PIXELFORMAT_PAL8 && !(lookup = GetPaletteLookup()))
        return KE_NOT_READY;

    // 16.16 positions in 64 bits: coordinates beyond ±32767 would overflow 32.
    const int64_t n = std::min<int64_t>(std::llabs(int64_t(y1) - y0) + 1, int64_t(m_height) * 2);
    const int64_t step = (int64_t(x1) - x0) * 65536 / n;
    const int dy = y1 >= y0 ? 1 : -1;
    const bool gradient = startColour != endColour;
    const uint32_t value = ColorToPixel(startColour);
    int64_t c0[3], cStep[3];
    const int64_t c1[3] = {endColour >> 16 & 0xFF, endColour >> 8 & 0xFF, endColour & 0xFF};
    c0[0] = int64_t(startColour >> 16 & 0xFF) * 65536;
    c0[1] = int64_t(startColour >> 8 & 0xFF) * 65536;
    c0[2] = int64_t(startColour & 0xFF) * 65536;
    // A colour step belongs to a whole row; the loop divides it further over the pixels of that
    // row's run.
    for (int c = 0; c < 3; ++c)
        cStep[c] = (c1[c] * 65536 - c0[c]) / n;

    CRowConstants k = {};
    k.value = value;
    // HasRowRoutines has left formats of 1, 2 or 4 bytes per pixel, so the last choice needs no
    // case for 24-bit pixels.
    RowRoutine fill = m_bytesPerPixel == 1 ? FillRow8 : m_bytesPerPixel == 2 ? FillRow16 : FillRow32;

    int64_t pos = int64_t(x0) * 65536;
    int64_t y = y0;
    for (int64_t row = 0; row < n; ++row, pos += step, y += dy) {
        // Leaving through continue still advances pos, y and row in the loop header, so position
        // and colour are right when the line enters the clip area.
        if (y < clip.top || y >= clip.bottom)
            continue;
        int64_t xa = pos >> 16, xb = (pos + step) >> 16;
        // A line running left has a negative step, so the ends are put in order to keep from, to
        // and length positive.
        if (xa > xb)
            std::swap(xa, xb);
        // A steep line may stay in one column between two rows. Without this it would leave gaps,
        // and length below would be 0 and divide by zero.
        if (xa == xb)
            xb = xa + 1;
        const int64_t from = std::max<int64_t>(xa, clip.left), to = std::min<int64_t>(xb, clip.right);
        if (from >= to)
            continue;
        uint8_t* p = PixelAt(static_cast<int>(from), static_cast<int>(y));
        if (!gradient) {
            fill(p, static_cast<int>(to - from), k);
            continue;
        }
        // The row starts from colour0 plus a whole number of row steps, so it never reaches colour1.
        const int64_t length = xb - xa;
        int64_t rgb[3], pixelStep[3];
        for (int c = 0; c < 3; ++c) {
            // On a horizontal line n is 1, so the row step is the whole colour difference. From 0
            // to 255 over 10 pixels that is 25.5 a pixel: 0, 25, 51 and so on up to 229.
            pixelStep[c] = cStep[c] / length;
            // The last term moves the colour on past the pixels cut off at the clip's left side.
            rgb[c] = c0[c] + cStep[c] * row + pixelStep[c] * (from - xa);
        }
        for (int64_t x = from; x < to; ++x, p += m_bytesPerPixel) {
            PutGradientPixel(p, m_pixelFormat, rgb[0], rgb[1], rgb[2], lookup);
            for (int c = 0; c < 3; ++c)
                rgb[c] += pixelStep[c];
        }
    }
    FinishSoftwareDraw();
    return KE_OK;
}

// Paints the area with the outer colour, then reads each pixel inside the circle back and moves it
// toward the inner colour, with a weight that falls linearly from the centre to the rim.
int IKolvarGraphicsContext::FillRadialGradient(uint32_t outerColour, uint32_t innerColour, float factor,
                                               const CKolvarRect* rect)
{
    const int filled = FillRect(outerColour, rect);
    if (filled != KE_OK)
        return filled;
    m_lockMode = 0;
    if (!m_pixels)
        return KE_NOT_READY;
    const int format = m_pixelFormat;
    if (!KE_BytesPerPixel(format))
        return KE_UNSUPPORTED;
    // This format keeps the flat outer fill and reports success.
    if (format == KE_PIXELFORMAT_RGB888)
        return KE_OK;

    CKolvarRect area;
    if (rect)
        area = *rect;
    else
        area.Set(0, 0, m_width, m_height);
    const int64_t w = int64_t(area.right) - area.left, h = int64_t(area.bottom) - area.top;
    if (w <= 0 || h <= 0)
        return KE_OK;
    const float cx = static_cast<float>(w / 2), cy = static_cast<float>(h / 2);
    // Half the shorter side times the factor: a 100 by 60 area with factor 1 has a radius of 30.
    // The square lets pixels outside the circle be skipped without a square root.
    const float radius = static_cast<float>(std::min(w, h)) * factor * 0.5f;
    const float radius2 = radius * radius;

    const uint32_t* palette = nullptr;
    const uint8_t* lookup = nullptr;
    if (format == KE_PIXELFORMAT_PAL8) {
        palette = GetPalette();
        lookup = GetPaletteLookup();
        // The outer fill is already in place when the call ends here.
        if (!palette || !lookup)
            return KE_NOT_READY;
    }
    // Only the inner colour is exchanged, for the word arithmetic below; the outer one went to
    // FillRect as given and was converted there.
    if (format == KE_PIXELFORMAT_RGBA8888)
        innerColour = SwapRedBlue(innerColour);
    const int ir = innerColour >> 16 & 0xFF, ig = innerColour >> 8 & 0xFF, ib = innerColour & 0xFF;

    // Only the part of the rectangle on the surface is drawn; positions stay relative to its corner.
    const int64_t x0 = std::max<int64_t>(area.left, 0), x1 = std::min<int64_t>(area.right, m_width);
    const int64_t y0 = std::max<int64_t>(area.top, 0), y1 = std::min<int64_t>(area.bottom, m_height);
    if (x0 >= x1 || y0 >= y1)
        return KE_OK;
    for (int64_t y = y0; y < y1; ++y) {
        const float dy = static_cast<float>(y - area.top) - cy;
        uint8_t* p = m_pixels + static_cast<size_t>(y) * static_cast<size_t>(m_pitch) +
                     static_cast<size_t>(x0) * static_cast<size_t>(m_bytesPerPixel);
        for (int64_t x = x0; x < x1; ++x, p += m_bytesPerPixel) {
            const float dx = static_cast<float>(x - area.left) - cx;
            const float d2 = dx * dx + dy * dy;
            // Written as a negated comparison so that a NaN radius skips the pixel too. A radius
            // of 0 skips them all, which keeps the division below from dividing by zero.
            if (!(d2 < radius2))
                continue;
            // The weight is 255 at the centre and nears 0 at the rim. With radius 30 a pixel 15
            // away gets 127, so a channel of 0 moves toward 200 as far as 99.
            const float weight = (1.0f - std::sqrt(d2) / radius) * 255.0f;
            // A negative factor gives weights beyond 255, which would carry into other channels.
            const int k = weight >= 255.0f ? 255 : weight > 0.0f ? static_cast<int>(weight) : 0;
            switch (format) {
            case KE_PIXELFORMAT_PAL8: {
                const uint32_t c = palette[*p];
                *p = lookup[Lookup444(Toward(c >> 16 & 0xFF, ir, k), Toward(c >> 8 & 0xFF, ig, k),
                                      Toward(c & 0xFF, ib, k))];
                break;
            }
            // The 16-bit cases widen each field to 8 bits by shifting, blend, and pack by the
            // reverse shifts. They differ only in field positions and widths; bits outside the
            // fields are stored as 0.
            case KE_PIXELFORMAT_RGB444: {
                const uint16_t c = KE_Load16(p);
                const int r = Toward((c >> 8 & 0xF) << 4, ir, k), g = Toward((c >> 4 & 0xF) << 4, ig, k),
                          b = Toward((c & 0xF) << 4, ib, k);
                KE_Store16(p, static_cast<uint16_t>((r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)));
                break;
            }
            case KE_PIXELFORMAT_RGB555: {
                const uint16_t c = KE_Load16(p);
                const int r = Toward((c >> 10 & 0x1F) << 3, ir, k),
                          g = Toward((c >> 5 & 0x1F) << 3, ig, k), b = Toward((c & 0x1F) << 3, ib, k);
                KE_Store16(p, static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
                break;
            }
            case KE_PIXELFORMAT_RGB565: {
                const uint16_t c = KE_Load16(p);
                const int r = Toward((c >> 11 & 0x1F) << 3, ir, k),
                          g = Toward((c >> 5 & 0x3F) << 2, ig, k), b = Toward((c & 0x1F) << 3, ib, k);
                KE_Store16(p, static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
                break;
            }
            default: { // 32-bit: the colour bytes only, stored with alpha 0
                const uint32_t c = KE_Load32(p);
                const uint32_t r = Toward(c >> 16 & 0xFF, ir, k), g = Toward(c >> 8 & 0xFF, ig, k),
                               b = Toward(c & 0xFF, ib, k);
                KE_Store32(p, r << 16 | g << 8 | b);
                break;
            }
            }
        }
    }
    // The lock mode was set to 0 above, so the texture copy needs no read-only test here. This
    // refresh follows the one in FillRect, which saw the outer colour alone.
    if (m_glTexture)
        UpdateTexture();
    return KE_OK;
}

int IKolvarGraphicsContext::FillRadialGradientUnit(uint32_t outerColour, uint32_t innerColour,
                                                   float factor, const CKolvarRectF* rect)
{
    // Null keeps its meaning of the whole surface and is passed on before any edge is read.
    if (!rect)
        return FillRadialGradient(outerColour, innerColour, factor, nullptr);
    CKolvarRect pixels;
    // All four edges are converted as positions, right and bottom included, not as a width and a
    // height.
    pixels.Set(ToPixelX(rect->left), ToPixelY(rect->top), ToPixelX(rect->right), ToPixelY(rect->bottom));
    return FillRadialGradient(outerColour, innerColour, factor, &pixels);
}
