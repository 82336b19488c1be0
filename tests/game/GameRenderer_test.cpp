// The scene drawn by its renderer on the engine's GLES2 screen (a window of the test display,
// llvmpipe), read back in RGB; the GL calls it makes, counted; and both programs checked by
// glslangValidator as GLSL ES 1.00.
#include "../graphics/FakePaletteProvider.h"
#include "../graphics/GlCallCounter.h"
#include "../graphics/GlesTestWindow.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "GameElement.h"
#include "GameElementRoot.h"
#include "GameRenderer.h"
#include "GameSceneTestSupport.h"
#include "GlSceneCallCounter.h"

namespace {

// The application as the scene sees it: the test window's screen, drawn with GL.
class CScreenApplication : public IKolvarGraphicsProvider {
public:
    // Borrows the screen. There is no destructor here to free it, so the screen has to outlive
    // this object; the fixture passes its own m_screen and deletes this object in TearDown before
    // the base class closes down.
    explicit CScreenApplication(CKolvarGraphicsExt_GLES2* screen) : m_screen(screen) {}
    IKolvarGraphicsContext* GetGraphicsContext() override { return m_screen; }
    CKolvarGraphicsExt_GLES2* GetGraphicsExt() const override { return m_screen; }

private:
    CKolvarGraphicsExt_GLES2* m_screen;
};

// Owns a temporary directory for as long as the object lives: the constructor makes it and the
// destructor removes it with whatever was written into it.
class CScratchDir {
public:
    CScratchDir()
    {
        // mkdtemp writes the name it chose over the X's, so this has to be a writable array and
        // not a pointer to a literal. On failure it returns null and m_dir stays empty.
        char pattern[] = "/tmp/zuzudeve_scene.XXXXXX";
        if (mkdtemp(pattern))
            m_dir = pattern;
    }
    ~CScratchDir()
    {
        // The overload taking an error_code reports a failed removal through it instead of
        // throwing, which would end the program if it left a destructor. An empty m_dir means that
        // no directory was made, so there is nothing to remove.
        std::error_code error;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, error);
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

private:
    std::string m_dir;
};

// The screen at 800 x 480 with a root of scale 1: 960 x 640 units from (-80, -80), so scene
// position (x, y) under the root is screen pixel (x - 80, y - 80).
class GameRendererTest : public GlesScreenTest {
protected:
    void SetUp() override
    {
        // A skip or a fatal failure inside the base SetUp returns from that function alone, so it
        // has to be asked for here before the screen is used.
        GlesScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // From here on a non-null m_application also tells TearDown that the root was set up and
        // has to be released.
        m_application = new CScreenApplication(&m_screen);
        m_root.Init(m_application, nullptr, &m_surfaces);
        ASSERT_NE(nullptr, m_root.GetRenderer());
        ASSERT_NE(0u, m_root.GetRenderer()->GetPlainProgram());
        ASSERT_NE(0u, m_root.GetRenderer()->GetTintedProgram());
    }

    // Runs even when SetUp stopped early, hence the test of m_application. The order matters: the
    // root goes first, while the surfaces and the application it was given still exist, then the
    // surfaces, then the application, and the base class with the screen last.
    void TearDown() override
    {
        if (m_application) {
            m_root.Release();
            for (CKolvarSurface* s : m_images) {
                s->Release();
                delete s;
            }
            delete m_application;
        }
        GlesScreenTest::TearDown();
    }

    // A surface of cells x cells squares of `size` pixels, each one flat colour from a PNG of
    // pngwriter.py ("r,g,b,a" per square, row by row), uploaded as a texture.
    CKolvarSurface* GridImage(int columns, int rows, int size,
                              const std::vector<std::string>& fills)
    {
        CKolvarSurface* grid = new CKolvarSurface;
        // Recorded before anything can fail, so that TearDown frees the surface whatever happens
        // below.
        m_images.push_back(grid);
        CKolvarSurfaceDesc desc(columns * size, rows * size, KE_PIXELFORMAT_RGBA8888);
        EXPECT_EQ(1, grid->Create(nullptr, &desc));
        CFakePaletteProvider palette;
        for (int n = 0; n < columns * rows; ++n) {
            // The names repeat from one call to the next, which does no harm: a square's pixels
            // are copied into the grid before a later call overwrites its file.
            const std::string path = m_scratch.Path("cell" + std::to_string(n) + ".png");
            const std::string command = std::string(KOLVAR_PYTHON) + " " + KOLVAR_SOURCE_DIR +
                                        "/tests/graphics/pngwriter.py " + path + " --size " +
                                        std::to_string(size) + "x" + std::to_string(size) +
                                        " --channels 4 --fill " + fills[n];
            EXPECT_EQ(0, std::system(command.c_str())) << command;
            CKolvarSurface cell;
            CKolvarSurfaceDesc options(0, 0, KE_PIXELFORMAT_RGBA8888);
            EXPECT_EQ(1, cell.LoadImageFromFile(&palette, CKolvarString(path.c_str()), &options));
            // The copy below counts four bytes to a pixel, on both sides.
            EXPECT_EQ(4, cell.GetBytesPerPixel());
            // Squares run left to right, then down: with 2 columns and size 16, square 1 starts at
            // (16, 0) and square 2 at (0, 16).
            const int x0 = (n % columns) * size, y0 = (n / columns) * size;
            // Copied row by row, because the grid's rows are longer than a square's and each
            // surface has its own pitch.
            for (int y = 0; y < size; ++y)
                std::memcpy(grid->GetPixels() + (y0 + y) * grid->GetPitch() + x0 * 4,
                            cell.GetPixels() + y * cell.GetPitch(), static_cast<size_t>(size) * 4);
            cell.Release();
        }
        // The upload comes after the loop, once the pixels of all squares are in place.
        EXPECT_EQ(1, grid->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0));
        m_surfaces.Register(grid);
        return grid;
    }

    CKolvarSurface* Flat(const std::string& fill) { return GridImage(1, 1, 16, {fill}); }

    // Places an element by its centre. Without a parent the position is a screen pixel, and the 80
    // added turns it into scene units: (400, 240) becomes (480, 320). With a parent it counts from
    // the parent's top left corner, so (50, 50) is the middle of a parent of 100 x 100. A w and h
    // of 0 leave the size to the image.
    CGameElement* Add(CGameElement* parent, CKolvarSurface* image, int screenX, int screenY, int w,
                      int h)
    {
        CGameElement* e = new CGameElement;
        if (!parent)
            e->Create(&m_root, "E", image, screenX + 80, screenY + 80, w, h);
        else
            e->Create(parent, "E", image, screenX, screenY, w, h);
        return e;
    }

    void Frame(float r = 0.0f, float g = 0.0f, float b = 0.0f)
    {
        // The clip is lifted first because glClear obeys the scissor, and a clip left by an
        // earlier draw would keep old pixels outside it.
        m_screen.SetClipRect(nullptr);
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Makes the renderer forget the program and texture it last set, so that it does not rely
        // on GL state that other code may have changed since.
        m_root.GetRenderer()->ResetState();
        m_root.Render();
    }

    CScreenApplication* m_application = nullptr;
    CFakeSurfaceReferences m_surfaces;
    CGameElementRoot m_root;
    // Surfaces made by GridImage, owned by the fixture and deleted in TearDown.
    std::vector<CKolvarSurface*> m_images;
    CScratchDir m_scratch;
};

const CRGB kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255}, kYellow = {255, 255, 0};
const CRGB kBlack = {0, 0, 0};

TEST_F(GameRendererTest, EachFrameOfAGridImageShowsItsCell)
{
    CKolvarSurface* image =
        GridImage(2, 2, 16, {"255,0,0,255", "0,255,0,255", "0,0,255,255", "255,255,0,255"});
    CGameElement* e = Add(nullptr, image, 400, 240, 0, 0);
    e->SetFrameGrid(2, 2);
    // The image is 32 pixels wide, so one of its two columns gives 16: setting the grid shrinks
    // the element to one cell.
    EXPECT_EQ(16, e->GetWidth());
    e->SetSize(100, 60);
    const CRGB expected[4] = {kRed, kGreen, kBlue, kYellow};
    for (int frame = 0; frame < 4; ++frame) {
        e->SetFrame(frame);
        Frame();
        // The element covers 350..450 by 210..270, so the outer samples lie 5 pixels inside its
        // edges.
        for (int dx : {-45, 0, 45})
            for (int dy : {-25, 0, 25})
                EXPECT_EQ(expected[frame], Read(400 + dx, 240 + dy))
                    << frame << " " << dx << "," << dy;
        // Two pixels beyond the right edge at 450, and on the next line two above the top edge at
        // 210.
        EXPECT_EQ(kBlack, Read(400 + 52, 240));
        EXPECT_EQ(kBlack, Read(400, 240 - 32));
    }
}

TEST_F(GameRendererTest, TintIsPremultipliedAndBlendsOverWhatIsThere)
{
    CKolvarSurface* white = Flat("255,255,255,255");
    CGameElement* e = Add(nullptr, white, 400, 240, 80, 80);
    // The expected values follow from colour times alpha plus background times (1 - alpha). For
    // the second case red is 1.0 * 0.5 * 255 = 128, green 0.5 * 0.5 * 255 = 64, and blue is what
    // shows through of the background, 0.5 * 255 = 128.
    struct Case {
        float r, g, b, a;
        CRGB over;  // over a blue background
    } cases[] = {
        {1.0f, 1.0f, 1.0f, 0.5f, {128, 128, 255}},
        {1.0f, 0.5f, 0.0f, 0.5f, {128, 64, 128}},
        {0.0f, 1.0f, 0.0f, 1.0f, {0, 255, 0}},
        {1.0f, 1.0f, 1.0f, 0.0f, {0, 0, 255}},
        {1.0f, 1.0f, 1.0f, 1.0f, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        e->SetColor(c.r, c.g, c.b, c.a);
        Frame(0.0f, 0.0f, 1.0f);
        // The tolerance of 2 allows for rounding in the shader and in the blending.
        EXPECT_TRUE(Near(c.over, Read(400, 240), 2))
            << c.r << " " << c.g << " " << c.b << " " << c.a << ": " << Read(400, 240);
    }
}

TEST_F(GameRendererTest, ChildIsClippedToItsParentUnlessItsFlagIsOff)
{
    CGameElement* parent = Add(nullptr, nullptr, 400, 240, 100, 100);  // 350..450, 190..290
    // Centred in its parent, the child spans 250..550 across, so x = 455 and x = 340 below are
    // inside the child but outside the parent.
    CGameElement* child = Add(parent, Flat("255,0,0,255"), 50, 50, 300, 20);
    Frame();
    EXPECT_EQ(kRed, Read(400, 240));
    EXPECT_EQ(kRed, Read(445, 240));
    EXPECT_EQ(kBlack, Read(455, 240));
    EXPECT_EQ(kBlack, Read(340, 240));
    child->SetClipToParent(0);
    Frame();
    EXPECT_EQ(kRed, Read(455, 240));
    EXPECT_EQ(kRed, Read(545, 240));
    EXPECT_EQ(kBlack, Read(555, 240));
    // The root's children are never clipped, and a hidden parent hides the child.
    parent->SetVisible(0);
    Frame();
    // The parent has no image of its own, so black here means that the child was not drawn,
    // although its clipping is still off.
    EXPECT_EQ(kBlack, Read(400, 240));
}

TEST_F(GameRendererTest, QuarterTurnMovesTheTopLeftCornerToTheTopRight)
{
    CKolvarSurface* image =
        GridImage(2, 2, 16, {"255,0,0,255", "0,0,255,255", "0,0,255,255", "0,0,255,255"});
    CGameElement* e = Add(nullptr, image, 400, 240, 100, 100);
    Frame();
    // The samples are the centres of the quarters of 350..450 by 190..290. Red fills the top left
    // quarter alone, so its place shows the turn.
    EXPECT_EQ(kRed, Read(375, 215));
    EXPECT_EQ(kBlue, Read(425, 215));
    e->SetRotation(90.0f);
    Frame();
    EXPECT_EQ(kBlue, Read(375, 215));
    // Positive angles turn clockwise on the screen; the other way round, red would have gone to
    // the bottom left.
    EXPECT_EQ(kRed, Read(425, 215));
    EXPECT_EQ(kBlue, Read(425, 265));
    e->SetRotation(180.0f);
    Frame();
    EXPECT_EQ(kRed, Read(425, 265));
}

TEST_F(GameRendererTest, ScreenDrawsAfterTheSceneComeOutRight)
{
    // The parent covers 70..130 both ways and its child 90..110, so (80, 80) shows the parent
    // alone.
    CGameElement* parent = Add(nullptr, Flat("0,0,255,255"), 100, 100, 60, 60);
    Add(parent, Flat("255,0,0,255"), 30, 30, 20, 20);
    // The half alpha calls for the tinted program, so the frame uses both programs before the
    // screen draws.
    Add(nullptr, Flat("255,255,255,255"), 200, 100, 40, 40)->SetColor(1.0f, 1.0f, 1.0f, 0.5f);
    Frame();
    EXPECT_EQ(kRed, Read(100, 100));
    EXPECT_EQ(kBlue, Read(80, 80));

    // Scissor and blending are as the screen left them, and the renderer's arrays are off.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    // Starts at 1 so that a query which writes nothing fails the check.
    GLint enabled = 1;
    for (GLuint location = 0; location < 2; ++location) {
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(0, enabled) << location;
    }

    // A toolkit image drawn by the screen: its own program and texture, at its place, unclipped.
    CKolvarSurface* green = GridImage(1, 1, 32, {"0,255,0,255"});
    // Unlike a scene element, a screen image is placed by its top left corner: this one covers
    // 600..632 by 380..412, with x = 599 just outside.
    ASSERT_EQ(1, m_screen.DrawImage(600, 380, green, nullptr, 0));
    EXPECT_EQ(kGreen, Read(616, 396));
    EXPECT_EQ(kGreen, Read(601, 381));
    EXPECT_EQ(kBlack, Read(599, 396));
    CKolvarSurface* yellow = GridImage(1, 1, 32, {"255,255,0,255"});
    ASSERT_EQ(1, m_screen.DrawImage(10, 10, yellow, nullptr, 0));
    EXPECT_EQ(kYellow, Read(26, 26));
    EXPECT_EQ(kRed, Read(100, 100));

    // A clip the screen had set before the scene is still in force after it.
    CKolvarRect clip;
    clip.Set(700, 0, 800, 100);
    m_screen.SetClipRect(&clip);
    // Frame() is not used here because it would lift the clip. Nothing is cleared either, so the
    // pixels outside the clip are those of the earlier frame.
    m_root.GetRenderer()->ResetState();
    m_root.Render();
    // The image spans 680..712 and the clip starts at 700, which leaves x = 690 cut off and x =
    // 705 drawn.
    ASSERT_EQ(1, m_screen.DrawImage(680, 20, green, nullptr, 0));
    EXPECT_EQ(kBlack, Read(690, 30));
    EXPECT_EQ(kGreen, Read(705, 30));
}

TEST_F(GameRendererTest, NearlyWhiteUsesThePlainProgram)
{
    CGameElement* e = Add(nullptr, Flat("255,255,255,255"), 400, 240, 40, 40);
    // The cases close in on the tolerance around 1 from both sides: 0.0009 off still counts as
    // white, while 0.002 above does not.
    struct Case {
        float r, g, b, a;
        bool plain;
    } cases[] = {
        {1.0f, 1.0f, 1.0f, 1.0f, true},     {1.0f, 1.0f, 1.0f, 0.9995f, true},
        {0.9991f, 1.0f, 1.0f, 1.0f, true},  {1.0f, 1.0f, 1.0f, 0.99f, false},
        {1.0f, 0.99f, 1.0f, 1.0f, false},   {1.0f, 1.0f, 1.0f, 1.002f, false},
    };
    for (const Case& c : cases) {
        e->SetColor(c.r, c.g, c.b, c.a);
        // Without the reset the second case, plain like the first, could find its program already
        // set and make no glUseProgram call. It comes before the counts are cleared so that they
        // cover Render alone.
        m_root.GetRenderer()->ResetState();
        ResetGlCallCounts();
        m_root.Render();
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(1, g_glCalls.useProgram);
        const unsigned expected = c.plain ? m_root.GetRenderer()->GetPlainProgram()
                                          : m_root.GetRenderer()->GetTintedProgram();
        EXPECT_EQ(expected, static_cast<unsigned>(current)) << c.r << " " << c.g << " " << c.a;
    }
}

TEST_F(GameRendererTest, ManyQuadsOfOneImageBindItOnceAndUploadTheMatricesOnce)
{
    CKolvarSurface* image = Flat("0,255,0,255");
    // A container without an image, as large as the screen, so that positions in it equal screen
    // pixels. It adds no draw call, which is why 200 are expected below.
    CGameElement* layer = Add(nullptr, nullptr, 400, 240, 800, 480);
    for (int i = 0; i < 200; ++i)
        Add(layer, image, (i % 20) * 40 + 20, (i / 20) * 40 + 20, 30, 30);
    m_root.GetRenderer()->ResetState();
    ResetGlCallCounts();
    ResetGlSceneCallCounts();
    m_root.Render();
    EXPECT_EQ(1, g_glCalls.bindTexture);
    EXPECT_EQ(1, g_glCalls.useProgram);
    EXPECT_EQ(200, g_glSceneCalls.drawArrays);
    EXPECT_EQ(2, g_glSceneCalls.uniformMatrix);  // modelview and projection, once
    EXPECT_EQ(kGreen, Read(20, 20));
    // The last quad, i = 199, is in column 19 of row 9: (19 * 40 + 20, 9 * 40 + 20).
    EXPECT_EQ(kGreen, Read(780, 380));

    // Alternating programs: the matrices go up again at every switch, and only then.
    for (int i = 0; i < 200; ++i)
        if (i % 2)
            layer->GetChild(i)->SetColor(1.0f, 1.0f, 1.0f, 0.5f);
    m_root.GetRenderer()->ResetState();
    ResetGlCallCounts();
    ResetGlSceneCallCounts();
    m_root.Render();
    // Odd quads are now tinted and even ones plain, so each of the 200 needs a switch, the first
    // included, with two matrices every time. The texture binding does not depend on the program,
    // so one bind is still enough.
    EXPECT_EQ(200, g_glCalls.useProgram);
    EXPECT_EQ(2 * 200, g_glSceneCalls.uniformMatrix);
    EXPECT_EQ(1, g_glCalls.bindTexture);
}

TEST_F(GameRendererTest, ProgramsThatDoNotBuildSayWhyOnStandardError)
{
    // `colour` is declared nowhere, so the compiler's message has to name it.
    const char* broken = "precision mediump float;void main(){\tgl_FragColor = colour;}";
    // Each build gets a capture of its own, begun before it and ended by GetCapturedStderr, so
    // that one build's messages cannot satisfy the checks of another.
    testing::internal::CaptureStderr();
    EXPECT_EQ(0u, CGameRenderer::BuildProgram(CGameRenderer::kVertexShader, broken, "tinted"));
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, text.find("the tinted scene program does not build")) << text;
    EXPECT_NE(std::string::npos, text.find("colour")) << text;  // the compiler's own log

    // Compiles, but does not link: the fragment shader reads a varying the vertex shader lacks.
    const char* unmatched =
        "precision mediump float;varying vec4 missing;void main(){\tgl_FragColor = missing;}";
    testing::internal::CaptureStderr();
    EXPECT_EQ(0u, CGameRenderer::BuildProgram(CGameRenderer::kVertexShader, unmatched, "plain"));
    text = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, text.find("the plain scene program does not build")) << text;

    testing::internal::CaptureStderr();
    const unsigned int good = CGameRenderer::BuildProgram(CGameRenderer::kVertexShader,
                                                          CGameRenderer::kPlainFragmentShader,
                                                          "plain");
    EXPECT_NE(0u, good);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // BuildProgram hands the program over to its caller.
    glDeleteProgram(good);
}

// Writes a shader to a file for the validator and returns its path. The stream is closed on
// return, so the text is on disk before the command runs. The validator tells the stage from the
// extension, so the name has to end in .vert or .frag.
std::string WriteShader(const CScratchDir& dir, const std::string& name, const char* text)
{
    const std::string path = dir.Path(name);
    std::ofstream out(path);
    // The texts carry no version line; GLSL ES 1.00 is what the GLES2 driver compiles them as.
    out << "#version 100\n" << text << "\n";
    return path;
}

int CountTabs(const char* text)
{
    int tabs = 0;
    for (const char* p = text; *p; ++p)
        tabs += *p == '\t';
    return tabs;
}

// A plain TEST without the fixture: the shader texts are checked by an outside program and need no
// window.
TEST(GameRendererPrograms, BothPassGlslangValidatorAsGlslEs100)
{
    CScratchDir dir;
    const std::string vertex = WriteShader(dir, "scene.vert", CGameRenderer::kVertexShader);
    const std::string plain = WriteShader(dir, "plain.frag", CGameRenderer::kPlainFragmentShader);
    const std::string tinted =
        WriteShader(dir, "tinted.frag", CGameRenderer::kTintedFragmentShader);
    // Each fragment shader is linked (-l) with the same vertex shader, so varyings that do not
    // match fail here as well as syntax errors.
    for (const std::string& fragment : {plain, tinted}) {
        const std::string command =
            "glslangValidator -l " + vertex + " " + fragment + " > " + dir.Path("log") + " 2>&1";
        // The validator's output goes to a log, which the second run overwrites, so it is read
        // back at once for the failure message.
        const int status = std::system(command.c_str());
        std::ifstream log(dir.Path("log"));
        const std::string text((std::istreambuf_iterator<char>(log)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(0, status) << command << "\n" << text;
    }
    // The tab counts pin the layout of the shader texts: reformatting one fails here even if it
    // still compiles.
    EXPECT_EQ(2, CountTabs(CGameRenderer::kVertexShader));
    EXPECT_EQ(1, CountTabs(CGameRenderer::kPlainFragmentShader));
    EXPECT_EQ(2, CountTabs(CGameRenderer::kTintedFragmentShader));
}

}  // namespace
