// The GL texture copy of a surface's pixels: its layouts, the upload of level 0 and of the mip chain,
// and the conversions from the seven pixel formats into texture rows.
#include "KolvarGraphicsContext.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KolvarMath.h"
#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"
#include "KolvarPixelAccess.h"

namespace {

// Bytes per texel of an accepted layout, 0 for a layout outside the table. GL_RGBA takes the byte
// type and the two 16-bit packed types that carry alpha; 5-6-5 has none, so GL_RGBA with it (and any
// type that is not a texel layout at all) is refused.
int TexelBytes(unsigned int glFormat, unsigned int glType)
{
    if (glFormat == GL_RGB) {
        if (glType == GL_UNSIGNED_BYTE)
            return 3;
        if (glType == GL_UNSIGNED_SHORT_5_6_5)
            return 2;
        return 0;
    }
    if (glFormat == GL_RGBA) {
        if (glType == GL_UNSIGNED_BYTE)
            return 4;
        if (glType == GL_UNSIGNED_SHORT_4_4_4_4 || glType == GL_UNSIGNED_SHORT_5_5_5_1)
            return 2;
    }
    return 0;
}

// True when the surface's rows are already texture rows of the layout: format 7 is the memory
// order of RGBA bytes, format 4 the 5-6-5 word and format 5 the RGB bytes. GL ES 2 has no row
// length for uploads, so only tightly packed buffers can go up as they are.
bool UploadsAsIs(const IKolvarGraphicsContext& surface, unsigned int glFormat, unsigned int glType)
{
    const int format = surface.GetPixelFormat();
    bool match = false;
    if (glFormat == GL_RGBA && glType == GL_UNSIGNED_BYTE)
        match = format == KE_PIXELFORMAT_RGBA8888;
    else if (glFormat == GL_RGB && glType == GL_UNSIGNED_SHORT_5_6_5)
        match = format == KE_PIXELFORMAT_RGB565;
    else if (glFormat == GL_RGB && glType == GL_UNSIGNED_BYTE)
        match = format == KE_PIXELFORMAT_RGB888;
    return match && surface.GetPitch() == surface.GetWidth() * surface.GetBytesPerPixel();
}

template <int Format>
void ReadRowOf(const uint8_t* row, const uint8_t* alpha, const uint32_t* palette, int width, uint32_t* out)
{
    const int bpp = KE_BytesPerPixel(Format);
    for (int x = 0; x < width; ++x)
        out[x] = KE_PixelToColor(Format, KE_LoadRaw(row + x * bpp, bpp), alpha ? alpha[x] : 255u, palette);
}

// One row of the surface as colour words 0xAARRGGBB, read as GetPixel reads each pixel
// (KE_PixelToColor); alpha comes from the pixel (32-bit formats) or the alpha plane (255 without).
void ReadRow(IKolvarGraphicsContext& surface, const uint32_t* palette, int y, uint32_t* out)
{
    const int width = surface.GetWidth();
    const uint8_t* row = surface.GetPixels() + static_cast<size_t>(y) * surface.GetPitch();
    const uint8_t* alpha = surface.GetAlphaPlane();
    if (alpha)
        alpha += static_cast<size_t>(y) * static_cast<size_t>(width);
    switch (surface.GetPixelFormat()) {
    case KE_PIXELFORMAT_PAL8: ReadRowOf<KE_PIXELFORMAT_PAL8>(row, alpha, palette, width, out); break;
    case KE_PIXELFORMAT_RGB444: ReadRowOf<KE_PIXELFORMAT_RGB444>(row, alpha, palette, width, out); break;
    case KE_PIXELFORMAT_RGB555: ReadRowOf<KE_PIXELFORMAT_RGB555>(row, alpha, palette, width, out); break;
    case KE_PIXELFORMAT_RGB565: ReadRowOf<KE_PIXELFORMAT_RGB565>(row, alpha, palette, width, out); break;
    case KE_PIXELFORMAT_RGB888: ReadRowOf<KE_PIXELFORMAT_RGB888>(row, alpha, palette, width, out); break;
    case KE_PIXELFORMAT_ARGB8888: std::memcpy(out, row, static_cast<size_t>(width) * 4); break;
    case KE_PIXELFORMAT_RGBA8888: ReadRowOf<KE_PIXELFORMAT_RGBA8888>(row, alpha, palette, width, out); break;
    default: break;
    }
}

// Colour words as texels of an accepted layout.
void WriteRow(const uint32_t* colours, int width, unsigned int glFormat, unsigned int glType,
              uint8_t* out)
{
    if (glType == GL_UNSIGNED_BYTE) {
        const bool rgba = glFormat == GL_RGBA;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colours[x];
            *out++ = static_cast<uint8_t>(c >> 16);
            *out++ = static_cast<uint8_t>(c >> 8);
            *out++ = static_cast<uint8_t>(c);
            if (rgba)
                *out++ = static_cast<uint8_t>(c >> 24);
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        const uint32_t c = colours[x];
        const uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        uint32_t texel;
        if (glType == GL_UNSIGNED_SHORT_4_4_4_4)
            texel = (r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | (a >> 4);
        else if (glType == GL_UNSIGNED_SHORT_5_5_5_1)
            texel = (r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | (a ? 1u : 0u);
        else
            texel = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
        KE_Store16(out + 2 * x, static_cast<uint16_t>(texel));
    }
}

// Uploads one level of the texture bound to unit 0 from a surface of that level's size.
int UploadLevel(IKolvarGraphicsContext& surface, int level, unsigned int glFormat,
                unsigned int glType)
{
    const void* data = surface.GetPixels();
    uint8_t* converted = nullptr;
    if (!UploadsAsIs(surface, glFormat, glType)) {
        converted = IKolvarGraphicsContext::ConvertForTexture(glFormat, glType,
                                                              TexelBytes(glFormat, glType), &surface);
        if (!converted)
            return KE_OUT_OF_MEMORY;
        data = converted;
    }
    glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, surface.GetWidth(), surface.GetHeight(), glFormat,
                    glType, data);
    std::free(converted);
    return KE_OK;
}

bool HasTextureMaxLevel()
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions)
        return false;
    static const char kName[] = "GL_APPLE_texture_max_level";
    const size_t length = sizeof kName - 1;
    // A whole name of the space-separated list, not a prefix of a longer one.
    for (const char* p = std::strstr(extensions, kName); p; p = std::strstr(p + 1, kName)) {
        const bool starts = p == extensions || p[-1] == ' ';
        const char end = p[length];
        if (starts && (end == '\0' || end == ' '))
            return true;
    }
    return false;
}

void Destroy(CKolvarSurface* surface)
{
    if (!surface)
        return;
    surface->Release();
    delete surface;
}

// A format-7 copy of the surface: the start of a mip chain for surfaces whose colours or alpha the
// smooth stretch cannot carry (it reads 4-4-4, 5-5-5 and 24-bit pixels as white and writes no alpha
// plane). Null when memory is short.
CKolvarSurface* RGBACopy(IKolvarGraphicsContext& surface)
{
    CKolvarSurface* copy = CKolvarSurface::New();
    if (!copy)
        return nullptr;
    CKolvarSurfaceDesc desc(surface.GetWidth(), surface.GetHeight(), KE_PIXELFORMAT_RGBA8888,
                            surface.GetCreationFlags() & ~KE_SURFACE_CREATE_TEXTURE);
    if (copy->Create(surface.GetApplication(), &desc) != KE_OK) {
        Destroy(copy);
        return nullptr;
    }
    std::vector<uint32_t> row;
    row.resize(static_cast<size_t>(surface.GetWidth()));
    const uint32_t* palette =
        surface.GetPixelFormat() == KE_PIXELFORMAT_PAL8 ? surface.GetPalette() : nullptr;
    for (int y = 0; y < surface.GetHeight(); ++y) {
        ReadRow(surface, palette, y, row.data());
        WriteRow(row.data(), surface.GetWidth(), GL_RGBA, GL_UNSIGNED_BYTE,
                 copy->GetPixels() + static_cast<size_t>(y) * copy->GetPitch());
    }
    return copy;
}

} // namespace

uint8_t* IKolvarGraphicsContext::ConvertForTexture(unsigned int glFormat, unsigned int glType,
                                                   int bytesPerPixel, IKolvarGraphicsContext* surface)
{
    if (!surface || !surface->GetPixels() || TexelBytes(glFormat, glType) == 0 ||
        bytesPerPixel != TexelBytes(glFormat, glType) ||
        KE_BytesPerPixel(surface->GetPixelFormat()) == 0)
        return nullptr;
    const int width = surface->GetWidth(), height = surface->GetHeight();
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(rowBytes * static_cast<size_t>(height)));
    uint32_t* colours = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(width) * 4));
    if (!buffer || !colours) {
        std::free(buffer);
        std::free(colours);
        return nullptr;
    }
    const uint32_t* palette =
        surface->GetPixelFormat() == KE_PIXELFORMAT_PAL8 ? surface->GetPalette() : nullptr;
    for (int y = 0; y < height; ++y) {
        ReadRow(*surface, palette, y, colours);
        WriteRow(colours, width, glFormat, glType, buffer + rowBytes * static_cast<size_t>(y));
    }
    std::free(colours);
    return buffer;
}

int IKolvarGraphicsContext::CreateTexture(unsigned int glFormat, unsigned int glType, int mipmaps)
{
    if (!m_pixels)
        return KE_BAD_FORMAT;
    DeleteTexture();
    m_mipmapped = 0;
    if (TexelBytes(glFormat, glType) == 0)
        return KE_UNSUPPORTED;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    GLuint name = 0;
    glGenTextures(1, &name);
    // Without a current GL context nothing answers.
    if (!name)
        return KE_SYSTEM_FAILED;
    if (m_width > maxSize || m_height > maxSize) {
        glDeleteTextures(1, &name);
        return KE_UNSUPPORTED;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(glFormat), m_width, m_height, 0, glFormat,
                 glType, nullptr);
    if (mipmaps && KE_IsPowerOfTwo(m_width) && KE_IsPowerOfTwo(m_height)) {
        int w = m_width, h = m_height;
        for (int level = 1; w > 1 || h > 1; ++level) {
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(glFormat), w, h, 0, glFormat,
                         glType, nullptr);
        }
        m_mipmapped = 1;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    CKolvarGraphicsExt_GLES2::ForgetBindings();
    m_glTexture = name;
    m_glFormat = glFormat;
    m_glType = glType;
    const int status = UpdateTexture();
    if (status != KE_OK)
        DeleteTexture();
    return status;
}

int IKolvarGraphicsContext::UpdateTexture()
{
    if (!m_pixels || !m_glTexture)
        return KE_BAD_FORMAT;
    if (TexelBytes(m_glFormat, m_glType) == 0 || KE_BytesPerPixel(m_pixelFormat) == 0)
        return KE_UNSUPPORTED;

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_glTexture);
    // Texture rows are tightly packed whatever their width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int status = UploadLevel(*this, 0, m_glFormat, m_glType);

    int levels = 0;
    if (status == KE_OK && m_mipmapped) {
        // Reading the pixels for the chain is no change of them: the lock mode stays as it was.
        const int lockMode = m_lockMode;
        // The smooth stretch carries colour words through GetPixel and SetPixel: formats that
        // SetPixel cannot write a colour into (4-4-4, 5-5-5; 24-bit as before), and alpha planes,
        // which SetPixel does not write, are stretched as format-7 copies.
        const bool viaRGBA = m_pixelFormat == KE_PIXELFORMAT_RGB444 ||
                             m_pixelFormat == KE_PIXELFORMAT_RGB555 ||
                             m_pixelFormat == KE_PIXELFORMAT_RGB888 || m_alphaPlane;
        CKolvarSurface* copy = viaRGBA ? RGBACopy(*this) : nullptr;
        if (viaRGBA && !copy)
            status = KE_OUT_OF_MEMORY;
        IKolvarGraphicsContext* previous = viaRGBA ? copy : this;
        CKolvarSurface* previousOwned = copy;
        const int levelFormat = viaRGBA ? KE_PIXELFORMAT_RGBA8888 : m_pixelFormat;
        // The levels get no texture of their own: each of their pixels would re-upload it.
        const int levelFlags = m_flags & ~KE_SURFACE_CREATE_TEXTURE;
        int w = m_width, h = m_height;
        while (status == KE_OK && (w > 1 || h > 1)) {
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            CKolvarSurface* next = CKolvarSurface::New();
            CKolvarSurfaceDesc desc(w, h, levelFormat, levelFlags);
            if (!next || next->Create(m_application, &desc) != KE_OK) {
                Destroy(next);
                status = KE_OUT_OF_MEMORY;
                break;
            }
            CKolvarRect whole;
            whole.Set(0, 0, w, h);
            status = next->DrawImageStretched(&whole, previous, nullptr, KE_BLT_SMOOTH);
            if (status == KE_OK)
                status = UploadLevel(*next, levels + 1, m_glFormat, m_glType);
            if (status == KE_OK)
                ++levels;
            Destroy(previousOwned);
            previous = previousOwned = next;
        }
        Destroy(previousOwned);
        m_lockMode = lockMode;
        // The stretch may have bound nothing of ours; the rest of the set-up needs our texture.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_glTexture);
    }

    if (status == KE_OK) {
        if (HasTextureMaxLevel())
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, levels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        m_mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    CKolvarGraphicsExt_GLES2::ForgetBindings();
    return status;
}

int IKolvarGraphicsContext::CreateDefaultTexture(int mipmaps)
{
    // Alpha needs an RGBA layout: 8-bit channels keep the alpha plane's values whole.
    if (m_bytesPerPixel * 8 > 24 || m_alphaPlane)
        return CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, mipmaps);
    return CreateTexture(GL_RGB, GL_UNSIGNED_SHORT_5_6_5, mipmaps);
}

int IKolvarGraphicsContext::ReloadTexture()
{
    if (!m_pixels || !m_glFormat || !m_glType)
        return KE_BAD_FORMAT;
    return CreateTexture(m_glFormat, m_glType, m_mipmapped);
}

void IKolvarGraphicsContext::DeleteTexture()
{
    // The layout and the mipmapped flag stay: a lost context is followed by ReloadTexture.
    if (m_glTexture) {
        const GLuint name = m_glTexture;
        glDeleteTextures(1, &name);
        CKolvarGraphicsExt_GLES2::ForgetBindings();
    }
    m_glTexture = 0;
}
