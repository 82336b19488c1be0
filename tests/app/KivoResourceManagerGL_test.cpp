// The resource manager's GL side under the test X server: texture layout and mip chains by
// kmp.meta, and textures, font pages and programs across a lost and restored context, read back
// from GL itself.
#include <gtest/gtest.h>

#include "../graphics/DisplayRequirement.h"
#include "../graphics/EglTestContext.h"
#include "../graphics/GlTextureRecorder.h"
#include "Kolvar3DProgram.h"
#include "KolvarBitmapFont.h"
#include "ResourceTestSupport.h"

using namespace restest;

namespace {

CKolvarString S(const std::string& text) { return CKolvarString(text.c_str()); }

// Asking for the filter needs the texture bound; the binding is left at 0 afterwards, not put back
// to what it was before.
GLint MinFilterOf(unsigned int texture)
{
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    return filter;
}

// RGB of every texel (llvmpipe's framebuffer read-back has no destination alpha to compare).
std::vector<uint8_t> Rgb(const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> out;
    // The test on i + 3 skips a trailing group of fewer than four bytes, so the reads stay inside
    // the buffer.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return out;
}

class ResourceManagerGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If SetUp stops early, app is still null and TearDown runs all the same; deleting null
        // does nothing.
        KOLVAR_SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(gl.Open());
        app = new CSizedApplication(800, 480);
        manager.Init(app, nullptr);
    }
    void TearDown() override
    {
        // The manager is cleared first, while the GL context and the application given to Init
        // still exist.
        manager.Clear();
        delete app;
    }
    std::string Pack(const std::string& name, std::vector<std::string> args)
    {
        const std::string path = folder.Path(name);
        args.insert(args.begin(), {"build", path});
        // EXPECT is used because a fatal ASSERT needs a function that returns void; the path is
        // returned even when the tool fails.
        EXPECT_EQ(RunMkkmp(args), 0);
        return path;
    }

    // Declared first and so destroyed last: the context outlives the manager that loads textures
    // into it.
    CEglTestContext gl;
    CScratchFolder folder;
    CSizedApplication* app = nullptr;
    CKivoResourceManager manager;
};

TEST_F(ResourceManagerGLTest, TexturesAreRgbaWithMipmapsUnlessTheMetaSaysNo)
{
    std::vector<std::string> args;
    AddEntry(args, "/img/plain.png", MakePng(folder.Path("plain.png"), 64, 32, "", true));
    AddEntry(args, "/img/flat.png", MakePng(folder.Path("flat.png"), 64, 32, "", true));
    AddEntry(args, "/img/deep.png", MakePng(folder.Path("deep.png"), 64, 32, "", true));
    AddEntry(args, "/img/odd.png", MakePng(folder.Path("odd.png"), 30, 20, "", true));
    // "img/deep.png" names no entry: keys are bare file names, so deep.png keeps its mip chain.
    args.insert(args.end(), {"--no-mipmaps", "flat.png", "--no-mipmaps", "img/deep.png", "--image-file", "plain.png"});
    ASSERT_EQ(manager.AddMediaPack(S(Pack("mips.kmp", args)), 1, 0), 1);
    // No option names odd.png, yet it gets a single level: 30 and 20 are not powers of two.
    const struct {
        const char* name;
        int mipmapped;
    } cases[] = {{"plain.png", 1}, {"flat.png", 0}, {"deep.png", 1}, {"odd.png", 0}};
    for (const auto& c : cases) {
        // The recorder is emptied so that the uploads counted below belong to this load alone.
        g_glTextures.Clear();
        CKolvarSurface* s = manager.GetSurface(S(c.name), nullptr);
        ASSERT_NE(s, nullptr) << c.name;
        // The levels the load defined, as GL was asked for them: level 0 alone, or the whole chain
        // down to 1 x 1 (64 x 32: levels 0 to 6).
        int highest = -1, images = 0;
        // Six halvings take 64 down to 1, giving levels 0 to 6 in 7 images. The highest level and
        // the count together would show a level left out or defined twice.
        for (const CGlTextureCall& call : g_glTextures.Of(CGlTextureCall::kImage)) {
            ++images;
            highest = call.level > highest ? call.level : highest;
        }
        EXPECT_EQ(highest, c.mipmapped ? 6 : 0) << c.name;
        EXPECT_EQ(images, c.mipmapped ? 7 : 1) << c.name;
        ASSERT_NE(s->GetTexture(), 0u) << c.name;
        EXPECT_EQ(s->GetTextureFormat(), (unsigned)GL_RGBA) << c.name;
        EXPECT_EQ(s->GetTextureType(), (unsigned)GL_UNSIGNED_BYTE) << c.name;
        EXPECT_EQ(s->IsMipmapped(), c.mipmapped) << c.name;
        // In GL a mipmap filter on a texture with level 0 alone makes it incomplete, so the filter
        // has to follow the flag.
        EXPECT_EQ(MinFilterOf(s->GetTexture()), c.mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR) << c.name;
        // Level 0 holds the image's own pixels.
        std::vector<uint8_t> expected;
        for (int y = 0; y < s->GetHeight(); ++y)
            for (int x = 0; x < s->GetWidth(); ++x) {
                // The pixel holds red in bits 16 to 23, green in 8 to 15 and blue in the lowest
                // eight: 0xFF8040 gives FF, 80, 40.
                const uint32_t p = s->GetPixel(x, y);
                expected.insert(expected.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
            }
        EXPECT_EQ(Rgb(ReadTextureLevel(s->GetTexture(), 0, s->GetWidth(), s->GetHeight())), expected) << c.name;
        manager.ReleaseSurface(s);
        EXPECT_EQ(s, nullptr);
    }
}

TEST_F(ResourceManagerGLTest, LostAndRestoredGraphicsKeepPixelsFontsAndPrograms)
{
    std::vector<std::string> args;
    AddEntry(args, "/img/pic.png", MakePng(folder.Path("pic.png"), 32, 16, "", true));
    ASSERT_EQ(manager.AddMediaPack(S(Pack("lost.kmp", args)), 1, 0), 1);
    CKolvarSurface* s = manager.GetSurface(S("pic.png"), nullptr);
    ASSERT_NE(s, nullptr);
    const std::vector<uint8_t> before = Rgb(ReadTextureLevel(s->GetTexture(), 0, 32, 16));
    // 32 x 16 texels of three bytes make 1536. Without this check two empty reads would compare
    // equal after the restore.
    ASSERT_EQ(before.size(), 32u * 16u * 3u);
    CKolvarBitmapFont* font = manager.GetFont(S("default"));
    ASSERT_NE(font, nullptr);
    CKolvar3DProgram* program = new CKolvar3DProgram();
    ASSERT_EQ(program->Create(nullptr,
                              S("attribute vec4 p; void main() { gl_Position = p; }"),
                              S("precision mediump float; void main() { gl_FragColor = vec4(1.0); }")),
              1);
    // Storing the program under a name puts it in the manager's hands; the test releases it there
    // and does not delete it.
    manager.SetProgram(S("white"), program);

    EXPECT_EQ(manager.OnGraphicsLost(), 1);
    // The GL names are reset to 0 on the loss, while the surface and program objects live on with
    // what is needed to rebuild them.
    EXPECT_EQ(s->GetTexture(), 0u);
    EXPECT_EQ(program->GetProgram(), 0u);
    EXPECT_EQ(s->GetWidth(), 32) << "the pixels stay";

    EXPECT_EQ(manager.OnGraphicsRestored(), 1);
    // The same surface object gets a texture again, mip chain included, so pointers held by
    // callers stay usable across the loss.
    ASSERT_NE(s->GetTexture(), 0u);
    EXPECT_EQ(s->IsMipmapped(), 1);
    EXPECT_EQ(Rgb(ReadTextureLevel(s->GetTexture(), 0, 32, 16)), before);
    ASSERT_NE(program->GetProgram(), 0u);
    // A non-zero name tells only that a program object exists; the link status shows that its
    // shaders were built again.
    GLint linked = 0;
    glGetProgramiv(program->GetProgram(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    EXPECT_NE(font->FindGlyph('A'), nullptr);

    manager.ReleaseSurface(s);
    manager.ReleaseFont(font);
    // ReleaseProgram sets the pointer it is given to null, so a copy is passed and checked.
    CKolvar3DProgram* held = program;
    EXPECT_EQ(manager.ReleaseProgram(held), 1);
    EXPECT_EQ(held, nullptr);
}

TEST_F(ResourceManagerGLTest, KeepColourFontsKeepTheirPagesColours)
{
    std::vector<std::string> args;
    AddEntry(args, "/fonts/grey.fnt", MakeFont(folder.Path("grey.fnt"), "/fonts/grey_0.png"));
    AddEntry(args, "/fonts/grey_0.png", MakePng(folder.Path("grey_0.png"), 8, 8, "255,255,255,255"));
    AddEntry(args, "/fonts/tint.fnt", MakeFont(folder.Path("tint.fnt"), "/fonts/tint_0.png"));
    AddEntry(args, "/fonts/tint_0.png", MakePng(folder.Path("tint_0.png"), 8, 8, "255,0,0,255"));
    // Only tint.fnt is given to --keep-color, so the differing page formats checked below come
    // from that option.
    args.insert(args.end(), {"--keep-color", "tint.fnt", "--font-file", "grey.fnt"});
    ASSERT_EQ(manager.AddMediaPack(S(Pack("fonts.kmp", args)), 1, 0), 1);
    CKolvarBitmapFont* grey = manager.GetFont(S("grey.fnt"));
    CKolvarBitmapFont* tint = manager.GetFont(S("tint.fnt"));
    ASSERT_NE(grey, nullptr);
    ASSERT_NE(tint, nullptr);
    // Keep colour reads the page as RGBA colour for an RGBA texture; the others as coverage.
    EXPECT_EQ(tint->GetPage(0)->image->GetPixelFormat(), KE_PIXELFORMAT_RGBA8888);
    // The coloured page uses its image's own texture directly; for the grey page only a non-zero
    // texture is required.
    EXPECT_EQ(tint->GetPage(0)->texture, tint->GetPage(0)->image->GetTexture());
    EXPECT_EQ(grey->GetPage(0)->image->GetPixelFormat(), KE_PIXELFORMAT_ARGB8888);
    EXPECT_NE(grey->GetPage(0)->texture, 0u);
    manager.ReleaseFont(grey);
    manager.ReleaseFont(tint);
    EXPECT_EQ(tint, nullptr);
}

}  // namespace
