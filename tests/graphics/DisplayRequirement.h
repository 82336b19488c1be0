// Tests that need an X display skip without one, except in a run that promises one: tools/test.sh
// starts its X server and sets KOLVAR_REQUIRE_DISPLAY, so a run whose server is missing fails
// instead of passing with the GL and text suites skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#define KOLVAR_SKIP_WITHOUT_DISPLAY()                                                  \
    do {                                                                               \
        if (!std::getenv("DISPLAY")) {                                                 \
            if (std::getenv("KOLVAR_REQUIRE_DISPLAY"))                                 \
                FAIL() << "no X display, though this run requires one";                \
            GTEST_SKIP() << "no X display";                                            \
        }                                                                              \
    } while (0)
