/*
 * Wraps five GL entry points: each call raises its counter in g_glCalls, then goes on to the real
 * function with arguments and result unchanged. The counts accumulate across tests, so a test
 * calls ResetGlCallCounts before the stretch it measures.
 */
#include "GlCallCounter.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>

CGlCallCounts g_glCalls;

namespace {

template <class F>
F Real(const char* name)
{
    // RTLD_NEXT starts the search after the object holding this code; an ordinary lookup could
    // find the wrapper itself and recurse without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

GL_APICALL void GL_APIENTRY glUseProgram(GLuint program)
{
    static auto real = Real<void (*)(GLuint)>("glUseProgram");
    ++g_glCalls.useProgram;
    real(program);
}

GL_APICALL GLint GL_APIENTRY glGetUniformLocation(GLuint program, const GLchar* name)
{
    static auto real = Real<GLint (*)(GLuint, const GLchar*)>("glGetUniformLocation");
    ++g_glCalls.getUniformLocation;
    return real(program, name);
}

GL_APICALL GLint GL_APIENTRY glGetAttribLocation(GLuint program, const GLchar* name)
{
    static auto real = Real<GLint (*)(GLuint, const GLchar*)>("glGetAttribLocation");
    ++g_glCalls.getAttribLocation;
    return real(program, name);
}

GL_APICALL void GL_APIENTRY glBindTexture(GLenum target, GLuint texture)
{
    static auto real = Real<void (*)(GLenum, GLuint)>("glBindTexture");
    ++g_glCalls.bindTexture;
    real(target, texture);
}

GL_APICALL void GL_APIENTRY glGetIntegerv(GLenum name, GLint* data)
{
    static auto real = Real<void (*)(GLenum, GLint*)>("glGetIntegerv");
    ++g_glCalls.getIntegerv;
    real(name, data);
}

}  // extern "C"
