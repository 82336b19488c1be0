// The same pixel-form calls drawn by the software raster into an 800 × 480 surface and by the GLES2
// screen, read back with glReadPixels and compared case by case. Software draws do not convert
// formats, so sources of format 6 or 4 are drawn into a software surface of their own format (7
// otherwise); 5-6-5 pixels are compared as the screen shows them, widened to 8 bits. Where the two differ by design,
// each side is checked against its own formula instead. A failed comparison writes both frames and
// their difference as PPM files under the build folder.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "FakePaletteProvider.h"
#include "GlesTestWindow.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"

#undef None
#undef Status
#undef Bool

namespace {

constexpr int kW = 800;
constexpr int kH = 480;

struct CFrame {
    std::vector<CRGB> pixels;
    CRGB At(int x, int y) const { return pixels[static_cast<size_t>(y) * kW + x]; }
};

// 5- and 6-bit fields widened as llvmpipe samples them: by repeating their top bits.
int Expand(int v, int bits)
{
    return v << (8 - bits) | v >> (2 * bits - 8);
}

// A colour as a 5-6-5 target stores it and shows it; other formats hold it as it is. Fills of the
// 5-6-5 comparisons use these colours, which the screen's 8-bit framebuffer shows alike.
uint32_t Col(int format, uint32_t colour)
{
    if (format != KE_PIXELFORMAT_RGB565)
        return colour;
    const uint32_t p = KE_ColorToPixel(format, colour, nullptr);
    return (colour & 0xFF000000u) | uint32_t(Expand(p >> 11 & 0x1F, 5)) << 16 |
           uint32_t(Expand(p >> 5 & 0x3F, 6)) << 8 | uint32_t(Expand(p & 0x1F, 5));
}

CFrame ReadSoftware(CKolvarSurface& s)
{
    CFrame frame;
    frame.pixels.resize(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t raw = s.GetRawPixel(x, y);
            CRGB c{0, 0, 0};
            switch (s.GetPixelFormat()) {
            case KE_PIXELFORMAT_RGB565:
                c = CRGB{Expand(raw >> 11 & 0x1F, 5), Expand(raw >> 5 & 0x3F, 6),
                         Expand(raw & 0x1F, 5)};
                break;
            case KE_PIXELFORMAT_ARGB8888:
                c = CRGB{int(raw >> 16 & 0xFF), int(raw >> 8 & 0xFF), int(raw & 0xFF)};
                break;
            default: {
                const uint8_t* p = s.GetPixels() + y * s.GetPitch() + x * 4;
                c = CRGB{p[0], p[1], p[2]};
            }
            }
            frame.pixels[static_cast<size_t>(y) * kW + x] = c;
        }
    return frame;
}

CFrame ReadScreen()
{
    std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    CFrame frame;
    frame.pixels.resize(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // GL's rows run bottom-up.
            const uint8_t* p = &rgba[(static_cast<size_t>(kH - 1 - y) * kW + x) * 4];
            frame.pixels[static_cast<size_t>(y) * kW + x] = CRGB{p[0], p[1], p[2]};
        }
    return frame;
}

void WritePPM(const std::string& path, const CFrame& frame)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", kW, kH);
    for (const CRGB& c : frame.pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(c.r),
                                      static_cast<unsigned char>(c.g),
                                      static_cast<unsigned char>(c.b)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

// Every pixel within tolerance per channel; otherwise both frames and a difference image (the
// absolute difference, scaled up to be seen) are written and the first mismatch is reported.
void ExpectFramesMatch(const std::string& name, const CFrame& software, const CFrame& screen,
                       int tolerance)
{
    int mismatches = 0, firstX = -1, firstY = -1;
    CFrame diff;
    diff.pixels.resize(software.pixels.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const CRGB a = software.At(x, y), b = screen.At(x, y);
            const CRGB d{std::min(255, 16 * std::abs(a.r - b.r)), std::min(255, 16 * std::abs(a.g - b.g)),
                         std::min(255, 16 * std::abs(a.b - b.b))};
            diff.pixels[static_cast<size_t>(y) * kW + x] = d;
            if (!Near(a, b, tolerance)) {
                if (!mismatches++) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    if (!mismatches)
        return;
    const std::string folder = std::string(KOLVAR_BINARY_DIR) + "/comparison-failures";
    mkdir(folder.c_str(), 0755);
    const std::string stem = folder + "/" + name;
    WritePPM(stem + "-software.ppm", software);
    WritePPM(stem + "-screen.ppm", screen);
    WritePPM(stem + "-diff.ppm", diff);
    ADD_FAILURE() << name << ": " << mismatches << " pixels differ by more than " << tolerance
                  << "; first at (" << firstX << ", " << firstY << "): software "
                  << software.At(firstX, firstY) << ", screen " << screen.At(firstX, firstY)
                  << "; frames in " << stem << "-*.ppm";
}

CKolvarRect R(int l, int t, int r, int b)
{
    CKolvarRect rect;
    rect.Set(l, t, r, b);
    return rect;
}

// An opaque pattern in which every pixel of a 64 × 32 image differs from its neighbours.
uint32_t Pattern(int x, int y)
{
    return 0xFF000000u | uint32_t(x * 4 + 2) << 16 | uint32_t(y * 8 + 3) << 8 |
           uint32_t((x * 7 + y * 13) & 0xFF);
}

class ScreenComparison : public GlesScreenTest {
protected:
    void TearDown() override
    {
        for (CKolvarSurface* s : m_owned) {
            s->Release();
            delete s;
        }
        m_owned.clear();
        GlesScreenTest::TearDown();
    }

    CKolvarSurface* NewSurface(int w, int h, int format, int flags = 0)
    {
        CKolvarSurface* s = CKolvarSurface::New();
        m_owned.push_back(s);
        CKolvarSurfaceDesc desc(w, h, format, flags);
        EXPECT_EQ(s->Create(&m_palette, &desc), KE_OK);
        return s;
    }

    // A source image with its texture in the surface's default layout.
    CKolvarSurface* NewSource(int format, int w, int h,
                              const std::function<uint32_t(int, int)>& colour, int mipmaps = 0)
    {
        CKolvarSurface* s = NewSurface(w, h, format);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                s->SetPixel(x, y, colour(x, y));
        EXPECT_EQ(s->CreateDefaultTexture(mipmaps), KE_OK);
        return s;
    }

    // Runs the scene on a software surface of the format and on the screen, each with sources of
    // its own made by the scene, and compares the frames.
    void Compare(const std::string& name, int format, int tolerance,
                 const std::function<void(IKolvarGraphicsContext&, int)>& scene)
    {
        SCOPED_TRACE(name);
        CKolvarSurface* software = NewSurface(kW, kH, format);
        scene(*software, format);
        const CFrame softwareFrame = ReadSoftware(*software);
        m_screen.SetClipRect(nullptr);
        scene(m_screen, format);
        ExpectFramesMatch(name, softwareFrame, ReadScreen(), tolerance);
    }

    CFakePaletteProvider m_palette;
    std::vector<CKolvarSurface*> m_owned;
};

#define EXPECT_OK(call) EXPECT_EQ((call), KE_OK) << #call

const int kFormats[] = {KE_PIXELFORMAT_RGBA8888, KE_PIXELFORMAT_ARGB8888, KE_PIXELFORMAT_RGB565};

std::string Named(const char* scene, int format)
{
    return std::string(scene) + "-format" + std::to_string(format);
}

} // namespace

TEST_F(ScreenComparison, OpaqueFillsAreExact)
{
    for (int format : kFormats)
        Compare(Named("fills", format), format, 0, [&](IKolvarGraphicsContext& t, int f) {
            EXPECT_OK(t.FillRect(Col(f, 0xFF203040), nullptr));
            const CKolvarRect rects[] = {R(-20, -20, 100, 60), R(700, 400, 900, 600),
                                         R(300, 200, 301, 201), R(-5, 300, 805, 310),
                                         R(10, 10, 10, 50)};
            uint32_t colour = 0xFFC08040;
            for (const CKolvarRect& r : rects) {
                EXPECT_OK(t.FillRect(Col(f, colour), &r));
                colour += 0x00103050;
            }
        });
}

TEST_F(ScreenComparison, ClippedMirroredAndSourceRectDrawsAreExact)
{
    for (int format : kFormats)
        Compare(Named("images", format), format, 0, [&](IKolvarGraphicsContext& t, int f) {
            CKolvarSurface* src = NewSource(f, 64, 32, Pattern);
            EXPECT_OK(t.FillRect(Col(f, 0xFF203040), nullptr));
            const CKolvarRect part = R(8, 4, 40, 28);
            struct Draw {
                int x, y;
                const CKolvarRect* rect;
                uint32_t flags;
            } const draws[] = {
                {-10, -5, nullptr, 0},
                {780, 460, nullptr, 0},
                {-70, 10, nullptr, 0},  // wholly outside
                {100, 100, &part, 0},
                {200, 50, nullptr, KE_BLT_MIRROR_X},
                {300, 50, nullptr, KE_BLT_MIRROR_Y},
                {400, 50, nullptr, KE_BLT_MIRROR_X | KE_BLT_MIRROR_Y},
                {-10, 200, nullptr, KE_BLT_MIRROR_X},
                {100, -20, nullptr, KE_BLT_MIRROR_Y},
                {790, 300, &part, KE_BLT_MIRROR_X},
                {500, 470, &part, KE_BLT_MIRROR_Y},
                {0, 0, nullptr, 0},
                {736, 448, nullptr, 0},  // touching the bottom-right corner
            };
            for (const Draw& d : draws)
                EXPECT_OK(t.DrawImage(d.x, d.y, src, d.rect, d.flags));
        });
}

TEST_F(ScreenComparison, EvenSizeCentringAndOneToOneStretchAreExact)
{
    for (int format : kFormats)
        Compare(Named("centre-stretch", format), format, 0, [&](IKolvarGraphicsContext& t, int f) {
            CKolvarSurface* src = NewSource(f, 64, 32, Pattern);
            EXPECT_OK(t.FillRect(Col(f, 0xFF203040), nullptr));
            EXPECT_OK(t.DrawImage(5, 5, src, nullptr, KE_BLT_CENTER_X | KE_BLT_CENTER_Y));
            EXPECT_OK(t.DrawImage(5, 10, src, nullptr, KE_BLT_CENTER_X));
            EXPECT_OK(t.DrawImage(10, 5, src, nullptr, KE_BLT_CENTER_Y));
            const CKolvarRect part = R(10, 6, 30, 26);
            EXPECT_OK(t.DrawImage(0, 400, src, &part, KE_BLT_CENTER_X));
            const CKolvarRect dest = R(50, 300, 114, 332);
            EXPECT_OK(t.DrawImageStretched(&dest, src, nullptr, 0));
            const CKolvarRect small = R(200, 300, 220, 320);
            EXPECT_OK(t.DrawImageStretched(&small, src, &part, 0));
            const CKolvarRect edge = R(-16, 440, 48, 472);
            EXPECT_OK(t.DrawImageStretched(&edge, src, nullptr, 0));
        });
}

TEST_F(ScreenComparison, AlphaZeroAndOpaqueAreExact)
{
    // Premultiplied: alpha 0 carries no colour.
    const auto holes = [](int x, int y) {
        return ((x / 8 + y / 8) & 1) ? 0u : Pattern(x, y);
    };
    for (int format : {KE_PIXELFORMAT_RGBA8888, KE_PIXELFORMAT_ARGB8888})
        Compare(Named("alpha-0-255", format), format, 0, [&](IKolvarGraphicsContext& t, int f) {
            CKolvarSurface* src = NewSource(f, 64, 32, holes);
            EXPECT_OK(t.FillRect(0xFF203040, nullptr));
            const CKolvarRect band = R(0, 100, 800, 140);
            EXPECT_OK(t.FillRect(0xFFE0C0A0, &band));
            EXPECT_OK(t.DrawImage(100, 104, src, nullptr, KE_BLT_ALPHA));
            EXPECT_OK(t.DrawImage(-20, 90, src, nullptr, KE_BLT_ALPHA | KE_BLT_MIRROR_X));
            EXPECT_OK(t.DrawImage(700, 120, src, nullptr, KE_BLT_ALPHA | KE_BLT_MIRROR_Y));
        });
}

TEST_F(ScreenComparison, TextureFollowsSoftwareChanges)
{
    for (int format : kFormats)
        Compare(Named("follows", format), format, 0, [&](IKolvarGraphicsContext& t, int f) {
            CKolvarSurface* src = NewSource(f, 64, 32, Pattern);
            EXPECT_OK(t.FillRect(Col(f, 0xFF203040), nullptr));
            EXPECT_OK(t.DrawImage(10, 10, src, nullptr, 0));
            const CKolvarRect inner = R(8, 8, 40, 24);
            EXPECT_OK(src->FillRect(Col(f, 0xFF30D0F0), &inner));
            EXPECT_OK(t.DrawImage(110, 10, src, nullptr, 0));
            src->SetPixel(0, 0, 0xFFFFFFFF);
            src->SetPixel(63, 31, Col(f, 0xFF102030));
            EXPECT_OK(t.DrawImage(210, 10, src, nullptr, 0));
            CKolvarSurfaceDesc desc;
            uint8_t* pixels = src->Lock(&desc, 0);
            for (int x = 0; x < 64 * desc.bytesPerPixel; ++x)
                pixels[5 * desc.pitch + x] = 0x88;
            src->Unlock();
            EXPECT_OK(t.DrawImage(310, 10, src, nullptr, 0));
            CKolvarSurface* other = NewSource(f, 64, 32, [](int x, int y) {
                return 0xFF000000u | uint32_t(y * 8) << 16 | uint32_t(x * 4);
            });
            const CKolvarRect part = R(0, 0, 20, 10);
            EXPECT_OK(src->DrawImage(30, 15, other, &part, 0));
            EXPECT_OK(t.DrawImage(410, 10, src, nullptr, 0));
        });
}

// The screen samples the mip level whose texels are 4 × 4 pixels of the original: level 2 of the
// chain, which the software side builds with the same smooth stretches and draws 1:1.
TEST_F(ScreenComparison, MipmappedSurfaceAtQuarterSizeIsLevelTwo)
{
    const auto noise = [](int x, int y) {
        return 0xFF000000u | uint32_t((x * 37 + y * 11) & 0xFF) << 16 |
               uint32_t((x * x + y * 5) & 0xFF) << 8 | uint32_t((x * y * 3) & 0xFF);
    };
    CKolvarSurface* software = NewSurface(kW, kH, KE_PIXELFORMAT_RGBA8888);
    EXPECT_OK(software->FillRect(0xFF203040, nullptr));
    CKolvarSurface* level0 = NewSource(KE_PIXELFORMAT_RGBA8888, 64, 64, noise);
    CKolvarSurface* level1 = NewSurface(32, 32, KE_PIXELFORMAT_RGBA8888);
    CKolvarSurface* level2 = NewSurface(16, 16, KE_PIXELFORMAT_RGBA8888);
    EXPECT_OK(level1->DrawImageStretched(nullptr, level0, nullptr, KE_BLT_SMOOTH));
    EXPECT_OK(level2->DrawImageStretched(nullptr, level1, nullptr, KE_BLT_SMOOTH));
    EXPECT_OK(software->DrawImage(100, 100, level2, nullptr, 0));

    CKolvarSurface* mipmapped = NewSource(KE_PIXELFORMAT_RGBA8888, 64, 64, noise, 1);
    ASSERT_EQ(mipmapped->IsMipmapped(), 1);
    EXPECT_OK(m_screen.FillRect(0xFF203040, nullptr));
    const CKolvarRect dest = R(100, 100, 116, 116);
    EXPECT_OK(m_screen.DrawImageStretched(&dest, mipmapped, nullptr, 0));
    ExpectFramesMatch("mip-level-2", ReadSoftware(*software), ReadScreen(), 0);
}

TEST_F(ScreenComparison, PartialAlphaDarkenGradientsAndTintsAreClose)
{
    const auto translucent = [](int x, int y) {
        // Premultiplied colour under alpha 64, 128 or 192.
        const uint32_t a = 64u * (1 + (x / 22) % 3);
        const uint32_t r = (x * 4 + 2) * a / 255, g = (y * 8 + 3) * a / 255, b = 90 * a / 255;
        return a << 24 | r << 16 | g << 8 | b;
    };
    for (int format : {KE_PIXELFORMAT_RGBA8888, KE_PIXELFORMAT_ARGB8888})
        Compare(Named("close", format), format, 2, [&](IKolvarGraphicsContext& t, int f) {
            CKolvarSurface* glass = NewSource(f, 64, 32, translucent);
            CKolvarSurface* src = NewSource(f, 64, 32, Pattern);
            EXPECT_OK(t.FillRect(0xFF203040, nullptr));
            const CKolvarRect panel = R(0, 0, 800, 100);
            EXPECT_OK(t.FillRect(0xFFC8A064, &panel));
            EXPECT_OK(t.DrawImage(20, 20, glass, nullptr, KE_BLT_ALPHA));
            EXPECT_OK(t.DrawImage(120, 50, glass, nullptr, KE_BLT_ALPHA | KE_BLT_MIRROR_Y));
            // The software stretch scales every source channel by 255/256, even at alpha 255.
            const CKolvarRect glassDest = R(200, 20, 264, 52);
            EXPECT_OK(t.DrawImageStretched(&glassDest, glass, nullptr, KE_BLT_ALPHA));
            // Darkening: channels up to 200, where the software's 255/256 scale stays within 2.
            const CKolvarRect dark1 = R(300, 10, 400, 90), dark2 = R(420, 10, 520, 90);
            EXPECT_OK(t.DarkenRect(&dark1, 0.5f));
            EXPECT_OK(t.DarkenRect(&dark2, 0.75f));
            // Two-colour gradients, wide enough that half a pixel's step stays below 1.
            const CKolvarRect across = R(0, 120, 400, 200), down = R(420, 120, 800, 400);
            EXPECT_OK(t.FillGradient(0xFF000000, 0xFFC8A064, 0xFFC8A064, 0xFF000000, &across));
            EXPECT_OK(t.FillGradient(0xFF4080C0, 0xFF4080C0, 0xFFC08040, 0xFFC08040, &down));
            // Opaque tints of an opaque image.
            EXPECT_OK(t.DrawImageTinted(20, 220, src, nullptr, 0xFFFF8040, 0));
            EXPECT_OK(t.DrawImageTinted(120, 220, src, nullptr, 0xFF80FFFF, KE_BLT_MIRROR_X));
            const CKolvarRect tintDest = R(220, 220, 284, 252);
            EXPECT_OK(t.DrawImageStretchedTinted(&tintDest, src, nullptr, 0xFFC0C0FF, 0));
        });
}

TEST_F(ScreenComparison, SpriteSheetFramesAreExact)
{
    for (int format : kFormats)
        Compare(Named("frames", format), format, 0, [&](IKolvarGraphicsContext& t, int f) {
            CKolvarSurface* sheet = NewSource(f, 64, 32, Pattern);
            sheet->SetFrameSize(16, 16);
            EXPECT_OK(t.FillRect(Col(f, 0xFF203040), nullptr));
            for (int n = 0; n < 9; ++n) {
                CKolvarRect frame;
                // Frame 8 lies outside the 4 × 2 grid: the whole sheet.
                sheet->GetFrameRect(n, &frame);
                EXPECT_OK(t.DrawImage(20 + n * 70, 40 - n * 10, sheet, &frame,
                                      n & 1 ? uint32_t(KE_BLT_MIRROR_X) : 0u));
                const CKolvarRect dest = R(20 + n * 70, 200, 20 + n * 70 + frame.right - frame.left,
                                           200 + frame.bottom - frame.top);
                EXPECT_OK(t.DrawImageStretched(&dest, sheet, &frame, 0));
            }
        });
}

// Operations that differ by design, each side against its own formula.
TEST_F(ScreenComparison, BlendFlagAveragesInSoftwareAndMultipliesOnScreen)
{
    const uint32_t background = 0xFFC8A064;
    CKolvarSurface* software = NewSurface(kW, kH, KE_PIXELFORMAT_RGBA8888);
    CKolvarSurface* src = NewSource(KE_PIXELFORMAT_RGBA8888, 64, 32, Pattern);
    EXPECT_OK(software->FillRect(background, nullptr));
    EXPECT_OK(software->DrawImage(10, 10, src, nullptr, KE_BLT_BLEND));
    EXPECT_OK(m_screen.FillRect(background, nullptr));
    EXPECT_OK(m_screen.DrawImage(10, 10, src, nullptr, KE_BLT_BLEND));
    const CFrame sw = ReadSoftware(*software), gl = ReadScreen();
    const int bg[3] = {0xC8, 0xA0, 0x64};
    for (int y = 0; y < 32; y += 3)
        for (int x = 0; x < 64; x += 5) {
            const uint32_t p = Pattern(x, y);
            const int s[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
            const CRGB average{(s[0] >> 1) + (bg[0] >> 1), (s[1] >> 1) + (bg[1] >> 1),
                               (s[2] >> 1) + (bg[2] >> 1)};
            const CRGB product{s[0] * bg[0] / 255, s[1] * bg[1] / 255, s[2] * bg[2] / 255};
            EXPECT_EQ(sw.At(10 + x, 10 + y), average) << x << ", " << y;
            EXPECT_TRUE(Near(gl.At(10 + x, 10 + y), product, 1))
                << x << ", " << y << ": " << gl.At(10 + x, 10 + y) << " vs " << product;
        }
}

TEST_F(ScreenComparison, ColourKeySkipsInSoftwareOnly)
{
    // Raw value 0 is the key of every surface.
    const auto keyed = [](int x, int y) { return x < 32 ? 0xFF000000u : Pattern(x, y); };
    CKolvarSurface* software = NewSurface(kW, kH, KE_PIXELFORMAT_ARGB8888);
    CKolvarSurface* src = NewSource(KE_PIXELFORMAT_ARGB8888, 64, 32, keyed);
    EXPECT_OK(software->FillRect(0xFF203040, nullptr));
    EXPECT_OK(software->DrawImage(10, 10, src, nullptr, KE_BLT_COLORKEY));
    EXPECT_OK(m_screen.FillRect(0xFF203040, nullptr));
    EXPECT_OK(m_screen.DrawImage(10, 10, src, nullptr, KE_BLT_COLORKEY));
    const CFrame sw = ReadSoftware(*software), gl = ReadScreen();
    EXPECT_EQ(sw.At(20, 20), (CRGB{0x20, 0x30, 0x40}));
    EXPECT_EQ(gl.At(20, 20), (CRGB{0, 0, 0}));
    const uint32_t p = Pattern(40, 10);
    const CRGB drawn{int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    EXPECT_EQ(sw.At(50, 20), drawn);
    EXPECT_EQ(gl.At(50, 20), drawn);
}

TEST_F(ScreenComparison, BlendRectMovesTowardsInSoftwareAndAddsOnScreen)
{
    const CKolvarRect area = R(10, 10, 60, 60);
    CKolvarSurface* software = NewSurface(kW, kH, KE_PIXELFORMAT_RGBA8888);
    EXPECT_OK(software->FillRect(0xFF406080, nullptr));
    EXPECT_OK(software->BlendRect(0x80FF0000, &area));
    EXPECT_OK(m_screen.FillRect(0xFF406080, nullptr));
    EXPECT_OK(m_screen.BlendRect(0x80FF0000, &area));
    const CFrame sw = ReadSoftware(*software), gl = ReadScreen();
    // c + (a × (C − c) >> 8) against c + C × a / 255.
    EXPECT_EQ(sw.At(30, 30), (CRGB{0x40 + (128 * (255 - 0x40) >> 8), 0x60 - (128 * 0x60 >> 8),
                                   0x80 - (128 * 0x80 >> 8)}));
    EXPECT_TRUE(Near(gl.At(30, 30), (CRGB{0x40 + 128, 0x60, 0x80}), 1)) << gl.At(30, 30);
    EXPECT_EQ(gl.At(70, 30), (CRGB{0x40, 0x60, 0x80}));
}

TEST_F(ScreenComparison, MagnifiedStretchIsNearestInSoftwareAndLinearOnScreen)
{
    const auto stripes = [](int x, int) { return (x & 1) ? 0xFFFFFFFFu : 0xFF000000u; };
    CKolvarSurface* software = NewSurface(kW, kH, KE_PIXELFORMAT_RGBA8888);
    CKolvarSurface* src = NewSource(KE_PIXELFORMAT_RGBA8888, 8, 8, stripes);
    const CKolvarRect dest = R(0, 0, 32, 32);
    EXPECT_OK(software->DrawImageStretched(&dest, src, nullptr, 0));
    EXPECT_OK(m_screen.DrawImageStretched(&dest, src, nullptr, 0));
    const CFrame sw = ReadSoftware(*software), gl = ReadScreen();
    // 4 × magnification: each source column covers four pixels in software; on screen the pixels
    // between two texel centres mix them: the centre of pixel 7 lies 3/8 of a texel past texel 1's
    // centre, that of pixel 8 5/8.
    for (int x = 4; x < 8; ++x)
        EXPECT_EQ(sw.At(x, 10), (CRGB{255, 255, 255}));
    EXPECT_EQ(sw.At(8, 10), (CRGB{0, 0, 0}));
    EXPECT_TRUE(Near(gl.At(7, 10), (CRGB{159, 159, 159}), 2)) << gl.At(7, 10);
    EXPECT_TRUE(Near(gl.At(8, 10), (CRGB{96, 96, 96}), 2)) << gl.At(8, 10);
}

TEST_F(ScreenComparison, LinesCoverTheirRowsInSoftware)
{
    CKolvarSurface* software = NewSurface(kW, kH, KE_PIXELFORMAT_RGBA8888);
    EXPECT_OK(software->FillRect(0xFF000000, nullptr));
    EXPECT_OK(software->DrawLine(0, 5, 10, 5, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_OK(m_screen.FillRect(0xFF000000, nullptr));
    EXPECT_OK(m_screen.DrawLine(0, 5, 10, 5, 0xFFFFFFFF, 0xFFFFFFFF));
    const CFrame sw = ReadSoftware(*software), gl = ReadScreen();
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(sw.At(x, 5), (CRGB{255, 255, 255})) << x;
    EXPECT_EQ(sw.At(10, 5), (CRGB{0, 0, 0}));
    // GL rasterises the segment by its diamond rule: the pixels strictly inside are lit.
    for (int x = 1; x < 9; ++x) {
        const CRGB above = gl.At(x, 4), on = gl.At(x, 5);
        EXPECT_TRUE(on == (CRGB{255, 255, 255}) || above == (CRGB{255, 255, 255})) << x;
    }
}

// The two rotated draws take different arguments by design. On the screen, a turn of 0 at the
// longer side's own size is the plain 1:1 draw, and a quarter turn about the screen's centre stands
// the image up; the software draw samples the square of side 2 × size around its centre from the
// source's middle, the source's width spanning size × 10 / 7 pixels.
TEST_F(ScreenComparison, RotatedDrawsByTheirOwnGeometry)
{
    CKolvarSurface* src = NewSource(KE_PIXELFORMAT_RGBA8888, 64, 32, Pattern);
    EXPECT_OK(m_screen.FillRect(0xFF203040, nullptr));
    EXPECT_OK(m_screen.DrawImage(10, 10, src, nullptr, 0));
    const CFrame plain = ReadScreen();
    EXPECT_OK(m_screen.FillRect(0xFF203040, nullptr));
    EXPECT_OK(m_screen.DrawImageRotated(10, 10, src, 0.0f, 64, 0));
    ExpectFramesMatch("rotated-0", plain, ReadScreen(), 0);

    const CKolvarRect dest = R(10, 10, 74, 42);
    EXPECT_OK(m_screen.FillRect(0xFF203040, nullptr));
    EXPECT_OK(m_screen.DrawImageRotatedTinted(&dest, src, nullptr, 0.0f, 0xFFFFFFFF, 0));
    ExpectFramesMatch("rotated-tinted-0", plain, ReadScreen(), 0);

    EXPECT_OK(m_screen.FillRect(0xFF203040, nullptr));
    EXPECT_OK(m_screen.DrawImageRotated(0, 0, src, float(M_PI / 2), 64, KE_BLT_CENTER_X | KE_BLT_CENTER_Y));
    const CFrame turned = ReadScreen();
    const CRGB background{0x20, 0x30, 0x40};
    // 32 wide and 64 high about (400, 240).
    EXPECT_FALSE(turned.At(385, 210) == background);
    EXPECT_FALSE(turned.At(414, 270) == background);
    EXPECT_EQ(turned.At(380, 240), background);
    EXPECT_EQ(turned.At(420, 240), background);
    EXPECT_EQ(turned.At(400, 204), background);
    EXPECT_EQ(turned.At(400, 276), background);
    // Counter-clockwise: the image's top-left corner goes to the bottom-left.
    const uint32_t corner = Pattern(0, 0);
    EXPECT_TRUE(Near(turned.At(384, 271), (CRGB{int(corner >> 16 & 0xFF), int(corner >> 8 & 0xFF),
                                              int(corner & 0xFF)}), 2))
        << turned.At(384, 271);

    CKolvarSurface* software = NewSurface(kW, kH, KE_PIXELFORMAT_RGBA8888);
    EXPECT_OK(software->FillRect(0xFF203040, nullptr));
    EXPECT_OK(software->DrawImageRotated(100, 100, src, 0.0f, 28, 0));
    const CFrame sw = ReadSoftware(*software);
    // size 28: the width spans 40 pixels, u = 64 × 65535 / 40 per pixel, around the source's middle
    // (32, 16).
    const int64_t u = 64 * 65535 / 40;
    for (int dy = -28; dy < 28; dy += 9)
        for (int dx = -28; dx < 28; dx += 7) {
            const int sx = 32 + static_cast<int>((dx * u) >> 16);
            const int sy = 16 + static_cast<int>((dy * u) >> 16);
            CRGB expected = background;
            if (sx >= 0 && sx < 64 && sy >= 0 && sy < 32) {
                const uint32_t p = Pattern(sx, sy);
                expected = CRGB{int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
            }
            EXPECT_EQ(sw.At(100 + dx, 100 + dy), expected) << dx << ", " << dy;
        }
}

// What reaches the window after Present is what GL read back before it.
TEST_F(ScreenComparison, PresentedWindowEqualsTheReadBack)
{
    CKolvarSurface* src = NewSource(KE_PIXELFORMAT_RGBA8888, 64, 32, Pattern);
    Display* display = m_window.m_display;
    CFrame drawn, grabbed;
    int mismatches = -1;
    // Other test processes share the display: a window of theirs over this one when the frame is
    // presented takes those pixels, and nothing paints them again. Raise, present and grab again
    // until a grab is whole.
    for (int attempt = 0; attempt < 50 && mismatches; ++attempt) {
        if (attempt)
            usleep(50000);
        XRaiseWindow(display, m_window.m_window);
        XSync(display, 0);
        EXPECT_OK(m_screen.FillRect(0xFF203040, nullptr));
        const CKolvarRect band = R(0, 200, 800, 260);
        EXPECT_OK(m_screen.FillGradient(0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFFFF0000, &band));
        for (int i = 0; i < 10; ++i)
            EXPECT_OK(m_screen.DrawImage(i * 75 - 10, i * 40, src, nullptr,
                                         i & 1 ? uint32_t(KE_BLT_MIRROR_X) : 0u));
        drawn = ReadScreen();
        m_screen.Present();
        glFinish();
        XSync(display, 0);
        XImage* image = XGetImage(display, m_window.m_window, 0, 0, kW, kH, AllPlanes, ZPixmap);
        if (!image)
            continue;
        grabbed.pixels.assign(static_cast<size_t>(kW) * kH, CRGB{0, 0, 0});
        mismatches = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                const CRGB c{int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
                grabbed.pixels[static_cast<size_t>(y) * kW + x] = c;
                if (!(c == drawn.At(x, y)))
                    ++mismatches;
            }
        XDestroyImage(image);
    }
    ExpectFramesMatch("presented", drawn, grabbed, 0);
}
