/*
 * Stands between the engine and GL for texture definitions, uploads and parameters, appending each
 * call to g_glTextures while recording is on and then passing it through unchanged. Recording
 * never alters what GL receives. The extension query is the exception: it can hide one extension
 * from the caller, so that tests can take the engine down both paths.
 */
#include "GlTextureRecorder.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <cstring>
#include <string>

CGlTextureRecorder g_glTextures;

namespace {

template <class F>
F Real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Bytes of a row of width texels, rows tightly packed (the engine uploads with alignment 1).
size_t RowBytes(int width, GLenum format, GLenum type)
{
    // Ten texels take 40 bytes as RGBA and 30 in any other byte format; the remaining types are
    // counted as 16-bit texels, 20 bytes.
    if (type == GL_UNSIGNED_BYTE)
        return static_cast<size_t>(width) * (format == GL_RGBA ? 4 : 3);
    return static_cast<size_t>(width) * 2;
}

}  // namespace

extern "C" {

GL_APICALL void GL_APIENTRY glTexImage2D(GLenum target, GLint level, GLint internalformat,
                                         GLsizei width, GLsizei height, GLint border,
                                         GLenum format, GLenum type, const void* pixels)
{
    static auto real = Real<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                                     const void*)>("glTexImage2D");
    // Only the pointer is kept for a level definition; texels stays empty even when pixels were
    // given.
    if (g_glTextures.recording)
        g_glTextures.calls.push_back(
            {CGlTextureCall::kImage, level, width, height, format, type, 0, pixels, {}});
    real(target, level, internalformat, width, height, border, format, type, pixels);
}

GL_APICALL void GL_APIENTRY glTexSubImage2D(GLenum target, GLint level, GLint xoffset,
                                            GLint yoffset, GLsizei width, GLsizei height,
                                            GLenum format, GLenum type, const void* pixels)
{
    static auto real = Real<void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                                     const void*)>("glTexSubImage2D");
    if (g_glTextures.recording) {
        CGlTextureCall call{CGlTextureCall::kSubImage, level, width, height, format, type, 0,
                            pixels, {}};
        // The rows are copied because the caller may reuse or free its buffer once the call
        // returns. A null pointer leaves texels empty.
        if (pixels) {
            const uint8_t* p = static_cast<const uint8_t*>(pixels);
            call.texels.assign(p, p + RowBytes(width, format, type) * static_cast<size_t>(height));
        }
        g_glTextures.calls.push_back(std::move(call));
    }
    real(target, level, xoffset, yoffset, width, height, format, type, pixels);
}

GL_APICALL void GL_APIENTRY glTexParameteri(GLenum target, GLenum pname, GLint param)
{
    static auto real = Real<void (*)(GLenum, GLenum, GLint)>("glTexParameteri");
    // The parameter name travels in the type field, where Parameter looks for it.
    if (g_glTextures.recording)
        g_glTextures.calls.push_back(
            {CGlTextureCall::kParameter, 0, 0, 0, 0, pname, param, nullptr, {}});
    real(target, pname, param);
}

GL_APICALL const GLubyte* GL_APIENTRY glGetString(GLenum name)
{
    static auto real = Real<const GLubyte* (*)(GLenum)>("glGetString");
    const GLubyte* answer = real(name);
    if (name != GL_EXTENSIONS || !answer || g_glTextures.showTextureMaxLevel)
        return answer;
    // Static, so the returned pointer outlives the call; the next filtered query overwrites the
    // text.
    static std::string without;
    without = reinterpret_cast<const char*>(answer);
    const std::string extension = "GL_APPLE_texture_max_level";
    // Erasing leaves the neighbouring spaces, so the list may hold a double space.
    for (size_t at = without.find(extension); at != std::string::npos; at = without.find(extension))
        without.erase(at, extension.size());
    return reinterpret_cast<const GLubyte*>(without.c_str());
}

}  // extern "C"
