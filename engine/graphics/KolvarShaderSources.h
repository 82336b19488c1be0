// The GLSL ES 1.00 sources of the screen's seven built-in programs, in the order they are built.
#pragma once

enum : int {
    KE_PROGRAM_SPRITE_SHEET = 0,
    KE_PROGRAM_TEXTURED,
    KE_PROGRAM_COLORED,
    KE_PROGRAM_TINTED,
    KE_PROGRAM_COLORIZE,
    KE_PROGRAM_GLYPH,
    KE_PROGRAM_COLOR_GLYPH,
    KE_BUILTIN_PROGRAM_COUNT
};

struct CKolvarShaderSource {
    const char* name;      // a short label, also the stem of the files a test writes
    const char* vertex;
    const char* fragment;
};

// The sources of built-in program index (KE_PROGRAM_*), null outside 0..6.
const CKolvarShaderSource* KE_GetBuiltinShaderSource(int index);
