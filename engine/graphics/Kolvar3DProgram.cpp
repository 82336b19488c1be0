/*
 * Turns shader text into a linked GL program and answers name lookups on it. Create and Rebuild
 * both empty the location caches and then run the same build: vertex shader, fragment shader,
 * link, stopping at the first failure and deleting what the earlier steps made. Lookups try a
 * cache first and ask GL only for names it lacks. Building, uncached lookups and Release call GL,
 * so they need the right context current on the calling thread. Release has to run while that
 * context exists, because the destructor deletes nothing.
 */
#include "Kolvar3DProgram.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>

#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarStatus.h"

namespace {

// Each 16-bit unit cut to its low byte, zero-terminated; null when no memory can be had.
char* NarrowText(const CKolvarString& text)
{
    const int length = text.GetLength();
    // The extra byte holds the terminator and keeps the request above zero for empty text. The
    // caller frees the block.
    char* bytes = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!bytes)
        return nullptr;
    const char16_t* units = text.GetBuffer();
    // ASCII passes unchanged, while U+20AC becomes 0xAC. With length 0 the loop never touches
    // units.
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(units[i] & 0xFF);
    bytes[length] = 0;
    return bytes;
}

// GL's log of a failed build goes to standard error: without it a driver that refuses a shader
// leaves nothing to go on.
void PrintShaderLog(GLuint shader, const char* what)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        std::fprintf(stderr, "Kolvar: %s shader does not compile\n", what);
        return;
    }
    // One zeroed byte beyond GL's length keeps the log terminated whatever the driver writes.
    char* log = static_cast<char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
    if (!log)
        return;
    glGetShaderInfoLog(shader, length, nullptr, log);
    std::fprintf(stderr, "Kolvar: %s shader does not compile:\n%s\n", what, log);
    std::free(log);
}

void PrintProgramLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // With no log this still allocates one zero byte, so the message below prints an empty string.
    char* log = static_cast<char*>(std::calloc(static_cast<size_t>(length > 0 ? length : 0) + 1, 1));
    if (!log)
        return;
    if (length > 0)
        glGetProgramInfoLog(program, length, nullptr, log);
    std::fprintf(stderr, "Kolvar: program does not link:\n%s\n", log);
    std::free(log);
}

int CompileShader(GLenum type, const CKolvarString& source, unsigned int* shader)
{
    *shader = glCreateShader(type);
    char* bytes = NarrowText(source);
    if (!bytes) {
        glDeleteShader(*shader);
        *shader = 0;
        return KE_OUT_OF_MEMORY;
    }
    const char* text = bytes;
    // The null length array makes GL read up to the terminator. GL copies the text during this
    // call, which is why the buffer can be freed before compiling.
    glShaderSource(*shader, 1, &text, nullptr);
    std::free(bytes);
    glCompileShader(*shader);

    GLint compiled = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return KE_OK;
    // The log belongs to the shader object and must be read before the delete.
    PrintShaderLog(*shader, type == GL_VERTEX_SHADER ? "vertex" : "fragment");
    glDeleteShader(*shader);
    *shader = 0;
    return KE_BAD_ARGUMENT;
}

}  // namespace

int KE_CompileVertexShader(const CKolvarString& source, unsigned int* shader)
{
    return CompileShader(GL_VERTEX_SHADER, source, shader);
}

int KE_CompileFragmentShader(const CKolvarString& source, unsigned int* shader)
{
    return CompileShader(GL_FRAGMENT_SHADER, source, shader);
}

int KE_LinkProgram(unsigned int* vertexShader, unsigned int* fragmentShader, unsigned int* program)
{
    *program = glCreateProgram();
    glAttachShader(*program, *fragmentShader);
    glAttachShader(*program, *vertexShader);
    glLinkProgram(*program);

    GLint linked = GL_FALSE;
    glGetProgramiv(*program, GL_LINK_STATUS, &linked);
    if (linked)
        return KE_OK;
    PrintProgramLog(*program);
    glDeleteProgram(*program);
    *program = 0;
    // Deleting the program has detached both shaders, so these deletes take effect at once.
    glDeleteShader(*vertexShader);
    glDeleteShader(*fragmentShader);
    *vertexShader = 0;
    *fragmentShader = 0;
    return KE_BAD_ARGUMENT;
}

int KE_BuildShaderProgram(const CKolvarString& vertexSource, const CKolvarString& fragmentSource,
                          unsigned int* vertexShader, unsigned int* fragmentShader,
                          unsigned int* program)
{
    *program = 0;
    *fragmentShader = 0;
    // The other two names were zeroed first because a failure here returns before any later step
    // writes them. In a Rebuild they would otherwise keep numbers from the lost context.
    int status = KE_CompileVertexShader(vertexSource, vertexShader);
    if (status != KE_OK)
        return status;
    status = KE_CompileFragmentShader(fragmentSource, fragmentShader);
    if (status != KE_OK) {
        // The fragment step has already cleaned up its own shader; only the finished vertex shader
        // is left to delete.
        glDeleteShader(*vertexShader);
        *vertexShader = 0;
        return status;
    }
    // A failed link has deleted both shaders and zeroed the names already.
    return KE_LinkProgram(vertexShader, fragmentShader, program);
}

CKolvar3DProgram::CKolvar3DProgram()
    : m_extension(nullptr), m_vertexShader(0), m_fragmentShader(0), m_program(0)
{
}

CKolvar3DProgram::~CKolvar3DProgram()
{
    // The GL objects are Release's: the context may be gone by now.
}

// The old GL names are overwritten, not deleted, so a program already built needs Release before
// another Create.
int CKolvar3DProgram::Create(CKolvarGraphicsExt_GLES2* extension, const CKolvarString& vertexSource,
                             const CKolvarString& fragmentSource)
{
    m_extension = extension;
    // The sources are stored before the build, so they are kept even when it fails and Rebuild can
    // try them again.
    m_vertexSource = vertexSource;
    m_fragmentSource = fragmentSource;
    m_uniformCache.RemoveAll();
    m_attribCache.RemoveAll();
    return KE_BuildShaderProgram(m_vertexSource, m_fragmentSource, &m_vertexShader,
                                 &m_fragmentShader, &m_program);
}

int CKolvar3DProgram::Rebuild()
{
    // A new link may give the same name another location, so nothing found in the old program may
    // survive.
    m_uniformCache.RemoveAll();
    m_attribCache.RemoveAll();
    return KE_BuildShaderProgram(m_vertexSource, m_fragmentSource, &m_vertexShader,
                                 &m_fragmentShader, &m_program);
}

void CKolvar3DProgram::Release()
{
    // GL ignores the name 0 in these deletes, so Release may follow a failed build or be called
    // twice.
    glDeleteShader(m_vertexShader);
    glDeleteShader(m_fragmentShader);
    glDeleteProgram(m_program);
    // GL may reuse a deleted name for a later object, so a binding remembered by number could be
    // mistaken for the new one. The call is static and works with a null m_extension.
    CKolvarGraphicsExt_GLES2::ForgetBindings();
    m_vertexShader = 0;
    m_fragmentShader = 0;
    m_program = 0;
    m_uniformCache.RemoveAll();
    m_attribCache.RemoveAll();
    m_extension = nullptr;
}

int CKolvar3DProgram::GetAttribLocation(const CKolvarString& name)
{
    return Lookup(m_attribCache, name, true);
}

int CKolvar3DProgram::GetUniformLocation(const CKolvarString& name)
{
    return Lookup(m_uniformCache, name, false);
}

int CKolvar3DProgram::Lookup(CKolvarMap<CKolvarString, int>& cache, const CKolvarString& name,
                             bool attribute)
{
    const int at = cache.Find(name);
    if (at >= 0)
        return cache.GetAt(at)->value;
    // A program that never linked has no locations; GL would only record an error.
    if (!m_program)
        return -1;
    // The name is narrowed like the sources, so both reach GL as the same bytes. Running out of
    // memory looks like a missing name: -1.
    char* bytes = NarrowText(name);
    if (!bytes)
        return -1;
    const int location = attribute ? glGetAttribLocation(m_program, bytes)
                                   : glGetUniformLocation(m_program, bytes);
    std::free(bytes);
    // 0 is a valid location, so the test is against negative values.
    if (location >= 0)
        cache.Add(name, location);
    return location;
}

int CKolvar3DProgram::GetInfoLog(CKolvarString& out) const
{
    // The assignment drops what out held. The leading newlines below leave an empty line under
    // each of the first two headings.
    out = CKolvarString("VERTEX SHADER:\n");
    out.Append(CKolvarString("\nFRAGMENT SHADER:\n"));
    out.Append(CKolvarString("\nPROGRAM:\n"));
    return 0;
}
