// The straight image draw of the software surface: one surface copied or blended into another of the
// same pixel format at a point, with colour key, 50 % average, mirroring, alpha and centring. Nothing
// converts formats: pixels are moved as raw values of the destination's size.
#include "KolvarSurface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>

#include "KolvarBlendRow.h"
#include "KolvarStatus.h"
#include "KolvarPixelAccess.h"

namespace {

uint32_t Average(uint32_t p, uint32_t q, uint32_t mask)
{
    return ((p & mask) >> 1) + ((q & mask) >> 1);
}

// s + d × (255 − a) >> 8 for premultiplied colour; held to 255 so that a source whose colour exceeds
// its alpha cannot carry into the next field.
uint32_t Over(uint32_t s, uint32_t d, uint32_t a)
{
    return std::min<uint32_t>(s + (d * (255 - a) >> 8), 255);
}

// One clipped blit: the destination at its first pixel, the source at its rectangle's top-left, and
// the matching alpha planes when there are any.
struct CBlit {
    uint8_t* dst;
    ptrdiff_t dstPitch;
    const uint8_t* src;
    ptrdiff_t srcPitch;
    uint8_t* dstAlpha;
    ptrdiff_t dstAlphaPitch;
    const uint8_t* srcAlpha;
    ptrdiff_t srcAlphaPitch;
    int w, h, bpp, format;
    bool mirrorX, mirrorY, keyed;
    // A surface drawn onto itself further down, or further right on the same rows, is walked from
    // its last row, or its last pixel, so that no source pixel is overwritten before it is read.
    bool rowsUp, pixelsBack;
    uint32_t key;
    const uint32_t* palette;
    const uint8_t* lookup;

    // The k-th row or pixel visited in walking order.
    int Row(int n) const { return rowsUp ? h - 1 - n : n; }
    int Column(int n) const { return pixelsBack ? w - 1 - n : n; }
    int SourceRow(int k) const { return mirrorY ? h - 1 - k : k; }
    uint8_t* DstRow(int k) const { return dst + k * dstPitch; }
    const uint8_t* SrcRow(int k) const { return src + SourceRow(k) * srcPitch; }
    const uint8_t* SrcAlphaRow(int k) const
    {
        return srcAlpha ? srcAlpha + SourceRow(k) * srcAlphaPitch : nullptr;
    }
};

// Calls op(destination pixel, source pixel, source alpha, column in the blit, row in the blit) for
// every pixel, the source column running backward when mirrored; the alpha is 255 without a plane.
template <bool Mirror, typename Op>
void EachPixelOf(const CBlit& b, Op op)
{
    for (int n = 0; n < b.h; ++n) {
        const int k = b.Row(n);
        uint8_t* row = b.DstRow(k);
        const uint8_t* s = b.SrcRow(k);
        const uint8_t* sa = b.SrcAlphaRow(k);
        for (int m = 0; m < b.w; ++m) {
            const int i = b.Column(m);
            const int col = Mirror ? b.w - 1 - i : i;
            op(row + i * b.bpp, s + col * b.bpp, sa ? sa[col] : uint8_t(255), i, k);
        }
    }
}

template <typename Op>
void EachPixel(const CBlit& b, bool mirror, Op op)
{
    if (mirror)
        EachPixelOf<true>(b, op);
    else
        EachPixelOf<false>(b, op);
}

// Rows copied as blocks, or pixel by pixel backward when mirrored. memmove: the source may be the
// destination itself.
void CopyRows(const CBlit& b)
{
    if (!b.mirrorX) {
        for (int n = 0; n < b.h; ++n)
            std::memmove(b.DstRow(b.Row(n)), b.SrcRow(b.Row(n)), static_cast<size_t>(b.w) * b.bpp);
        return;
    }
    EachPixelOf<true>(b, [&](uint8_t* d, const uint8_t* s, uint8_t, int, int) {
        std::memmove(d, s, static_cast<size_t>(b.bpp));
    });
}

void Blit32(const CBlit& b, uint32_t flags)
{
    const uint32_t mask = KE_HalfMask(b.format);
    if (b.keyed) {
        const bool blend = flags & KE_BLT_BLEND;
        EachPixel(b, b.mirrorX, [&](uint8_t* d, const uint8_t* s, uint8_t, int, int) {
            const uint32_t sp = KE_Load32(s);
            if ((sp & 0xFFFFFF) == b.key)
                return;
            // The source's alpha byte counts as 0 in the average.
            KE_Store32(d, blend ? Average(sp & 0xFFFFFF, KE_Load32(d), mask) : sp);
        });
    } else if (flags & KE_BLT_COLORIZE) {
        EachPixel(b, false, [&](uint8_t* d, const uint8_t* s, uint8_t, int, int) {
            KE_Store32(d, (KE_Load32(d) & 0xFFFFFF) | (KE_Load32(s) & 0xFF000000u));
        });
    } else if (flags & KE_BLT_BLEND) {
        EachPixel(b, b.mirrorX, [&](uint8_t* d, const uint8_t* s, uint8_t, int, int) {
            KE_Store32(d, Average(KE_Load32(s), KE_Load32(d), mask));
        });
    } else {
        CopyRows(b);
    }
}

// 8-, 16- and 24-bit plain blits; the alpha plane goes along when both surfaces have one.
void BlitRaw(const CBlit& b, uint32_t flags)
{
    if (b.dstAlpha && b.srcAlpha) {
        for (int n = 0; n < b.h; ++n) {
            const int k = b.Row(n);
            uint8_t* d = b.dstAlpha + k * b.dstAlphaPitch;
            const uint8_t* s = b.SrcAlphaRow(k);
            if (b.mirrorX)
                for (int i = 0; i < b.w; ++i)
                    d[i] = s[b.w - 1 - i];
            else
                std::memmove(d, s, static_cast<size_t>(b.w));
        }
    }
    if (flags & KE_BLT_COLORIZE)
        return;

    const int bpp = b.bpp;
    if ((flags & KE_BLT_BLEND) && b.format == KE_PIXELFORMAT_PAL8) {
        // Palette indexes cannot be averaged: every other source pixel is drawn instead.
        EachPixel(b, b.mirrorX, [&](uint8_t* d, const uint8_t* s, uint8_t, int i, int k) {
            if ((i & 1) != (k & 1) || (b.keyed && *s == b.key))
                return;
            *d = *s;
        });
    } else if (b.keyed || (flags & KE_BLT_BLEND)) {
        const bool blend = flags & KE_BLT_BLEND;
        const uint32_t mask = KE_HalfMask(b.format);
        EachPixel(b, b.mirrorX, [&](uint8_t* d, const uint8_t* s, uint8_t, int, int) {
            const uint32_t sp = KE_LoadRaw(s, bpp);
            if (b.keyed && sp == b.key)
                return;
            KE_StoreRaw(d, bpp, blend ? Average(sp, KE_LoadRaw(d, bpp), mask) : sp);
        });
    } else {
        CopyRows(b);
    }
}

void AlphaBlit32(const CBlit& b)
{
    // Rows in order go through the row routine; a mirrored row, or one drawn onto itself further
    // right, pixel by pixel in its walking order.
    if (!b.mirrorX && !b.pixelsBack) {
        for (int n = 0; n < b.h; ++n) {
            const int k = b.Row(n);
            KE_AlphaRow32(b.DstRow(k), b.SrcRow(k), b.w, b.keyed, b.key);
        }
        return;
    }
    EachPixel(b, b.mirrorX,
              [&](uint8_t* d, const uint8_t* s, uint8_t, int, int) { KE_AlphaPixel32(d, s, b.keyed, b.key); });
}

void AlphaBlit16(const CBlit& b)
{
    // As the 32-bit blit: rows in order through the row routine, the others pixel by pixel.
    if (!b.mirrorX && !b.pixelsBack) {
        for (int n = 0; n < b.h; ++n) {
            const int k = b.Row(n);
            KE_AlphaRow16(b.DstRow(k), b.SrcRow(k), b.SrcAlphaRow(k), b.w, b.format, b.keyed, b.key);
        }
        return;
    }
    const CKolvarFields16& f = KE_Fields16(b.format);
    EachPixel(b, b.mirrorX, [&](uint8_t* d, const uint8_t* s, uint8_t a, int, int) {
        KE_AlphaPixel16(d, s, a, f, b.keyed, b.key);
    });
}

void AlphaBlit8(const CBlit& b)
{
    EachPixel(b, b.mirrorX, [&](uint8_t* d, const uint8_t* s, uint8_t a, int, int) {
        if (a == 0 || (b.keyed && *s == b.key))
            return;
        if (a == 255) {
            *d = *s;
            return;
        }
        const uint32_t sc = b.palette[*s], dc = b.palette[*d];
        const uint32_t r = Over(sc >> 16 & 0xFF, dc >> 16 & 0xFF, a);
        const uint32_t g = Over(sc >> 8 & 0xFF, dc >> 8 & 0xFF, a);
        const uint32_t bl = Over(sc & 0xFF, dc & 0xFF, a);
        *d = b.lookup[(r >> 4) << 8 | (g >> 4) << 4 | (bl >> 4)];
    });
}

// 24-bit pixels carry no alpha: every pixel the key does not skip is copied.
void KeyBlit24(const CBlit& b)
{
    if (!b.keyed) {
        CopyRows(b);
        return;
    }
    EachPixel(b, b.mirrorX, [&](uint8_t* d, const uint8_t* s, uint8_t, int, int) {
        if (KE_LoadRaw(s, 3) != b.key)
            std::memcpy(d, s, 3);
    });
}

} // namespace

int CKolvarSurface::DrawImage(int x, int y, IKolvarGraphicsContext* source,
                              const CKolvarRect* sourceRect, uint32_t flags)
{
    m_lockMode = 0;
    if (!source || source->GetContextType() != KE_CONTEXT_SOFTWARE)
        return KE_BAD_ARGUMENT;
    source->SetLockMode(0);
    if (!m_pixels || !source->GetPixels())
        return KE_NOT_READY;
    const int format = m_pixelFormat;
    const int bpp = KE_BytesPerPixel(format);
    // Pixels are moved as raw values: another source format would be misread, or read past its rows.
    if (!bpp || source->GetPixelFormat() != format || source->GetBytesPerPixel() != bpp)
        return KE_UNSUPPORTED;

    const bool source32 = bpp == 4;
    if ((flags & KE_BLT_ALPHA) && !source32 && !source->GetAlphaPlane())
        flags &= ~uint32_t(KE_BLT_ALPHA);

    const int sw = source->GetWidth(), sh = source->GetHeight();
    if (x == 0 && y == 0 && !sourceRect && sw == m_width && sh == m_height && flags == 0) {
        const int64_t block = int64_t(m_pitch) * m_height;
        if (source->GetPitch() == m_pitch && m_bufferSize == block && source->GetBufferSize() == block) {
            std::memmove(m_pixels, source->GetPixels(), static_cast<size_t>(block));
        } else {
            for (int row = 0; row < m_height; ++row)
                std::memmove(PixelAt(0, row),
                             source->GetPixels() + static_cast<size_t>(row) * source->GetPitch(),
                             static_cast<size_t>(m_width) * bpp);
        }
        FinishSoftwareDraw();
        if (source->GetTexture())
            source->UpdateTexture();
        return KE_OK;
    }

    // Sprite rectangles come from downloaded packs: only the part inside the source is read.
    CKolvarRect rect;
    if (sourceRect)
        rect.Set(std::max(sourceRect->left, 0), std::max(sourceRect->top, 0),
                 std::min(sourceRect->right, sw), std::min(sourceRect->bottom, sh));
    else
        rect.Set(0, 0, sw, sh);
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return KE_OK;

    if (flags & KE_BLT_CENTER_X)
        x = (m_width >> 1) - ((rect.right - rect.left) >> 1);
    if (flags & KE_BLT_CENTER_Y)
        y = (m_height >> 1) - ((rect.bottom - rect.top) >> 1);

    // Without the clip rectangle the draw is still held to the buffer.
    CKolvarRect clip;
    if (flags & KE_BLT_NOCLIP)
        clip.Set(0, 0, m_width, m_height);
    else
        clip = m_clipRect;
    CKolvarRect visible;
    if (!ClipBlit(x, y, clip, rect, visible, flags))
        return KE_OK;

    CBlit b = {};
    b.dst = PixelAt(x, y);
    b.dstPitch = m_pitch;
    b.srcPitch = source->GetPitch();
    b.src = source->GetPixels() + static_cast<ptrdiff_t>(visible.top) * b.srcPitch +
            static_cast<ptrdiff_t>(visible.left) * bpp;
    if (m_alphaPlane) {
        b.dstAlpha = m_alphaPlane + static_cast<ptrdiff_t>(y) * m_width + x;
        b.dstAlphaPitch = m_width;
    }
    if (source->GetAlphaPlane()) {
        b.srcAlphaPitch = sw;
        b.srcAlpha = source->GetAlphaPlane() + static_cast<ptrdiff_t>(visible.top) * sw + visible.left;
    }
    b.w = visible.right - visible.left;
    b.h = visible.bottom - visible.top;
    b.bpp = bpp;
    b.format = format;
    b.mirrorX = flags & KE_BLT_MIRROR_X;
    b.mirrorY = flags & KE_BLT_MIRROR_Y;
    b.keyed = flags & KE_BLT_COLORKEY;
    b.key = source->GetColorKey();

    // Drawn onto itself: overlapping areas are walked against the direction of the move, and a
    // mirrored draw, which no order can do in place, reads a copy of its source.
    std::unique_ptr<uint8_t, decltype(&std::free)> copy(nullptr, &std::free);
    const int dx = x - visible.left, dy = y - visible.top;
    if (source == this && x < visible.right && visible.left < x + b.w && y < visible.bottom &&
        visible.top < y + b.h) {
        if (b.mirrorX || b.mirrorY) {
            const size_t rowBytes = static_cast<size_t>(b.w) * bpp;
            const size_t planeBytes = b.srcAlpha ? static_cast<size_t>(b.w) * b.h : 0;
            copy.reset(static_cast<uint8_t*>(std::malloc(rowBytes * b.h + planeBytes)));
            if (!copy)
                return KE_OUT_OF_MEMORY;
            for (int k = 0; k < b.h; ++k)
                std::memcpy(copy.get() + k * rowBytes, b.src + k * b.srcPitch, rowBytes);
            if (b.srcAlpha) {
                uint8_t* plane = copy.get() + rowBytes * b.h;
                for (int k = 0; k < b.h; ++k)
                    std::memcpy(plane + k * b.w, b.srcAlpha + k * b.srcAlphaPitch, static_cast<size_t>(b.w));
                b.srcAlpha = plane;
                b.srcAlphaPitch = b.w;
            }
            b.src = copy.get();
            b.srcPitch = static_cast<ptrdiff_t>(rowBytes);
        } else {
            b.rowsUp = dy > 0;
            b.pixelsBack = dy == 0 && dx > 0;
        }
    }

    if (flags & KE_BLT_ALPHA) {
        switch (format) {
        case KE_PIXELFORMAT_PAL8:
            b.palette = GetPalette();
            b.lookup = GetPaletteLookup();
            if (!b.palette || !b.lookup)
                return KE_NOT_READY;
            AlphaBlit8(b);
            break;
        case KE_PIXELFORMAT_RGB444:
        case KE_PIXELFORMAT_RGB555:
        case KE_PIXELFORMAT_RGB565:
            AlphaBlit16(b);
            break;
        case KE_PIXELFORMAT_RGB888:
            KeyBlit24(b);
            break;
        default:
            AlphaBlit32(b);
            break;
        }
    } else if (source32) {
        Blit32(b, flags);
    } else {
        BlitRaw(b, flags);
    }

    FinishSoftwareDraw();
    if (source->GetTexture())
        source->UpdateTexture();
    return KE_OK;
}
