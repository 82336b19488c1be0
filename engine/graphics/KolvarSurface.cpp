/*
 * Turns drawing calls given in unit coordinates into the pixel calls of the same surface, and
 * works out which part of an image survives clipping. A unit call converts its points and
 * rectangles to pixels, settles null arguments, and returns whatever the matching pixel call
 * returns. The conversions and the whole-surface defaults read the current width and height, so
 * the surface needs its size before they mean anything. The clip rectangle stored here is the one
 * DrawImage later hands to ClipBlit, which trims the destination point and the source rectangle
 * together.
 */
#include "KolvarSurface.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// The upper bound is applied last, so it wins if the bounds are ever reversed.
int Clamp(int v, int low, int high)
{
    return std::min(std::max(v, low), high);
}

} // namespace

// Returns null when the allocation fails instead of throwing, so callers must test the result.
CKolvarSurface* CKolvarSurface::New()
{
    return new (std::nothrow) CKolvarSurface();
}

CKolvarSurface::CKolvarSurface()
{
}

CKolvarSurface::~CKolvarSurface()
{
}

// DrawImage compares this value on its source before it reads any pixels, and refuses other kinds
// of context.
int CKolvarSurface::GetContextType() const
{
    return KE_CONTEXT_SOFTWARE;
}

int CKolvarSurface::GetWidth() const
{
    return m_width;
}

int CKolvarSurface::GetHeight() const
{
    return m_height;
}

int CKolvarSurface::GetPixelFormat() const
{
    return m_pixelFormat;
}

void CKolvarSurface::SetClipRect(const CKolvarRect* rect)
{
    if (!rect) {
        m_clipRect.Set(0, 0, m_width, m_height);
        return;
    }
    // Edges are clamped one by one and not reordered. On a surface 640 wide, a rectangle from 700
    // to 800 becomes 640 to 640, an empty clip against which ClipBlit finds nothing visible.
    m_clipRect.Set(Clamp(rect->left, 0, m_width), Clamp(rect->top, 0, m_height),
                   Clamp(rect->right, 0, m_width), Clamp(rect->bottom, 0, m_height));
}

bool CKolvarSurface::ClipBlit(int& x, int& y, const CKolvarRect& clip, const CKolvarRect& sourceRect,
                              CKolvarRect& result, uint32_t flags)
{
    // 64-bit arithmetic: points and rectangles may come from far outside the surface.
    int64_t px = x, py = y;
    int64_t left = sourceRect.left, top = sourceRect.top;
    // Widened before subtracting: a rectangle from -2000000000 to 2000000000 is 4000000000 wide,
    // more than an int holds.
    int64_t w = int64_t(sourceRect.right) - sourceRect.left;
    int64_t h = int64_t(sourceRect.bottom) - sourceRect.top;

    // Near side. With x = -3, source columns 10 to 20 and a clip starting at 0, the cut is 3 and x
    // becomes 0; a plain draw keeps columns 13 to 20, a mirrored one 10 to 17.
    if (px < clip.left) {
        const int64_t cut = clip.left - px;
        w -= cut;
        if (!(flags & KE_BLT_MIRROR_X))
            left += cut;
        px = clip.left;
    }
    // Far side, using the point and width left by the first cut. With x = 95, columns 10 to 20 and
    // a clip ending at 100, the cut is 5; a plain draw keeps 10 to 15, a mirrored one 15 to 20.
    if (px + w > clip.right) {
        const int64_t cut = px + w - clip.right;
        if (flags & KE_BLT_MIRROR_X)
            left += cut;
        w -= cut;
    }
    if (py < clip.top) {
        const int64_t cut = clip.top - py;
        h -= cut;
        if (!(flags & KE_BLT_MIRROR_Y))
            top += cut;
        py = clip.top;
    }
    if (py + h > clip.bottom) {
        const int64_t cut = py + h - clip.bottom;
        if (flags & KE_BLT_MIRROR_Y)
            top += cut;
        h -= cut;
    }

    // The point only ever moves to a clip edge, so it fits an int.
    x = static_cast<int>(px);
    y = static_cast<int>(py);
    // A cut larger than the image leaves a negative size, and a reversed source rectangle starts
    // with one; both end here. x and y have already been overwritten by then.
    if (w <= 0 || h <= 0) {
        result.Set(sourceRect.left, sourceRect.top, sourceRect.left, sourceRect.top);
        return false;
    }
    // A visible part lies inside the source rectangle, so these fit an int as well.
    result.Set(static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + w),
               static_cast<int>(top + h));
    return true;
}

// Converts the four edges rather than an origin and a size, so rectangles sharing an edge value
// also share the pixel edge, without a gap or overlap.
CKolvarRect CKolvarSurface::ToPixelRect(const CKolvarRectF& rect) const
{
    CKolvarRect pixels;
    pixels.Set(ToPixelX(rect.left), ToPixelY(rect.top), ToPixelX(rect.right), ToPixelY(rect.bottom));
    return pixels;
}

// The source is used without a test, so callers must deal with a null source first.
CKolvarRect CKolvarSurface::SourcePixelRect(IKolvarGraphicsContext* source, const CKolvarRectF* rect)
{
    CKolvarRect pixels;
    if (rect)
        pixels.Set(source->ToPixelX(rect->left), source->ToPixelY(rect->top),
                   source->ToPixelX(rect->right), source->ToPixelY(rect->bottom));
    else
        pixels.Set(0, 0, source->GetWidth(), source->GetHeight());
    return pixels;
}

// Unit forms: converted by this surface's size (the source rectangle by the source's) and passed to
// the pixel forms, with null rectangles made whole except where the pixel form treats null itself.

int CKolvarSurface::FillRectUnit(uint32_t colour, const CKolvarRectF* rect)
{
    CKolvarRect pixels;
    if (rect)
        pixels = ToPixelRect(*rect);
    else
        pixels.Set(0, 0, m_width, m_height);
    return FillRect(colour, &pixels);
}

int CKolvarSurface::FillGradientUnit(uint32_t topLeft, uint32_t topRight, uint32_t bottomRight,
                                     uint32_t bottomLeft, const CKolvarRectF* rect)
{
    CKolvarRect pixels;
    if (rect)
        pixels = ToPixelRect(*rect);
    else
        pixels.Set(0, 0, m_width, m_height);
    return FillGradient(topLeft, topRight, bottomRight, bottomLeft, &pixels);
}

int CKolvarSurface::BlendRectUnit(uint32_t colour, const CKolvarRectF* rect)
{
    // Null is passed on as null, leaving its meaning to BlendRect.
    if (!rect)
        return BlendRect(colour, nullptr);
    const CKolvarRect pixels = ToPixelRect(*rect);
    return BlendRect(colour, &pixels);
}

int CKolvarSurface::DarkenRectUnit(const CKolvarRectF* rect, float factor)
{
    CKolvarRect pixels;
    if (rect)
        pixels = ToPixelRect(*rect);
    else
        pixels.Set(0, 0, m_width, m_height);
    return DarkenRect(&pixels, factor);
}

int CKolvarSurface::DrawImageUnit(const CKolvarVector2& point, IKolvarGraphicsContext* source,
                                  const CKolvarRectF* sourceRect, uint32_t flags)
{
    const int x = ToPixelX(point.x), y = ToPixelY(point.y);
    // Keeps a null source away from SourcePixelRect; DrawImage answers it with KE_BAD_ARGUMENT.
    if (!source)
        return DrawImage(x, y, nullptr, nullptr, flags);
    // A null source rectangle becomes an explicit whole one here, so DrawImage takes its clipped
    // path and not the block copy it keeps for a null rectangle.
    const CKolvarRect pixels = SourcePixelRect(source, sourceRect);
    return DrawImage(x, y, source, &pixels, flags);
}

int CKolvarSurface::DrawImageStretchedUnit(const CKolvarRectF* destRect, IKolvarGraphicsContext* source,
                                           const CKolvarRectF* sourceRect, uint32_t flags)
{
    CKolvarRect dest;
    if (destRect)
        dest = ToPixelRect(*destRect);
    else
        dest.Set(0, 0, m_width, m_height);
    if (!source)
        return DrawImageStretched(&dest, nullptr, nullptr, flags);
    const CKolvarRect pixels = SourcePixelRect(source, sourceRect);
    return DrawImageStretched(&dest, source, &pixels, flags);
}

int CKolvarSurface::DrawImageRotatedUnit(const CKolvarVector2& point, IKolvarGraphicsContext* source,
                                         float angle, float size, uint32_t flags)
{
    // The size is converted by the horizontal scale alone, so it follows the surface's width and
    // not its height.
    return DrawImageRotated(ToPixelX(point.x), ToPixelY(point.y), source, angle, ToPixelX(size), flags);
}

int CKolvarSurface::DrawImageTintedUnit(const CKolvarVector2& point, IKolvarGraphicsContext* source,
                                        const CKolvarRectF* sourceRect, uint32_t colour,
                                        uint32_t flags)
{
    const int x = ToPixelX(point.x), y = ToPixelY(point.y);
    // Unlike DrawImageUnit, a null source rectangle stays null, so DrawImageTinted can tell it
    // from an explicit whole rectangle.
    if (!source || !sourceRect)
        return DrawImageTinted(x, y, source, nullptr, colour, flags);
    const CKolvarRect pixels = SourcePixelRect(source, sourceRect);
    return DrawImageTinted(x, y, source, &pixels, colour, flags);
}

int CKolvarSurface::DrawImageStretchedTintedUnit(const CKolvarRectF* destRect,
                                                 IKolvarGraphicsContext* source,
                                                 const CKolvarRectF* sourceRect, uint32_t colour,
                                                 uint32_t flags)
{
    CKolvarRect dest;
    if (destRect)
        dest = ToPixelRect(*destRect);
    else
        dest.Set(0, 0, m_width, m_height);
    if (!source)
        return DrawImageStretchedTinted(&dest, nullptr, nullptr, colour, flags);
    const CKolvarRect pixels = SourcePixelRect(source, sourceRect);
    return DrawImageStretchedTinted(&dest, source, &pixels, colour, flags);
}

int CKolvarSurface::DrawLineUnit(const CKolvarVector2& start, const CKolvarVector2& end,
                                 uint32_t startColour, uint32_t endColour)
{
    return DrawLine(ToPixelX(start.x), ToPixelY(start.y), ToPixelX(end.x), ToPixelY(end.y),
                    startColour, endColour);
}

// Works as a stretched draw at a shifted place: only the matrix's translation is read, and it is
// added in unit coordinates before the conversion to pixels.
int CKolvarSurface::DrawImageTransformed(const CKolvarRectF* destRect, const CKolvarMatrix4* matrix,
                                         IKolvarGraphicsContext* source,
                                         const CKolvarRectF* sourceRect, uint32_t flags)
{
    CKolvarRectF dest;
    if (destRect) {
        dest = *destRect;
    } else {
        // The whole surface is written out as 0 to 1 because a null rectangle could not be
        // shifted. A translation of 0.25 in x then gives 0.25 to 1.25, the width unchanged since
        // both edges move.
        dest.left = dest.top = 0.0f;
        dest.right = dest.bottom = 1.0f;
    }
    if (matrix) {
        // Transform layout: the translation is in elements 3 (x) and 7 (y).
        dest.left += matrix->m[3];
        dest.right += matrix->m[3];
        dest.top += matrix->m[7];
        dest.bottom += matrix->m[7];
    }
    return DrawImageStretchedUnit(&dest, source, sourceRect, flags);
}
