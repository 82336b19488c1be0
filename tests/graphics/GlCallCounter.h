// Counts of GL calls made by the engine, for tests of what the screen and the programs ask of GL.
// GlCallCounter.cpp defines the counted entry points in the test binary itself: the engine's
// references resolve to them at link time and each passes the call on to the real library.
#pragma once

struct CGlCallCounts {
    int useProgram = 0;
    int getUniformLocation = 0;
    int getAttribLocation = 0;
    int bindTexture = 0;
    int getIntegerv = 0;
};

extern CGlCallCounts g_glCalls;

inline void ResetGlCallCounts()
{
    g_glCalls = CGlCallCounts();
}
