#include "KolvarImageLoader.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstdlib>
#include <cstring>

#include "KolvarFile.h"
#include "KolvarGraphicsContext.h"
#include "KolvarStatus.h"
#include "KolvarSurfaceDesc.h"
#include "KolvarPixelAccess.h"

namespace {

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t BigEndian16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

// A PNG must open with its IHDR chunk, which holds the size, and its chunks must run whole up to
// IEND: the decoder hands out a cut image as if it were complete, with rows it never decoded.
int ReadPngHeader(const uint8_t* data, size_t size, int& width, int& height)
{
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return KE_OUT_OF_MEMORY;
    const uint32_t w = BigEndian32(data + 16), h = BigEndian32(data + 20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return KE_OUT_OF_MEMORY;
    size_t pos = 8;
    for (;;) {
        if (size - pos < 12)
            return KE_OUT_OF_MEMORY;
        const uint32_t length = BigEndian32(data + pos);
        if (length > 0x7FFFFFFF || length > size - pos - 12)
            return KE_OUT_OF_MEMORY;
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0)
            break;
        pos += 12 + size_t(length);
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return KE_OK;
}

// A progressive JPEG may repeat scans without end, each one a pass over every coefficient of the
// image; the decoder only warns about it. Real encoders write a dozen or so.
const int kMaxJpegScans = 100;

// The position after the entropy-coded data that starts at pos: the next marker other than a
// restart marker or a stuffed zero, or the end of the data.
size_t SkipEntropyData(const uint8_t* data, size_t size, size_t pos)
{
    while (pos < size) {
        if (data[pos] != 0xFF) {
            ++pos;
            continue;
        }
        if (pos + 1 >= size)
            return size;
        const uint8_t next = data[pos + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
            pos += 2;
        else if (next == 0xFF)
            ++pos; // fill byte before a marker
        else
            return pos;
    }
    return size;
}

// Walks the JPEG markers as the decoder does: stray bytes between segments are skipped up to the
// next 0xFF and a stuffed zero after one is passed over, as libjpeg does with a warning. What the
// decoder refuses before the first frame (a scan before any frame, a short segment, a second start)
// is refused, so the frame found here is the one the decoder uses; after it the scans are counted.
// A file that ends early is the decoder's to handle (it fills in what is missing).
int ReadJpegHeader(const uint8_t* data, size_t size, int& width, int& height)
{
    size_t pos = 2;
    bool frame = false;
    int scans = 0;
    for (;;) {
        if (pos >= size)
            return frame ? KE_OK : KE_OUT_OF_MEMORY;
        if (data[pos] != 0xFF) {
            const void* next = std::memchr(data + pos, 0xFF, size - pos);
            pos = next ? static_cast<size_t>(static_cast<const uint8_t*>(next) - data) : size;
            continue;
        }
        while (pos < size && data[pos] == 0xFF)
            ++pos;
        if (pos >= size)
            return frame ? KE_OK : KE_OUT_OF_MEMORY;
        const uint8_t marker = data[pos++];
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0x00)
            continue; // restart markers and TEM stand alone; a stuffed zero is stray bytes
        if (marker == 0xD9 && frame)
            return KE_OK;
        if (marker == 0xD8 || marker == 0xD9 || (marker == 0xDA && !frame))
            return KE_OUT_OF_MEMORY; // a second SOI, or the end or a scan before a frame
        if (size - pos < 2)
            return frame ? KE_OK : KE_OUT_OF_MEMORY;
        const size_t length = BigEndian16(data + pos);
        if (length < 2 || length > size - pos)
            return frame ? KE_OK : KE_OUT_OF_MEMORY;
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                             marker != 0xCC;
        if (isFrame && !frame) {
            if (length < 8)
                return KE_OUT_OF_MEMORY;
            const uint32_t h = BigEndian16(data + pos + 3), w = BigEndian16(data + pos + 5);
            if (w == 0 || h == 0)
                return KE_OUT_OF_MEMORY;
            width = static_cast<int>(w);
            height = static_cast<int>(h);
            frame = true;
        }
        pos += length;
        if (marker == 0xDA) {
            if (++scans > kMaxJpegScans)
                return KE_OUT_OF_MEMORY;
            pos = SkipEntropyData(data, size, pos);
        }
    }
}

// A decode side of the options: 0 keeps the image's own (gdk-pixbuf's "no constraint", -1).
int DecodeSide(int side)
{
    return side ? side : -1;
}

} // namespace

int CKolvarImageLoader::ReadImageHeader(const uint8_t* data, size_t size, int& width, int& height)
{
    if (!data)
        return KE_OUT_OF_MEMORY;
    if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
        return ReadPngHeader(data, size, width, height);
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return ReadJpegHeader(data, size, width, height);
    return KE_OUT_OF_MEMORY;
}

int CKolvarImageLoader::DecodeImage(const CKolvarSurfaceDesc* options, IKolvarGraphicsContext* target,
                                    CKolvarFile* stream, int size)
{
    if (!target || !stream || size < 1)
        return KE_BAD_ARGUMENT;
    const int scaleWidth = options ? options->width : 0;
    const int scaleHeight = options ? options->height : 0;
    if (scaleWidth < 0 || scaleHeight < 0 || scaleWidth > KE_IMAGE_MAX_SIDE ||
        scaleHeight > KE_IMAGE_MAX_SIDE)
        return KE_BAD_ARGUMENT;

    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (!buffer)
        return KE_OUT_OF_MEMORY;
    // A stream that ends early holds a damaged image.
    int width = 0, height = 0;
    if (stream->Read(buffer, size) != size ||
        ReadImageHeader(buffer, static_cast<size_t>(size), width, height) != KE_OK ||
        width > KE_IMAGE_MAX_SIDE || height > KE_IMAGE_MAX_SIDE) {
        std::free(buffer);
        return KE_OUT_OF_MEMORY;
    }

    GInputStream* input = g_memory_input_stream_new_from_data(buffer, size, nullptr);
    if (!input) {
        std::free(buffer);
        return KE_OUT_OF_MEMORY;
    }
    GError* error = nullptr;
    GdkPixbuf* pixbuf;
    if (scaleWidth || scaleHeight)
        pixbuf = gdk_pixbuf_new_from_stream_at_scale(input, DecodeSide(scaleWidth),
                                                     DecodeSide(scaleHeight), FALSE, nullptr, &error);
    else
        pixbuf = gdk_pixbuf_new_from_stream(input, nullptr, &error);
    g_clear_error(&error);
    g_input_stream_close(input, nullptr, nullptr);
    g_object_unref(input);
    std::free(buffer);
    if (!pixbuf)
        return KE_OUT_OF_MEMORY;

    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int decodedWidth = gdk_pixbuf_get_width(pixbuf);
    const int decodedHeight = gdk_pixbuf_get_height(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4) ||
        decodedWidth < 1 || decodedHeight < 1 || decodedWidth > KE_IMAGE_MAX_SIDE ||
        decodedHeight > KE_IMAGE_MAX_SIDE) {
        g_object_unref(pixbuf);
        return KE_OUT_OF_MEMORY;
    }
    CKolvarSurfaceDesc source(decodedWidth, decodedHeight, KE_PIXELFORMAT_RGBA8888);
    source.pitch = gdk_pixbuf_get_rowstride(pixbuf);
    // Rows of RGB images are padded to four bytes, so the pitch says nothing about pixel size.
    source.bytesPerPixel = channels;
    const int result = CopyPixelsToContext(gdk_pixbuf_read_pixels(pixbuf), source, channels == 4, 1,
                                           target, options);
    g_object_unref(pixbuf);
    return result;
}

int CKolvarImageLoader::CopyPixelsToContext(const uint8_t* rows, const CKolvarSurfaceDesc& source,
                                            int hasAlpha, int premultiply,
                                            IKolvarGraphicsContext* target,
                                            const CKolvarSurfaceDesc* options)
{
    if (!rows || !target || source.width < 1 || source.height < 1)
        return KE_BAD_ARGUMENT;
    int minimum;
    switch (source.pixelFormat) {
    case KE_PIXELFORMAT_RGB444:
    case KE_PIXELFORMAT_RGB555:
    case KE_PIXELFORMAT_RGB565:
        minimum = 2;
        break;
    case KE_PIXELFORMAT_ARGB8888:
    case KE_PIXELFORMAT_RGBA8888:
        minimum = 3;
        break;
    default:
        return KE_UNSUPPORTED;
    }
    const int sourceBytes = source.bytesPerPixel ? source.bytesPerPixel : KE_BytesPerPixel(source.pixelFormat);
    if (sourceBytes < minimum || sourceBytes > 4 ||
        int64_t(source.pitch) < int64_t(source.width) * sourceBytes)
        return KE_BAD_ARGUMENT;

    if (target->GetWidth() != source.width || target->GetHeight() != source.height ||
        !target->GetPixels()) {
        CKolvarSurfaceDesc desc(source.width, source.height, options ? options->pixelFormat : 0,
                                options ? options->flags : 0);
        const int status = target->Create(target->GetApplication(), &desc);
        if (status != KE_OK)
            return status;
    }
    const int format = target->GetPixelFormat();
    const int bits = target->GetBitsPerPixel();
    // Only 32-bit pixels carry their own alpha; 24-bit pixels keep theirs in a plane as well.
    if (hasAlpha && bits <= 24) {
        const int status = target->CreateAlphaPlane();
        if (status != KE_OK) {
            target->Release();
            return status;
        }
    }
    const bool alphaInPixel = hasAlpha && sourceBytes == 4;
    const uint8_t* lookup = format == KE_PIXELFORMAT_PAL8 ? target->GetPaletteLookup() : nullptr;

    CKolvarSurfaceDesc lock;
    uint8_t* pixels = target->Lock(&lock, 0);
    uint8_t* plane = target->GetAlphaPlane();
    const int width = source.width;
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = rows + static_cast<size_t>(y) * static_cast<size_t>(source.pitch);
        uint8_t* out = pixels + static_cast<size_t>(y) * static_cast<size_t>(lock.pitch);
        uint8_t* planeRow = plane ? plane + static_cast<size_t>(y) * static_cast<size_t>(width) : nullptr;
        for (int x = 0; x < width; ++x, in += sourceBytes) {
            uint32_t r, g, b;
            switch (source.pixelFormat) {
            case KE_PIXELFORMAT_RGBA8888:
                r = in[0], g = in[1], b = in[2];
                break;
            case KE_PIXELFORMAT_ARGB8888:
                b = in[0], g = in[1], r = in[2];
                break;
            case KE_PIXELFORMAT_RGB565: {
                const uint32_t v = KE_Load16(in);
                r = ((v >> 11) & 0x1F) << 3, g = ((v >> 5) & 0x3F) << 2, b = (v & 0x1F) << 3;
                break;
            }
            case KE_PIXELFORMAT_RGB555: {
                const uint32_t v = KE_Load16(in);
                r = ((v >> 10) & 0x1F) << 3, g = ((v >> 5) & 0x1F) << 3, b = (v & 0x1F) << 3;
                break;
            }
            default: {
                const uint32_t v = KE_Load16(in);
                r = ((v >> 8) & 0xF) << 4, g = ((v >> 4) & 0xF) << 4, b = (v & 0xF) << 4;
                break;
            }
            }
            const uint32_t a = alphaInPixel ? in[3] : 255u;
            if (premultiply && alphaInPixel && a != 255) {
                r = r * a / 255;
                g = g * a / 255;
                b = b * a / 255;
            }
            switch (format) {
            case KE_PIXELFORMAT_ARGB8888:
                out[0] = uint8_t(b), out[1] = uint8_t(g), out[2] = uint8_t(r), out[3] = uint8_t(a);
                out += 4;
                break;
            case KE_PIXELFORMAT_RGBA8888:
                out[0] = uint8_t(r), out[1] = uint8_t(g), out[2] = uint8_t(b), out[3] = uint8_t(a);
                out += 4;
                break;
            case KE_PIXELFORMAT_RGB888:
                out[0] = uint8_t(r), out[1] = uint8_t(g), out[2] = uint8_t(b);
                out += 3;
                break;
            case KE_PIXELFORMAT_RGB565:
                KE_Store16(out, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
                out += 2;
                break;
            case KE_PIXELFORMAT_RGB555:
                KE_Store16(out, (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
                out += 2;
                break;
            case KE_PIXELFORMAT_RGB444:
                KE_Store16(out, (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
                out += 2;
                break;
            default:
                *out++ = lookup ? lookup[(r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)] : 0;
                break;
            }
            if (planeRow)
                planeRow[x] = uint8_t(a);
        }
    }
    target->Unlock();
    return KE_OK;
}
