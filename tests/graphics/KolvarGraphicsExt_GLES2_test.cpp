/*
 * Checks the OpenGL ES 2 screen class in three ways: by the status numbers its calls return, by GL
 * state queried directly, and by pixels read back from the target. The tests built on
 * GlesScreenTest get m_screen already initialised at 800 by 480 on m_window, while two plain tests
 * build their own screen to cover the time before Init and an Init that fails. Colours are passed
 * as 0xAARRGGBB and rectangles either in pixels from the top left or in fractions of the target.
 * Pixels are read before Present, since a swap may leave the back buffer undefined.
 */
#include "KolvarGraphicsExt_GLES2.h"

#include <gtest/gtest.h>

#include "DisplayRequirement.h"

#include <climits>
#include <cmath>

#include "GlCallCounter.h"
#include "GlesTestWindow.h"
#include "KolvarShaderSources.h"

namespace {

// Works for state with a single value; the viewport or scissor box would write four integers past
// this one variable. The start value of -1 stays when GL rejects the query, so a failed query
// can't pass for the 0 that means "nothing bound".
GLint GetInt(GLenum name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// Right and bottom are exclusive: Rect(100, 200, 300, 260) covers x 100 to 299 and y 200 to 259.
// Inverted edges are passed on as given, which the tests for inverted rectangles depend on.
CKolvarRect Rect(int l, int t, int r, int b)
{
    CKolvarRect rect;
    rect.Set(l, t, r, b);
    return rect;
}

CKolvarRectF RectF(float l, float t, float r, float b)
{
    CKolvarRectF rect;
    rect.left = l;
    rect.top = t;
    rect.right = r;
    rect.bottom = b;
    return rect;
}

}  // namespace

// Has no display check, so each call here must work without an X server and without a GL context.
// Draw calls report 3 while there is no program.
TEST(GlesScreen, ConstructedState)
{
    CKolvarGraphicsExt_GLES2 screen;
    EXPECT_EQ(1, screen.GetContextType());
    EXPECT_EQ(0, screen.GetPixelFormat());
    EXPECT_EQ(0, screen.GetWidth());
    EXPECT_EQ(0, screen.GetHeight());
    EXPECT_EQ(0, screen.GetName().Compare(CKolvarString("KolvarEngine OpenGL ES 2.0 Extension")));
    EXPECT_EQ(nullptr, screen.GetTexturedProgram());
    EXPECT_EQ(0, screen.GetPrograms().GetCount());
    // Drawing before Init has no program to draw with.
    EXPECT_EQ(3, screen.FillGradientUnit(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, nullptr));
    EXPECT_EQ(3, screen.DrawLineUnit(CKolvarVector2(0, 0), CKolvarVector2(1, 1), 0xFFFFFFFF,
                                     0xFFFFFFFF));
    // A null window is refused with 2, unlike the 9 for a window object that was never opened.
    // Shutdown then has to cope with a screen on which nothing was built.
    EXPECT_EQ(2, screen.Init(nullptr));
    screen.Shutdown();
}

// The window object exists, so the null check passes and Init fails later, on the window id 0.
// Cleaning up after that must leave no program in the list.
TEST(GlesScreen, InitWithoutWindowFailsAsSystemFailure)
{
    KOLVAR_SKIP_WITHOUT_DISPLAY();
    CTestWindow noWindow;  // never opened: window id 0
    CKolvarGraphicsExt_GLES2 screen;
    EXPECT_EQ(9, screen.Init(&noWindow));
    screen.Shutdown();
    EXPECT_EQ(0, screen.GetPrograms().GetCount());
}

TEST_F(GlesScreenTest, InitLeavesTheBuiltState)
{
    EXPECT_EQ(800, m_screen.GetWidth());
    EXPECT_EQ(480, m_screen.GetHeight());
    EXPECT_GE(m_screen.GetEGLMajorVersion(), 1);
    // Indices 0 to 2 must each report 8 bits. Index 3 is not checked, so this test gives no
    // promise about it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(8, m_screen.GetColorBits(i)) << i;
    EXPECT_EQ(0, m_screen.GetColorBits(4));

    // Programs: all seven linked, listed in build order, distinct GL objects.
    ASSERT_EQ(7, m_screen.GetPrograms().GetCount());
    // The position in this array is the build order and also the program's index: the loop
    // compares i with KE_PROGRAM_COLORED, which therefore has to be 2. A new or moved program
    // needs a change here as well as in the count of 7.
    CKolvar3DProgram* expected[7] = {
        m_screen.GetSpriteSheetProgram(), m_screen.GetTexturedProgram(),
        m_screen.GetColoredProgram(),     m_screen.GetTintedProgram(),
        m_screen.GetColorizeProgram(),    m_screen.GetGlyphProgram(),
        m_screen.GetColorGlyphProgram()};
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(expected[i], *m_screen.GetPrograms().GetAt(i)) << i;
        EXPECT_NE(0u, expected[i]->GetProgram()) << i;
        EXPECT_EQ(&m_screen, expected[i]->GetExtension());
        // Comparing with the earlier entries covers each pair once, 21 pairs for seven programs.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(expected[j]->GetProgram(), expected[i]->GetProgram());
        // Every sampler reads texture unit 0.
        GLint sampler = glGetUniformLocation(expected[i]->GetProgram(), "texture01");
        // The coloured program samples no texture, and glGetUniformLocation answers -1 for a name
        // that is not an active uniform. The other six must have the sampler.
        if (i == KE_PROGRAM_COLORED) {
            EXPECT_EQ(-1, sampler);
        } else {
            ASSERT_GE(sampler, 0) << i;
            // Starts at -1 so that a query which writes nothing is not taken for unit 0.
            GLint unit = -1;
            glGetUniformiv(expected[i]->GetProgram(), sampler, &unit);
            EXPECT_EQ(0, unit) << i;
        }
    }

    // Building the programs must leave nothing bound. The draw-count test relies on this: its
    // first draw has to bind a program, and texture 0 needs no bind.
    EXPECT_EQ(0, GetInt(GL_CURRENT_PROGRAM));
    EXPECT_EQ(0, GetInt(GL_ARRAY_BUFFER_BINDING));
    EXPECT_EQ(0, GetInt(GL_ELEMENT_ARRAY_BUFFER_BINDING));
    // GL_TEXTURE_BINDING_2D answers for the active unit alone, so a unit is made active before it
    // is asked about. Counting down ends on unit 0, the one the samplers read.
    for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
        glActiveTexture(unit);
        EXPECT_EQ(0, GetInt(GL_TEXTURE_BINDING_2D));
    }
    EXPECT_EQ(GL_TEXTURE0, GetInt(GL_ACTIVE_TEXTURE));

    // Culling is on after Init. Later tests build on that: a coloured draw switches it off, while
    // binding the glyph program leaves it on.
    EXPECT_EQ(GL_CCW, GetInt(GL_FRONT_FACE));
    EXPECT_EQ(GL_BACK, GetInt(GL_CULL_FACE_MODE));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(1, GetInt(GL_PACK_ALIGNMENT));
    EXPECT_EQ(1, GetInt(GL_UNPACK_ALIGNMENT));
    EXPECT_EQ(GL_LEQUAL, GetInt(GL_DEPTH_FUNC));
    // GL clamps clear colours to 0 to 1, so -1 can't be a real answer and shows a query that
    // failed.
    GLfloat clear[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(0.0f, clear[0]);
    EXPECT_EQ(0.0f, clear[1]);
    EXPECT_EQ(0.0f, clear[2]);
    EXPECT_EQ(1.0f, clear[3]);
    GLfloat depth = -1;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(1.0f, depth);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // The flag must agree with the driver's extension list, so the test passes both on drivers
    // that have the extension and on those that lack it.
    EXPECT_EQ(strstr(extensions, "GL_APPLE_texture_max_level") != nullptr,
              m_screen.HasTextureMaxLevel());
    // The clear at Init left the window black.
    EXPECT_EQ((CRGB{0, 0, 0}), Read(400, 240));
}

// Edges are first limited to 0 to 800 and 0 to 480, then right and bottom are raised to at least
// left and top. So (300, 10, 200, 20) is stored with right 300 and width 0, and (900, -5, 1000,
// 9000) becomes (800, 0, 800, 480).
TEST_F(GlesScreenTest, ClipRectIsClampedAndDrivesTheScissor)
{
    struct Case {
        CKolvarRect in;
        CKolvarRect stored;
    } cases[] = {
        {Rect(-20, 5, 5000, 100), Rect(0, 5, 800, 100)},
        {Rect(300, 10, 200, 20), Rect(300, 10, 300, 20)},
        {Rect(10, 400, 20, 300), Rect(10, 400, 20, 400)},
        {Rect(900, -5, 1000, 9000), Rect(800, 0, 800, 480)},
        {Rect(-50, -50, -10, -10), Rect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        m_screen.SetClipRect(&c.in);
        const CKolvarRect& s = m_screen.GetClipRect();
        EXPECT_EQ(c.stored.left, s.left);
        EXPECT_EQ(c.stored.top, s.top);
        EXPECT_EQ(c.stored.right, s.right);
        EXPECT_EQ(c.stored.bottom, s.bottom);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        // For the first case the stored bottom of 100 gives a box y of 480 - 100 = 380 and a
        // height of 100 - 5 = 95. Sizes must not go negative: glScissor refuses them with an error
        // and would leave the previous box in force.
        GLint box[4] = {-1, -1, -1, -1};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(s.left, box[0]);
        EXPECT_EQ(480 - s.bottom, box[1]);  // GL's y axis points up
        EXPECT_EQ(s.right - s.left, box[2]);
        EXPECT_EQ(s.bottom - s.top, box[3]);
    }
    // A null clip means the whole target, and it turns the scissor test off instead of setting a
    // full-size box.
    m_screen.SetClipRect(nullptr);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(800, m_screen.GetClipRect().right);
    EXPECT_EQ(480, m_screen.GetClipRect().bottom);
}

// The quad itself covers the whole target because its rectangle is null, so the scissor alone can
// keep pixels black. The two black samples lie just outside the clip: x 99 is left of it, and y
// 150 is its exclusive bottom edge.
TEST_F(GlesScreenTest, ClipLimitsDrawing)
{
    CKolvarRect clip = Rect(100, 100, 200, 150);
    m_screen.SetClipRect(&clip);
    EXPECT_EQ(1, m_screen.FillGradientUnit(0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, nullptr));
    EXPECT_EQ((CRGB{0, 255, 0}), Read(150, 120));
    EXPECT_EQ((CRGB{0, 0, 0}), Read(99, 120));
    EXPECT_EQ((CRGB{0, 0, 0}), Read(150, 150));
}

TEST_F(GlesScreenTest, FillRectClearsTheRectAndDropsTheClip)
{
    EXPECT_EQ(1, m_screen.FillRect(0xFF203040, nullptr));
    EXPECT_EQ((CRGB{0x20, 0x30, 0x40}), Read(0, 0));
    EXPECT_EQ((CRGB{0x20, 0x30, 0x40}), Read(799, 479));

    // The clip ends at 50 and the filled rectangle starts at 100, so a fill limited by the clip
    // would change nothing at (100, 200). FillRect has to use its own rectangle and then leave the
    // scissor test off.
    CKolvarRect clip = Rect(0, 0, 50, 50);
    m_screen.SetClipRect(&clip);
    CKolvarRect rect = Rect(100, 200, 300, 260);
    EXPECT_EQ(1, m_screen.FillRect(0xFF0000FF, &rect));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    // These samples pin the half-open edges: (100, 200) and (299, 259) are the first and last
    // pixels inside, while x 99, x 300 and y 260 are just outside.
    EXPECT_EQ((CRGB{0, 0, 255}), Read(100, 200));
    EXPECT_EQ((CRGB{0, 0, 255}), Read(299, 259));
    EXPECT_EQ((CRGB{0x20, 0x30, 0x40}), Read(99, 200));
    EXPECT_EQ((CRGB{0x20, 0x30, 0x40}), Read(300, 259));
    EXPECT_EQ((CRGB{0x20, 0x30, 0x40}), Read(100, 260));
    // The earlier clip no longer applies: a full-screen quad covers everything.
    EXPECT_EQ(1, m_screen.FillGradient(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, nullptr));
    EXPECT_EQ((CRGB{255, 255, 255}), Read(700, 400));

    // An inverted or empty rectangle clears nothing, also not the last scissor box.
    m_screen.SetClipRect(&clip);
    // Left 300 lies beyond right 200. Pixel (10, 10) is inside the clip set just before and (250,
    // 350) lies between the swapped edges, so a clear that used the old box or sorted the edges
    // would show red at one of them. The clip is dropped even though nothing is cleared.
    CKolvarRect inverted = Rect(300, 300, 200, 400);
    EXPECT_EQ(1, m_screen.FillRect(0xFFFF0000, &inverted));
    EXPECT_EQ((CRGB{255, 255, 255}), Read(10, 10));
    EXPECT_EQ((CRGB{255, 255, 255}), Read(250, 350));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    // The unit form converts to pixels by truncation.
    CKolvarRectF units = RectF(0.5f, 0.5f, 0.6f, 0.6f);
    EXPECT_EQ(1, m_screen.FillRectUnit(0xFF00FF00, &units));
    EXPECT_EQ((CRGB{0, 255, 0}), Read(400, 240));
    EXPECT_EQ((CRGB{0, 255, 0}), Read(479, 287));
    EXPECT_EQ((CRGB{255, 255, 255}), Read(480, 287));
    EXPECT_EQ((CRGB{255, 255, 255}), Read(479, 288));

    // Edges far outside the target, or not numbers at all, still clear only what they cover.
    CKolvarRect huge = Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(1, m_screen.FillRect(0xFF0000FF, &huge));
    EXPECT_EQ((CRGB{0, 0, 255}), Read(0, 0));
    EXPECT_EQ((CRGB{0, 0, 255}), Read(799, 479));
    // Converting NaN or a float beyond the int range to int is undefined in C++, so such edges
    // must be dealt with before the truncation. Here they come out as the whole target, 0 to 800
    // and 0 to 480.
    CKolvarRectF wild = RectF(-1e30f, NAN, 1e30f, INFINITY);
    EXPECT_EQ(1, m_screen.FillRectUnit(0xFFFF0000, &wild));  // top NaN counts as 0
    EXPECT_EQ((CRGB{255, 0, 0}), Read(0, 0));
    EXPECT_EQ((CRGB{255, 0, 0}), Read(799, 479));
}

// Colours go clockwise from the top left: red, green, blue, white. Corner pixels are sampled half
// a pixel inside the corner, which shifts a channel by about 1 in 255 over 200 pixels, hence the
// tolerance. Split along the other diagonal, the centre would be the mix of green and white, (128,
// 255, 128).
TEST_F(GlesScreenTest, GradientGivesEachCornerItsColour)
{
    CKolvarRect rect = Rect(100, 100, 300, 300);
    EXPECT_EQ(1, m_screen.FillGradient(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, &rect));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(Near(Read(100, 100), CRGB{255, 0, 0}, 6)) << Read(100, 100);
    EXPECT_TRUE(Near(Read(299, 100), CRGB{0, 255, 0}, 6)) << Read(299, 100);
    EXPECT_TRUE(Near(Read(299, 299), CRGB{0, 0, 255}, 6)) << Read(299, 299);
    EXPECT_TRUE(Near(Read(100, 299), CRGB{255, 255, 255}, 6)) << Read(100, 299);
    EXPECT_EQ((CRGB{0, 0, 0}), Read(99, 100));
    EXPECT_EQ((CRGB{0, 0, 0}), Read(300, 299));
    // Two triangles of a fan: the centre lies on their shared diagonal (top-left to bottom-right).
    EXPECT_TRUE(Near(Read(200, 200), CRGB{128, 0, 128}, 6)) << Read(200, 200);
}

TEST_F(GlesScreenTest, BlendRectAddsAndDarkenRectMultiplies)
{
    EXPECT_EQ(1, m_screen.FillRect(0xFF404040, nullptr));
    CKolvarRect left = Rect(0, 0, 400, 480);
    EXPECT_EQ(1, m_screen.BlendRect(0x80FFFFFF, &left));
    // Adds colour × alpha (0x40 + 0x80), where a mix toward white would give about 0xA0.
    EXPECT_TRUE(Near(Read(100, 100), CRGB{0xC0, 0xC0, 0xC0}, 2)) << Read(100, 100);
    EXPECT_EQ((CRGB{0x40, 0x40, 0x40}), Read(400, 100));
    // Alpha 0 draws nothing.
    EXPECT_EQ(1, m_screen.BlendRectUnit(0x00FFFFFF, nullptr));
    EXPECT_EQ((CRGB{0x40, 0x40, 0x40}), Read(600, 100));

    // Starts at x 400, exactly where the blended half ends. Half of 0x40 is 0x20 on this side,
    // while the left side must keep its 0xC0.
    CKolvarRectF right = RectF(0.5f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(1, m_screen.DarkenRectUnit(&right, 0.5f));
    EXPECT_TRUE(Near(Read(600, 100), CRGB{0x20, 0x20, 0x20}, 1)) << Read(600, 100);
    EXPECT_TRUE(Near(Read(100, 100), CRGB{0xC0, 0xC0, 0xC0}, 2)) << Read(100, 100);
    // A null rectangle darkens the whole target, and the factor 0 multiplies even the bright left
    // half down to black.
    EXPECT_EQ(1, m_screen.DarkenRect(nullptr, 0.0f));
    EXPECT_EQ((CRGB{0, 0, 0}), Read(100, 100));
}

TEST_F(GlesScreenTest, LineRunsBetweenItsColours)
{
    EXPECT_EQ(1, m_screen.FillRect(0xFF000000, nullptr));
    // Lines don't set blending themselves, so the state left by earlier calls is fixed here first.
    glDisable(GL_BLEND);
    EXPECT_EQ(1, m_screen.DrawLine(100, 50, 500, 50, 0xFFFF0000, 0xFF0000FF));
    // A line on a pixel edge lights one of the two rows it runs between.
    auto lit = [&](int x) {
        // Which of rows 49 and 50 is lit depends on the rasteriser. If neither is, the result is
        // black, which the check at x 90, left of the line's start, relies on. The colour samples
        // stay a pixel or so away from the ends, where implementations may differ in the last
        // pixel they draw.
        CRGB above = Read(x, 49), below = Read(x, 50);
        return above == CRGB{0, 0, 0} ? below : above;
    };
    EXPECT_TRUE(Near(lit(101), CRGB{255, 0, 0}, 4)) << lit(101);
    EXPECT_TRUE(Near(lit(300), CRGB{128, 0, 128}, 4)) << lit(300);
    EXPECT_TRUE(Near(lit(498), CRGB{0, 0, 255}, 4)) << lit(498);
    EXPECT_EQ((CRGB{0, 0, 0}), Read(300, 60));
    EXPECT_EQ((CRGB{0, 0, 0}), lit(90));
    // Lines keep the previous draw's blending.
    glEnable(GL_BLEND);
    EXPECT_EQ(1, m_screen.DrawLineUnit(CKolvarVector2(0.1f, 0.5f), CKolvarVector2(0.2f, 0.5f),
                                       0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(GlesScreenTest, OneProgramBindForConsecutiveDraws)
{
    // Clears the counts left by Init, so that the numbers below belong to the three draws. Quad
    // and line share the coloured program, so the first draw binds it and the other two find it
    // current.
    ResetGlCallCounts();
    EXPECT_EQ(1, m_screen.FillGradientUnit(0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, nullptr));
    EXPECT_EQ(1, m_screen.BlendRectUnit(0x80FFFFFF, nullptr));
    EXPECT_EQ(1, m_screen.DrawLineUnit(CKolvarVector2(0, 0), CKolvarVector2(1, 1), 0xFFFFFFFF,
                                       0xFFFFFFFF));
    EXPECT_EQ(1, g_glCalls.useProgram);
    EXPECT_EQ(static_cast<GLint>(m_screen.GetColoredProgram()->GetProgram()),
              GetInt(GL_CURRENT_PROGRAM));
    // Quad programs draw with depth and culling off; texture 0 was already bound.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(0, g_glCalls.bindTexture);

    // Someone else's program made current directly through GL is noticed.
    glUseProgram(m_screen.GetGlyphProgram()->GetProgram());
    // Reset after the test's own glUseProgram, so the one call counted is the screen switching
    // back. A screen that trusted a remembered program would make no call and draw with the glyph
    // program.
    ResetGlCallCounts();
    EXPECT_EQ(1, m_screen.FillGradientUnit(0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, nullptr));
    EXPECT_EQ(1, g_glCalls.useProgram);
}

// Both functions return true when they had to change something and false when GL already had the
// wanted state.
TEST_F(GlesScreenTest, BindProgramAndBindTextureAskGl)
{
    float vertices[8] = {};
    CKolvar3DProgram* glyph = m_screen.GetGlyphProgram();
    EXPECT_FALSE(m_screen.BindProgram(nullptr, vertices));
    EXPECT_TRUE(m_screen.BindProgram(glyph, vertices));
    EXPECT_FALSE(m_screen.BindProgram(glyph, vertices));
    EXPECT_FALSE(m_screen.BindProgram(glyph, nullptr));  // null never counts as a change
    // Holds the same zeros as the first array and differs just in its address. The address is what
    // counts as a change, because GL reads client-side vertices through the pointer it was last
    // given.
    float other[8] = {};
    EXPECT_TRUE(m_screen.BindProgram(glyph, other));
    // Other parts' programs get no depth or culling change.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Bindings are kept per unit: the texture already bound to unit 1 still counts as new on unit
    // 0.
    EXPECT_TRUE(m_screen.BindTexture(GL_TEXTURE1, texture));
    EXPECT_FALSE(m_screen.BindTexture(GL_TEXTURE1, texture));
    EXPECT_EQ(GL_TEXTURE1, GetInt(GL_ACTIVE_TEXTURE));
    EXPECT_TRUE(m_screen.BindTexture(GL_TEXTURE0, texture));
    glBindTexture(GL_TEXTURE_2D, 0);  // behind the screen's back
    EXPECT_TRUE(m_screen.BindTexture(GL_TEXTURE0, texture));
    glDeleteTextures(1, &texture);
}

TEST_F(GlesScreenTest, DestroyRecreateResize)
{
    // Dropping the context empties the program list and turns the getters null, so a draw is
    // refused with 3, as before Init.
    m_screen.DestroyContext();
    EXPECT_EQ(0, m_screen.GetPrograms().GetCount());
    EXPECT_EQ(nullptr, m_screen.GetColoredProgram());
    EXPECT_EQ(3, m_screen.FillGradientUnit(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, nullptr));

    // Recreating must build the seven programs again, because GL objects die with their context.
    ASSERT_EQ(1, m_screen.RecreateContext());
    ASSERT_EQ(1, m_screen.Resize(640, 400));
    EXPECT_EQ(7, m_screen.GetPrograms().GetCount());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(640, viewport[2]);
    EXPECT_EQ(400, viewport[3]);
    // Left half of the new 640 wide target, so x 319 is the last red pixel and x 320 the first
    // that keeps the background.
    CKolvarRect rect = Rect(0, 0, 320, 400);
    EXPECT_EQ(1, m_screen.FillRect(0xFF102030, nullptr));
    EXPECT_EQ(1, m_screen.FillGradient(0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, &rect));
    EXPECT_EQ((CRGB{255, 0, 0}), Read(319, 0));
    EXPECT_EQ((CRGB{0x10, 0x20, 0x30}), Read(320, 0));
    m_screen.Present();

    // A second Init over the live context replaces it instead of failing on the window.
    EXPECT_EQ(1, m_screen.Init(&m_window));
    EXPECT_EQ(7, m_screen.GetPrograms().GetCount());
    // A negative side is refused with 2 and must leave the current size as it was.
    EXPECT_EQ(2, m_screen.Resize(-1, 10));
    EXPECT_EQ(640, m_screen.GetWidth());
}

TEST_F(GlesScreenTest, ShutdownLeavesNothing)
{
    // The second Shutdown below finds neither context nor programs and must do nothing, so callers
    // may shut down more than once.
    m_screen.Shutdown();
    EXPECT_EQ(0, m_screen.GetWidth());
    EXPECT_EQ(0, m_screen.GetHeight());
    EXPECT_EQ(0, m_screen.GetPrograms().GetCount());
    m_screen.Present();  // without a display: nothing
    m_screen.Shutdown();
}
