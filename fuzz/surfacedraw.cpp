// Drives the software surface's fills, gradients, blends, darkening, lines, radial gradients and
// straight, stretched, tinted and rotated image draws with random surfaces, rectangles, points,
// colours and flags, and checks that the draws that honour the clip rectangle leave every pixel
// outside it alone, and that a surface drawn onto itself ends as a draw from a copy of it would leave
// it. AddressSanitizer checks every access stays inside the buffers.
//
// The suite runs it briefly; a longer manual run of well over 10^5 operations (new inputs go to the
// scratch folder, the first one named):
//   mkdir -p /tmp/sd && fuzz_surfacedraw -runs=5000 -max_len=1024 /tmp/sd fuzz/corpus/surfacedraw
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzPalette.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"

namespace {

// Hands out the input as coordinates, unit values and rectangles. Reads beyond the end give 0, so
// an operation begun on the last byte still gets all its arguments. The input is borrowed, not
// copied.
class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t U16() { return uint16_t(U8() | U8() << 8); }
    uint32_t U32() { return uint32_t(U16()) | uint32_t(U16()) << 16; }
    // Mostly coordinates near the surface, now and then extreme ones.
    int Coord()
    {
        static const int extreme[] = {INT_MIN, INT_MAX, -32768, 32768, -40000, 70000, -1, 0};
        const uint8_t kind = U8();
        // Signed bytes from -128 to 127 suit surfaces of at most 48 pixels a side: many draws
        // overlap an edge and many miss entirely. Kinds 220 to 255 reach each table entry, for
        // example 220 % 8 = 4 gives -40000.
        if (kind < 220)
            return static_cast<int8_t>(U8());
        return extreme[kind % 8];
    }
    float Unit()
    {
        static const float odd[] = {-1.0f, 0.0f, 1.0f, 2.0f, 1e30f, -1e30f, 0.5f, 1e-30f};
        const uint8_t kind = U8();
        // A signed byte over 64 spans -2 to just under 2, so unit coordinates fall inside the
        // surface and on both sides of it; a byte of 32 gives 0.5.
        if (kind < 230)
            return static_cast<float>(static_cast<int8_t>(U8())) / 64.0f;
        if (kind < 250)
            return odd[kind % 8];
        // The last six kinds take any bit pattern, NaN and infinities among them.
        uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // The corners are not sorted or limited, so draws must cope with reversed, empty and far-off
    // rectangles.
    CKolvarRect Rect()
    {
        CKolvarRect r;
        r.Set(Coord(), Coord(), Coord(), Coord());
        return r;
    }
    CKolvarRectF RectF()
    {
        CKolvarRectF r;
        r.left = Unit();
        r.top = Unit();
        r.right = Unit();
        r.bottom = Unit();
        return r;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// The statuses a draw may answer with. Refusals count as good answers because steps often run on
// surfaces that were never created or have been released; any other status, running out of memory
// included, ends the run.
bool Ok(int status)
{
    return status == KE_OK || status == KE_NOT_READY || status == KE_UNSUPPORTED ||
           status == KE_BAD_ARGUMENT;
}

// The pixels and alpha plane outside the clip rectangle, to compare before and after a clipped draw.
std::vector<uint8_t> OutsideClip(CKolvarSurface& s)
{
    // A surface without pixels gives an empty list before and after, so the comparison still
    // holds. Row padding is not collected, so changes there go unnoticed.
    std::vector<uint8_t> out;
    if (!s.GetPixels())
        return out;
    const CKolvarRect& c = s.GetClipRect();
    const int bpp = s.GetBytesPerPixel();
    for (int y = 0; y < s.GetHeight(); ++y)
        for (int x = 0; x < s.GetWidth(); ++x) {
            // The right and bottom edges lie outside the clip: with a width of 4 and a clip from 1
            // to 3, columns 0 and 3 are kept.
            if (x >= c.left && x < c.right && y >= c.top && y < c.bottom)
                continue;
            const uint8_t* p = s.GetPixels() + y * s.GetPitch() + x * bpp;
            out.insert(out.end(), p, p + bpp);
            if (s.GetAlphaPlane())
                out.push_back(s.GetAlphaPlane()[y * s.GetWidth() + x]);
        }
    return out;
}

// A copy of the surface's pixels, alpha plane, clip and key.
void CopySurface(CKolvarSurface& from, CKolvarSurface& to, IKolvarPaletteProvider* palette)
{
    CKolvarSurfaceDesc desc(from.GetWidth(), from.GetHeight(), from.GetPixelFormat());
    Check(to.Create(palette, &desc) == KE_OK);
    // The heights are equal, so equal buffer sizes mean equal row layout, and one memcpy can carry
    // the whole buffer. This relies on the source having been made by Create too, as surfaces in
    // this target are.
    Check(to.GetBufferSize() == from.GetBufferSize());
    std::memcpy(to.GetPixels(), from.GetPixels(), size_t(from.GetBufferSize()));
    if (from.GetAlphaPlane()) {
        Check(to.CreateAlphaPlane() == KE_OK);
        std::memcpy(to.GetAlphaPlane(), from.GetAlphaPlane(), size_t(from.GetWidth()) * size_t(from.GetHeight()));
    }
    // The clip and key are carried over because they shape the result of a draw; without them the
    // expected surface could differ for no fault of the draw.
    const CKolvarRect clip = from.GetClipRect();
    to.SetClipRect(&clip);
    to.SetColorKey(from.GetColorKey());
}

// Both surfaces must have the same size and format, and b needs an alpha plane if a has one;
// surfaces made by CopySurface from one original meet this. Row padding is compared as well.
bool SamePixels(CKolvarSurface& a, CKolvarSurface& b)
{
    if (std::memcmp(a.GetPixels(), b.GetPixels(), size_t(a.GetBufferSize())) != 0)
        return false;
    return !a.GetAlphaPlane() ||
           std::memcmp(a.GetAlphaPlane(), b.GetAlphaPlane(), size_t(a.GetWidth()) * size_t(a.GetHeight())) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CReader in(data, size);
    CFuzzPalette palette;
    CKolvarSurface surfaces[2];
    int steps = 0;
    // Ends after at most 299 operations, however long the input is.
    while (in.More() && ++steps < 300) {
        const uint8_t op = in.U8();
        CKolvarSurface& s = surfaces[op >> 7];
        // An extra byte, read for each operation, decides whether the second surface is the other
        // one or s itself. An odd byte gives the other, an even byte gives s, which is how draws
        // of a surface onto itself arise.
        CKolvarSurface& other = surfaces[((op >> 7) ^ (in.U8() & 1))];
        // Op 200 works on surface 1 and runs case 13, since 200 % 17 is 13. A new case needs the
        // modulus raised with it.
        switch (op % 17) {
        case 0: {
            // Mostly the formats the draws support, sometimes any.
            const uint8_t f = in.U8();
            // 200 of the 256 byte values choose from the four listed formats; the rest spread over
            // 1 to 7, so 203 gives 1 + 0 = 1.
            const int format = f < 200 ? "\x01\x04\x06\x07"[f % 4] : 1 + f % 7;
            CKolvarSurfaceDesc desc(1 + in.U8() % 48, 1 + in.U8() % 48, format);
            // Sides run from 1 to 48 and the format is one Create knows, so nothing but success is
            // accepted.
            Check(s.Create(&palette, &desc) == KE_OK);
            std::memset(s.GetPixels(), in.U8(), size_t(s.GetBufferSize()));
            // One try in four adds an alpha plane, so draws meet surfaces with and without one in
            // all pairings.
            if ((in.U8() & 3) == 0 && s.CreateAlphaPlane() == KE_OK)
                std::memset(s.GetAlphaPlane(), in.U8(), size_t(s.GetWidth()) * size_t(s.GetHeight()));
            break;
        }
        case 1: {
            const CKolvarRect clip = in.Rect();
            s.SetClipRect(in.U8() & 1 ? &clip : nullptr);
            s.SetColorKey(in.U32());
            break;
        }
        case 2: {
            const CKolvarRect r = in.Rect();
            // No comparison around the clip here, nor for the gradients: for these fills only the
            // status is checked.
            Check(Ok(s.FillRect(in.U32(), in.U8() & 1 ? &r : nullptr)));
            break;
        }
        case 3: {
            const CKolvarRect r = in.Rect();
            const uint32_t a = in.U32(), b = in.U32(), c = in.U32(), d = in.U32();
            Check(Ok(s.FillGradient(a, b, c, d, in.U8() & 1 ? &r : nullptr)));
            break;
        }
        case 4: {
            const CKolvarRect r = in.Rect();
            // Taken after the arguments that precede it and before the draw; both snapshots use
            // the clip in force at the time, so a draw that changed the clip could fail the
            // comparison too.
            const std::vector<uint8_t> before = OutsideClip(s);
            Check(Ok(s.BlendRect(in.U32(), in.U8() & 1 ? &r : nullptr)));
            Check(OutsideClip(s) == before);
            break;
        }
        case 5: {
            const CKolvarRect r = in.Rect();
            const std::vector<uint8_t> before = OutsideClip(s);
            Check(Ok(s.DarkenRect(in.U8() & 1 ? &r : nullptr, in.Unit())));
            Check(OutsideClip(s) == before);
            break;
        }
        case 6: {
            const int x0 = in.Coord(), y0 = in.Coord(), x1 = in.Coord(), y1 = in.Coord();
            // Half the lines have the same colour at both ends, so plain lines are tried as often
            // as blended ones.
            const uint32_t c0 = in.U32(), c1 = in.U8() & 1 ? c0 : in.U32();
            const std::vector<uint8_t> before = OutsideClip(s);
            Check(Ok(s.DrawLine(x0, y0, x1, y1, c0, c1)));
            Check(OutsideClip(s) == before);
            break;
        }
        case 7: {
            const CKolvarRect r = in.Rect();
            Check(Ok(s.FillRadialGradient(in.U32(), in.U32(), in.Unit(), in.U8() & 1 ? &r : nullptr)));
            break;
        }
        // Two case numbers share this body, which gives the plain image draw twice the weight of
        // most other operations.
        case 8:
        case 9: {
            const int x = in.Coord(), y = in.Coord();
            const CKolvarRect r = in.Rect();
            const bool whole = in.U8() & 1;
            // The mask keeps bits 0 to 10 except bit 6 (0x40).
            uint32_t flags = in.U16() & 0x7BF;
            // Random flags seldom leave just a few set, so half the draws are cut down to these
            // four.
            if (in.U8() & 1)
                flags &= KE_BLT_ALPHA | KE_BLT_MIRROR_X | KE_BLT_MIRROR_Y | KE_BLT_COLORKEY;
            // A flagless draw of a whole image at 0, 0 onto a surface of the same size is not held
            // to the clip, so the check below must leave it out. If DrawImage changes when it
            // takes this path, this condition has to follow.
            const bool fastPath = x == 0 && y == 0 && whole && flags == 0 &&
                                  s.GetWidth() == other.GetWidth() && s.GetHeight() == other.GetHeight();
            const bool clipped = !(flags & KE_BLT_NOCLIP) && !fastPath;
            const std::vector<uint8_t> before = OutsideClip(s);
            // Onto itself: the same draw from an untouched copy is the answer.
            CKolvarSurface source, expected;
            // CopySurface needs pixels to copy, so an empty surface skips the comparison.
            const bool self = &s == &other && s.GetPixels();
            if (self) {
                // Both copies must be made before s is drawn on. One stays unchanged as the
                // source, the other receives the draw; s then reads and writes the same buffer and
                // has to end up equal, whatever order its rows and pixels are handled in.
                CopySurface(s, source, &palette);
                CopySurface(s, expected, &palette);
                expected.DrawImage(x, y, &source, whole ? nullptr : &r, flags);
            }
            const int status = s.DrawImage(x, y, &other, whole ? nullptr : &r, flags);
            Check(Ok(status));
            if (self) {
                Check(SamePixels(s, expected));
                source.Release();
                expected.Release();
            }
            // Unequal formats must be refused even when the rectangle or clip would leave nothing
            // to draw.
            if (s.GetPixels() && other.GetPixels() && s.GetPixelFormat() != other.GetPixelFormat())
                Check(status == KE_UNSUPPORTED);
            if (clipped)
                Check(OutsideClip(s) == before);
            break;
        }
        case 10: {
            const CKolvarRectF r = in.RectF();
            const uint32_t colour = in.U32();
            // The unit-coordinate forms of the fills. Gradient corners are derived from one colour
            // and its bitwise complement, so each channel runs between opposite values without
            // using more input.
            switch (in.U8() % 5) {
            case 0: Check(Ok(s.FillRectUnit(colour, in.U8() & 1 ? &r : nullptr))); break;
            case 1: Check(Ok(s.FillGradientUnit(colour, ~colour, colour, 0, &r))); break;
            case 2: Check(Ok(s.BlendRectUnit(colour, in.U8() & 1 ? &r : nullptr))); break;
            case 3: Check(Ok(s.DarkenRectUnit(&r, in.Unit()))); break;
            default: Check(Ok(s.FillRadialGradientUnit(colour, ~colour, in.Unit(), &r))); break;
            }
            break;
        }
        case 11: {
            CKolvarVector2 a, b;
            a.x = in.Unit();
            a.y = in.Unit();
            b.x = in.Unit();
            b.y = in.Unit();
            Check(Ok(s.DrawLineUnit(a, b, in.U32(), in.U32())));
            const CKolvarRectF r = in.RectF();
            // Point a serves again, now as the image's position. Only the status is checked, for
            // the line and the image alike.
            Check(Ok(s.DrawImageUnit(a, &other, in.U8() & 1 ? &r : nullptr, in.U16() & 0x7BF)));
            break;
        }
        case 12:
            s.Release();
            break;
        case 14: {
            // Stretched, plain or tinted, now and then smooth.
            const CKolvarRect d = in.Rect(), r = in.Rect();
            // Only the source rectangle can be left out; the destination is passed each time and
            // may be reversed or far outside the surface.
            const bool whole = in.U8() & 1;
            const uint32_t flags = in.U16() & 0x7BF;
            const uint32_t colour = in.U32();
            const bool tinted = in.U8() & 1;
            const std::vector<uint8_t> before = OutsideClip(s);
            const int status = tinted ? s.DrawImageStretchedTinted(&d, &other, whole ? nullptr : &r, colour, flags)
                                      : s.DrawImageStretched(&d, &other, whole ? nullptr : &r, flags);
            Check(Ok(status));
            // Drawing onto itself is left out of the clip comparison here, and in the tinted and
            // rotated draws below; those runs check the status and the memory accesses.
            if (!(flags & KE_BLT_NOCLIP) && &s != &other)
                Check(OutsideClip(s) == before);
            break;
        }
        case 15: {
            const int x = in.Coord(), y = in.Coord();
            const CKolvarRect r = in.Rect();
            const bool whole = in.U8() & 1;
            const uint32_t flags = in.U16() & 0x7BF;
            const std::vector<uint8_t> before = OutsideClip(s);
            Check(Ok(s.DrawImageTinted(x, y, &other, whole ? nullptr : &r, in.U32(), flags)));
            if (!(flags & KE_BLT_NOCLIP) && &s != &other)
                Check(OutsideClip(s) == before);
            break;
        }
        case 16: {
            const int x = in.Coord(), y = in.Coord();
            // Usual angles run from -16 to just under 16, and the odd unit values still bring in
            // huge ones and NaN.
            const float angle = in.Unit() * 8.0f;
            // Mostly 0 to 63, so zero is common; the other branch adds negative and extreme sides.
            const int side = in.U8() < 240 ? int(in.U8() % 64) : in.Coord();
            const uint32_t flags = in.U16() & 0x7BF;
            const std::vector<uint8_t> before = OutsideClip(s);
            Check(Ok(s.DrawImageRotated(x, y, &other, angle, side, flags)));
            if (!(flags & KE_BLT_NOCLIP) && &s != &other)
                Check(OutsideClip(s) == before);
            break;
        }
        case 13: {
            // A frame of a sprite grid as the source rectangle, as the widgets draw them.
            other.SetFrameSize(1 + in.U8() % 16, 1 + in.U8() % 16);
            CKolvarRect frame;
            // The index goes up to 255, while a surface of 48 by 48 with frames of 16 holds only
            // 9, so many indices lie beyond the last frame. The second surface may also have no
            // pixels at all.
            other.GetFrameRect(in.U8(), &frame);
            Check(Ok(s.DrawImage(in.Coord(), in.Coord(), &other, &frame, in.U16() & 0x7BF)));
            break;
        }
        }
    }
    surfaces[0].Release();
    surfaces[1].Release();
    return 0;
}
