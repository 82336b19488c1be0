// Image input and output of surfaces: loading from packs, files, memory and streams, alpha
// companions and alpha buffers, and saving through gdk-pixbuf.
#include "KolvarSurface.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "KolvarFile.h"
#include "KolvarImageLoader.h"
#include "KolvarMediaPack.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "KolvarPixelAccess.h"

namespace {

// gdk-pixbuf takes paths of at most this many bytes here.
const int kMaxSavePath = 1023;

bool WantsCompanion(const CKolvarSurfaceDesc* options)
{
    return options && (options->flags & KE_SURFACE_ALPHA_IMAGE) &&
           !(options->flags & KE_SURFACE_NO_ALPHA_IMAGE);
}

// The 8-bit form of a path; a unit that narrowing would change names another file, so it is refused.
bool NarrowPath(const CKolvarString& path, std::string& out)
{
    const int length = path.GetLength();
    const char16_t* units = path.GetBuffer();
    out.clear();
    for (int i = 0; i < length; ++i) {
        if (units[i] == 0 || units[i] > 0xFF)
            return false;
        out.push_back(static_cast<char>(units[i]));
    }
    return true;
}

// Scales every field of a 16-bit pixel by a ÷ 256; fields are given as shift and width.
uint32_t ScaleFields(uint32_t v, uint32_t a, const int (*fields)[2])
{
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t mask = (1u << fields[i][1]) - 1;
        out |= ((((v >> fields[i][0]) & mask) * a) >> 8) << fields[i][0];
    }
    return out;
}

} // namespace

int CKolvarSurface::LoadImageFromPack(IKolvarPaletteProvider* paletteProvider, CKolvarMediaPack* pack,
                                      const CKolvarString& name, int index,
                                      const CKolvarSurfaceDesc* options)
{
    m_application = paletteProvider ? paletteProvider : KE_GetPaletteProvider();
    if (!pack || !pack->GetStream())
        return KE_BAD_ARGUMENT;
    const int size = pack->GetEntrySize(name, index);
    if (size <= 0)
        return KE_NOT_FOUND;
    CKolvarString entryName(name);
    if (entryName.GetLength() == 0 && pack->GetEntry(index))
        entryName = pack->GetEntry(index)->m_name;

    CKolvarFile stream;
    uint8_t* buffer = nullptr;
    int status = KE_OK;
    if (const CKolvarString* key = pack->GetKey()) {
        buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
        if (!buffer)
            status = KE_OUT_OF_MEMORY;
        else if (pack->GetStream()->Read(buffer, size) != size)
            status = KE_OUT_OF_MEMORY; // the pack's file shrank under it: a damaged image
        if (status == KE_OK) {
            CKolvarDataScrambler::Apply(*key, buffer, size);
            status = stream.OpenMemory(buffer, size, KE_FILE_READ);
        }
    } else {
        status = stream.ShareStream(pack->GetStream());
    }
    if (status == KE_OK)
        status = LoadImageFromStream(&stream, size, options);
    stream.Close();
    std::free(buffer);
    if (status == KE_OK)
        SetName(entryName);

    if (WantsCompanion(options))
        LoadAlphaImage(entryName, pack);
    return status;
}

int CKolvarSurface::LoadImageFromFile(IKolvarPaletteProvider* paletteProvider, const CKolvarString& path,
                                      const CKolvarSurfaceDesc* options)
{
    m_application = paletteProvider ? paletteProvider : KE_GetPaletteProvider();
    CKolvarFile file;
    int status = file.Open(path, KE_FILE_READ);
    if (status == KE_OK) {
        status = LoadImageFromStream(&file, file.GetSize(), options);
        file.Close();
    }
    if (WantsCompanion(options))
        LoadAlphaImage(path, nullptr);
    return status;
}

int CKolvarSurface::LoadImageFromMemory(IKolvarPaletteProvider* paletteProvider, const void* data,
                                        int size, const CKolvarSurfaceDesc* options)
{
    m_application = paletteProvider ? paletteProvider : KE_GetPaletteProvider();
    if (!data || size <= 0)
        return KE_BAD_ARGUMENT;
    CKolvarFile stream;
    // The stream never writes, so it may borrow the caller's constant bytes.
    const int status = stream.OpenMemory(const_cast<void*>(data), size, KE_FILE_READ);
    if (status != KE_OK)
        return status;
    return LoadImageFromStream(&stream, size, options);
}

int CKolvarSurface::LoadImageFromStream(CKolvarFile* stream, int size, const CKolvarSurfaceDesc* options)
{
    if (size == 0)
        return KE_UNSUPPORTED;
    const int status = CKolvarImageLoader::DecodeImage(options, this, stream, size);
    if (status == KE_OK && options && (options->flags & KE_SURFACE_CREATE_TEXTURE))
        return CreateDefaultTexture(0);
    return status;
}

int IKolvarGraphicsContext::LoadAlphaImage(const CKolvarString& name, CKolvarMediaPack* pack)
{
    // The dot must belong to the file name, not to a folder on its path.
    const int dot = name.ReverseFindChar(u'.');
    const int slash = name.ReverseFindChar(u'/');
    if (dot < 0 || dot < slash)
        return KE_NOT_FOUND;
    CKolvarString extension = CKolvarString::Mid(name, dot, name.GetLength() - dot);
    if (extension.StartsWith(CKolvarString(".png")))
        return KE_UNSUPPORTED;

    CKolvarString companion = CKolvarString::Mid(name, 0, dot);
    companion.Append(CKolvarString("_alpha"));
    companion.Append(extension);

    // The companion is read in full 8-bit channels whatever this surface's format: 16-bit pixels
    // would cut its grey to 5 bits (opaque becoming 248), palette and 24-bit pixels lose it entirely.
    CKolvarSurface image;
    CKolvarSurfaceDesc options(0, 0, KE_PIXELFORMAT_RGBA8888, KE_SURFACE_NO_ALPHA_IMAGE);
    const int status = pack ? image.LoadImageFromPack(m_application, pack, companion, 0, &options)
                            : image.LoadImageFromFile(m_application, companion, &options);
    if (status != KE_OK) {
        image.Release();
        return status;
    }
    const int width = image.GetWidth(), height = image.GetHeight();
    uint8_t* alpha = static_cast<uint8_t*>(
        std::malloc(static_cast<size_t>(width) * static_cast<size_t>(height)));
    if (!alpha) {
        image.Release();
        return KE_OUT_OF_MEMORY;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            alpha[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(image.GetPixel(x, y));
    image.Release();

    CKolvarSurfaceDesc desc(width, height, KE_PIXELFORMAT_PAL8);
    desc.pitch = width;
    const int result = SetAlphaFromBuffer(&desc, alpha);
    std::free(alpha);
    return result;
}

int IKolvarGraphicsContext::SetAlphaFromBuffer(const CKolvarSurfaceDesc* desc, const uint8_t* buffer)
{
    if (!desc || !buffer)
        return KE_BAD_ARGUMENT;
    if (desc->pixelFormat != KE_PIXELFORMAT_PAL8)
        return KE_UNSUPPORTED;
    if (desc->width != m_width || desc->height != m_height)
        return KE_BAD_FORMAT;
    if (!m_pixels || m_width <= 0 || m_height <= 0)
        return KE_NOT_READY;
    // Rows that overlap would read the wrong alpha, and a negative pitch before the buffer.
    if (desc->pitch < desc->width)
        return KE_BAD_ARGUMENT;
    const size_t pitch = static_cast<size_t>(desc->pitch);

    if (m_bytesPerPixel == 4) {
        for (int y = 0; y < m_height; ++y) {
            const uint8_t* in = buffer + y * pitch;
            uint8_t* p = m_pixels + static_cast<size_t>(y) * static_cast<size_t>(m_pitch);
            for (int x = 0; x < m_width; ++x, p += 4) {
                const uint32_t a = in[x];
                if (a == 255)
                    continue;
                // Formats 6 and 7 both keep their colour in the first three bytes and alpha last.
                p[0] = uint8_t(p[0] * a >> 8);
                p[1] = uint8_t(p[1] * a >> 8);
                p[2] = uint8_t(p[2] * a >> 8);
                p[3] = uint8_t(a);
            }
        }
    } else {
        const int status = CreateAlphaPlane();
        if (status != KE_OK)
            return status;
        for (int y = 0; y < m_height; ++y)
            std::memcpy(m_alphaPlane + static_cast<size_t>(y) * m_width, buffer + y * pitch, m_width);
        if (m_bytesPerPixel == 2) {
            // Each 16-bit format scales its own fields: {shift, width} of red, green and blue.
            static const int k565[3][2] = {{11, 5}, {5, 6}, {0, 5}};
            static const int k555[3][2] = {{10, 5}, {5, 5}, {0, 5}};
            static const int k444[3][2] = {{8, 4}, {4, 4}, {0, 4}};
            const int(*fields)[2] = m_pixelFormat == KE_PIXELFORMAT_RGB565   ? k565
                                    : m_pixelFormat == KE_PIXELFORMAT_RGB555 ? k555
                                                                             : k444;
            for (int y = 0; y < m_height; ++y) {
                const uint8_t* in = buffer + y * pitch;
                uint8_t* p = m_pixels + static_cast<size_t>(y) * static_cast<size_t>(m_pitch);
                for (int x = 0; x < m_width; ++x, p += 2)
                    if (in[x] != 255)
                        KE_Store16(p, ScaleFields(KE_Load16(p), in[x], fields));
            }
        }
    }
    if (!(m_lockMode & KE_LOCK_READ_ONLY) && m_glTexture)
        UpdateTexture();
    return KE_OK;
}

int IKolvarGraphicsContext::SaveImage(const CKolvarString& path)
{
    if (!m_application)
        return KE_NOT_READY;
    std::string narrow;
    // A path cut short or narrowed into another one would write a file nobody asked for.
    if (!NarrowPath(path, narrow) || narrow.empty() || narrow.size() > size_t(kMaxSavePath))
        return 0;
    CKolvarString lower(path);
    lower.MakeLower();
    const char* type = "bmp";
    const char* qualityKey = nullptr;
    if (lower.Find(CKolvarString(".jpg")) >= 0) {
        type = "jpeg";
        qualityKey = "quality";
    } else if (lower.Find(CKolvarString(".png")) >= 0) {
        type = "png";
    }

    if (!m_pixels || m_width <= 0 || m_height <= 0)
        return 0;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, m_width, m_height);
    if (!pixbuf)
        return 0;
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    uint8_t* out = gdk_pixbuf_get_pixels(pixbuf);
    const uint32_t* palette = m_pixelFormat == KE_PIXELFORMAT_PAL8 ? GetPalette() : nullptr;

    // Saving only reads, so the lock is read-only and unlocking re-uploads nothing.
    Lock(nullptr, KE_LOCK_READ_ONLY);
    for (int y = 0; y < m_height; ++y) {
        const uint8_t* in = m_pixels + static_cast<size_t>(y) * static_cast<size_t>(m_pitch);
        uint8_t* o = out + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < m_width; ++x, o += 4) {
            const uint32_t c = KE_PixelToColor(m_pixelFormat, KE_LoadRaw(in + x * m_bytesPerPixel, m_bytesPerPixel),
                                               255, palette);
            const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            o[0] = uint8_t(r), o[1] = uint8_t(g), o[2] = uint8_t(b), o[3] = 255;
        }
    }
    Unlock();

    GError* error = nullptr;
    const gboolean saved =
        qualityKey ? gdk_pixbuf_save(pixbuf, narrow.c_str(), type, &error, qualityKey, "85", nullptr)
                   : gdk_pixbuf_save(pixbuf, narrow.c_str(), type, &error, nullptr);
    g_clear_error(&error);
    g_object_unref(pixbuf);
    return saved ? 1 : 0;
}
