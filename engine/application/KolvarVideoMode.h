// CKolvarVideoMode: the size, pixel format and window kind the application's window is made with.
#pragma once

#include <stdint.h>

// Set in the flags by CreateWindow: the mode belongs to a window the application created.
#define KE_VIDEOMODE_OWN_WINDOW 0x80000000u

class CKolvarVideoMode {
public:
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelFormat = 0;  // KE_PIXELFORMAT_*; 0 stands for 7
    int32_t reserved = 0;
    int32_t windowed = 0;     // 0 = full screen
    uint32_t flags = 0;
};
