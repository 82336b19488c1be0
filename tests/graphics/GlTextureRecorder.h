// A record of the texture calls the engine makes: level definitions, uploads (with a copy of their
// texels) and parameters. GlTextureRecorder.cpp defines these GL entry points in the test binary;
// the engine's calls resolve to them and each is passed on to the real library.
#pragma once

#include <cstdint>
#include <vector>

struct CGlTextureCall {
    enum Kind { kImage, kSubImage, kParameter } kind;
    int level;             // kImage, kSubImage
    int width, height;     // kImage, kSubImage
    unsigned int format;   // kImage, kSubImage
    unsigned int type;     // kImage, kSubImage; the parameter name for kParameter
    int value;             // kParameter
    const void* data;      // kSubImage: the pointer given
    std::vector<uint8_t> texels;  // kSubImage: a copy of the rows given
};

struct CGlTextureRecorder {
    std::vector<CGlTextureCall> calls;
    bool recording = true;
    // With false, glGetString(GL_EXTENSIONS) answers without GL_APPLE_texture_max_level.
    bool showTextureMaxLevel = true;

    void Clear() { calls.clear(); }
    std::vector<CGlTextureCall> Of(CGlTextureCall::Kind kind) const
    {
        std::vector<CGlTextureCall> out;
        for (const CGlTextureCall& c : calls)
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }
    // The last value set for a parameter name, or -1 when none was set.
    int Parameter(unsigned int name) const
    {
        int value = -1;
        for (const CGlTextureCall& c : calls)
            if (c.kind == CGlTextureCall::kParameter && c.type == name)
                value = c.value;
        return value;
    }
};

extern CGlTextureRecorder g_glTextures;
