// Bitmap fonts: loading descriptions and pages, the code lookup, page textures, measuring,
// wrapping and colour tags. Drawing lives in KolvarBitmapFontDraw.cpp.
#include "KolvarBitmapFont.h"

#include <GLES2/gl2.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Kolvar3DProgram.h"
#include "KolvarDefaultFontData.h"
#include "KolvarFile.h"
#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarGraphicsProvider.h"
#include "KolvarMediaPack.h"
#include "KolvarPlatform.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"
#include "KolvarXML.h"

namespace {

// Turns a font description and its page images into what text drawing needs: a glyph table, a
// lookup for codes below 256, per-page coverage bytes, optional GL textures and ready-made quads.
// Loading runs in a fixed order: the description is parsed, pages are loaded, glyph rectangles are
// cut to the real page sizes, and quads are built from the cut rectangles. Steps that change
// glyphs, pages or textures take a new stamp, which is how batches holding an old layout notice
// the change. Measuring and wrapping walk the text unit by unit with the same glyph lookup, and
// hand text above Latin-1 to the Pango path when measuring. An owner calls Unload before
// destroying the font, and ReloadTextures after ReleaseTextures to get textures and quads back.
const char16_t kTagPrefix[] = u"$COLOR=0x";
// Counts the prefix without its terminating zero; comparisons and digit positions both start from
// it.
const int kTagPrefixLength = 9;

// Returns 0 to 15, or -1 for a unit that is no hexadecimal digit, so the caller can tell a zero
// digit from the end of the number.
int HexValue(char16_t unit)
{
    if (unit >= '0' && unit <= '9')
        return unit - '0';
    if (unit >= 'a' && unit <= 'f')
        return unit - 'a' + 10;
    if (unit >= 'A' && unit <= 'F')
        return unit - 'A' + 10;
    return -1;
}

// The name is tested for null before strcmp sees it. Both passes over the chars section use this
// one test, so the elements counted are the elements read.
bool IsCharElement(const CKolvarXMLDataNode* node)
{
    return !node->IsValueNode() && node->GetName() && std::strcmp(node->GetName(), "char") == 0;
}

// Cuts to the limit on either side and keeps the sign: 5000 becomes 1024 and -5000 becomes -1024.
int ClampMetric(int value)
{
    return value < -KE_FONT_MAX_METRIC ? -KE_FONT_MAX_METRIC
                                       : value > KE_FONT_MAX_METRIC ? KE_FONT_MAX_METRIC : value;
}

bool IsLineBreak(char16_t unit)
{
    return unit == '\r' || unit == '\n';
}

// Stamps are never given twice, so a batch kept for one font never matches another font made
// later at the same address.
std::atomic<uint64_t> g_lastStamp{0};

// Converting a negative, NaN or too large float to unsigned is undefined in C++, so those cases
// are settled before the cast.
unsigned int ToUnsigned(float value)
{
    // Written as a negated comparison because NaN fails every comparison; "value <= 0" would let
    // it through.
    if (!(value > 0.0f))
        return 0;
    // 4294967040 is the largest float below 2 to the power 32; the next one up no longer fits a
    // 32-bit unsigned.
    if (value >= 4294967040.0f)
        return 4294967040u;
    return static_cast<unsigned int>(value);
}

} // namespace

CKolvarGlyphBatchItem::CKolvarGlyphBatchItem()
    : glyph(nullptr), colour(0), coverage(nullptr), coveragePitch(0), x(0), y(0), width(0),
      height(0), quadCount(0), texture(0), vertices(nullptr), indices(nullptr)
{
}

// Vertices and indices are released with free, so whoever fills them must allocate with malloc or
// calloc. The glyph and coverage pointers are only borrowed and are left alone.
CKolvarGlyphBatchItem::~CKolvarGlyphBatchItem()
{
    std::free(vertices);
    std::free(indices);
}

CKolvarGlyphBatch::CKolvarGlyphBatch() : context(nullptr), colour(0), flags(0), keep(false)
{
    clip.Set(0, 0, 0, 0);
}

CKolvarGlyphBatch::~CKolvarGlyphBatch()
{
    DeleteItems();
}

// The items are deleted before the list is emptied, since the list holds the only pointers walked
// here. Zeroing the stamp makes the batch match no font, because real stamps start at 1.
void CKolvarGlyphBatch::DeleteItems()
{
    for (int i = 0; i < items.count; ++i)
        delete GetItem(i);
    items.RemoveAll();
    laidOut.fontStamp = 0;
}

// Returns null instead of throwing when memory is short, so callers have to test the result.
CKolvarBitmapFont* CKolvarBitmapFont::New()
{
    return new (std::nothrow) CKolvarBitmapFont();
}

CKolvarBitmapFont::CKolvarBitmapFont()
    : m_application(nullptr), m_bold(0), m_lineHeight(0), m_glyphCount(0), m_glyphs(nullptr),
      m_lookup(nullptr), m_glyphBatchActive(false), m_vertexData(nullptr), m_scale(1.0f),
      m_glyphProgram(nullptr), m_loadFlags(0), m_stamp(0)
{
    Restamp();
}

CKolvarBitmapFont::~CKolvarBitmapFont()
{
    m_pages.RemoveAll();
}

// fetch_add returns the value before the addition, so the first stamp is 1 and 0 stays free to
// mean "nothing kept". Relaxed ordering is enough because only uniqueness matters, not the order
// relative to other memory.
void CKolvarBitmapFont::Restamp()
{
    m_stamp = g_lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

// ---------------------------------------------------------------------------------------------
// Loading

int CKolvarBitmapFont::LoadFromPack(IKolvarGraphicsProvider* application, CKolvarMediaPack* pack,
                                    const CKolvarString& entryName, int flags)
{
    if (!application)
        return KE_BAD_ARGUMENT;
    m_application = application;
    if (!pack || pack->GetEntryCount() == 0 || !pack->GetStream())
        return KE_BAD_ARGUMENT;
    // Nothing between this call and the read below moves the stream, so the read starts wherever
    // GetEntrySize left it. Keep the two together.
    const int size = pack->GetEntrySize(entryName, 0);
    if (size <= 0)
        return KE_BAD_ARGUMENT;
    // One byte more than the entry, for the terminating zero written after the data has been
    // decoded.
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!text)
        return KE_OUT_OF_MEMORY;
    // A short read counts as a damaged entry; the buffer is freed here because no later step would
    // do it.
    if (pack->GetStream()->Read(text, size) != size) {
        std::free(text);
        return KE_BAD_FORMAT;
    }
    // The key is applied in place and only to the bytes read, and it has to happen before parsing.
    // A pack without a key is taken as plain text.
    if (const CKolvarString* key = pack->GetKey())
        CKolvarDataScrambler::Apply(*key, text, size);
    text[size] = 0;
    CKolvarXMLDataNode root;
    int status = root.ParseBuffer(text, static_cast<unsigned>(size));
    std::free(text);
    if (status == KE_OK)
        status = LoadBody(application, &root, pack, entryName, flags);
    return status;
}

int CKolvarBitmapFont::LoadFromFile(IKolvarGraphicsProvider* application, const CKolvarString& path,
                                    int flags)
{
    if (!application)
        return KE_BAD_ARGUMENT;
    m_application = application;
    CKolvarFile file;
    // Whatever the reason for the failure, the caller sees the single code KE_CANNOT_OPEN.
    if (file.Open(path, KE_FILE_READ) != KE_OK)
        return KE_CANNOT_OPEN;
    CKolvarXMLDataNode root;
    int status = root.ParseFile(&file, 0);
    file.Close();
    // No pack is passed on, which is what makes LoadPages read the page images as files.
    if (status == KE_OK)
        status = LoadBody(application, &root, nullptr, path, flags);
    return status;
}

// Shared tail of both loaders. Each stage needs the previous one: pages need the file names from
// the description, clamping needs the page sizes, and quads need the clamped rectangles. The name
// is set last, so a failed load does not take the new name.
int CKolvarBitmapFont::LoadBody(IKolvarGraphicsProvider* application, CKolvarXMLDataNode* root,
                                CKolvarMediaPack* pack, const CKolvarString& name, int flags)
{
    int status = ParseDescription(root);
    // The description's values have been copied into the font by now, so the tree can go before
    // the images are loaded.
    root->Clear();
    if (status != KE_OK)
        return status;
    // Only the colour bit is kept. ReloadTextures reads it later to rebuild the pages in the same
    // mode.
    m_loadFlags = flags & KE_FONT_KEEP_COLOR;
    status = LoadPages(pack, m_loadFlags);
    // A failed page leaves the font half built until its owner unloads it: the rectangles are cut
    // to the pages there are (a page without image has no pixels), so nothing reads outside them.
    ClampGlyphs();
    if (status != KE_OK)
        return status;
    status = BuildVertexData(m_loadFlags);
    if (status != KE_OK)
        return status;
    SetName(name);
    return KE_OK;
}

// Every check up to the glyph count runs before anything old is freed, so a description rejected
// there leaves the previous glyphs and pages in place, though under a new stamp.
int CKolvarBitmapFont::ParseDescription(const CKolvarXMLDataNode* root)
{
    Restamp();
    if (!root)
        return KE_BAD_ARGUMENT;
    const CKolvarXMLDataNode* chars = root->FindPath("font/chars");
    const CKolvarXMLDataNode* pages = root->FindPath("font/pages");
    const CKolvarXMLDataNode* common = root->FindPath("font/common");
    if (!chars || !pages || !common)
        return KE_NOT_FOUND;

    // Page names: the element children of "font/pages" in document order.
    int pageCount = 0;
    for (const CKolvarXMLDataNode* n = pages->GetFirstChild(); n; n = n->GetNextSibling())
        if (!n->IsValueNode())
            ++pageCount;
    if (pageCount == 0)
        return KE_NOT_FOUND;

    // A negative or absurd line height would wrap every line step; it counts as none.
    const int lineHeight = common->GetInt("$lineHeight", 0);
    if (lineHeight <= 0 || lineHeight > KE_FONT_MAX_METRIC)
        return KE_NOT_FOUND;
    // The default of -1 makes a missing count fail the same way as a zero or negative one.
    const int count = chars->GetInt("$count", -1);
    if (count < 1)
        return KE_BAD_FORMAT;
    // The table holds "count" glyphs, but never more than the char elements present: a hostile
    // count alone must not size an allocation, and extra elements are not read.
    int present = 0;
    for (const CKolvarXMLDataNode* n = chars->GetFirstChild(); n; n = n->GetNextSibling())
        if (IsCharElement(n))
            ++present;
    // With a count of 200 and 95 elements the table gets 95 entries; with a count of 50 and 95
    // elements it gets 50.
    const int tableSize = count < present ? count : present;

    // A font loaded again starts from no pages: glyph page numbers index this description's. The
    // vertex data of the old table would be indexed by the new glyphs.
    FreePages();
    std::free(m_vertexData);
    m_vertexData = nullptr;
    const CKolvarXMLDataNode* info = root->FindPath("font/info");
    // The info section is optional, and without it the font counts as not bold.
    m_bold = info ? info->GetInt("$bold", 0) : 0;
    m_lineHeight = static_cast<unsigned int>(lineHeight);

    std::free(m_glyphs);
    // The lookup points into the glyph table, so the two must go together or the lookup would be
    // left dangling.
    std::free(m_lookup);
    m_lookup = nullptr;
    m_glyphCount = 0;
    // At least one entry is requested, because calloc may return null for zero bytes and that
    // would look like a lack of memory.
    m_glyphs = static_cast<CKolvarGlyph*>(
        std::calloc(static_cast<size_t>(tableSize > 0 ? tableSize : 1), sizeof(CKolvarGlyph)));
    if (!m_glyphs)
        return KE_OUT_OF_MEMORY;
    m_glyphCount = tableSize;

    int filled = 0;
    for (const CKolvarXMLDataNode* n = chars->GetFirstChild(); n && filled < tableSize;
         n = n->GetNextSibling()) {
        if (!IsCharElement(n))
            continue;
        CKolvarGlyph& g = m_glyphs[filled++];
        g.id = n->GetInt("$id", 0);
        // Missing position or size values become -1 here; ClampGlyphs later turns them into 0, so
        // a glyph without a size ends up with an empty rectangle.
        g.x = n->GetInt("$x", -1);
        g.y = n->GetInt("$y", -1);
        g.width = n->GetInt("$width", -1);
        g.height = n->GetInt("$height", -1);
        g.page = n->GetInt("$page", 0);
        g.xoffset = n->GetInt("$xoffset", 0);
        g.yoffset = n->GetInt("$yoffset", 0);
        g.xadvance = n->GetInt("$xadvance", 0);
        // Bounded metrics keep every sum over a text inside an int.
        g.xoffset = ClampMetric(g.xoffset);
        g.yoffset = ClampMetric(g.yoffset);
        g.xadvance = ClampMetric(g.xadvance);
        // A glyph on a page the description does not have can never be drawn.
        if (g.page < 0 || g.page >= pageCount)
            g.page = -1;
    }

    // Value nodes are skipped just as in the counting loop above. That keeps list positions equal
    // to the page numbers the glyphs use.
    for (const CKolvarXMLDataNode* n = pages->GetFirstChild(); n; n = n->GetNextSibling()) {
        if (n->IsValueNode())
            continue;
        CKolvarFontPage* page = new (std::nothrow) CKolvarFontPage();
        if (!page)
            return KE_OUT_OF_MEMORY;
        page->fileName = CKolvarString(n->GetString("$file", ""));
        const int before = m_pages.count;
        // Append gives back the new count, so an unchanged count means the page was not taken and
        // must be deleted here.
        if (m_pages.Append(page) == before) {
            delete page;
            return KE_OUT_OF_MEMORY;
        }
    }
    BuildGlyphLookup();
    return KE_OK;
}

// The lookup holds pointers into the glyph table, so this must run again after the table is
// replaced or a glyph's page becomes -1. Codes from 256 up are left out and found by scanning.
void CKolvarBitmapFont::BuildGlyphLookup()
{
    Restamp();
    for (int i = 0; i < m_glyphCount; ++i)
        m_glyphs[i].index = i;
    std::free(m_lookup);
    m_lookup = static_cast<const CKolvarGlyph**>(std::calloc(256, sizeof(CKolvarGlyph*)));
    // Going without the lookup is not an error: FindGlyph then scans the table for low codes too.
    if (!m_lookup)
        return;
    for (int i = 0; i < m_glyphCount; ++i) {
        const CKolvarGlyph& g = m_glyphs[i];
        // The first usable glyph for a code wins when the table holds duplicates, which is also
        // what the scan in FindGlyph returns.
        if (g.id >= 0 && g.id < 256 && g.page >= 0 && !m_lookup[g.id])
            m_lookup[g.id] = &g;
    }
}

// Codes below 256 cost one array access, others a walk over the whole table. Glyphs without a page
// are passed over in both cases, so callers get either null or a glyph that has a page.
const CKolvarGlyph* CKolvarBitmapFont::FindGlyph(int code) const
{
    if (code >= 0 && code < 256 && m_lookup)
        return m_lookup[code];
    for (int i = 0; i < m_glyphCount; ++i)
        if (m_glyphs[i].id == code && m_glyphs[i].page >= 0)
            return &m_glyphs[i];
    return nullptr;
}

// Needs the page sizes set by CreatePageTexture. Position is cut before size, because the room
// left is measured from the position. On a page 256 wide, a glyph at x 250 with width 10 is cut to
// width 6.
void CKolvarBitmapFont::ClampGlyphs()
{
    Restamp();
    for (int i = 0; i < m_glyphCount; ++i) {
        CKolvarGlyph& g = m_glyphs[i];
        // Such a glyph is marked as having no page, and the rebuilt lookup at the end then drops
        // it.
        if (g.page < 0 || g.page >= m_pages.count) {
            g.page = -1;
            continue;
        }
        const CKolvarFontPage* page = GetPage(g.page);
        if (g.x < 0)
            g.x = 0;
        if (g.y < 0)
            g.y = 0;
        if (g.x > page->width)
            g.x = page->width;
        if (g.y > page->height)
            g.y = page->height;
        // Comparing with the remaining room, rather than adding x and width, avoids an overflow
        // when the description gives a huge width.
        if (g.width < 0 || g.width > page->width - g.x)
            g.width = g.width < 0 ? 0 : page->width - g.x;
        if (g.height < 0 || g.height > page->height - g.y)
            g.height = g.height < 0 ? 0 : page->height - g.y;
    }
    BuildGlyphLookup();
}

int CKolvarBitmapFont::LoadPages(CKolvarMediaPack* pack, int flags)
{
    // Grey pages are read as 32-bit words so that every pixel's blue byte is its coverage; colour
    // pages as RGBA bytes, the layout of their GL texture.
    CKolvarSurfaceDesc options;
    options.pixelFormat = (flags & KE_FONT_KEEP_COLOR) ? KE_PIXELFORMAT_RGBA8888 : KE_PIXELFORMAT_ARGB8888;
    for (int i = 0; i < m_pages.count; ++i) {
        CKolvarFontPage* page = GetPage(i);
        if (!page->image) {
            page->image = CKolvarSurface::New();
            if (!page->image)
                return KE_OUT_OF_MEMORY;
        }
        int status;
        // Without a pack the name is tried as given first, and only if that fails as a path
        // resolved by KE_ResolveAppPath.
        if (pack) {
            status = page->image->LoadImageFromPack(nullptr, pack, page->fileName, 0, &options);
        } else {
            status = page->image->LoadImageFromFile(nullptr, page->fileName, &options);
            if (status != KE_OK) {
                CKolvarString beside;
                KE_ResolveAppPath(beside, page->fileName);
                status = page->image->LoadImageFromFile(nullptr, beside, &options);
            }
        }
        // Stops at the first bad page. Later pages keep their zero size, which ClampGlyphs relies
        // on to empty their glyphs.
        if (status != KE_OK)
            return status;
        status = CreatePageTexture(page->image, page, flags);
        if (status != KE_OK)
            return status;
    }
    return KE_OK;
}

// Copies the page's coverage out of the image and, when there is a GLES2 screen, makes the
// texture. It serves first loads and reloads alike, so it copes with a page that already has
// coverage or a texture.
int CKolvarBitmapFont::CreatePageTexture(CKolvarSurface* surface, CKolvarFontPage* page, int flags)
{
    Restamp();
    if (!surface || !page)
        return KE_BAD_ARGUMENT;
    page->width = surface->GetWidth();
    page->height = surface->GetHeight();
    if (page->width <= 0 || page->height <= 0)
        return KE_BAD_FORMAT;
    const size_t size = static_cast<size_t>(page->width) * static_cast<size_t>(page->height);
    // The coverage stays after the texture is made: software surfaces draw from it.
    if (!page->coverage) {
        // ReloadTextures passes the same image again, so the buffer from the first load is reused
        // and filled afresh.
        page->coverage = static_cast<uint8_t*>(std::malloc(size));
        if (!page->coverage)
            return KE_OUT_OF_MEMORY;
    }
    const bool keepColour = (flags & KE_FONT_KEEP_COLOR) != 0;
    for (int y = 0; y < page->height; ++y)
        for (int x = 0; x < page->width; ++x) {
            const uint32_t argb = surface->GetPixel(x, y);
            // Colour pages take the alpha byte, grey pages the lowest byte. The pixel 0xFF3080C0
            // gives 0xFF in the first case and 0xC0 in the second.
            page->coverage[static_cast<size_t>(y) * page->width + x] =
                static_cast<uint8_t>(keepColour ? argb >> 24 : argb);
        }

    // Without a GLES2 screen the font draws in software only.
    if (!m_application || !m_application->GetGraphicsExt())
        return KE_OK;
    if (keepColour) {
        // A texture belonging to the surface itself is not deleted here; only one the page holds
        // separately is.
        if (page->texture && page->texture != surface->GetTexture())
            glDeleteTextures(1, &page->texture);
        // Cleared first so that a failed CreateTexture does not leave the page with an old id.
        page->texture = 0;
        const int status = surface->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0);
        if (status != KE_OK)
            return status;
        // The page now shares the surface's texture id. FreePages and ReleaseTextures compare the
        // two ids so that it is not deleted twice.
        page->texture = surface->GetTexture();
    } else {
        if (!page->texture)
            glGenTextures(1, &page->texture);
        // The grey texture belongs to the page alone, and an existing id is reused by uploading
        // into it again.
        glBindTexture(GL_TEXTURE_2D, page->texture);
        // Coverage rows are tightly packed; whatever alignment the screen or a raw-GL caller set
        // is put back, since later uploads rely on it.
        GLint alignment = 1;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, page->width, page->height, 0, GL_ALPHA,
                     GL_UNSIGNED_BYTE, page->coverage);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
    glBindTexture(GL_TEXTURE_2D, page->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The screen's bind cache must not believe its last texture is still bound.
    glBindTexture(GL_TEXTURE_2D, 0);
    CKolvarGraphicsExt_GLES2::ForgetBindings();
    return KE_OK;
}

// Writes four corners per glyph, each as x, y, u, v, in the order top left, bottom left, bottom
// right, top right. Sizes are doubled and y runs downwards as negative. A glyph at x 32 with width
// 16 on a page 256 wide gets u from 0.125 to 0.1875 and a right edge of 32.
int CKolvarBitmapFont::BuildVertexData(int flags)
{
    Restamp();
    std::free(m_vertexData);
    m_vertexData = nullptr;
    if (m_glyphCount > 0) {
        m_vertexData = static_cast<float*>(std::calloc(static_cast<size_t>(m_glyphCount) * 16, sizeof(float)));
        if (!m_vertexData)
            return KE_OUT_OF_MEMORY;
    }
    for (int i = 0; i < m_glyphCount; ++i) {
        const CKolvarGlyph& g = m_glyphs[i];
        // Skipped glyphs keep the zeros from calloc, so their slot is an empty quad and the others
        // stay at their index.
        if (g.page < 0 || g.page >= m_pages.count)
            continue;
        const CKolvarFontPage* page = GetPage(g.page);
        if (page->width <= 0 || page->height <= 0)
            continue;
        const float W = static_cast<float>(page->width);
        const float H = static_cast<float>(page->height);
        const float u0 = g.x / W, v0 = g.y / H;
        const float u1 = (g.x + g.width) / W, v1 = (g.y + g.height) / H;
        const float w2 = 2.0f * g.width, h2 = 2.0f * g.height;
        const float quad[16] = {0.0f, 0.0f, u0, v0, 0.0f, -h2, u0, v1,
                                w2, -h2, u1, v1, w2, 0.0f, u1, v0};
        // The offset depends on the table index, so glyph.index finds the quad directly.
        std::memcpy(m_vertexData + 16 * i, quad, sizeof quad);
    }
    // The program is asked for again each time and the cached locations are dropped, since both
    // may belong to a context that no longer exists.
    m_glyphProgram = nullptr;
    m_glyphLocations = CGlyphLocations();
    if (m_application && m_application->GetGraphicsExt()) {
        CKolvarGraphicsExt_GLES2* ext = m_application->GetGraphicsExt();
        m_glyphProgram = (flags & KE_FONT_KEEP_COLOR) ? ext->GetColorGlyphProgram() : ext->GetGlyphProgram();
    }
    return KE_OK;
}

// Follows the same order as a normal load but takes glyphs, page image and line height from
// built-in tables.
int CKolvarBitmapFont::LoadDefault(IKolvarGraphicsProvider* application)
{
    Restamp();
    if (!application)
        return KE_BAD_ARGUMENT;
    m_application = application;
    std::free(m_glyphs);
    std::free(m_lookup);
    m_lookup = nullptr;
    m_glyphCount = 0;
    m_glyphs = static_cast<CKolvarGlyph*>(
        std::calloc(static_cast<size_t>(KE_DEFAULT_FONT_GLYPH_COUNT), sizeof(CKolvarGlyph)));
    if (!m_glyphs)
        return KE_OUT_OF_MEMORY;
    m_glyphCount = KE_DEFAULT_FONT_GLYPH_COUNT;
    for (int i = 0; i < m_glyphCount; ++i) {
        // The row keeps the page in its last column, unlike the struct, so the columns cannot be
        // copied over as one block.
        const int32_t* row = KE_DEFAULT_FONT_GLYPHS[i];
        CKolvarGlyph& g = m_glyphs[i];
        g.id = row[0];
        g.x = row[1];
        g.y = row[2];
        g.width = row[3];
        g.height = row[4];
        g.xoffset = row[5];
        g.yoffset = row[6];
        g.xadvance = row[7];
        g.page = row[8];
    }
    BuildGlyphLookup();

    FreePages();
    CKolvarFontPage* page = new (std::nothrow) CKolvarFontPage();
    if (!page)
        return KE_OUT_OF_MEMORY;
    page->fileName = CKolvarString(KE_DEFAULT_FONT_PAGE_NAME);
    // The list was just emptied, so a count of 0 after Append can only mean that the page was not
    // stored.
    if (m_pages.Append(page) == 0) {
        delete page;
        return KE_OUT_OF_MEMORY;
    }
    page->image = CKolvarSurface::New();
    if (!page->image)
        return KE_OUT_OF_MEMORY;
    CKolvarSurfaceDesc options;
    options.pixelFormat = KE_PIXELFORMAT_ARGB8888;
    int status = page->image->LoadImageFromMemory(nullptr, KE_DEFAULT_FONT_PNG, KE_DEFAULT_FONT_PNG_SIZE,
                                                  &options);
    if (status != KE_OK)
        return status;
    // A colour flag left from an earlier load would make ReloadTextures rebuild this grey page as
    // a colour one.
    m_loadFlags = 0;
    status = CreatePageTexture(page->image, page, 0);
    if (status != KE_OK)
        return status;
    // Has to follow CreatePageTexture, which sets the page size the rectangles are cut to.
    ClampGlyphs();
    status = BuildVertexData(0);
    if (status != KE_OK)
        return status;
    m_lineHeight = static_cast<unsigned int>(KE_DEFAULT_FONT_LINE_HEIGHT);
    m_bold = 0;
    SetName(CKolvarString("default-font"));
    return KE_OK;
}

void CKolvarBitmapFont::FreePages()
{
    Restamp();
    for (int i = 0; i < m_pages.count; ++i) {
        CKolvarFontPage* page = GetPage(i);
        std::free(page->coverage);
        // A texture shared with the image is not deleted here. The comparison needs the image, so
        // it comes before the image is released. With no texture there is no GL call, so a
        // software-only font can be freed without a context.
        if (page->texture && (!page->image || page->texture != page->image->GetTexture())) {
            glDeleteTextures(1, &page->texture);
            CKolvarGraphicsExt_GLES2::ForgetBindings();
        }
        if (page->image) {
            page->image->Release();
            delete page->image;
        }
        delete page;
    }
    m_pages.RemoveAll();
}

// Pointers are set to null and counts to zero, so the font can be loaded again afterwards. The
// scale and the provider are kept.
void CKolvarBitmapFont::Unload()
{
    Restamp();
    std::free(m_lookup);
    m_lookup = nullptr;
    std::free(m_glyphs);
    m_glyphs = nullptr;
    m_glyphCount = 0;
    FreePages();
    m_pango.Unload();
    std::free(m_vertexData);
    m_vertexData = nullptr;
    m_glyphProgram = nullptr;
    m_glyphLocations = CGlyphLocations();
}

// Drops the GL side but keeps glyphs, images and coverage, from which ReloadTextures rebuilds. The
// quads go as well, so GetVertexData returns null until then.
void CKolvarBitmapFont::ReleaseTextures()
{
    Restamp();
    std::free(m_vertexData);
    m_vertexData = nullptr;
    for (int i = 0; i < m_pages.count; ++i) {
        CKolvarFontPage* page = GetPage(i);
        // Must be worked out before DeleteTexture, after which the image's id can no longer be
        // compared.
        const bool shared = page->image && page->texture && page->texture == page->image->GetTexture();
        if (page->image)
            page->image->DeleteTexture();
        if (page->texture && !shared) {
            glDeleteTextures(1, &page->texture);
            CKolvarGraphicsExt_GLES2::ForgetBindings();
        }
        page->texture = 0;
    }
    m_pango.ReleaseTextures();
}

// Textures come before quads, as in loading, and the saved load flags choose colour or grey again.
void CKolvarBitmapFont::ReloadTextures()
{
    for (int i = 0; i < m_pages.count; ++i) {
        CKolvarFontPage* page = GetPage(i);
        if (page->image)
            CreatePageTexture(page->image, page, m_loadFlags);
    }
    BuildVertexData(m_loadFlags);
    m_pango.ReloadTextures();
}

// ---------------------------------------------------------------------------------------------
// Metrics, tags and wrapping

unsigned int CKolvarBitmapFont::GetLineHeight() const
{
    // The scaled height is cut, not rounded: 15 at a scale of 1.5 gives 22.
    return ToUnsigned(static_cast<float>(m_lineHeight) * m_scale);
}

int CKolvarBitmapFont::ParseColorTag(const CKolvarString& text, int index, uint32_t* colour)
{
    const int length = text.GetLength();
    // Leaves room for the whole prefix before memcmp reads it. For a text shorter than the prefix
    // the right side is negative, so every index is refused.
    if (index < 0 || index > length - kTagPrefixLength)
        return 0;
    const char16_t* units = text.GetBuffer();
    if (std::memcmp(units + index, kTagPrefix, kTagPrefixLength * sizeof(char16_t)) != 0)
        return 0;
    uint32_t value = 0;
    for (int i = index + kTagPrefixLength; i < index + kTagPrefixLength + 8 && i < length; ++i) {
        const int digit = HexValue(units[i]);
        if (digit < 0)
            break;
        // Each digit moves the earlier ones up by four bits, so eight digits fill the 32 bits
        // exactly. If reading stops early the value is just what was read: "FF" gives 0x000000FF.
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    if (colour)
        *colour = value;
    // The result does not depend on how many digits were found. It is one less than the units a
    // tag takes, which suits a for loop that adds one itself.
    return KE_COLOR_TAG_LENGTH;
}

void CKolvarBitmapFont::StripColorTags(const CKolvarString& text, CKolvarString& out)
{
    // One rule for both paths: the Pango path strips the same tags before laying a text out.
    CKolvarPangoText::StripColorTags(text, out);
}

// Surrogates are above 255 too, so a character outside the basic plane also takes the Pango path.
bool CKolvarBitmapFont::NeedsPango(const CKolvarString& text)
{
    const int length = text.GetLength();
    const char16_t* units = text.GetBuffer();
    for (int i = 0; i < length; ++i)
        if (units[i] > 255)
            return true;
    return false;
}

// With tags switched off by the flags this returns false without looking at the text, and the
// tag's units then count as ordinary characters.
bool CKolvarBitmapFont::SkipTag(const CKolvarString& text, int index, uint32_t flags, uint32_t* colour)
{
    return !(flags & KE_TEXT_NO_COLOR_TAGS) && ParseColorTag(text, index, colour) != 0;
}

int CKolvarBitmapFont::FirstXOffset(const CKolvarString& text, uint32_t flags) const
{
    // The first unit that is drawn: leading tags are not.
    int i = 0;
    // Several tags may stand in a row. The index can pass the end when the last is cut short, but
    // ParseColorTag refuses such an index and the check below catches it.
    while (SkipTag(text, i, flags, nullptr))
        i += KE_COLOR_TAG_UNITS;
    if (i >= text.GetLength())
        return 0;
    const CKolvarGlyph* g = FindGlyph(text.GetBuffer()[i]);
    return g ? g->xoffset : 0;
}

unsigned int CKolvarBitmapFont::GetTextWidth(const CKolvarString& text, uint32_t flags)
{
    const int length = text.GetLength();
    if (length == 0)
        return 0;
    // Text above Latin-1 is measured by the Pango path, against the whole drawing context.
    if (NeedsPango(text)) {
        IKolvarGraphicsContext* display = m_application ? m_application->GetGraphicsContext() : nullptr;
        CKolvarRect extent;
        extent.Set(0, 0, display ? display->GetWidth() : 0, display ? display->GetHeight() : 0);
        // With the measure flag the rectangle is both input and result: it goes in as the room
        // available and its width is read back.
        DrawTextPango(display, extent, text, 0xFFFFFFFF, flags | KE_TEXT_MEASURE);
        return extent.Width() > 0 ? static_cast<unsigned int>(extent.Width()) : 0u;
    }
    const char16_t* units = text.GetBuffer();
    int running = 0, largest = 0;
    for (int i = 0; i < length; ++i) {
        if (SkipTag(text, i, flags, nullptr)) {
            // Adds 16, and the loop's own increment makes up the 17 units of a tag.
            i += KE_COLOR_TAG_LENGTH;
            continue;
        }
        if ((flags & KE_TEXT_WRAP) && IsLineBreak(units[i])) {
            running = 0;
            continue;
        }
        if (const CKolvarGlyph* g = FindGlyph(units[i])) {
            running += g->xadvance;
            // The maximum is kept apart from the running sum because advances may be negative and
            // a line may shrink again.
            if (running > largest)
                largest = running;
        }
    }
    // The first drawn glyph's offset is taken off and one pixel added, so truncation does not lose
    // a part pixel. Two advances of 10 with an offset of 2 give 19 at scale 1.
    const float width = static_cast<float>(largest - FirstXOffset(text, flags));
    return ToUnsigned(width * m_scale + 1.0f);
}

// Uses the rectangle's width as the wrapping limit and moves its right and bottom edges to fit the
// text. With width 35, line height 20 and advances of 10, "ab cd" breaks at the space because "c"
// would reach 40; the result is 35 wide and 40 high.
void CKolvarBitmapFont::MeasureText(CKolvarRect& rect, const CKolvarString& text)
{
    const int lineStep = KE_TruncateToInt(static_cast<float>(m_lineHeight) * m_scale);
    if (NeedsPango(text)) {
        CKolvarRect extent;
        extent.Set(0, 0, rect.Width(), rect.Height());
        DrawTextPango(m_application ? m_application->GetGraphicsContext() : nullptr, extent, text,
                      0xFFFFFFFF, KE_TEXT_MEASURE | KE_TEXT_WRAP);
        rect.right = rect.left + extent.Width();
        rect.bottom = rect.top + extent.Height();
        return;
    }
    const int length = text.GetLength();
    const char16_t* units = text.GetBuffer();
    // Taken in 64 bits because the difference of two int edges can exceed an int.
    const long long width = static_cast<long long>(rect.right) - rect.left;
    long long y = rect.top;
    int widest = 0, line = 0, breakAt = -1;
    int i = 0;
    while (i < length) {
        // Calls ParseColorTag directly and has no flags, so tags are always left out of the
        // measurement here.
        if (ParseColorTag(text, i, nullptr)) {
            i += KE_COLOR_TAG_UNITS;
            continue;
        }
        const char16_t unit = units[i];
        if (IsLineBreak(unit)) {
            const int lineWidth = KE_TruncateToInt(line * m_scale);
            if (lineWidth > widest)
                widest = lineWidth;
            breakAt = -1;
            line = 0;
            y += lineStep;
            ++i;
            continue;
        }
        // Remembers the latest place to break. It is set before the fit test, so a space that
        // itself does not fit can serve as the break.
        if (unit == '\t' || unit == ' ')
            breakAt = i;
        const CKolvarGlyph* g = FindGlyph(unit);
        if (!g) {
            ++i;
            continue;
        }
        const int w = KE_TruncateToInt((line + g->xadvance) * m_scale);
        if (w <= width) {
            if (w > widest)
                widest = w;
            line += g->xadvance;
            ++i;
        } else if (breakAt >= 0) {
            // Goes back to the unit after the space and measures the moved word again on the new
            // line. Clearing breakAt below stops the same space from being used twice, which would
            // loop forever.
            i = breakAt + 1;
            y += lineStep;
            line = 0;
            // Once a line has been wrapped, the text is reported as wide as the rectangle, even if
            // its lines are shorter.
            widest = width > 2147483647LL ? 2147483647 : static_cast<int>(width);
            breakAt = -1;
        } else {
            ++i;
        }
    }
    const int last = KE_TruncateToInt(line * m_scale);
    const long long right = static_cast<long long>(rect.left) + (widest > last ? widest : last);
    rect.right = right > 2147483647LL ? 2147483647 : static_cast<int>(right);
    // The last line has no break after it, so its height is added here; an empty text therefore
    // measures one line high.
    y += lineStep;
    rect.bottom = y > 2147483647LL ? 2147483647 : y < -2147483647LL ? -2147483647 : static_cast<int>(y);
}

// Breaks are put in by overwriting a space or tab, never by inserting, so the length and all
// positions stay as they were. The fit test matches the one in MeasureText.
void CKolvarBitmapFont::WrapText(const CKolvarString& text, CKolvarString& out, const CKolvarRect& rect,
                                 uint32_t flags) const
{
    out = text;
    const int length = out.GetLength();
    const bool wrap = (flags & KE_TEXT_WRAP) != 0;
    int line = 0, breakAt = -1;
    int i = 0;
    while (i < length) {
        if (SkipTag(out, i, flags, nullptr)) {
            i += KE_COLOR_TAG_UNITS;
            continue;
        }
        char16_t unit = out.GetBuffer()[i];
        if (IsLineBreak(unit)) {
            if (wrap) {
                breakAt = -1;
                line = 0;
                ++i;
                continue;
            }
            // Without wrapping the text must stay on one line, so a break turns into a space and
            // is measured as one.
            out.SetAt(i, ' ');
            unit = ' ';
        }
        if (unit == '\t' || unit == ' ')
            breakAt = i;
        const CKolvarGlyph* g = FindGlyph(unit);
        if (!g) {
            ++i;
            continue;
        }
        // The sum is made in 64 bits so that a rectangle far to the right cannot overflow it.
        if (static_cast<long long>(rect.left) + KE_TruncateToInt((line + g->xadvance) * m_scale) <= rect.right) {
            line += g->xadvance;
            ++i;
        } else if (breakAt >= 0 && wrap) {
            out.SetAt(breakAt, '\n');
            i = breakAt + 1;
            line = 0;
            breakAt = -1;
        } else {
            // With no place to break, the unit stays in the text and the walk moves on, so the
            // loop always ends.
            ++i;
        }
    }
}

// Feeding the result back in as start walks through the lines: "ab\ncd" gives "ab" and 2, then
// "cd" and 5, then an empty line and 5. A tab is below 32 as well, so it ends a line just like a
// break. A negative start counts as 0.
int CKolvarBitmapFont::ExtractLine(const CKolvarString& text, int start, CKolvarString& out)
{
    const int length = text.GetLength();
    const char16_t* units = text.GetBuffer();
    int i = start < 0 ? 0 : start;
    while (i < length && units[i] < 32)
        ++i;
    const int first = i;
    while (i < length && units[i] >= 32)
        ++i;
    out = CKolvarString::Mid(text, first, i - first);
    return i;
}
