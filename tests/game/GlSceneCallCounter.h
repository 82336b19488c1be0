// Counts of matrix uploads and draws made in the test binary (see GlSceneCallCounter.cpp).
#pragma once

struct CGlSceneCallCounts {
    int uniformMatrix = 0;
    int drawArrays = 0;
};

extern CGlSceneCallCounts g_glSceneCalls;

inline void ResetGlSceneCallCounts()
{
    g_glSceneCalls = CGlSceneCallCounts();
}
