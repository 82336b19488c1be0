// CKolvar3DProgram: one GLSL ES program kept with its source text so that it can be rebuilt after
// a lost GL context, with its attribute and uniform locations cached by name.
#pragma once

#include "KolvarID.h"
#include "KolvarMap.h"
#include "KolvarString.h"

class CKolvarGraphicsExt_GLES2;

// Compiles a shader from 16-bit text (each unit cut to its low byte) into *shader: 1, or 2 with
// *shader 0 when it does not compile (the compiler's log goes to standard error).
int KE_CompileVertexShader(const CKolvarString& source, unsigned int* shader);
int KE_CompileFragmentShader(const CKolvarString& source, unsigned int* shader);
// Links the two shaders into *program: 1, or 2 with all three names 0 and the shaders deleted.
int KE_LinkProgram(unsigned int* vertexShader, unsigned int* fragmentShader, unsigned int* program);
// Compiles both shaders and links them; on failure no GL object of the build is left and the
// names of the failed steps are 0.
int KE_BuildShaderProgram(const CKolvarString& vertexSource, const CKolvarString& fragmentSource,
                          unsigned int* vertexShader, unsigned int* fragmentShader,
                          unsigned int* program);

class CKolvar3DProgram : public CKolvarID {
public:
    CKolvar3DProgram();
    ~CKolvar3DProgram() override;

    CKolvar3DProgram(const CKolvar3DProgram&) = delete;
    CKolvar3DProgram& operator=(const CKolvar3DProgram&) = delete;

    // Keeps copies of both sources and builds them: 1, or 2 when compiling or linking fails.
    int Create(CKolvarGraphicsExt_GLES2* extension, const CKolvarString& vertexSource,
               const CKolvarString& fragmentSource);
    // Builds again from the kept sources; the old GL names belong to a lost context and are not
    // deleted.
    int Rebuild();
    // Deletes the GL objects and forgets the locations and the extension; the sources stay.
    void Release();
    void Destroy() { Release(); }

    unsigned int GetProgram() const { return m_program; }
    unsigned int GetVertexShader() const { return m_vertexShader; }
    unsigned int GetFragmentShader() const { return m_fragmentShader; }
    CKolvarGraphicsExt_GLES2* GetExtension() const { return m_extension; }
    const CKolvarString& GetVertexSource() const { return m_vertexSource; }
    const CKolvarString& GetFragmentSource() const { return m_fragmentSource; }

    // Location of an active attribute or uniform, -1 when the program has none of that name.
    // Found locations are cached until the next build; misses are asked again every time.
    int GetAttribLocation(const CKolvarString& name);
    int GetUniformLocation(const CKolvarString& name);

    // The three headings of the shader and program logs; the logs themselves are not kept.
    int GetInfoLog(CKolvarString& out) const;

private:
    int Lookup(CKolvarMap<CKolvarString, int>& cache, const CKolvarString& name, bool attribute);

    CKolvarGraphicsExt_GLES2* m_extension;
    CKolvarString m_vertexSource;
    CKolvarString m_fragmentSource;
    unsigned int m_vertexShader;
    unsigned int m_fragmentShader;
    unsigned int m_program;
    CKolvarMap<CKolvarString, int> m_uniformCache;
    CKolvarMap<CKolvarString, int> m_attribCache;
};
