// Counts of the GL calls the scene renderer makes beyond those tests/graphics/GlCallCounter
// counts: matrix uploads and draws. Defined in the test binary, passed on to the real library.
#include "GlSceneCallCounter.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>

CGlSceneCallCounts g_glSceneCalls;

extern "C" {

GL_APICALL void GL_APIENTRY glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose,
                                               const GLfloat* value)
{
    static auto real = reinterpret_cast<void (*)(GLint, GLsizei, GLboolean, const GLfloat*)>(
        dlsym(RTLD_NEXT, "glUniformMatrix4fv"));
    ++g_glSceneCalls.uniformMatrix;
    real(location, count, transpose, value);
}

GL_APICALL void GL_APIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    static auto real =
        reinterpret_cast<void (*)(GLenum, GLint, GLsizei)>(dlsym(RTLD_NEXT, "glDrawArrays"));
    ++g_glSceneCalls.drawArrays;
    real(mode, first, count);
}

}  // extern "C"
