// IKolvarGraphicsContext: everything that can be drawn into (the software surface and the GLES2 screen).
// Each drawing operation comes as a pixel form and a unit form (0..1 spans the target); the pixel
// buffer, its clip, sprite frames and GL texture copy are carried here and inherited by both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KolvarID.h"
#include "KolvarMatrix4.h"
#include "KolvarPaletteProvider.h"
#include "KolvarRect.h"
#include "KolvarSurfaceDesc.h"
#include "KolvarVector2.h"

class CKolvarMediaPack;
class CKolvarString;

// The one flag word of image draws; text draws share it together with the two centring flags.
enum : uint32_t {
    KE_BLT_COLORKEY = 0x1,            // skip source pixels equal to the source's colour key
    KE_BLT_BLEND = 0x2,               // 50 % average (palette targets: checkerboard); GL: multiply
    KE_BLT_MIRROR_X = 0x4,
    KE_BLT_MIRROR_Y = 0x8,
    KE_BLT_NOCLIP = 0x10,             // skip clipping against the clip rectangle
    KE_BLT_SMOOTH = 0x20,             // stretched draws average source areas
    KE_BLT_ALPHA = 0x80,              // blend by (premultiplied) source alpha
    KE_BLT_CENTER_X = 0x100,          // centre horizontally in the target; the given x is ignored
    KE_BLT_CENTER_Y = 0x200,          // centre vertically; the given y is ignored
    KE_BLT_COLORIZE = 0x400,          // plain blits copy only the source's alpha
    KE_TEXT_RIGHT = 0x40000,
    KE_TEXT_WRAP = 0x80000,
    KE_TEXT_MEASURE = 0x100000,
    KE_TEXT_NO_COLOR_TAGS = 0x400000,
    KE_TEXT_RIGHT_TO_LEFT = 0x800000
};

// Pixel formats; the GLES2 screen reports 0.
enum : int {
    KE_PIXELFORMAT_PAL8 = 1,      // 1 byte: index into the application's palette
    KE_PIXELFORMAT_RGB444 = 2,    // 16-bit word 0000 RRRR GGGG BBBB
    KE_PIXELFORMAT_RGB555 = 3,    // 16-bit word 0RRRRRGG GGGBBBBB
    KE_PIXELFORMAT_RGB565 = 4,    // 16-bit word RRRRRGGG GGGBBBBB
    KE_PIXELFORMAT_RGB888 = 5,    // bytes R, G, B
    KE_PIXELFORMAT_ARGB8888 = 6,  // 32-bit word 0xAARRGGBB
    KE_PIXELFORMAT_RGBA8888 = 7   // bytes R, G, B, A (the byte order of GL_RGBA textures)
};

// Context types (GetContextType).
enum : int {
    KE_CONTEXT_SOFTWARE = 0,
    KE_CONTEXT_GLES2 = 1
};

// Lock mode bit: read-only, so the texture copy is not re-uploaded.
enum : int { KE_LOCK_READ_ONLY = 0x1 };

// Bytes per pixel of a pixel format, 0 for a format outside 1..7.
int KE_BytesPerPixel(int format);

// A colour word 0xAARRGGBB as the raw pixel value of a format, in the form SetRawPixel writes:
// 1 lookup[(R >> 4) << 8 | (G >> 4) << 4 | (B >> 4)] (0 without a lookup), 2 and 3 0xFFFF (no
// conversion is defined), 4 5-6-5, 5 R << 16 | G << 8 | B, 6 the word itself, 7 the 32-bit word whose
// bytes in memory are R, G, B, A. 0 for a format outside 1..7.
uint32_t KE_ColorToPixel(int format, uint32_t colour, const uint8_t* lookup);

// The colour word 0xAARRGGBB of a raw pixel value (as GetRawPixel reads it): the one reading of a
// pixel's colour, used by GetPixel, texture uploads, mip chains, the smooth stretch and saving.
// Fields are widened by their sizes (4-4-4 << 4, 5-5-5 << 3, 5-6-5 << 3, << 2, << 3), 24-bit pixels
// are their bytes, palette pixels the palette entry's colour (0 without a palette). Formats 6 and 7
// carry their own alpha; the others take the given one (their alpha plane's, or 255). 0 for a
// format outside 1..7.
inline uint32_t KE_PixelToColor(int format, uint32_t raw, uint32_t alpha, const uint32_t* palette)
{
    switch (format) {
    case KE_PIXELFORMAT_PAL8:
        return alpha << 24 | (palette ? palette[raw & 0xFF] & 0xFFFFFF : 0u);
    case KE_PIXELFORMAT_RGB444:
        return alpha << 24 | ((raw >> 8) & 0xF) << 20 | ((raw >> 4) & 0xF) << 12 | (raw & 0xF) << 4;
    case KE_PIXELFORMAT_RGB555:
        return alpha << 24 | ((raw >> 10) & 0x1F) << 19 | ((raw >> 5) & 0x1F) << 11 | (raw & 0x1F) << 3;
    case KE_PIXELFORMAT_RGB565:
        return alpha << 24 | ((raw >> 11) & 0x1F) << 19 | ((raw >> 5) & 0x3F) << 10 | (raw & 0x1F) << 3;
    case KE_PIXELFORMAT_RGB888:
        return alpha << 24 | (raw & 0xFFFFFF);
    case KE_PIXELFORMAT_ARGB8888:
        return raw;
    case KE_PIXELFORMAT_RGBA8888:   // bytes R, G, B, A in memory: a little-endian word A B G R
        return (raw & 0xFF000000u) | (raw & 0xFF) << 16 | (raw & 0xFF00) | ((raw >> 16) & 0xFF);
    default:
        return 0;
    }
}

// float → int by truncation toward zero; values beyond int saturate and NaN gives 0, where a plain
// conversion would be undefined. The one rule for every pixel coordinate made from a float.
inline int KE_TruncateToInt(float v)
{
    if (v != v)
        return 0;
    if (v >= 2147483648.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

class IKolvarGraphicsContext : public CKolvarID {
public:
    IKolvarGraphicsContext();
    // Frees a buffer or alpha plane still held as a safety net; owners still call Release first.
    ~IKolvarGraphicsContext() override;

    IKolvarGraphicsContext(const IKolvarGraphicsContext&) = delete;
    IKolvarGraphicsContext& operator=(const IKolvarGraphicsContext&) = delete;

    // Drawing operations, in their fixed order: the pixel form of each pair first. A null rectangle
    // is the whole target (destination) or the whole source (source rectangle).
    virtual int GetContextType() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetPixelFormat() const;
    virtual int FillRect(uint32_t colour, const CKolvarRect* rect) = 0;
    virtual int FillRectUnit(uint32_t colour, const CKolvarRectF* rect) = 0;
    virtual int FillGradient(uint32_t topLeft, uint32_t topRight, uint32_t bottomRight,
                             uint32_t bottomLeft, const CKolvarRect* rect) = 0;
    virtual int FillGradientUnit(uint32_t topLeft, uint32_t topRight, uint32_t bottomRight,
                                 uint32_t bottomLeft, const CKolvarRectF* rect) = 0;
    virtual int BlendRect(uint32_t colour, const CKolvarRect* rect) = 0;
    virtual int BlendRectUnit(uint32_t colour, const CKolvarRectF* rect) = 0;
    virtual int DarkenRect(const CKolvarRect* rect, float factor) = 0;
    virtual int DarkenRectUnit(const CKolvarRectF* rect, float factor) = 0;
    virtual int DrawImage(int x, int y, IKolvarGraphicsContext* source, const CKolvarRect* sourceRect,
                          uint32_t flags) = 0;
    virtual int DrawImageUnit(const CKolvarVector2& point, IKolvarGraphicsContext* source,
                              const CKolvarRectF* sourceRect, uint32_t flags) = 0;
    virtual int DrawImageStretched(const CKolvarRect* destRect, IKolvarGraphicsContext* source,
                                   const CKolvarRect* sourceRect, uint32_t flags) = 0;
    virtual int DrawImageStretchedUnit(const CKolvarRectF* destRect, IKolvarGraphicsContext* source,
                                       const CKolvarRectF* sourceRect, uint32_t flags) = 0;
    // Software: the square of side 2 × size centred on (x, y); GLES2: (x, y) is the top-left corner
    // and size the drawn length of the source's larger side. The angle is in radians.
    virtual int DrawImageRotated(int x, int y, IKolvarGraphicsContext* source, float angle, int size,
                                 uint32_t flags) = 0;
    // Software: size is a length in unit x; GLES2: a scale factor.
    virtual int DrawImageRotatedUnit(const CKolvarVector2& point, IKolvarGraphicsContext* source,
                                     float angle, float size, uint32_t flags) = 0;
    virtual int DrawImageTinted(int x, int y, IKolvarGraphicsContext* source,
                                const CKolvarRect* sourceRect, uint32_t colour, uint32_t flags) = 0;
    virtual int DrawImageTintedUnit(const CKolvarVector2& point, IKolvarGraphicsContext* source,
                                    const CKolvarRectF* sourceRect, uint32_t colour,
                                    uint32_t flags) = 0;
    virtual int DrawImageStretchedTinted(const CKolvarRect* destRect, IKolvarGraphicsContext* source,
                                         const CKolvarRect* sourceRect, uint32_t colour,
                                         uint32_t flags) = 0;
    virtual int DrawImageStretchedTintedUnit(const CKolvarRectF* destRect,
                                             IKolvarGraphicsContext* source,
                                             const CKolvarRectF* sourceRect, uint32_t colour,
                                             uint32_t flags) = 0;
    virtual int DrawLine(int x0, int y0, int x1, int y1, uint32_t startColour, uint32_t endColour) = 0;
    virtual int DrawLineUnit(const CKolvarVector2& start, const CKolvarVector2& end,
                             uint32_t startColour, uint32_t endColour) = 0;
    // The destination ({0, 0, 1, 1} when null) moved by the matrix's translation, then drawn
    // stretched; the rest of the matrix is not used.
    virtual int DrawImageTransformed(const CKolvarRectF* destRect, const CKolvarMatrix4* matrix,
                                     IKolvarGraphicsContext* source, const CKolvarRectF* sourceRect,
                                     uint32_t flags) = 0;
    // Plain conversions by the target's own size; pixels are truncated toward zero (and saturate
    // instead of overflowing), units of a target without size are 0.
    virtual int ToPixelX(float x) const;
    virtual int ToPixelY(float y) const;
    virtual float ToUnitX(int x) const;
    virtual float ToUnitY(int y) const;
    virtual void SetClipRect(const CKolvarRect* rect);

    // The pixel buffer. Create allocates one (sides 1..KE_SURFACE_MAX_SIDE, format 0 = the display
    // format); AttachPixels borrows the caller's; Release returns to the empty state.
    int Create(IKolvarPaletteProvider* paletteProvider, const CKolvarSurfaceDesc* desc);
    int AttachPixels(IKolvarPaletteProvider* paletteProvider, const CKolvarSurfaceDesc* desc, void* pixels);
    void Release();
    uint8_t* Lock(CKolvarSurfaceDesc* desc, int mode);
    void Unlock();

    uint8_t* GetAlphaPlane() const { return m_alphaPlane; }
    int GetBitsPerPixel() const { return m_bytesPerPixel * 8; }
    int CreateAlphaPlane();

    int SetRawPixel(int x, int y, uint32_t value);
    uint32_t GetRawPixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t colour);
    uint32_t GetPixel(int x, int y);
    // The raw pixel value of a colour word in this surface's format (KE_ColorToPixel).
    uint32_t ColorToPixel(uint32_t colour);

    // FillRect with the outer colour, then the inner colour laid over a disc of radius
    // min(w, h) × factor ÷ 2 centred in the rect, weighted by closeness to the centre (software only).
    int FillRadialGradient(uint32_t outerColour, uint32_t innerColour, float factor,
                           const CKolvarRect* rect);
    int FillRadialGradientUnit(uint32_t outerColour, uint32_t innerColour, float factor,
                               const CKolvarRectF* rect);

    void SetColorKey(uint32_t value) { m_colorKey = value & 0xFFFFFF; }
    uint32_t GetColorKey() const { return m_colorKey; }

    void SetFrameSize(int frameWidth, int frameHeight);
    // Inline: the scenes ask for a frame with every quad they draw.
    void GetFrameRect(int n, CKolvarRect* rect) const
    {
        if (!rect)
            return;
        const bool grid = m_frameColumns > 0 && m_frameRows > 0 &&
                          !(m_frameColumns == 1 && m_frameRows == 1);
        // Columns and rows are at most the capped sides, so their product fits an int.
        if (grid && n >= 0 && n < m_frameColumns * m_frameRows) {
            rect->left = m_frameWidth * (n % m_frameColumns);
            rect->top = m_frameHeight * (n / m_frameColumns);
            rect->right = rect->left + m_frameWidth;
            rect->bottom = rect->top + m_frameHeight;
        } else {
            rect->left = rect->top = 0;
            rect->right = m_width;
            rect->bottom = m_height;
        }
    }
    void GetFrameRectUnit(int n, CKolvarRectF* rect) const;

    // Image input and output. LoadAlphaImage takes this image's alpha from the blue channel of its
    // companion (the name with "_alpha" before its last dot) in the pack, or beside it on disk
    // without one. SetAlphaFromBuffer applies one alpha byte per pixel (a format-1 description of
    // this surface's size). SaveImage writes JPEG, PNG or BMP by the path: 1 saved, 0 not, 3
    // without an application.
    int LoadAlphaImage(const CKolvarString& name, CKolvarMediaPack* pack);
    int SetAlphaFromBuffer(const CKolvarSurfaceDesc* desc, const uint8_t* buffer);
    int SaveImage(const CKolvarString& path);

    // The GL texture copy of the pixels, kept current after every software change. Layouts:
    // GL_RGB with GL_UNSIGNED_BYTE or GL_UNSIGNED_SHORT_5_6_5, GL_RGBA with GL_UNSIGNED_BYTE,
    // GL_UNSIGNED_SHORT_4_4_4_4 or GL_UNSIGNED_SHORT_5_5_5_1; others are 11. Mipmaps only for
    // power-of-two sides. 4 without pixels or texture, 9 without a current GL context.
    int CreateTexture(unsigned int glFormat, unsigned int glType, int mipmaps);
    int UpdateTexture();
    // RGBA bytes for 32-bit pixels and for surfaces with an alpha plane, else RGB 5-6-5.
    int CreateDefaultTexture(int mipmaps);
    int ReloadTexture();
    // Keeps the layout and the mipmapped flag for ReloadTexture.
    void DeleteTexture();
    // The surface's pixels as tightly packed rows of the layout (bytesPerPixel its texel size), in
    // a buffer to free with std::free; null for a layout outside the table or when memory is short.
    static uint8_t* ConvertForTexture(unsigned int glFormat, unsigned int glType, int bytesPerPixel,
                                      IKolvarGraphicsContext* surface);

    uint8_t* GetPixels() const { return m_pixels; }
    int GetPitch() const { return m_pitch; }
    int GetBytesPerPixel() const { return m_bytesPerPixel; }
    int GetCreationFlags() const { return m_flags; }
    int GetBufferSize() const { return m_bufferSize; }
    int OwnsPixels() const { return m_ownsPixels; }
    int GetLockMode() const { return m_lockMode; }
    void SetLockMode(int mode) { m_lockMode = mode; }
    const CKolvarRect& GetClipRect() const { return m_clipRect; }
    int GetFrameWidth() const { return m_frameWidth; }
    int GetFrameHeight() const { return m_frameHeight; }
    int GetFrameColumns() const { return m_frameColumns; }
    int GetFrameRows() const { return m_frameRows; }
    unsigned int GetTexture() const { return m_glTexture; }
    int IsMipmapped() const { return m_mipmapped; }
    unsigned int GetTextureFormat() const { return m_glFormat; }
    unsigned int GetTextureType() const { return m_glType; }
    IKolvarPaletteProvider* GetApplication() const { return m_application; }
    // The application's palette and lookup for 8-bit pixels; null without an application.
    uint32_t* GetPalette() const;
    uint8_t* GetPaletteLookup() const;

protected:
    // Sets up width, height, format and the derived fields, the whole-surface clip and one frame.
    void SetBufferFields(int width, int height, int pitch, int format, int flags);

    CKolvarRect m_clipRect;              // always inside [0, width] × [0, height]
    uint8_t* m_pixels;
    int32_t m_width;
    int32_t m_height;
    int32_t m_pitch;
    int32_t m_pixelFormat;
    int32_t m_flags;                     // the creation flags of the description
    int32_t m_bytesPerPixel;
    uint32_t m_colorKey;                 // 24-bit raw pixel value skipped by colour-keyed draws
    int32_t m_bufferSize;
    int32_t m_ownsPixels;
    int32_t m_lockMode;
    uint8_t* m_alphaPlane;               // width × height bytes, only for 8-, 16- and 24-bit formats
    int32_t m_frameWidth;
    int32_t m_frameHeight;
    int32_t m_frameColumns;
    int32_t m_frameRows;
    IKolvarPaletteProvider* m_application;
    unsigned int m_glTexture;            // 0 without a texture copy
    int32_t m_mipmapped;
    unsigned int m_glFormat;
    unsigned int m_glType;
};
