// CLeakCheckPause: while one lives, new allocations are not checked for leaks. The software GL
// driver compiles each new kind of draw into code of its own, and the leak checker cannot trace the
// blocks that code keeps to the driver, so a test that draws whole frames in a window pauses the
// check around them; the same objects' lifetimes are checked by the tests that draw off-screen.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIVO_LEAK_CHECK_PAUSE 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KIVO_LEAK_CHECK_PAUSE 1
#endif
#ifdef KIVO_LEAK_CHECK_PAUSE
#include <sanitizer/lsan_interface.h>
#endif

class CLeakCheckPause {
public:
    explicit CLeakCheckPause(bool pause = true) : m_paused(pause)
    {
#ifdef KIVO_LEAK_CHECK_PAUSE
        if (m_paused)
            __lsan_disable();
#endif
    }
    ~CLeakCheckPause()
    {
#ifdef KIVO_LEAK_CHECK_PAUSE
        if (m_paused)
            __lsan_enable();
#endif
    }
    CLeakCheckPause(const CLeakCheckPause&) = delete;
    CLeakCheckPause& operator=(const CLeakCheckPause&) = delete;

private:
    bool m_paused;
};
