/*
 * Builds small GLSL ES programs on a live GLES2 screen and checks what a program object holds
 * after a build, a failed build, a release and a rebuild. The fixture supplies m_screen, and GL
 * lookups are counted in g_glCalls, which has to be reset before any block whose counts are
 * compared. Builds return 1 on success and 2 when a shader does not compile or the pair does not
 * link. The last test runs without the fixture: it writes the built-in sources to disk and judges
 * them by the exit status of glslangValidator.
 */
#include "Kolvar3DProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "GlCallCounter.h"
#include "GlesTestWindow.h"
#include "KolvarShaderSources.h"

namespace {

// Both position and tint feed main's outputs, so the linker keeps them active; an unused input
// could be dropped, and its location would then be -1.
const char kVertex[] =
    "attribute mediump vec3 position;\n"
    "uniform mediump vec4 tint;\n"
    "varying mediump vec4 diffuse;\n"
    "void main() { gl_Position = vec4(position, 1.0); diffuse = tint; }\n";
const char kFragment[] =
    "precision mediump float;\n"
    "varying mediump vec4 diffuse;\n"
    "void main() { gl_FragColor = diffuse; }\n";

using GlesProgramTest = GlesScreenTest;

}  // namespace

TEST_F(GlesProgramTest, FoundLocationsAreCachedMissesAskAgain)
{
    CKolvar3DProgram program;
    ASSERT_EQ(1, program.Create(&m_screen, CKolvarString(kVertex), CKolvarString(kFragment)));
    EXPECT_NE(0u, program.GetProgram());
    EXPECT_NE(0u, program.GetVertexShader());
    EXPECT_NE(0u, program.GetFragmentShader());

    ResetGlCallCounts();
    const int tint = program.GetUniformLocation(CKolvarString("tint"));
    EXPECT_GE(tint, 0);
    EXPECT_EQ(tint, program.GetUniformLocation(CKolvarString("tint")));
    EXPECT_EQ(1, g_glCalls.getUniformLocation);
    EXPECT_EQ(-1, program.GetUniformLocation(CKolvarString("absent")));
    EXPECT_EQ(-1, program.GetUniformLocation(CKolvarString("absent")));
    // One call for tint plus two for the misses: a -1 is not cached, so each lookup of absent
    // reaches GL.
    EXPECT_EQ(3, g_glCalls.getUniformLocation);

    const int position = program.GetAttribLocation(CKolvarString("position"));
    EXPECT_GE(position, 0);
    EXPECT_EQ(position, program.GetAttribLocation(CKolvarString("position")));
    EXPECT_EQ(-1, program.GetAttribLocation(CKolvarString("tint")));  // a uniform, not an attribute
    // One call for position, whose second lookup comes from the cache, and one for the miss on
    // tint.
    EXPECT_EQ(2, g_glCalls.getAttribLocation);

    // A rebuild links anew: every name is asked again.
    EXPECT_EQ(1, program.Rebuild());
    // Counting restarts after the rebuild, so a location kept from the old link would show below
    // as 0 calls instead of 1.
    ResetGlCallCounts();
    EXPECT_GE(program.GetUniformLocation(CKolvarString("tint")), 0);
    EXPECT_GE(program.GetAttribLocation(CKolvarString("position")), 0);
    EXPECT_EQ(1, g_glCalls.getUniformLocation);
    EXPECT_EQ(1, g_glCalls.getAttribLocation);

    // The name is copied first because Release sets the object's own to 0, and glIsProgram needs
    // the old one.
    const unsigned int id = program.GetProgram();
    program.Release();
    EXPECT_FALSE(glIsProgram(id));
    EXPECT_EQ(0u, program.GetProgram());
    EXPECT_EQ(nullptr, program.GetExtension());
    // The sources stay for a rebuild.
    EXPECT_EQ(0, program.GetVertexSource().Compare(CKolvarString(kVertex)));
    EXPECT_EQ(1, program.Rebuild());
    EXPECT_NE(0u, program.GetProgram());
    program.Release();
}

TEST_F(GlesProgramTest, FailedBuildsLeaveNoObjects)
{
    struct Case {
        const char* label;
        const char* vertex;
        const char* fragment;
    } cases[] = {
        {"vertex does not compile", "void main() { gl_Position = nonsense; }\n", kFragment},
        {"fragment does not compile", kVertex, "void main() { gl_FragColor = 1; }\n"},
        // Compiles alone, but its varying has no writer in the vertex shader.
        {"does not link", kVertex,
         "precision mediump float;\nvarying mediump vec4 other;\n"
         "void main() { gl_FragColor = other; }\n"},
    };
    for (const Case& c : cases) {
        CKolvar3DProgram program;
        // The result is 2 at whichever stage the build stops. In the later cases a shader has
        // already compiled by then, and its name must read 0 as well.
        EXPECT_EQ(2, program.Create(&m_screen, CKolvarString(c.vertex), CKolvarString(c.fragment)))
            << c.label;
        EXPECT_EQ(0u, program.GetProgram()) << c.label;
        EXPECT_EQ(0u, program.GetVertexShader()) << c.label;
        EXPECT_EQ(0u, program.GetFragmentShader()) << c.label;
        EXPECT_EQ(-1, program.GetUniformLocation(CKolvarString("tint")));
        program.Release();
    }
    // Nothing was ever built: the deletes get 0, which GL ignores.
    CKolvar3DProgram empty;
    empty.Release();
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    CKolvarString log;
    EXPECT_EQ(0, empty.GetInfoLog(log));
    EXPECT_EQ(0, log.Compare(CKolvarString("VERTEX SHADER:\n\nFRAGMENT SHADER:\n\nPROGRAM:\n")));
}

TEST_F(GlesProgramTest, FreeFunctionsBuildAProgram)
{
    unsigned int vertex = 0, fragment = 0, program = 0;
    ASSERT_EQ(1, KE_BuildShaderProgram(CKolvarString(kVertex), CKolvarString(kFragment), &vertex,
                                       &fragment, &program));
    EXPECT_TRUE(glIsProgram(program));
    GLint attached = 0;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(2, attached);
    // The caller owns the three names. Deleting an attached shader only marks it; GL frees it once
    // the program goes too.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glDeleteProgram(program);

    // Starts nonzero so that the 0 below proves the failed compile wrote to the output.
    unsigned int shader = 123;
    EXPECT_EQ(2, KE_CompileFragmentShader(CKolvarString("not glsl"), &shader));
    EXPECT_EQ(0u, shader);
}

// The built-in sources are checked by a compiler that is not Mesa's: glslang as GLSL ES 1.00 (its
// default without a #version line), each stage alone and each pair linked.
TEST(GlesShaderSources, PassGlslangAsEssl100)
{
    const std::string dir = std::string(KOLVAR_BINARY_DIR) + "/tests/graphics/shaders";
    ASSERT_EQ(0, std::system(("mkdir -p '" + dir + "'").c_str()));
    for (int i = 0; i < KE_BUILTIN_PROGRAM_COUNT; ++i) {
        const CKolvarShaderSource* source = KE_GetBuiltinShaderSource(i);
        ASSERT_NE(nullptr, source);
        const std::string stem = dir + "/" + source->name;
        // Each temporary stream closes at the end of its statement, so the file is complete before
        // glslang opens it. The endings .vert and .frag tell glslang the stage.
        std::ofstream(stem + ".vert") << source->vertex;
        std::ofstream(stem + ".frag") << source->fragment;
        for (const std::string& args :
             {"'" + stem + ".vert'", "'" + stem + ".frag'", "-l '" + stem + ".vert' '" + stem + ".frag'"}) {
            const std::string command = "glslangValidator " + args + " > '" + stem + ".log' 2>&1";
            const int status = std::system(command.c_str());
            std::ifstream logFile(stem + ".log");
            const std::string log((std::istreambuf_iterator<char>(logFile)),
                                  std::istreambuf_iterator<char>());
            EXPECT_EQ(0, status) << source->name << ": " << args << "\n" << log;
        }
        // No #version line: GLSL ES 1.00 is what the GLES2 compiler assumes.
        EXPECT_EQ(nullptr, strstr(source->vertex, "#version"));
        EXPECT_NE(nullptr, strstr(source->fragment, "precision mediump float;"));
    }
    // The valid indices run from 0 to the count less one; the nearest index outside on each side
    // gives null.
    EXPECT_EQ(nullptr, KE_GetBuiltinShaderSource(-1));
    EXPECT_EQ(nullptr, KE_GetBuiltinShaderSource(KE_BUILTIN_PROGRAM_COUNT));
}
