// Under the address sanitizer: the software GL driver is unloaded when the last display closes,
// and what it keeps until then would be reported with no module to name it, past the suppression
// of the driver's own leaks. Kept loaded from the start, its allocations stay its own. Included by
// one source file of each test binary whose tests open and close GL displays.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KOLVAR_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOLVAR_TEST_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef KOLVAR_TEST_ADDRESS_SANITIZER
#include <dlfcn.h>
namespace {
[[maybe_unused]] const bool g_glDriverPinned =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE) != nullptr;
}  // namespace
#endif
