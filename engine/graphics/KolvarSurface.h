// CKolvarSurface: the software image and drawing surface, a pixel buffer in main memory drawn by the
// software raster; every loaded image, sprite sheet, font page and text cache is one.
#pragma once

#include "KolvarGraphicsContext.h"

class CKolvarFile;

class CKolvarSurface : public IKolvarGraphicsContext {
public:
    static CKolvarSurface* New();

    CKolvarSurface();
    ~CKolvarSurface() override;

    int GetContextType() const override;
    int GetWidth() const override;
    int GetHeight() const override;
    int GetPixelFormat() const override;
    int FillRect(uint32_t colour, const CKolvarRect* rect) override;
    int FillRectUnit(uint32_t colour, const CKolvarRectF* rect) override;
    int FillGradient(uint32_t topLeft, uint32_t topRight, uint32_t bottomRight, uint32_t bottomLeft,
                     const CKolvarRect* rect) override;
    int FillGradientUnit(uint32_t topLeft, uint32_t topRight, uint32_t bottomRight,
                         uint32_t bottomLeft, const CKolvarRectF* rect) override;
    int BlendRect(uint32_t colour, const CKolvarRect* rect) override;
    int BlendRectUnit(uint32_t colour, const CKolvarRectF* rect) override;
    int DarkenRect(const CKolvarRect* rect, float factor) override;
    int DarkenRectUnit(const CKolvarRectF* rect, float factor) override;
    int DrawImage(int x, int y, IKolvarGraphicsContext* source, const CKolvarRect* sourceRect,
                  uint32_t flags) override;
    int DrawImageUnit(const CKolvarVector2& point, IKolvarGraphicsContext* source,
                      const CKolvarRectF* sourceRect, uint32_t flags) override;
    int DrawImageStretched(const CKolvarRect* destRect, IKolvarGraphicsContext* source,
                           const CKolvarRect* sourceRect, uint32_t flags) override;
    int DrawImageStretchedUnit(const CKolvarRectF* destRect, IKolvarGraphicsContext* source,
                               const CKolvarRectF* sourceRect, uint32_t flags) override;
    int DrawImageRotated(int x, int y, IKolvarGraphicsContext* source, float angle, int size,
                         uint32_t flags) override;
    int DrawImageRotatedUnit(const CKolvarVector2& point, IKolvarGraphicsContext* source, float angle,
                             float size, uint32_t flags) override;
    int DrawImageTinted(int x, int y, IKolvarGraphicsContext* source, const CKolvarRect* sourceRect,
                        uint32_t colour, uint32_t flags) override;
    int DrawImageTintedUnit(const CKolvarVector2& point, IKolvarGraphicsContext* source,
                            const CKolvarRectF* sourceRect, uint32_t colour, uint32_t flags) override;
    int DrawImageStretchedTinted(const CKolvarRect* destRect, IKolvarGraphicsContext* source,
                                 const CKolvarRect* sourceRect, uint32_t colour,
                                 uint32_t flags) override;
    int DrawImageStretchedTintedUnit(const CKolvarRectF* destRect, IKolvarGraphicsContext* source,
                                     const CKolvarRectF* sourceRect, uint32_t colour,
                                     uint32_t flags) override;
    int DrawLine(int x0, int y0, int x1, int y1, uint32_t startColour, uint32_t endColour) override;
    int DrawLineUnit(const CKolvarVector2& start, const CKolvarVector2& end, uint32_t startColour,
                     uint32_t endColour) override;
    int DrawImageTransformed(const CKolvarRectF* destRect, const CKolvarMatrix4* matrix,
                             IKolvarGraphicsContext* source, const CKolvarRectF* sourceRect,
                             uint32_t flags) override;
    // null is the whole surface; each coordinate is clamped into the surface.
    void SetClipRect(const CKolvarRect* rect) override;

    // Image loading (PNG and JPEG through gdk-pixbuf). Options may be null (all zero): the decode
    // size, the pixel format (0 the display format) and flags 0x2 (texture), 0x20 (alpha companion),
    // 0x10 (never a companion). A pack entry is found by name, or by index for an empty name.
    int LoadImageFromPack(IKolvarPaletteProvider* paletteProvider, CKolvarMediaPack* pack,
                          const CKolvarString& name, int index, const CKolvarSurfaceDesc* options);
    int LoadImageFromFile(IKolvarPaletteProvider* paletteProvider, const CKolvarString& path,
                          const CKolvarSurfaceDesc* options);
    // The data is read in place, not copied.
    int LoadImageFromMemory(IKolvarPaletteProvider* paletteProvider, const void* data, int size,
                            const CKolvarSurfaceDesc* options);
    int LoadImageFromStream(CKolvarFile* stream, int size, const CKolvarSurfaceDesc* options);

    // Clips a blit of sourceRect to the destination point (x, y) against clip: x and y move inside
    // the clip and result is the visible part of the source. A mirrored axis loses the source's far
    // end where the destination's near side is cut, and its near end for the far side. Returns false
    // (and an empty result) when nothing is visible.
    static bool ClipBlit(int& x, int& y, const CKolvarRect& clip, const CKolvarRect& sourceRect,
                         CKolvarRect& result, uint32_t flags);

private:
    // Ends a software draw that changed pixels: re-uploads the texture copy, if there is one.
    void FinishSoftwareDraw();
    // Address of pixel (x, y), which must lie inside the buffer.
    uint8_t* PixelAt(int x, int y) const;
    // Pixel rectangle of a unit rectangle by this surface's conversions.
    CKolvarRect ToPixelRect(const CKolvarRectF& rect) const;
    // A source's unit rectangle in its own pixels; null is the whole source.
    static CKolvarRect SourcePixelRect(IKolvarGraphicsContext* source, const CKolvarRectF* rect);
};
