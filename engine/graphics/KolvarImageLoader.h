// CKolvarImageLoader: turns encoded PNG and JPEG bytes into surface pixels through gdk-pixbuf, and
// converts decoded rows into any surface pixel format with the colour premultiplied by alpha.
#pragma once

#include <cstddef>
#include <cstdint>

class CKolvarFile;
class CKolvarSurfaceDesc;
class IKolvarGraphicsContext;

// Images from outside are decoded only up to this many pixels on each side.
enum : int { KE_IMAGE_MAX_SIDE = 4096 };

class CKolvarImageLoader {
public:
    // Reads size bytes from the stream and decodes them into target. Options (may be null): width and
    // height the decode size (0 keeps the image's own side, the aspect is not preserved), the pixel
    // format and creation flags of a target that has to be made. 1; 2 for a missing target or
    // stream, a size below 1 or a decode size outside 0..4096; 7 when memory is short, the bytes are
    // not a PNG or JPEG, the header gives a side above 4096, or the decoder produces no image.
    static int DecodeImage(const CKolvarSurfaceDesc* options, IKolvarGraphicsContext* target,
                           CKolvarFile* stream, int size);

    // Converts rows described by source {width, height, pitch, pixel format 2, 3, 4, 6 or 7,
    // bytes per pixel (0: those of the format)} into target, which is made anew with the options'
    // format and flags unless it already has the size. With alpha an 8- or 16-bit target gets an
    // alpha plane; with premultiply colour is scaled by alpha ÷ 255. 1; 2 for missing rows or
    // target, a bad size or rows shorter than their pixels; 11 for another source format; or the
    // status of making the target or its alpha plane.
    static int CopyPixelsToContext(const uint8_t* rows, const CKolvarSurfaceDesc& source, int hasAlpha,
                                   int premultiply, IKolvarGraphicsContext* target,
                                   const CKolvarSurfaceDesc* options);

    // The size an encoded PNG or JPEG header announces, read without decoding. 1, or 7 when the
    // bytes carry neither signature or their header is damaged or gives no size.
    static int ReadImageHeader(const uint8_t* data, size_t size, int& width, int& height);
};
