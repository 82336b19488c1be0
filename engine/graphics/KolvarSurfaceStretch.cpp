// The software surface's resampling image draws: stretched (nearest pixel in 16.16 steps, or the
// area-averaging smooth stretch), stretched and tinted, tinted at a point, and rotated. Like the
// straight blit, they move pixels of the destination's own format; only the smooth stretch reads and
// writes colour words and so crosses formats.
#include "KolvarSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "KolvarStatus.h"
#include "KolvarPixelAccess.h"

namespace {

const uint32_t kNoTint = 0xFFFFFFFF;

uint32_t KeyOf(uint32_t raw, int bpp)
{
    return bpp == 4 ? raw & 0xFFFFFF : raw;
}

uint32_t Channel(uint32_t v)
{
    return std::min<uint32_t>(v, 255);
}

// Byte positions of red, green and blue in a 32-bit pixel: format 6 lies in memory as B, G, R, A,
// format 7 as R, G, B, A; alpha is the fourth byte of both.
struct CLayout32 {
    int r, g, b;
};

CLayout32 Layout32(int format)
{
    return format == KE_PIXELFORMAT_ARGB8888 ? CLayout32{2, 1, 0} : CLayout32{0, 1, 2};
}

// Shared state of one draw: the destination's format and what its pixels need.
struct CDrawInfo {
    int format;
    int bpp;
    const uint32_t* palette;
    const uint8_t* lookup;
};

uint8_t PaletteIndex(const CDrawInfo& info, uint32_t r, uint32_t g, uint32_t b)
{
    return info.lookup[(r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)];
}

// A tint colour's alpha and channels; 255 in all four is no tint.
struct CTint {
    uint32_t a, r, g, b;
};

CTint TintOf(uint32_t colour)
{
    return CTint{colour >> 24, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
}

// c = base + tint × s >> 8 per 8-bit channel {r, g, b}, then mixed with the destination d by the
// tint's alpha. Held to 255: a source whose colour exceeds its alpha must not wrap.
void TintChannels(const CTint& t, const uint32_t s[3], const uint32_t d[3], const uint32_t base[3],
                  uint32_t out[3])
{
    const uint32_t tc[3] = {t.r, t.g, t.b};
    for (int k = 0; k < 3; ++k) {
        const uint32_t c = Channel(base[k] + (tc[k] * s[k] >> 8));
        out[k] = t.a == 255 ? c : (t.a * c + (255 - t.a) * d[k]) >> 8;
    }
}

// ---- Row stretch -------------------------------------------------------------------------------

// One destination row of a stretched draw. srcWidth is negative when mirrored horizontally: pixel 0
// then reads the rectangle's last column.
struct CStretchRow {
    const uint8_t* src;       // the source rectangle's left column in the chosen row
    uint8_t* dst;             // the destination rectangle's left pixel in the row
    int srcWidth;
    int count;
    uint32_t key;
    const uint8_t* srcAlpha;  // the source alpha plane at the same column, or null
    uint8_t* dstAlpha;        // the destination alpha plane at the same pixel, or null
    CTint tint;
    uint32_t flags;
};

typedef void (*RowRoutine)(const CStretchRow& row, const CDrawInfo& info);

// Calls op(destination pixel index, source column) for each pixel of the row in 16.16 steps.
template <typename Op>
void EachStep(const CStretchRow& row, Op op)
{
    const int width = row.srcWidth < 0 ? -row.srcWidth : row.srcWidth;
    const uint64_t step = (uint64_t(width) << 16) / uint64_t(row.count);
    uint64_t offset = 0;
    for (int i = 0; i < row.count; ++i, offset += step) {
        const int o = static_cast<int>(offset >> 16);
        op(i, row.srcWidth < 0 ? width - 1 - o : o);
    }
}

void CopyRow(const CStretchRow& row, const CDrawInfo& info)
{
    const int bpp = info.bpp;
    EachStep(row, [&](int i, int col) { std::memcpy(row.dst + i * bpp, row.src + col * bpp, bpp); });
}

void KeyedCopyRow(const CStretchRow& row, const CDrawInfo& info)
{
    const int bpp = info.bpp;
    EachStep(row, [&](int i, int col) {
        const uint8_t* s = row.src + col * bpp;
        if (KeyOf(KE_LoadRaw(s, bpp), bpp) != row.key)
            std::memcpy(row.dst + i * bpp, s, bpp);
    });
}

void AlphaPlaneCopyRow(const CStretchRow& row, const CDrawInfo&)
{
    EachStep(row, [&](int i, int col) { row.dstAlpha[i] = row.srcAlpha[col]; });
}

void AlphaByteCopyRow(const CStretchRow& row, const CDrawInfo&)
{
    EachStep(row, [&](int i, int col) { row.dst[i * 4 + 3] = row.src[col * 4 + 3]; });
}

void NothingRow(const CStretchRow&, const CDrawInfo&)
{
}

// Alpha and tint on 32-bit pixels: with KE_BLT_ALPHA the destination is first scaled by 255 − a and
// a stored as the alpha byte; without it the tinted source replaces the pixel, opaque.
void AlphaTintRow32(const CStretchRow& row, const CDrawInfo& info)
{
    const CLayout32 l = Layout32(info.format);
    const bool alpha = row.flags & KE_BLT_ALPHA;
    EachStep(row, [&](int i, int col) {
        const uint8_t* sp = row.src + col * 4;
        uint8_t* dp = row.dst + i * 4;
        const uint32_t a = alpha ? sp[3] : 255;
        if (alpha && a == 0)
            return;
        if (row.tint.a == 0)
            return;
        const uint32_t s[3] = {sp[l.r], sp[l.g], sp[l.b]};
        const uint32_t d[3] = {dp[l.r], dp[l.g], dp[l.b]};
        uint32_t base[3] = {0, 0, 0};
        if (alpha)
            for (int k = 0; k < 3; ++k)
                base[k] = d[k] * (255 - a) >> 8;
        uint32_t out[3];
        TintChannels(row.tint, s, d, base, out);
        dp[l.r] = uint8_t(out[0]);
        dp[l.g] = uint8_t(out[1]);
        dp[l.b] = uint8_t(out[2]);
        dp[3] = uint8_t(a);
    });
}

void AlphaTintRow565(const CStretchRow& row, const CDrawInfo&)
{
    const bool alpha = row.flags & KE_BLT_ALPHA;
    EachStep(row, [&](int i, int col) {
        const uint32_t a = alpha && row.srcAlpha ? row.srcAlpha[col] : 255;
        if ((alpha && a == 0) || row.tint.a == 0)
            return;
        const uint32_t sv = KE_Load16(row.src + col * 2);
        uint8_t* dp = row.dst + i * 2;
        const uint32_t dv = KE_Load16(dp);
        const uint32_t s[3] = {((sv >> 11) & 0x1F) << 3, ((sv >> 5) & 0x3F) << 2, (sv & 0x1F) << 3};
        const uint32_t d[3] = {((dv >> 11) & 0x1F) << 3, ((dv >> 5) & 0x3F) << 2, (dv & 0x1F) << 3};
        uint32_t base[3] = {0, 0, 0};
        if (alpha)
            for (int k = 0; k < 3; ++k)
                base[k] = d[k] * (255 - a) >> 8;
        uint32_t out[3];
        TintChannels(row.tint, s, d, base, out);
        KE_Store16(dp, (out[0] >> 3) << 11 | (out[1] >> 2) << 5 | (out[2] >> 3));
    });
}

void AlphaTintRowPalette(const CStretchRow& row, const CDrawInfo& info)
{
    const bool alpha = row.flags & KE_BLT_ALPHA;
    EachStep(row, [&](int i, int col) {
        const uint32_t a = alpha && row.srcAlpha ? row.srcAlpha[col] : 255;
        if ((alpha && a == 0) || row.tint.a == 0)
            return;
        const uint32_t sc = info.palette[row.src[col]], dc = info.palette[row.dst[i]];
        const uint32_t s[3] = {(sc >> 16) & 0xFF, (sc >> 8) & 0xFF, sc & 0xFF};
        const uint32_t d[3] = {(dc >> 16) & 0xFF, (dc >> 8) & 0xFF, dc & 0xFF};
        uint32_t base[3] = {0, 0, 0};
        if (alpha)
            for (int k = 0; k < 3; ++k)
                base[k] = d[k] * (255 - a) >> 8;
        uint32_t out[3];
        TintChannels(row.tint, s, d, base, out);
        row.dst[i] = PaletteIndex(info, out[0], out[1], out[2]);
    });
}

// The routine of a stretched draw, chosen once per draw.
RowRoutine ChooseRowRoutine(int format, uint32_t flags, bool tinted, bool sourcePlane, bool destPlane)
{
    const bool alphaOrTint = ((flags & KE_BLT_ALPHA) && sourcePlane) || tinted;
    switch (format) {
    case KE_PIXELFORMAT_RGB888:
        return NothingRow;
    case KE_PIXELFORMAT_ARGB8888:
    case KE_PIXELFORMAT_RGBA8888:
        if ((flags & KE_BLT_ALPHA) || tinted)
            return AlphaTintRow32;
        if (flags & KE_BLT_COLORKEY)
            return KeyedCopyRow;
        if (flags & KE_BLT_COLORIZE)
            return AlphaByteCopyRow;
        return CopyRow;
    default:
        break;
    }
    if (alphaOrTint) {
        if (format == KE_PIXELFORMAT_PAL8)
            return AlphaTintRowPalette;
        if (format == KE_PIXELFORMAT_RGB565)
            return AlphaTintRow565;
        return NothingRow;
    }
    if (flags & KE_BLT_COLORKEY)
        return KeyedCopyRow;
    if (flags & KE_BLT_COLORIZE)
        return sourcePlane && destPlane ? AlphaPlaneCopyRow : CopyRow;
    return CopyRow;
}

// Draws nothing where a rectangle has no area; false then.
bool HasArea(const CKolvarRect& r)
{
    return r.right > r.left && r.bottom > r.top;
}

// The source rectangle held inside the source: rectangles come from packs and layouts, and nothing
// outside the source's pixels may be read.
CKolvarRect SourceRectOf(IKolvarGraphicsContext* source, const CKolvarRect* rect)
{
    CKolvarRect r;
    const int w = source->GetWidth(), h = source->GetHeight();
    if (rect)
        r.Set(std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, w),
              std::min(rect->bottom, h));
    else
        r.Set(0, 0, w, h);
    return r;
}

// Truncated cut × ratio; cuts and ratios are never negative.
int64_t ScaledCut(int64_t cut, double ratio)
{
    const double v = static_cast<double>(cut) * ratio;
    return v >= 4294967296.0 ? int64_t(4294967296) : static_cast<int64_t>(v);
}

uint8_t* PixelOf(CKolvarSurface& s, int x, int y)
{
    return s.GetPixels() + static_cast<size_t>(y) * static_cast<size_t>(s.GetPitch()) +
           static_cast<size_t>(x) * static_cast<size_t>(s.GetBytesPerPixel());
}

CKolvarRect ClipOf(CKolvarSurface& s, uint32_t flags)
{
    // KE_BLT_NOCLIP skips the clip rectangle, but nothing may be written outside the buffer.
    CKolvarRect clip;
    if (flags & KE_BLT_NOCLIP)
        clip.Set(0, 0, s.GetWidth(), s.GetHeight());
    else
        clip = s.GetClipRect();
    return clip;
}

// The common ending of an image draw: the texture copies of both surfaces follow their pixels.
void EndImageDraw(CKolvarSurface& dst, IKolvarGraphicsContext* source)
{
    if (dst.GetTexture())
        dst.UpdateTexture();
    if (source != &dst && source->GetTexture())
        source->UpdateTexture();
}

// Area average: each destination pixel is the mean colour of a block of source pixels read as
// colour words, written converted to the destination's format.
int SmoothStretch(CKolvarSurface& dst, const CKolvarRect& d, IKolvarGraphicsContext* source,
                  const CKolvarRect& s)
{
    const int dw = d.right - d.left, dh = d.bottom - d.top;
    // The source rectangle is counted one pixel wider and higher; pixels beyond the source's edge
    // are left out of the average.
    const uint64_t sx = (uint64_t(int64_t(s.right) + 1 - s.left) << 16) / uint64_t(dw);
    const uint64_t sy = (uint64_t(int64_t(s.bottom) + 1 - s.top) << 16) / uint64_t(dh);
    const int64_t blockW = int64_t(sx >> 16) + 1, blockH = int64_t(sy >> 16) + 1;
    const int64_t w = source->GetWidth(), h = source->GetHeight();

    for (int j = 0; j < dh; ++j) {
        const int64_t top = int64_t(((uint64_t(s.top) << 16) + uint64_t(j) * sy) >> 16);
        for (int i = 0; i < dw; ++i) {
            const int64_t left = int64_t(((uint64_t(s.left) << 16) + uint64_t(i) * sx) >> 16);
            // A block of a surface above 4096 × 4096 sums past 2^32 in one channel.
            uint64_t sum[4] = {0, 0, 0, 0};
            uint64_t count = 0;
            for (int64_t y = top; y < top + blockH && y < h; ++y)
                for (int64_t x = left; x < left + blockW && x < w; ++x) {
                    const uint32_t c = source->GetPixel(static_cast<int>(x), static_cast<int>(y));
                    sum[0] += c >> 24;
                    sum[1] += (c >> 16) & 0xFF;
                    sum[2] += (c >> 8) & 0xFF;
                    sum[3] += c & 0xFF;
                    ++count;
                }
            uint32_t colour = 0;
            if (count)
                colour = Channel(uint32_t(sum[0] / count)) << 24 | Channel(uint32_t(sum[1] / count)) << 16 |
                         Channel(uint32_t(sum[2] / count)) << 8 | Channel(uint32_t(sum[3] / count));
            dst.SetRawPixel(d.left + i, d.top + j, dst.ColorToPixel(colour));
        }
    }
    // One upload for the whole draw instead of one per pixel.
    dst.SetLockMode(0);
    if (dst.GetTexture())
        dst.UpdateTexture();
    return KE_OK;
}

// Both stretched draws; tint kNoTint is none.
int StretchImage(CKolvarSurface& dst, const CKolvarRect* destRect, IKolvarGraphicsContext* source,
                 const CKolvarRect* sourceRect, uint32_t tint, uint32_t flags)
{
    dst.SetLockMode(0);
    if (!source || source->GetContextType() != KE_CONTEXT_SOFTWARE)
        return KE_BAD_ARGUMENT;
    source->SetLockMode(0);
    if (!dst.GetPixels() || !source->GetPixels())
        return KE_NOT_READY;
    const int format = dst.GetPixelFormat(), bpp = dst.GetBytesPerPixel();
    const bool smooth = (flags & KE_BLT_SMOOTH) && format != KE_PIXELFORMAT_PAL8;
    // Raw pixels of another format would be misread (and read past their rows); the smooth stretch
    // goes through colour words and takes any source.
    if (!smooth && (bpp == 0 || source->GetPixelFormat() != format || source->GetBytesPerPixel() != bpp))
        return KE_UNSUPPORTED;

    CKolvarRect d;
    if (destRect)
        d = *destRect;
    else
        d.Set(0, 0, dst.GetWidth(), dst.GetHeight());
    CKolvarRect sr = SourceRectOf(source, sourceRect);
    if (!HasArea(d) || !HasArea(sr))
        return KE_OK;

    // The destination is cut to the clip and the source in proportion, by ratios taken before the
    // cut; a mirrored axis cuts the source's other end.
    const CKolvarRect clip = ClipOf(dst, flags);
    const double rx = double(int64_t(sr.right) - sr.left) / double(int64_t(d.right) - d.left);
    const double ry = double(int64_t(sr.bottom) - sr.top) / double(int64_t(d.bottom) - d.top);
    const bool mirrorX = flags & KE_BLT_MIRROR_X, mirrorY = flags & KE_BLT_MIRROR_Y;
    int64_t sl = sr.left, st = sr.top, sR = sr.right, sb = sr.bottom;
    if (d.left < clip.left) {
        const int64_t cut = ScaledCut(int64_t(clip.left) - d.left, rx);
        if (mirrorX)
            sR -= cut;
        else
            sl += cut;
        d.left = clip.left;
    }
    if (d.right > clip.right) {
        const int64_t cut = ScaledCut(int64_t(d.right) - clip.right, rx);
        if (mirrorX)
            sl += cut;
        else
            sR -= cut;
        d.right = clip.right;
    }
    if (d.top < clip.top) {
        const int64_t cut = ScaledCut(int64_t(clip.top) - d.top, ry);
        if (mirrorY)
            sb -= cut;
        else
            st += cut;
        d.top = clip.top;
    }
    if (d.bottom > clip.bottom) {
        const int64_t cut = ScaledCut(int64_t(d.bottom) - clip.bottom, ry);
        if (mirrorY)
            st += cut;
        else
            sb -= cut;
        d.bottom = clip.bottom;
    }
    if (!HasArea(d) || sR <= sl || sb <= st)
        return KE_OK;
    // Cuts only ever shrink the source rectangle, so it is still inside the source.
    CKolvarRect s;
    s.Set(static_cast<int>(sl), static_cast<int>(st), static_cast<int>(sR), static_cast<int>(sb));

    if (smooth)
        return SmoothStretch(dst, d, source, s);
    if (format < KE_PIXELFORMAT_PAL8 || format > KE_PIXELFORMAT_RGBA8888)
        return KE_UNSUPPORTED;

    const bool withTint = tint != kNoTint;
    // 32-bit pixels keep their own alpha; a plane beside them is never read.
    const uint8_t* sourcePlane = bpp == 4 ? nullptr : source->GetAlphaPlane();
    uint8_t* destPlane = dst.GetAlphaPlane();
    const RowRoutine routine =
        ChooseRowRoutine(format, flags, withTint, sourcePlane != nullptr, destPlane != nullptr);
    CDrawInfo info = {format, bpp, nullptr, nullptr};
    if (routine == AlphaTintRowPalette) {
        info.palette = dst.GetPalette();
        info.lookup = dst.GetPaletteLookup();
        if (!info.palette || !info.lookup)
            return KE_NOT_READY;
    }
    if (routine != NothingRow) {
        const int sw = s.right - s.left, sh = s.bottom - s.top;
        const int dw = d.right - d.left, dh = d.bottom - d.top;
        const int sourceWidth = source->GetWidth(), destWidth = dst.GetWidth();
        const uint64_t step = (uint64_t(sh) << 16) / uint64_t(dh);
        CStretchRow row;
        row.srcWidth = mirrorX ? -sw : sw;
        row.count = dw;
        row.key = source->GetColorKey();
        row.tint = withTint ? TintOf(tint) : CTint{255, 255, 255, 255};
        row.flags = flags;
        uint64_t offset = uint64_t(s.top) << 16;
        for (int k = 0; k < dh; ++k, offset += step) {
            const int sy = static_cast<int>(offset >> 16);
            const int dy = mirrorY ? d.bottom - 1 - k : d.top + k;
            row.src = source->GetPixels() + static_cast<size_t>(sy) * source->GetPitch() +
                      static_cast<size_t>(s.left) * bpp;
            row.dst = PixelOf(dst, d.left, dy);
            row.srcAlpha = sourcePlane ? sourcePlane + static_cast<size_t>(sy) * sourceWidth + s.left
                                       : nullptr;
            row.dstAlpha = destPlane ? destPlane + static_cast<size_t>(dy) * destWidth + d.left : nullptr;
            routine(row, info);
        }
    }
    EndImageDraw(dst, source);
    return KE_OK;
}

} // namespace

// ---- Stretched draws ---------------------------------------------------------------------------

int CKolvarSurface::DrawImageStretched(const CKolvarRect* destRect, IKolvarGraphicsContext* source,
                                       const CKolvarRect* sourceRect, uint32_t flags)
{
    return StretchImage(*this, destRect, source, sourceRect, kNoTint, flags);
}

int CKolvarSurface::DrawImageStretchedTinted(const CKolvarRect* destRect, IKolvarGraphicsContext* source,
                                             const CKolvarRect* sourceRect, uint32_t colour,
                                             uint32_t flags)
{
    return StretchImage(*this, destRect, source, sourceRect, colour, flags | KE_BLT_ALPHA);
}

// ---- Tinted draw -------------------------------------------------------------------------------

int CKolvarSurface::DrawImageTinted(int x, int y, IKolvarGraphicsContext* source,
                                    const CKolvarRect* sourceRect, uint32_t colour, uint32_t flags)
{
    m_lockMode = 0;
    if ((colour >> 24) == 0)
        return KE_OK;
    if (!source || source->GetContextType() != KE_CONTEXT_SOFTWARE)
        return KE_BAD_ARGUMENT;
    source->SetLockMode(0);
    if (!m_pixels)
        return KE_NOT_READY;
    if (!source->GetPixels())
        return KE_NOT_READY;
    const int format = m_pixelFormat;
    if (format != KE_PIXELFORMAT_PAL8 && format != KE_PIXELFORMAT_RGB565 &&
        format != KE_PIXELFORMAT_ARGB8888 && format != KE_PIXELFORMAT_RGBA8888)
        return KE_UNSUPPORTED;
    if (source->GetPixelFormat() != format || source->GetBytesPerPixel() != m_bytesPerPixel)
        return KE_UNSUPPORTED;

    const CKolvarRect rect = SourceRectOf(source, sourceRect);
    if (!HasArea(rect))
        return KE_OK;
    if (flags & KE_BLT_CENTER_X)
        x = (m_width >> 1) - ((rect.right - rect.left) >> 1);
    if (flags & KE_BLT_CENTER_Y)
        y = (m_height >> 1) - ((rect.bottom - rect.top) >> 1);
    const CKolvarRect clip = ClipOf(*this, flags);
    CKolvarRect visible;
    if (!ClipBlit(x, y, clip, rect, visible, flags))
        return KE_OK;

    CDrawInfo info = {format, m_bytesPerPixel, nullptr, nullptr};
    if (format == KE_PIXELFORMAT_PAL8) {
        info.palette = GetPalette();
        info.lookup = GetPaletteLookup();
        if (!info.palette || !info.lookup)
            return KE_NOT_READY;
    }
    const CTint tint = TintOf(colour);
    const int bpp = m_bytesPerPixel;
    const int w = visible.right - visible.left, h = visible.bottom - visible.top;
    const bool mirrorX = flags & KE_BLT_MIRROR_X, mirrorY = flags & KE_BLT_MIRROR_Y;
    const bool keyed = flags & KE_BLT_COLORKEY;
    const uint32_t key = source->GetColorKey();
    const uint8_t* plane = bpp == 4 ? nullptr : source->GetAlphaPlane();
    const int sourceWidth = source->GetWidth();
    const CLayout32 l = Layout32(format);

    for (int k = 0; k < h; ++k) {
        const int sy = visible.top + k;
        const int dy = mirrorY ? y + h - 1 - k : y + k;
        const uint8_t* srow = source->GetPixels() + static_cast<size_t>(sy) * source->GetPitch();
        const uint8_t* arow = plane ? plane + static_cast<size_t>(sy) * sourceWidth : nullptr;
        for (int i = 0; i < w; ++i) {
            const int sx = visible.left + i;
            const uint8_t* sp = srow + static_cast<size_t>(sx) * bpp;
            uint8_t* dp = PixelOf(*this, mirrorX ? x + w - 1 - i : x + i, dy);
            if (keyed && KeyOf(KE_LoadRaw(sp, bpp), bpp) == key)
                continue;
            const uint32_t a = bpp == 4 ? sp[3] : (arow ? arow[sx] : 255);
            if (a == 0)
                continue;
            uint32_t s[3], dch[3];
            switch (format) {
            case KE_PIXELFORMAT_PAL8: {
                const uint32_t sc = info.palette[*sp], dc = info.palette[*dp];
                s[0] = (sc >> 16) & 0xFF, s[1] = (sc >> 8) & 0xFF, s[2] = sc & 0xFF;
                dch[0] = (dc >> 16) & 0xFF, dch[1] = (dc >> 8) & 0xFF, dch[2] = dc & 0xFF;
                break;
            }
            case KE_PIXELFORMAT_RGB565: {
                const uint32_t sv = KE_Load16(sp), dv = KE_Load16(dp);
                s[0] = ((sv >> 11) & 0x1F) << 3, s[1] = ((sv >> 5) & 0x3F) << 2, s[2] = (sv & 0x1F) << 3;
                dch[0] = ((dv >> 11) & 0x1F) << 3, dch[1] = ((dv >> 5) & 0x3F) << 2,
                dch[2] = (dv & 0x1F) << 3;
                break;
            }
            default:
                s[0] = sp[l.r], s[1] = sp[l.g], s[2] = sp[l.b];
                dch[0] = dp[l.r], dch[1] = dp[l.g], dch[2] = dp[l.b];
                break;
            }
            uint32_t base[3], out[3];
            for (int c = 0; c < 3; ++c)
                base[c] = dch[c] * (255 - a) >> 8;
            TintChannels(tint, s, dch, base, out);
            switch (format) {
            case KE_PIXELFORMAT_PAL8:
                *dp = PaletteIndex(info, out[0], out[1], out[2]);
                break;
            case KE_PIXELFORMAT_RGB565:
                KE_Store16(dp, (out[0] >> 3) << 11 | (out[1] >> 2) << 5 | (out[2] >> 3));
                break;
            default:
                dp[l.r] = uint8_t(out[0]), dp[l.g] = uint8_t(out[1]), dp[l.b] = uint8_t(out[2]);
                dp[3] = uint8_t(a);
                break;
            }
        }
    }
    EndImageDraw(*this, source);
    return KE_OK;
}

// ---- Rotated draw ------------------------------------------------------------------------------

int CKolvarSurface::DrawImageRotated(int x, int y, IKolvarGraphicsContext* source, float angle, int size,
                                     uint32_t flags)
{
    m_lockMode = 0;
    if (!source || source->GetContextType() != KE_CONTEXT_SOFTWARE)
        return KE_BAD_ARGUMENT;
    source->SetLockMode(0);
    if (flags & KE_BLT_CENTER_X)
        x = m_width >> 1;
    if (flags & KE_BLT_CENTER_Y)
        y = m_height >> 1;
    const int64_t half = size;
    if (size < 1 || x < -half || y < -half || x > m_width + half || y > m_height + half)
        return KE_OK;
    if (m_pixelFormat < KE_PIXELFORMAT_PAL8 || m_pixelFormat > KE_PIXELFORMAT_RGBA8888)
        return KE_UNSUPPORTED;
    if (!m_pixels || !source->GetPixels())
        return KE_NOT_READY;
    if (source->GetPixelFormat() != m_pixelFormat || source->GetBytesPerPixel() != m_bytesPerPixel)
        return KE_UNSUPPORTED;
    if (!std::isfinite(angle))
        return KE_BAD_ARGUMENT;

    const int64_t sw = source->GetWidth(), sh = source->GetHeight();
    // The source's width spans size × 10 ÷ 7 pixels of the square.
    const int64_t span = std::max<int64_t>(half * 10 / 7, 1);
    const int64_t t = sw * int64_t(std::sin(angle) * 65535.0f) / span;
    const int64_t u = sw * int64_t(std::cos(angle) * 65535.0f) / span;

    const CKolvarRect clip = ClipOf(*this, flags);
    // Only the part of the square inside the clip is walked.
    const int64_t dx0 = std::max<int64_t>(-half, int64_t(clip.left) - x);
    const int64_t dx1 = std::min<int64_t>(half - 1, int64_t(clip.right) - 1 - x);
    const int64_t dy0 = std::max<int64_t>(-half, int64_t(clip.top) - y);
    const int64_t dy1 = std::min<int64_t>(half - 1, int64_t(clip.bottom) - 1 - y);
    if (dx0 > dx1 || dy0 > dy1)
        return KE_OK;

    const int bpp = m_bytesPerPixel;
    const bool keyed = flags & KE_BLT_COLORKEY, blend = flags & KE_BLT_BLEND;
    const uint32_t key = source->GetColorKey(), mask = KE_HalfMask(m_pixelFormat);
    // Both the width and the height are centred on their own middle.
    const int64_t cx = sw >> 1, cy = sh >> 1;
    const uint8_t* sourcePlane = bpp == 2 && m_alphaPlane ? source->GetAlphaPlane() : nullptr;
    const uint8_t* sourcePixels = source->GetPixels();
    const int sourcePitch = source->GetPitch();

    for (int64_t dy = dy0; dy <= dy1; ++dy) {
        const int64_t py = y + dy;
        // Accumulators of the source position in 16.16: u and −t per pixel, t and u per row.
        int64_t ax = dx0 * u + dy * t;
        int64_t ay = dy * u - dx0 * t;
        for (int64_t dx = dx0; dx <= dx1; ++dx, ax += u, ay -= t) {
            const int64_t sx = cx + (ax >> 16), sy = cy + (ay >> 16);
            if (sx < 0 || sy < 0 || sx >= sw || sy >= sh)
                continue;
            const int64_t px = x + dx;
            const uint8_t* sp = sourcePixels + static_cast<size_t>(sy) * sourcePitch +
                                static_cast<size_t>(sx) * bpp;
            const uint32_t raw = KE_LoadRaw(sp, bpp);
            if (keyed && KeyOf(raw, bpp) == key)
                continue;
            uint8_t* dp = PixelOf(*this, static_cast<int>(px), static_cast<int>(py));
            if (blend) {
                if (bpp == 1) {
                    if (((px ^ py) & 1) == 0)
                        *dp = *sp;
                } else {
                    KE_StoreRaw(dp, bpp,
                             ((raw & mask) >> 1) + ((KE_LoadRaw(dp, bpp) & mask) >> 1));
                }
            } else {
                std::memcpy(dp, sp, bpp);
            }
            if (sourcePlane)
                m_alphaPlane[static_cast<size_t>(py) * m_width + px] =
                    sourcePlane[static_cast<size_t>(sy) * sw + sx];
        }
    }
    EndImageDraw(*this, source);
    return KE_OK;
}
