// The image draws of the GLES2 screen: textured and tinted quads of software surfaces' GL textures.
#include "KolvarGraphicsExt_GLES2.h"

#include <GLES2/gl2.h>

#include <cmath>

#include "KolvarColor.h"
#include "KolvarStatus.h"

namespace {

// The unit square stands for "no rectangle given" on both sides of a draw: the whole target as a
// destination, the whole texture as a source.
CKolvarRectF WholeUnitRect()
{
    CKolvarRectF rect;
    rect.left = rect.top = 0.0f;
    rect.right = rect.bottom = 1.0f;
    return rect;
}

// Returns a copy, so callers such as CentredDestination and DrawImageTransformed can move the
// result without touching the caller's rectangle.
CKolvarRectF OrWhole(const CKolvarRectF* rect)
{
    return rect ? *rect : WholeUnitRect();
}

// A destination rectangle (the whole target when null), moved onto the target's centre on the
// axes the centring flags name; its size stays. Always inline: every stretched quad asks for it.
__attribute__((always_inline)) inline CKolvarRectF CentredDestination(const CKolvarRectF* destRect,
                                                                     uint32_t flags)
{
    CKolvarRectF dest = OrWhole(destRect);
    if (!(flags & (KE_BLT_CENTER_X | KE_BLT_CENTER_Y)))
        return dest;
    // The size is taken before any edge moves, because each far edge is rebuilt from the new near
    // edge. With left 0.1, right 0.5 and KE_BLT_CENTER_X, w is 0.4 and the result runs from 0.3 to
    // 0.7. The given position on a centred axis is lost.
    const float w = dest.right - dest.left, h = dest.bottom - dest.top;
    if (flags & KE_BLT_CENTER_X) {
        dest.left = 0.5f - w * 0.5f;
        dest.right = dest.left + w;
    }
    if (flags & KE_BLT_CENTER_Y) {
        dest.top = 0.5f - h * 0.5f;
        dest.bottom = dest.top + h;
    }
    return dest;
}

// A pixel rectangle of the target in the target's units; null stays null. Inline, so that the
// common null costs the pixel draws no call.
inline const CKolvarRectF* ToUnits(const IKolvarGraphicsContext* target, const CKolvarRect* rect,
                            CKolvarRectF* out)
{
    // A null rectangle leaves out unwritten, so callers must test the returned pointer or pass it
    // on, and not read out directly.
    if (!rect)
        return nullptr;
    out->left = target->ToUnitX(rect->left);
    out->top = target->ToUnitY(rect->top);
    out->right = target->ToUnitX(rect->right);
    out->bottom = target->ToUnitY(rect->bottom);
    return out;
}

// ToUnitX and ToUnitY's conversion of a rectangle of a width × height target, its size tested
// once for all four sides (a side of 0 gives 0 on that axis).
inline void UnitRectOfPixels(const CKolvarRect& rect, int width, int height, CKolvarRectF& out)
{
    // The zero test guards the division; an axis without size collapses to 0 on both edges. For a
    // width of 64, a rectangle from 16 to 48 becomes 0.25 to 0.75. Values outside the target are
    // not clamped.
    if (width) {
        const float w = static_cast<float>(width);
        out.left = static_cast<float>(rect.left) / w;
        out.right = static_cast<float>(rect.right) / w;
    } else {
        out.left = out.right = 0.0f;
    }
    if (height) {
        const float h = static_cast<float>(height);
        out.top = static_cast<float>(rect.top) / h;
        out.bottom = static_cast<float>(rect.bottom) / h;
    } else {
        out.top = out.bottom = 0.0f;
    }
}

// ToUnits for the stretched draws, which the widgets make for every picture with its source
// rectangle: the target's size asked for once instead of at each of the four sides.
inline const CKolvarRectF* ToUnitsSizedOnce(const IKolvarGraphicsContext* target,
                                            const CKolvarRect* rect, CKolvarRectF* out)
{
    if (!rect)
        return nullptr;
    // The target here is whatever the rectangle is measured in: the stretched draws pass the
    // source, so the result can serve directly as texture coordinates.
    UnitRectOfPixels(*rect, target->GetWidth(), target->GetHeight(), *out);
    return out;
}

}  // namespace

// The order matters: null is ruled out before any call, and the texture is asked for only once the
// context is known to be a software surface.
bool CKolvarGraphicsExt_GLES2::IsDrawableSource(IKolvarGraphicsContext* source)
{
    return source && source->GetContextType() == KE_CONTEXT_SOFTWARE && source->GetTexture() != 0;
}

// Every branch sets the blending state, since GL keeps what the previous draw left. KE_BLT_BLEND
// wins over the alpha flags and multiplies source by target. The alpha branch adds the source
// colour unscaled, so it expects colour already multiplied by alpha. KE_BLT_COLORKEY counts as
// alpha only when the caller asks for it.
inline void CKolvarGraphicsExt_GLES2::SetBlendingByFlags(uint32_t flags, bool colorKeyAsAlpha)
{
    if (flags & KE_BLT_BLEND) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
    } else if ((flags & KE_BLT_ALPHA) || (colorKeyAsAlpha && (flags & KE_BLT_COLORKEY))) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
}

// Writes a quad turned about its own centre. (px, py) is the unrotated top-left corner in clip
// space, while w and h are the full drawn size in pixels. Clip space is 2 wide, so w / width is
// half the quad's width there: on a target 200 wide, a 50 pixel image at px -1 has its centre at
// -0.75 and, at angle 0, edges at -1 and -0.5. Callers must make sure that the target's width and
// height are not 0.
void CKolvarGraphicsExt_GLES2::WriteRotatedPositions(float px, float py, float w, float h,
                                                     float angle, uint32_t flags, int stride)
{
    const float width = static_cast<float>(m_width);
    const float height = static_cast<float>(m_height);
    // Centring picks the corner that makes the centre below come out as 0 on that axis; the passed
    // position is dropped.
    if (flags & KE_BLT_CENTER_X)
        px = -w / width;
    if (flags & KE_BLT_CENTER_Y)
        py = h / height;
    const float cx = px + w / width;
    const float cy = py - h / height;
    // Rotated in pixels, so the image keeps its aspect on a non-square target.
    const float c = std::cos(angle), s = std::sin(angle);
    // Same corner order as WriteQuadUVs: top-left, bottom-left, bottom-right, top-right. Changing
    // one without the other would twist the picture. The values are twice the half size in pixels,
    // which the division by width or height turns into clip units. With y up, a positive angle
    // turns the image anticlockwise.
    const float corners[4][2] = {{-w, h}, {-w, -h}, {w, -h}, {w, h}};
    for (int i = 0; i < 4; ++i) {
        const float x = corners[i][0], y = corners[i][1];
        float* vertex = m_vertices + i * stride;
        vertex[0] = cx + (c * x - s * y) / width;
        vertex[1] = cy + (s * x + c * y) / height;
        // Only the textured layout has a z. In the tinted layout this slot is already the first
        // texture coordinate, so writing it there would damage the vertex.
        if (stride == kTexturedStride)
            vertex[2] = 0.0f;
    }
}

// The last step of a draw: the caller has already checked the source and program, filled
// m_vertices in the textured layout and set the blending.
int CKolvarGraphicsExt_GLES2::DrawTexturedQuad(IKolvarGraphicsContext* source)
{
    BindQuad(m_texturedProgram, source->GetTexture());
    // The fan makes the triangles 0-1-2 and 0-2-3 from the four corners, so it depends on their
    // running around the quad's edge.
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    return KE_OK;
}

// Like DrawTexturedQuad, but the vertices must be in the tinted layout. The program may be the
// tinted or the colorize one, as both are fed position, texture coordinates and colour in that
// layout.
int CKolvarGraphicsExt_GLES2::DrawTintedQuad(IKolvarGraphicsContext* source,
                                             CKolvar3DProgram* program)
{
    BindQuad(program, source->GetTexture());
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    return KE_OK;
}

// Always inline: merged into DrawImage and DrawImageUnit, an image quad makes one call less.
__attribute__((always_inline)) inline int CKolvarGraphicsExt_GLES2::DrawImageAt(
    const CKolvarVector2& point, IKolvarGraphicsContext* source, const CKolvarRectF* sourceRect,
    uint32_t flags)
{
    // The checks of IsDrawableSource, with the texture asked for once.
    if (!source || source->GetContextType() != KE_CONTEXT_SOFTWARE)
        return KE_BAD_ARGUMENT;
    const unsigned int texture = source->GetTexture();
    if (texture == 0)
        return KE_BAD_ARGUMENT;
    // Tested after the source, so a bad source gives KE_BAD_ARGUMENT even while the program is
    // missing.
    if (!m_texturedProgram)
        return KE_NOT_READY;
    const CKolvarRectF uv = OrWhole(sourceRect);
    // The image is drawn at its own pixel size, cut down to the part the source rectangle covers;
    // the 2 converts unit lengths to clip lengths. A source 100 wide on a screen 400 wide, with
    // texture coordinates 0 to 0.5, gives 2 * 0.25 * 0.5 = 0.25, which is 50 pixels.
    const float w = 2.0f * UnitX(source->GetWidth()) * (uv.right - uv.left);
    const float h = 2.0f * UnitY(source->GetHeight()) * (uv.bottom - uv.top);
    // Centring ignores the point on its axis and starts half a size from clip 0: to the left for
    // x, upwards for y. That is why the signs differ.
    float x = (flags & KE_BLT_CENTER_X) ? -w * 0.5f : ClipX(point.x);
    float y = (flags & KE_BLT_CENTER_Y) ? h * 0.5f : ClipY(point.y);
    // The bottom edge is y - h because clip y grows upwards.
    WriteQuadPositions(x, y, x + w, y - h, kTexturedStride, 3);
    // Mirroring swaps only the texture coordinates, so the quad covers the same place on screen
    // with or without it.
    WriteQuadUVs(sourceRect, flags, true, kTexturedStride, 3);
    // With false, KE_BLT_COLORKEY alone leaves blending off here, unlike in DrawImageRotatedUnit.
    SetBlendingByFlags(flags, false);
    BindQuad(m_texturedProgram, texture);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    return KE_OK;
}

__attribute__((always_inline)) inline int CKolvarGraphicsExt_GLES2::DrawImageTintedAt(
    const CKolvarVector2& point, IKolvarGraphicsContext* source, const CKolvarRectF* sourceRect,
    uint32_t colour, uint32_t flags)
{
    if (!source)
        return KE_BAD_ARGUMENT;
    // The top byte of the colour is its alpha. A fully transparent tint succeeds without drawing,
    // and does so before the source's type and texture are looked at.
    if ((colour >> 24) == 0)
        return KE_OK;
    if (source->GetContextType() != KE_CONTEXT_SOFTWARE)
        return KE_BAD_ARGUMENT;
    const unsigned int texture = source->GetTexture();
    if (texture == 0)
        return KE_BAD_ARGUMENT;
    // KE_BLT_COLORIZE changes only the program; the vertex layout below serves both.
    CKolvar3DProgram* program = (flags & KE_BLT_COLORIZE) ? m_colorizeProgram : m_tintedProgram;
    if (!program)
        return KE_NOT_READY;
    const CKolvarRectF uv = OrWhole(sourceRect);
    const float w = 2.0f * UnitX(source->GetWidth()) * (uv.right - uv.left);
    const float h = 2.0f * UnitY(source->GetHeight()) * (uv.bottom - uv.top);
    float x = (flags & KE_BLT_CENTER_X) ? -w * 0.5f : ClipX(point.x);
    float y = (flags & KE_BLT_CENTER_Y) ? h * 0.5f : ClipY(point.y);
    WriteQuadPositions(x, y, x + w, y - h, kTintedStride, 2);
    WriteQuadUVs(sourceRect, flags, true, kTintedStride, 2);
    const CKolvarColor c(colour);
    // The colour goes in without being multiplied by its alpha, because the blend function below
    // scales the fragment's colour by the fragment's alpha.
    WriteQuadColor(c.r, c.g, c.b, c.a, kTintedStride, 4);
    // Blending is on whatever the flags say; KE_BLT_BLEND and KE_BLT_ALPHA have no influence on a
    // tinted draw.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    BindQuad(program, texture);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    return KE_OK;
}

__attribute__((always_inline)) inline int CKolvarGraphicsExt_GLES2::DrawImageStretchedIn(
    const CKolvarRectF* destRect, IKolvarGraphicsContext* source, const CKolvarRectF* sourceRect,
    uint32_t flags)
{
    // The checks of IsDrawableSource, with the texture asked for once.
    if (!source || source->GetContextType() != KE_CONTEXT_SOFTWARE)
        return KE_BAD_ARGUMENT;
    const unsigned int texture = source->GetTexture();
    if (texture == 0)
        return KE_BAD_ARGUMENT;
    if (!m_texturedProgram)
        return KE_NOT_READY;
    // The source rectangle plays no part in the size here: whatever it selects is stretched over
    // the destination. A null destination fills the target.
    const CKolvarRectF dest = CentredDestination(destRect, flags);
    WriteQuadPositions(ClipX(dest.left), ClipY(dest.top), ClipX(dest.right), ClipY(dest.bottom),
                       kTexturedStride, 3);
    WriteQuadUVs(sourceRect, flags, true, kTexturedStride, 3);
    SetBlendingByFlags(flags, false);
    BindQuad(m_texturedProgram, texture);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    return KE_OK;
}

// Pixel forms: converted to units (the point and destination by this screen, a source rectangle by
// the source) and passed on.

int CKolvarGraphicsExt_GLES2::DrawImage(int x, int y, IKolvarGraphicsContext* source,
                                        const CKolvarRect* sourceRect, uint32_t flags)
{
    // Needed before the call, not just inside DrawImageAt: converting the source rectangle calls
    // the source while the arguments are being prepared.
    if (!source)
        return KE_BAD_ARGUMENT;
    CKolvarRectF units;
    // Goes straight to the shared body, so a subclass that overrides DrawImageUnit does not change
    // this form.
    return DrawImageAt(CKolvarVector2(UnitX(x), UnitY(y)), source,
                       ToUnits(source, sourceRect, &units), flags);
}

int CKolvarGraphicsExt_GLES2::DrawImageTinted(int x, int y, IKolvarGraphicsContext* source,
                                              const CKolvarRect* sourceRect, uint32_t colour,
                                              uint32_t flags)
{
    if (!source)
        return KE_BAD_ARGUMENT;
    CKolvarRectF units;
    return DrawImageTintedAt(CKolvarVector2(UnitX(x), UnitY(y)), source,
                             ToUnits(source, sourceRect, &units), colour, flags);
}

int CKolvarGraphicsExt_GLES2::DrawImageStretched(const CKolvarRect* destRect,
                                                 IKolvarGraphicsContext* source,
                                                 const CKolvarRect* sourceRect, uint32_t flags)
{
    if (!source)
        return KE_BAD_ARGUMENT;
    // The destination is always filled in, while the source rectangle may stay null; src is then
    // never written and must not be read.
    CKolvarRectF dest, src;
    if (destRect)
        UnitRectOfPixels(*destRect, m_width, m_height, dest);
    else
        dest = WholeUnitRect();
    // No source rectangle stays none: the quad's texture coordinates are then the constants.
    return DrawImageStretchedIn(&dest, source, ToUnitsSizedOnce(source, sourceRect, &src), flags);
}

int CKolvarGraphicsExt_GLES2::DrawImageStretchedTinted(const CKolvarRect* destRect,
                                                       IKolvarGraphicsContext* source,
                                                       const CKolvarRect* sourceRect,
                                                       uint32_t colour, uint32_t flags)
{
    if (!source)
        return KE_BAD_ARGUMENT;
    CKolvarRectF dest, src;
    // ToUnits returns the address it was given, so the assignment copies dest onto itself after
    // filling it; only the null case brings in a new value.
    dest = destRect ? *ToUnits(this, destRect, &dest) : WholeUnitRect();
    src = sourceRect ? *ToUnitsSizedOnce(source, sourceRect, &src) : WholeUnitRect();
    // Unlike DrawImageStretched, this goes through the virtual unit form, so an override of that
    // form is honoured here.
    return DrawImageStretchedTintedUnit(&dest, source, &src, colour, flags);
}

int CKolvarGraphicsExt_GLES2::DrawImageRotatedTinted(const CKolvarRect* destRect,
                                                     IKolvarGraphicsContext* source,
                                                     const CKolvarRect* sourceRect, float angle,
                                                     uint32_t colour, uint32_t flags)
{
    if (!source)
        return KE_BAD_ARGUMENT;
    // The rectangle's pixel size comes back unchanged in the unit form, which multiplies the unit
    // lengths by the screen's width and height again before rotating.
    CKolvarRectF dest, src;
    dest = destRect ? *ToUnits(this, destRect, &dest) : WholeUnitRect();
    src = sourceRect ? *ToUnitsSizedOnce(source, sourceRect, &src) : WholeUnitRect();
    return DrawImageRotatedTintedUnit(&dest, source, &src, angle, colour, flags);
}

int CKolvarGraphicsExt_GLES2::DrawImageRotated(int x, int y, IKolvarGraphicsContext* source,
                                               float angle, int size, uint32_t flags)
{
    if (!source)
        return KE_BAD_ARGUMENT;
    const float width = static_cast<float>(source->GetWidth());
    const float height = static_cast<float>(source->GetHeight());
    // size over the longer side; an empty source has nothing to scale.
    if (width <= 0.0f || height <= 0.0f)
        return KE_BAD_ARGUMENT;
    const float s = static_cast<float>(size);
    // The smaller quotient belongs to the longer side, so neither side exceeds size. A 200 by 100
    // source with size 50 gives 0.25 and 0.5; 0.25 is taken and the image is drawn 50 by 25.
    const float scale = s / width < s / height ? s / width : s / height;
    return DrawImageRotatedUnit(CKolvarVector2(UnitX(x), UnitY(y)), source, angle, scale, flags);
}

// Unit forms.

int CKolvarGraphicsExt_GLES2::DrawImageUnit(const CKolvarVector2& point,
                                            IKolvarGraphicsContext* source,
                                            const CKolvarRectF* sourceRect, uint32_t flags)
{
    return DrawImageAt(point, source, sourceRect, flags);
}

int CKolvarGraphicsExt_GLES2::DrawImageStretchedUnit(const CKolvarRectF* destRect,
                                                     IKolvarGraphicsContext* source,
                                                     const CKolvarRectF* sourceRect, uint32_t flags)
{
    return DrawImageStretchedIn(destRect, source, sourceRect, flags);
}

int CKolvarGraphicsExt_GLES2::DrawImageRotatedUnit(const CKolvarVector2& point,
                                                   IKolvarGraphicsContext* source, float angle,
                                                   float scale, uint32_t flags)
{
    if (!IsDrawableSource(source))
        return KE_BAD_ARGUMENT;
    // The size test protects WriteRotatedPositions, which divides by both dimensions.
    if (!m_texturedProgram || m_width <= 0 || m_height <= 0)
        return KE_NOT_READY;
    // These are lengths in screen pixels: scale 1 draws one source pixel per screen pixel,
    // whatever the size of the screen.
    const float w = static_cast<float>(source->GetWidth()) * scale;
    const float h = static_cast<float>(source->GetHeight()) * scale;
    WriteRotatedPositions(ClipX(point.x), ClipY(point.y), w, h, angle, flags, kTexturedStride);
    // There is no source rectangle in this form, so the whole texture is used; the mirror flags
    // still apply.
    WriteQuadUVs(nullptr, flags, true, kTexturedStride, 3);
    // With true, a colour-keyed source is blended by its alpha even without KE_BLT_ALPHA.
    SetBlendingByFlags(flags, true);
    return DrawTexturedQuad(source);
}

int CKolvarGraphicsExt_GLES2::DrawImageTintedUnit(const CKolvarVector2& point,
                                                  IKolvarGraphicsContext* source,
                                                  const CKolvarRectF* sourceRect, uint32_t colour,
                                                  uint32_t flags)
{
    return DrawImageTintedAt(point, source, sourceRect, colour, flags);
}

int CKolvarGraphicsExt_GLES2::DrawImageStretchedTintedUnit(const CKolvarRectF* destRect,
                                                           IKolvarGraphicsContext* source,
                                                           const CKolvarRectF* sourceRect,
                                                           uint32_t colour, uint32_t flags)
{
    if (!source)
        return KE_BAD_ARGUMENT;
    // As in DrawImageTintedAt, a tint with zero alpha returns success before the source is checked
    // further, but a null source is still refused.
    if ((colour >> 24) == 0)
        return KE_OK;
    if (!IsDrawableSource(source))
        return KE_BAD_ARGUMENT;
    const bool colorize = (flags & KE_BLT_COLORIZE) != 0;
    CKolvar3DProgram* program = colorize ? m_colorizeProgram : m_tintedProgram;
    if (!program)
        return KE_NOT_READY;
    const CKolvarRectF dest = CentredDestination(destRect, flags);
    WriteQuadPositions(ClipX(dest.left), ClipY(dest.top), ClipX(dest.right), ClipY(dest.bottom),
                       kTintedStride, 2);
    // Mirroring is switched off in this call, so KE_BLT_MIRROR_X and KE_BLT_MIRROR_Y have no
    // effect on this draw.
    WriteQuadUVs(sourceRect, flags, false, kTintedStride, 2);
    const CKolvarColor c(colour);
    // The plain tint is multiplied by its alpha here, since the blend function below adds the
    // source colour with factor GL_ONE: red 1.0 at alpha 0.5 is written as 0.5. The colorize
    // program receives the components as they are.
    if (colorize)
        WriteQuadColor(c.r, c.g, c.b, c.a, kTintedStride, 4);
    else
        WriteQuadColor(c.r * c.a, c.g * c.a, c.b * c.a, c.a, kTintedStride, 4);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    return DrawTintedQuad(source, program);
}

int CKolvarGraphicsExt_GLES2::DrawImageRotatedTintedUnit(const CKolvarRectF* destRect,
                                                         IKolvarGraphicsContext* source,
                                                         const CKolvarRectF* sourceRect,
                                                         float angle, uint32_t colour,
                                                         uint32_t flags)
{
    if (!IsDrawableSource(source))
        return KE_BAD_ARGUMENT;
    // Only the tinted program is used here; KE_BLT_COLORIZE is not consulted.
    if (!m_tintedProgram || m_width <= 0 || m_height <= 0)
        return KE_NOT_READY;
    const CKolvarRectF dest = OrWhole(destRect);
    // The destination's size is turned back into pixels so that the rotation keeps its shape: 0.25
    // to 0.5 of a screen 800 wide is 200 pixels. The turn is about the destination's centre.
    const float w = static_cast<float>(m_width) * (dest.right - dest.left);
    const float h = static_cast<float>(m_height) * (dest.bottom - dest.top);
    WriteRotatedPositions(ClipX(dest.left), ClipY(dest.top), w, h, angle, flags, kTintedStride);
    WriteQuadUVs(sourceRect, flags, false, kTintedStride, 2);
    const CKolvarColor c(colour);
    WriteQuadColor(c.r, c.g, c.b, c.a, kTintedStride, 4);
    glEnable(GL_BLEND);
    // The source factor is the fragment's alpha, which is why the colour above is written
    // unmultiplied, unlike in DrawImageStretchedTintedUnit.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return DrawTintedQuad(source, m_tintedProgram);
}

int CKolvarGraphicsExt_GLES2::DrawImageTransformed(const CKolvarRectF* destRect,
                                                   const CKolvarMatrix4* matrix,
                                                   IKolvarGraphicsContext* source,
                                                   const CKolvarRectF* sourceRect, uint32_t flags)
{
    CKolvarRectF dest = OrWhole(destRect);
    // Both edges of an axis move by the same amount, so the size stays. The amounts are in unit
    // coordinates with y down: 0.5 in element 3 moves the image right by half the target's width.
    // No other element is read, and a null matrix means no move.
    if (matrix) {
        // Transform layout: the translation is in elements 3 (x) and 7 (y).
        dest.left += matrix->m[3];
        dest.right += matrix->m[3];
        dest.top += matrix->m[7];
        dest.bottom += matrix->m[7];
    }
    // The source is checked further down, in DrawImageStretchedIn. A centring flag passed along
    // replaces the position on its axis, and with it the move made above.
    return DrawImageStretchedUnit(&dest, source, sourceRect, flags);
}
