// Drives software surfaces through random sequences of creation, pixel access, clipping, frames and
// clipped row copies, and checks that every clipped blit stays inside both buffers and the clip.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KolvarStatus.h"
#include "KolvarSurface.h"

namespace {

// Turns the raw input into the numbers each step asks for. It keeps a pointer into the input and
// copies nothing, so the data must outlive the reader. Once the bytes run out, reads go on giving
// 0 and the position stays put, so a step cut short by the end still completes.
class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t U16() { return uint16_t(U8() | U8() << 8); }
    uint32_t U32() { return uint32_t(U16()) | uint32_t(U16()) << 16; }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // Mostly small coordinates, now and then extreme ones.
    int Coord()
    {
        const uint8_t kind = U8();
        // The common branch doubles a signed byte, giving even values from -256 to 254: a byte of
        // 0xFF is -1 and yields -2. Kinds 200 to 255 take a full 32-bit value instead, so sums
        // with a width come near the ends of int.
        if (kind < 200)
            return static_cast<int8_t>(U8()) * 2;
        return I32();
    }
    // A side: small, or one of the sizes a hostile header would give.
    int Side()
    {
        static const int hostile[] = {0, -1, 8193, 40000, INT_MAX, INT_MIN, 8192};
        const uint8_t kind = U8();
        if (kind < 240)
            return U8() % 64;
        // Kinds 240 to 255 span more than seven consecutive values, so each entry can be picked:
        // 240 % 7 is 2 and gives 8193, 245 % 7 is 0 and gives 0.
        return hostile[kind % 7];
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

class CPalette : public IKolvarPaletteProvider {
public:
    CPalette()
    {
        // A grey ramp: entry 128 becomes 0x808080.
        for (uint32_t i = 0; i < 256; ++i)
            m_palette[i] = i * 0x010101u;
        // The cast keeps the low eight bits, so the table repeats every 256 entries; entry 300
        // holds 44.
        for (uint32_t i = 0; i < 4096; ++i)
            m_lookup[i] = static_cast<uint8_t>(i);
    }
    uint32_t* GetPalette() override { return m_palette; }
    uint8_t* GetPaletteLookup() override { return m_lookup; }
    int GetDisplayFormat() override { return m_format; }

    // Public because the creation step changes it between surfaces, to values from 0 to 8.
    int m_format = 7;

private:
    uint32_t m_palette[256];
    uint8_t m_lookup[4096];
};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// A random rectangle made to lie inside the surface, as a blit's source rectangle must.
CKolvarRect SourceRectInside(CReader& in, const CKolvarSurface& s)
{
    CKolvarRect r;
    const int w = s.GetWidth(), h = s.GetHeight();
    // The modulus is one more than the side, so the far edge itself can be chosen and the
    // rectangle may be empty. With a width of 10, a byte of 14 gives left 14 % 11 = 3; a next byte
    // of 20 gives right 3 + 20 % 8 = 7.
    const int l = w ? in.U8() % (w + 1) : 0, t = h ? in.U8() % (h + 1) : 0;
    const int r2 = l + (w - l ? in.U8() % (w - l + 1) : 0);
    const int b2 = t + (h - t ? in.U8() % (h - t + 1) : 0);
    r.Set(l, t, r2, b2);
    return r;
}

// Clips one blit between two surfaces, checks the answer against the clip and the source
// rectangle, then touches the very bytes a real blit would.
void ClippedCopy(CReader& in, CKolvarSurface& dest, CKolvarSurface& source)
{
    int x = in.Coord(), y = in.Coord();
    const uint32_t flags = in.U8() & (KE_BLT_MIRROR_X | KE_BLT_MIRROR_Y);
    const bool inside = in.U8() & 1;
    CKolvarRect src;
    if (inside)
        src = SourceRectInside(in, source);
    else
        src.Set(in.Coord(), in.Coord(), in.Coord(), in.Coord());
    CKolvarRect visible;
    const CKolvarRect& clip = dest.GetClipRect();
    // The call moves x and y to the visible part's place in the destination, which is why they are
    // tested against the clip below.
    const bool shown = CKolvarSurface::ClipBlit(x, y, clip, src, visible, flags);
    if (!shown) {
        // A refusal must come with an empty visible rectangle in at least one direction.
        Check(visible.Width() <= 0 || visible.Height() <= 0);
        return;
    }
    // Held in 64 bits so that x + w and y + h below cannot overflow int.
    const int64_t w = visible.Width(), h = visible.Height();
    Check(w > 0 && h > 0);
    Check(visible.left >= src.left && visible.right <= src.right);
    Check(visible.top >= src.top && visible.bottom <= src.bottom);
    Check(x >= clip.left && x + w <= clip.right && y >= clip.top && y + h <= clip.bottom);
    // A source rectangle that was not made to fit may lie outside the source's pixels, so it tests
    // the arithmetic only. Unequal formats are left out because one bytes-per-pixel value serves
    // both sides below.
    if (!inside || !dest.GetPixels() || !source.GetPixels() ||
        dest.GetPixelFormat() != source.GetPixelFormat())
        return;
    // Copy the rows as a blit would; AddressSanitizer checks every byte lies in both buffers.
    const int bpp = dest.GetBytesPerPixel();
    for (int64_t row = 0; row < h; ++row) {
        // With a vertical mirror the rows run from the bottom up: top 2 and bottom 5 give rows 4,
        // 3, 2. A horizontal mirror needs no case here, as it would touch the same bytes of each
        // row.
        const int64_t srcRow = (flags & KE_BLT_MIRROR_Y) ? visible.bottom - 1 - row : visible.top + row;
        uint8_t* d = dest.GetPixels() + (y + row) * dest.GetPitch() + int64_t(x) * bpp;
        const uint8_t* s = source.GetPixels() + srcRow * source.GetPitch() + visible.left * bpp;
        std::memmove(d, s, static_cast<size_t>(w * bpp));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CReader in(data, size);
    CPalette palette;
    CKolvarSurface surfaces[2];
    // Declared after the surfaces, so destroyed before them; the releases at the end of the
    // function are what keep a surface from outliving storage it borrows.
    std::vector<uint8_t> borrowed[2];
    int steps = 0;
    while (in.More() && ++steps < 200) {
        const uint8_t op = in.U8();
        // The top bit picks the surface and the remainder by 12 the operation: op 133 is surface 1
        // and operation 1.
        CKolvarSurface& s = surfaces[op >> 7];
        CKolvarSurface& other = surfaces[(op >> 7) ^ 1];
        switch (op % 12) {
        case 0: {
            palette.m_format = in.U8() % 9;
            CKolvarSurfaceDesc desc(in.Side(), in.Side(), in.U8() % 10, in.U8() & 0x38);
            const int status = s.Create(in.U8() & 1 ? &palette : nullptr, &desc);
            Check(status == KE_OK || status == KE_BAD_ARGUMENT || status == KE_UNSUPPORTED);
            // This also covers a failed Create on a surface that had pixels: none may be left.
            Check((status == KE_OK) == (s.GetPixels() != nullptr));
            if (status == KE_OK)
                Check(s.GetWidth() <= KE_SURFACE_MAX_SIDE && s.GetHeight() <= KE_SURFACE_MAX_SIDE &&
                      s.GetBufferSize() == s.GetPitch() * s.GetHeight());
            break;
        }
        case 1:
            s.SetPixel(in.Coord(), in.Coord(), in.U32());
            break;
        case 2: {
            const int x = in.Coord(), y = in.Coord();
            const uint32_t colour = s.GetPixel(x, y);
            Check(s.GetLockMode() == KE_LOCK_READ_ONLY);
            if (x < 0 || y < 0 || x >= s.GetWidth() || y >= s.GetHeight())
                Check(colour == 0);
            break;
        }
        case 3: {
            const int x = in.Coord(), y = in.Coord();
            const int status = s.SetRawPixel(x, y, in.U32());
            Check(status == KE_OK || status == KE_BAD_ARGUMENT);
            s.GetRawPixel(x, y);
            break;
        }
        case 4: {
            CKolvarRect clip;
            clip.Set(in.Coord(), in.Coord(), in.Coord(), in.Coord());
            s.SetClipRect(in.U8() & 1 ? &clip : nullptr);
            const CKolvarRect& c = s.GetClipRect();
            // Corners arrive in any order, so both edges are tested against both ends; a reversed
            // rectangle could otherwise pass with its left edge beyond the width.
            Check(c.left >= 0 && c.top >= 0 && c.right <= s.GetWidth() && c.bottom <= s.GetHeight() &&
                  c.right >= 0 && c.bottom >= 0 && c.left <= s.GetWidth() && c.top <= s.GetHeight());
            break;
        }
        case 5:
            ClippedCopy(in, s, other);
            break;
        case 6:
            // The plane is one byte per pixel with no row padding; filling it whole shows that it
            // is really that large.
            if (s.CreateAlphaPlane() == KE_OK)
                std::memset(s.GetAlphaPlane(), in.U8(), size_t(s.GetWidth()) * size_t(s.GetHeight()));
            break;
        case 7: {
            s.SetFrameSize(in.Coord(), in.Coord());
            CKolvarRect r;
            s.GetFrameRect(in.Coord(), &r);
            Check(r.left >= 0 && r.top >= 0 && r.right <= s.GetWidth() && r.bottom <= s.GetHeight());
            CKolvarRectF u;
            s.GetFrameRectUnit(in.Coord(), &u);
            break;
        }
        case 8: {
            CKolvarSurfaceDesc desc;
            uint8_t* pixels = s.Lock(&desc, in.U8() & 1);
            // Touches the last byte of the last row, padding included: a pitch of 16 and a height
            // of 4 give offset 63.
            if (pixels && desc.height > 0)
                pixels[size_t(desc.pitch) * size_t(desc.height - 1) + size_t(desc.pitch) - 1] ^= 1;
            s.Unlock();
            break;
        }
        case 9: {
            const int slot = op >> 7;
            const int w = in.U8() % 32 + 1, h = in.U8() % 32 + 1, format = in.U8() % 8 + 1;
            const int bpp = KE_BytesPerPixel(format);
            CKolvarSurfaceDesc desc(w, h, format);
            // A format without a byte size counts as one byte here, so the storage is never empty.
            // Up to 7 bytes of padding make the pitch differ from the row: 5 pixels of 2 bytes
            // plus 3 is 13.
            desc.pitch = w * (bpp ? bpp : 1) + in.U8() % 8;
            // The old buffer may still be borrowed: give up the surface before the storage goes.
            s.Release();
            borrowed[slot].assign(size_t(desc.pitch) * size_t(h), 0);
            const int status = s.AttachPixels(&palette, &desc, borrowed[slot].data());
            // The sides and pitch are valid by construction, so the format alone decides the
            // status.
            Check(status == (bpp ? KE_OK : KE_UNSUPPORTED));
            break;
        }
        case 10:
            s.Release();
            break;
        case 11: {
            uint32_t bits = in.U32();
            float f;
            // Copying the bits lets NaN, infinities and huge values through, which a plain
            // conversion to int could not represent. The results are not checked.
            std::memcpy(&f, &bits, sizeof f);
            s.ToPixelX(f);
            s.ToPixelY(f);
            s.ToUnitX(in.I32());
            break;
        }
        }
    }
    surfaces[0].Release();
    surfaces[1].Release();
    return 0;
}
