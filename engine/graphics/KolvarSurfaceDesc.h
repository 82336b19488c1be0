// CKolvarSurfaceDesc: the description of a surface to create, and the options record of image loading.
#pragma once

#include <cstdint>

// Creation flags of a surface description.
enum : int {
    KE_SURFACE_CREATE_TEXTURE = 0x2,   // make the GL texture copy at creation
    KE_SURFACE_KEEP_ASPECT = 0x8,      // a surface made from a window keeps the drawable's aspect
    KE_SURFACE_NO_ALPHA_IMAGE = 0x10,  // never load an alpha companion image (wins over 0x20)
    KE_SURFACE_ALPHA_IMAGE = 0x20      // load the alpha companion image
};

// The largest side a surface accepts: a hostile image header must never size a buffer.
enum : int { KE_SURFACE_MAX_SIDE = 8192 };

class CKolvarSurfaceDesc {
public:
    CKolvarSurfaceDesc() : width(0), height(0), pitch(0), pixelFormat(0), flags(0), bytesPerPixel(0) {}
    CKolvarSurfaceDesc(int32_t w, int32_t h, int32_t format, int32_t creationFlags = 0)
        : width(w), height(h), pitch(0), pixelFormat(format), flags(creationFlags), bytesPerPixel(0) {}

    int32_t width;
    int32_t height;
    int32_t pitch;          // bytes from one row to the next
    int32_t pixelFormat;    // KE_PIXELFORMAT_*, 0 for the display format
    int32_t flags;          // KE_SURFACE_*
    int32_t bytesPerPixel;
};
