/*
 * Holds the pixel memory behind a drawable surface and converts between colour words and the raw
 * values of seven pixel formats. Create allocates a zeroed buffer and AttachPixels borrows one;
 * both begin with Release and fill the shared size, format, clip and frame fields only once their
 * checks have passed, so a failed call leaves an empty surface. Colours are written through
 * ColorToPixel and SetRawPixel, and read back through GetRawPixel and KE_PixelToColor. Lock stores
 * a mode that Unlock later reads to decide whether the GL texture copy must be refreshed.
 */
#include "KolvarGraphicsContext.h"

#include <GLES2/gl2.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "KolvarStatus.h"
#include "KolvarPixelAccess.h"

namespace {

// Both a missing provider and one that reports 0 lead to RGBA8888, so callers get a nonzero format
// either way.
int DisplayFormatOf(IKolvarPaletteProvider* paletteProvider)
{
    int format = paletteProvider ? paletteProvider->GetDisplayFormat() : 0;
    return format ? format : KE_PIXELFORMAT_RGBA8888;
}

} // namespace

// The 0 for an unknown format is what Create and AttachPixels test to refuse it with
// KE_UNSUPPORTED.
int KE_BytesPerPixel(int format)
{
    switch (format) {
    case KE_PIXELFORMAT_PAL8:
        return 1;
    case KE_PIXELFORMAT_RGB444:
    case KE_PIXELFORMAT_RGB555:
    case KE_PIXELFORMAT_RGB565:
        return 2;
    case KE_PIXELFORMAT_RGB888:
        return 3;
    case KE_PIXELFORMAT_ARGB8888:
    case KE_PIXELFORMAT_RGBA8888:
        return 4;
    default:
        return 0;
    }
}

// Fields are cut down by dropping low bits, without rounding. For 0xFFFF8040, 5-6-5 gives 31 << 11
// | 32 << 5 | 8 = 0xFC08, and the palette case reads lookup[0xF84]. Four bits per channel make the
// highest index 0xFFF, so a lookup needs 4096 entries.
uint32_t KE_ColorToPixel(int format, uint32_t colour, const uint8_t* lookup)
{
    const uint32_t a = colour >> 24, r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF,
                   b = colour & 0xFF;
    switch (format) {
    case KE_PIXELFORMAT_PAL8:
        return lookup ? lookup[(r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)] : 0;
    case KE_PIXELFORMAT_RGB444:
    case KE_PIXELFORMAT_RGB555:
        return 0xFFFF;
    case KE_PIXELFORMAT_RGB565:
        return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    case KE_PIXELFORMAT_RGB888:
        return r << 16 | g << 8 | b;
    case KE_PIXELFORMAT_ARGB8888:
        return colour;
    case KE_PIXELFORMAT_RGBA8888: {
        // The bytes are laid out in memory order first and then loaded as one word, so storing
        // that word puts R, G, B, A back in the same order.
        const uint8_t bytes[4] = {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
        return KE_Load32(bytes);
    }
    default:
        return 0;
    }
}

IKolvarGraphicsContext::IKolvarGraphicsContext()
    : m_pixels(nullptr), m_width(0), m_height(0), m_pitch(0), m_pixelFormat(0), m_flags(0),
      m_bytesPerPixel(0), m_colorKey(0), m_bufferSize(0), m_ownsPixels(0), m_lockMode(0),
      m_alphaPlane(nullptr), m_frameWidth(0), m_frameHeight(0), m_frameColumns(0), m_frameRows(0),
      m_application(nullptr), m_glTexture(0), m_mipmapped(0), m_glFormat(0), m_glType(0)
{
    m_clipRect.Set(0, 0, 0, 0);
}

IKolvarGraphicsContext::~IKolvarGraphicsContext()
{
    // The texture is left alone: the GL context may be gone by now.
    if (m_ownsPixels)
        std::free(m_pixels);
    std::free(m_alphaPlane);
}

int IKolvarGraphicsContext::GetPixelFormat() const
{
    return 0;
}

// Truncation is toward zero on both sides of the origin: with a width of 101, 0.5 gives 50 and
// -0.5 gives -50.
int IKolvarGraphicsContext::ToPixelX(float x) const
{
    return KE_TruncateToInt(static_cast<float>(GetWidth()) * x);
}

int IKolvarGraphicsContext::ToPixelY(float y) const
{
    return KE_TruncateToInt(static_cast<float>(GetHeight()) * y);
}

float IKolvarGraphicsContext::ToUnitX(int x) const
{
    const int width = GetWidth();
    return width ? static_cast<float>(x) / static_cast<float>(width) : 0.0f;
}

float IKolvarGraphicsContext::ToUnitY(int y) const
{
    const int height = GetHeight();
    return height ? static_cast<float>(y) / static_cast<float>(height) : 0.0f;
}

// The base ignores the request and leaves m_clipRect as it was; a target that supports clipping
// has to override this.
void IKolvarGraphicsContext::SetClipRect(const CKolvarRect*)
{
}

// Pixel pointer, ownership and buffer size are not touched here; the callers set them. A grid of 1
// × 1 makes GetFrameRect return the whole surface for whatever frame number it is given.
void IKolvarGraphicsContext::SetBufferFields(int width, int height, int pitch, int format, int flags)
{
    m_width = width;
    m_height = height;
    m_pitch = pitch;
    m_pixelFormat = format;
    m_flags = flags;
    m_bytesPerPixel = KE_BytesPerPixel(format);
    m_clipRect.Set(0, 0, width, height);
    m_frameWidth = width;
    m_frameHeight = height;
    m_frameColumns = 1;
    m_frameRows = 1;
}

int IKolvarGraphicsContext::Create(IKolvarPaletteProvider* paletteProvider, const CKolvarSurfaceDesc* desc)
{
    Release();
    if (!paletteProvider)
        paletteProvider = KE_GetPaletteProvider();
    if (!desc || desc->width <= 0 || desc->height <= 0 || desc->width > KE_SURFACE_MAX_SIDE ||
        desc->height > KE_SURFACE_MAX_SIDE)
        return KE_BAD_ARGUMENT;
    const int format = desc->pixelFormat ? desc->pixelFormat : DisplayFormatOf(paletteProvider);
    const int bytesPerPixel = KE_BytesPerPixel(format);
    if (!bytesPerPixel)
        return KE_UNSUPPORTED;

    // Sides are capped, so pitch × height stays far below 2^31; computed in size_t all the same.
    const size_t pitch = static_cast<size_t>(desc->width) * static_cast<size_t>(bytesPerPixel);
    const size_t size = pitch * static_cast<size_t>(desc->height);
    // The result stays in a local until it is known to be non-null, so running out of memory
    // leaves the fields as Release set them.
    uint8_t* pixels = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!pixels)
        return KE_OUT_OF_MEMORY;

    m_application = paletteProvider;
    m_pixels = pixels;
    m_ownsPixels = 1;
    m_bufferSize = static_cast<int32_t>(size);
    SetBufferFields(desc->width, desc->height, static_cast<int>(pitch), format, desc->flags);

    // The texture copy is optional: a failure here does not fail the surface.
    if (desc->flags & KE_SURFACE_CREATE_TEXTURE) {
        // Only the 32-bit formats get an RGBA texture here; 8-, 16- and 24-bit surfaces take the
        // 5-6-5 layout. The buffer fields are already filled by now, because the texture is made
        // from them.
        if (bytesPerPixel * 8 > 24)
            CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0);
        else
            CreateTexture(GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0);
    }
    return KE_OK;
}

// The caller keeps ownership and must keep the buffer alive for as long as the surface refers to
// it. It must not be the buffer this surface owns, since Release frees that one before it could be
// attached. Unlike Create, this ignores the texture flag.
int IKolvarGraphicsContext::AttachPixels(IKolvarPaletteProvider* paletteProvider,
                                         const CKolvarSurfaceDesc* desc, void* pixels)
{
    // Whatever the surface held goes first, so an owned buffer is not lost and an alpha plane of
    // another size is not kept.
    Release();
    if (!paletteProvider)
        paletteProvider = KE_GetPaletteProvider();
    if (!desc || !pixels || desc->width <= 0 || desc->height <= 0 ||
        desc->width > KE_SURFACE_MAX_SIDE || desc->height > KE_SURFACE_MAX_SIDE)
        return KE_BAD_ARGUMENT;
    const int format = desc->pixelFormat ? desc->pixelFormat : DisplayFormatOf(paletteProvider);
    const int bytesPerPixel = KE_BytesPerPixel(format);
    if (!bytesPerPixel)
        return KE_UNSUPPORTED;
    // Rows shorter than the pixels they hold would be read past their end.
    if (desc->pitch < desc->width * bytesPerPixel)
        return KE_BAD_ARGUMENT;

    m_application = paletteProvider;
    m_pixels = static_cast<uint8_t*>(pixels);
    m_ownsPixels = 0;
    m_bufferSize = desc->width * desc->height * bytesPerPixel;
    SetBufferFields(desc->width, desc->height, desc->pitch, format, desc->flags);
    return KE_OK;
}

void IKolvarGraphicsContext::Release()
{
    DeleteTexture();
    // The layout is kept across DeleteTexture for ReloadTexture; a released surface has none, so
    // a later reload cannot give the next image a texture it never asked for.
    m_glFormat = m_glType = 0;
    m_mipmapped = 0;
    // A borrowed buffer is left to its owner. Pointer and flag are both cleared further down, so
    // neither a second Release nor the destructor frees the same memory again.
    if (m_ownsPixels)
        std::free(m_pixels);
    std::free(m_alphaPlane);
    m_alphaPlane = nullptr;
    m_clipRect.Set(0, 0, 0, 0);
    m_colorKey = 0;
    m_bufferSize = 0;
    m_frameWidth = m_frameHeight = m_frameColumns = m_frameRows = 0;
    m_pixels = nullptr;
    m_ownsPixels = 0;
    m_application = nullptr;
    m_width = m_height = m_pitch = m_pixelFormat = m_flags = m_bytesPerPixel = 0;
}

// Nothing is counted or held exclusively: the call just records the mode and hands out the buffer,
// so a second Lock replaces the first one's mode. The description is optional, and the result is
// null on an empty surface. Rows must be stepped by pitch, which can exceed width × bytesPerPixel
// for attached pixels.
uint8_t* IKolvarGraphicsContext::Lock(CKolvarSurfaceDesc* desc, int mode)
{
    m_lockMode = mode;
    if (desc) {
        desc->width = m_width;
        desc->height = m_height;
        desc->pitch = m_pitch;
        desc->pixelFormat = m_pixelFormat;
        desc->flags = m_flags;
        desc->bytesPerPixel = m_bytesPerPixel;
    }
    return m_pixels;
}

// The mode tested is the last one stored, and GetPixel and SetPixel store one too.
void IKolvarGraphicsContext::Unlock()
{
    if (!(m_lockMode & KE_LOCK_READ_ONLY) && m_glTexture)
        UpdateTexture();
}

// 32-bit pixels carry their own alpha and get no plane. An empty surface has 0 bytes per pixel, so
// it passes that test and is turned away by the size test. An existing plane is discarded, and the
// new one starts at 0, meaning fully transparent until it is filled.
int IKolvarGraphicsContext::CreateAlphaPlane()
{
    if (m_bytesPerPixel == 4)
        return KE_UNSUPPORTED;
    if (m_width <= 0 || m_height <= 0)
        return KE_NOT_READY;
    std::free(m_alphaPlane);
    m_alphaPlane = static_cast<uint8_t*>(
        std::calloc(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 1));
    return m_alphaPlane ? KE_OK : KE_OUT_OF_MEMORY;
}

// Checks the surface bounds but not the clip rectangle, and updates neither the alpha plane nor
// the texture copy; that is left to SetPixel or Unlock.
int IKolvarGraphicsContext::SetRawPixel(int x, int y, uint32_t value)
{
    if (!m_pixels || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return KE_BAD_ARGUMENT;
    uint8_t* p = m_pixels + static_cast<size_t>(y) * static_cast<size_t>(m_pitch) +
                 static_cast<size_t>(x) * static_cast<size_t>(m_bytesPerPixel);
    switch (m_pixelFormat) {
    case KE_PIXELFORMAT_PAL8:
        *p = static_cast<uint8_t>(value);
        return KE_OK;
    case KE_PIXELFORMAT_RGB444:
    case KE_PIXELFORMAT_RGB555:
    case KE_PIXELFORMAT_RGB565:
        KE_Store16(p, static_cast<uint16_t>(value));
        return KE_OK;
    case KE_PIXELFORMAT_RGB888:
        // Red goes first whatever the machine's byte order: 0x112233 is stored as 11, 22, 33, and
        // GetRawPixel puts it together the same way.
        p[0] = static_cast<uint8_t>(value >> 16);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value);
        return KE_OK;
    case KE_PIXELFORMAT_ARGB8888:
    case KE_PIXELFORMAT_RGBA8888:
        KE_Store32(p, value);
        return KE_OK;
    default:
        return KE_UNSUPPORTED;
    }
}

// A position outside the surface gives 0, which a caller cannot tell from a pixel whose value is
// 0.
uint32_t IKolvarGraphicsContext::GetRawPixel(int x, int y) const
{
    if (!m_pixels || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    const uint8_t* p = m_pixels + static_cast<size_t>(y) * static_cast<size_t>(m_pitch) +
                       static_cast<size_t>(x) * static_cast<size_t>(m_bytesPerPixel);
    switch (m_pixelFormat) {
    case KE_PIXELFORMAT_PAL8:
        return *p;
    case KE_PIXELFORMAT_RGB444:
    case KE_PIXELFORMAT_RGB555:
    case KE_PIXELFORMAT_RGB565:
        return KE_Load16(p);
    case KE_PIXELFORMAT_RGB888:
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    case KE_PIXELFORMAT_ARGB8888:
    case KE_PIXELFORMAT_RGBA8888:
        return KE_Load32(p);
    default:
        return 0xFFFFFFFF;
    }
}

// The lookup is fetched for palette surfaces alone, as asking for it may cause the palette to be
// made.
uint32_t IKolvarGraphicsContext::ColorToPixel(uint32_t colour)
{
    return KE_ColorToPixel(m_pixelFormat, colour,
                           m_pixelFormat == KE_PIXELFORMAT_PAL8 ? GetPaletteLookup() : nullptr);
}

// Each call refreshes the texture copy if there is one, so for many pixels it is cheaper to use
// SetRawPixel between Lock and Unlock, which refreshes once.
void IKolvarGraphicsContext::SetPixel(int x, int y, uint32_t colour)
{
    if (!m_pixels || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    SetRawPixel(x, y, ColorToPixel(colour));
    m_lockMode = 0;
    if (m_glTexture)
        UpdateTexture();
}

uint32_t IKolvarGraphicsContext::GetPixel(int x, int y)
{
    m_lockMode = KE_LOCK_READ_ONLY;
    if (!m_pixels || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    // The plane's rows are m_width bytes long with no padding, so m_pitch must not be used here:
    // pixel (3, 2) of a surface 10 wide is at 2 × 10 + 3 = 23. Without a plane the pixel counts as
    // opaque.
    const uint32_t alpha =
        m_alphaPlane ? m_alphaPlane[static_cast<size_t>(y) * static_cast<size_t>(m_width) +
                                    static_cast<size_t>(x)]
                     : 255u;
    return KE_PixelToColor(m_pixelFormat, GetRawPixel(x, y), alpha,
                           m_pixelFormat == KE_PIXELFORMAT_PAL8 ? GetPalette() : nullptr);
}

// Division drops partial frames: a width of 100 with frames of 32 gives 3 columns, and the last 4
// pixels belong to none. A frame larger than the surface gives 0 columns or rows, for which
// GetFrameRect falls back to the whole surface. Sizes below 1 are ignored, which also keeps the
// divisor from being 0.
void IKolvarGraphicsContext::SetFrameSize(int frameWidth, int frameHeight)
{
    if (frameWidth < 1 || frameHeight < 1)
        return;
    m_frameWidth = frameWidth;
    m_frameHeight = frameHeight;
    m_frameColumns = m_width / frameWidth;
    m_frameRows = m_height / frameHeight;
}

// On a 64 × 64 surface with frames of 32, frame 3 is (32, 32)-(64, 64) in pixels and comes out as
// (0.5, 0.5)-(1, 1).
void IKolvarGraphicsContext::GetFrameRectUnit(int n, CKolvarRectF* rect) const
{
    if (!rect)
        return;
    CKolvarRect pixels;
    GetFrameRect(n, &pixels);
    rect->left = ToUnitX(pixels.left);
    rect->top = ToUnitY(pixels.top);
    rect->right = ToUnitX(pixels.right);
    rect->bottom = ToUnitY(pixels.bottom);
}

// The result can still be null, without an application or when the second request yields nothing,
// so callers must allow for it; KE_PixelToColor then uses colour 0.
uint32_t* IKolvarGraphicsContext::GetPalette() const
{
    if (!m_application)
        return nullptr;
    uint32_t* palette = m_application->GetPalette();
    if (!palette) {
        // The palette is made on first use, which asking for its lookup does.
        m_application->GetPaletteLookup();
        palette = m_application->GetPalette();
    }
    return palette;
}

uint8_t* IKolvarGraphicsContext::GetPaletteLookup() const
{
    return m_application ? m_application->GetPaletteLookup() : nullptr;
}
