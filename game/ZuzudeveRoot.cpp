/*
 * Builds and owns the board scene: layers, cells, gems, cursors, arrow, and the images and sounds
 * borrowed from the host. Init stores the host and the logic, BuildScene creates the elements and
 * indexes them in two grids, LoadNextSound fetches one sound per call, and PlayIntro shows the
 * gems. The grids point to elements of the layers and are looked up by cell during moves, so they
 * must be rebuilt or freed whenever those children change. ReleaseResources undoes BuildScene,
 * which calls it first when a scene already exists.
 */
#include "ZuzudeveRoot.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "GameAnimators.h"
#include "GameLogic.h"
#include "KolvarGraphicsContext.h"
#include "KolvarGraphicsProvider.h"
#include "KolvarSoundSource.h"
#include "KolvarSurface.h"
#include "Quarnel.h"
#include "QuarnelBg.h"
#include "ZuzudeveGameHost.h"

CZuzudeveRoot::CZuzudeveRoot()
    : m_host(nullptr), m_logic(nullptr), m_size(0), m_sounds(), m_soundArrays(0),
      m_vanishImage(nullptr), m_comboImage(nullptr), m_flashImage(nullptr),
      m_loadingImage(nullptr), m_maskImage(nullptr), m_gems(nullptr), m_cells(nullptr),
      m_selected(nullptr), m_currentPlayer(1), m_boardBg(nullptr), m_cellLayer(nullptr),
      m_cursorLayer(nullptr), m_boardLayer(nullptr), m_effects(nullptr), m_cursor1(nullptr),
      m_cursor2(nullptr), m_arrow(nullptr), m_sceneBuilt(0), m_screenSize(0)
{
}

// Frees only the pointer arrays; surfaces and sounds go back to the host in ReleaseResources.
CZuzudeveRoot::~CZuzudeveRoot()
{
    FreeGrids();
}

int CZuzudeveRoot::Init(IKolvarGraphicsProvider* application, IZuzudeveGameHost* host,
                        CGameLogic* logic)
{
    // The host also serves as the root's surface reference counter, since its interface derives
    // from IGameSurfaceReferences.
    CGameElementRoot::Init(application, nullptr, host);
    m_host = host;
    m_logic = logic;
    return 1;
}

// Each surface obtained here carries a reference that the caller must release; without a host it
// is null.
CKolvarSurface* CZuzudeveRoot::TakeSurface(const char* name)
{
    return m_host ? m_host->GetSurface(CKolvarString(name)) : nullptr;
}

int CZuzudeveRoot::BuildScene()
{
    // A rebuild must first give back the old surfaces and children, as the members are overwritten
    // below.
    if (m_sceneBuilt)
        ReleaseResources();
    // Without a logic the size is 0: the layers, cursors and arrow are still made, but no cells or
    // gems.
    m_size = m_logic ? m_logic->GetSize() : 0;
    const int n = m_size;
    const uint8_t* const* gems = m_logic ? m_logic->GetGems() : nullptr;
    const uint8_t* const* owners = m_logic ? m_logic->GetOwners() : nullptr;

    CKolvarSurface* boardImage = TakeSurface("board.jpg");
    CKolvarSurface* areasImage = TakeSurface("areas.png");
    CKolvarSurface* gemImage = TakeSurface("zuzudeve.png");
    CKolvarSurface* arrowImage = TakeSurface("arrows.png");
    // These five are kept in members for as long as the scene lives and released in
    // ReleaseResources; the four local images above are released at the end of this method.
    m_vanishImage = TakeSurface("quarnel-vanish.png");
    m_comboImage = TakeSurface("combo.png");
    m_flashImage = TakeSurface("quarnel-selection.jpg");
    m_loadingImage = TakeSurface("icon-loading-opengl.png");
    m_maskImage = TakeSurface("black.png");
    SetVanishImage(m_vanishImage);

    const CKolvarString noName("");
    m_boardBg = new (std::nothrow) CGameElement;
    if (m_boardBg) {
        m_boardBg->Create(this, CKolvarString("BoardBg"), boardImage, 0, 0, 0, 0);
        m_boardBg->SetFrameGrid(1, 1);
    }
    const int bx = m_boardBg ? m_boardBg->GetX() : 0, by = m_boardBg ? m_boardBg->GetY() : 0;
    // The four layers share one size and position, so a coordinate means the same spot in each.
    // Gems look up "Effects1" by name in their Init, so it must exist before they are made.
    CGameElement** layers[4] = {&m_cellLayer, &m_cursorLayer, &m_boardLayer, &m_effects};
    const char* layerNames[4] = {"QuarnelBgLayer", "CursorLayer", "Board", "Effects1"};
    for (int k = 0; k < 4; ++k) {
        *layers[k] = new (std::nothrow) CGameElement;
        if (*layers[k])
            (*layers[k])->Create(this, CKolvarString(layerNames[k]), nullptr, bx, by, 590, 590);
    }
    if (m_cellLayer)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // The names "QrlBg" and "Qrl" are what BindGrids searches for; a renamed cell or
                // gem would be missing from its grid.
                CQuarnelBg* cell = new (std::nothrow) CQuarnelBg;
                if (cell)
                    cell->Init(m_cellLayer, CKolvarString("QrlBg"), areasImage,
                               owners ? static_cast<int8_t>(owners[i][j]) : -1, n, i, j);
            }
    if (m_boardLayer) {
        const char* cursorNames[2] = {"Cursor1", "Cursor2"};
        const int cursorX[2] = {30, 90};
        CGameElement** cursors[2] = {&m_cursor1, &m_cursor2};
        for (int k = 0; k < 2; ++k) {
            CGameElement* cursor = new (std::nothrow) CGameElement;
            *cursors[k] = cursor;
            if (!cursor)
                continue;
            // The cursors and the arrow sit in the gems' own layer, so a gem's position can be
            // given to them unchanged.
            cursor->Create(m_boardLayer, CKolvarString(cursorNames[k]), m_flashImage, cursorX[k],
                           30, 0, 0);
            cursor->SetFrameGrid(5, 4);
            cursor->SetVisible(0);
            cursor->SetClipToParent(0);
        }
        // In scene units: the element keeps it in pixels at the scene scale.
        const int hit = m_boardLayer->GetWidth() / (n > 0 ? n : 1);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                CQuarnel* gem = new (std::nothrow) CQuarnel;
                if (!gem)
                    continue;
                gem->Init(m_boardLayer, CKolvarString("Qrl"), gemImage, gems ? gems[i][j] : 0, n,
                          i, j);
                // Gems stay hidden until PlayIntro shows them in the logic's colours.
                gem->SetVisible(0);
                gem->SetHitSize(hit, hit);
            }
        m_arrow = new (std::nothrow) CGameElement;
        if (m_arrow) {
            m_arrow->Create(m_boardLayer, CKolvarString("Arrow"), arrowImage, 30, 30, 0, 0);
            m_arrow->SetFrameGrid(2, 2);
            m_arrow->SetVisible(0);
        }
    }
    // The elements hold their own references now.
    if (m_host) {
        m_host->ReleaseSurface(boardImage);
        m_host->ReleaseSurface(areasImage);
        m_host->ReleaseSurface(gemImage);
        m_host->ReleaseSurface(arrowImage);
    }
    // Lets LoadNextSound start working; ReleaseResources turns it off again.
    m_soundArrays = 1;
    BindGrids();
    m_selected = nullptr;
    m_sceneBuilt = 1;
    IKolvarGraphicsContext* context =
        GetApplication() ? GetApplication()->GetGraphicsContext() : nullptr;
    // Comes last because it moves the elements made above. Without a context, placing them waits
    // for a later Layout call.
    if (context)
        Layout(context->GetWidth(), context->GetHeight());
    return 1;
}

// Fills both grids by walking the layers' children and sorting each into the cell it reports, with
// index i * n + j: for n = 9, cell (2, 3) is entry 21. Each call drops the old arrays first, so it
// can be repeated.
void CZuzudeveRoot::BindGrids()
{
    FreeGrids();
    const int n = m_size;
    if (n <= 0)
        return;
    // The trailing parentheses zero the arrays, so a gem or cell that could not be allocated reads
    // as null, which the users of the grids check for.
    m_gems = new (std::nothrow) CQuarnel*[n * n]();
    m_cells = new (std::nothrow) CQuarnelBg*[n * n]();
    if (m_boardLayer && m_gems)
        for (int k = 0; k < m_boardLayer->GetChildCount(); ++k) {
            CGameElement* child = m_boardLayer->GetChild(k);
            // The name check guards the cast: the same layer also holds cursors and the arrow,
            // which are plain elements.
            if (child->GetName().Compare(CKolvarString("Qrl")) == 0) {
                CQuarnel* gem = static_cast<CQuarnel*>(child);
                m_gems[gem->GetCellI() * n + gem->GetCellJ()] = gem;
            }
        }
    if (m_cellLayer && m_cells)
        for (int k = 0; k < m_cellLayer->GetChildCount(); ++k) {
            CGameElement* child = m_cellLayer->GetChild(k);
            if (child->GetName().Compare(CKolvarString("QrlBg")) == 0) {
                CQuarnelBg* cell = static_cast<CQuarnelBg*>(child);
                m_cells[cell->GetCellI() * n + cell->GetCellJ()] = cell;
            }
        }
}

// Deletes the arrays, not the elements they point to. The null pointers make a second call
// harmless and the lookups return null.
void CZuzudeveRoot::FreeGrids()
{
    delete[] m_gems;
    delete[] m_cells;
    m_gems = nullptr;
    m_cells = nullptr;
}

void CZuzudeveRoot::ReleaseResources()
{
    if (m_host) {
        for (int k = 0; k < SOUND_COUNT; ++k)
            m_host->ReleaseSound(m_sounds[k]);
        CKolvarSurface** images[5] = {&m_vanishImage, &m_comboImage, &m_flashImage,
                                      &m_loadingImage, &m_maskImage};
        for (CKolvarSurface** image : images)
            m_host->ReleaseSurface(*image);
    }
    // Needed for the case without a host, where the release loops above did not run.
    for (int k = 0; k < SOUND_COUNT; ++k)
        m_sounds[k] = nullptr;
    m_vanishImage = m_comboImage = m_flashImage = m_loadingImage = m_maskImage = nullptr;
    SetVanishImage(nullptr);
    m_soundArrays = 0;
    // The grids go before the children, so no lookup can return an element that is being removed.
    FreeGrids();
    RemoveAllChildren();
    // All of these pointed into the children just removed; the selected and the captured gem are
    // cleared for the same reason.
    m_boardBg = m_cellLayer = m_cursorLayer = m_boardLayer = m_effects = nullptr;
    m_cursor1 = m_cursor2 = m_arrow = nullptr;
    m_selected = nullptr;
    SetCaptured(nullptr);
    m_sceneBuilt = 0;
}

void CZuzudeveRoot::Layout(int width, int height)
{
    IKolvarGraphicsContext* context =
        GetApplication() ? GetApplication()->GetGraphicsContext() : nullptr;
    if (context)
        SetPosition(context->GetWidth() / 2, context->GetHeight() / 2);
    // A square window counts as landscape.
    const int portrait = width < height;
    SetSize(portrait ? 640 : 960, portrait ? 960 : 640);
    const float scale = GetSceneScale() > 0.0f ? GetSceneScale() : 1.0f;
    // The window's size in scene units, which can exceed the 640 x 960 scene; a scale that is not
    // positive counts as 1.
    const int w = static_cast<int>(width / scale);
    const int h = static_cast<int>(height / scale);
    // Sets the board against the lower edge in portrait and the right edge in landscape. 960 + (h
    // - 960) / 2 is the edge of a window centred on the scene, and half of 93.5 % of the board is
    // taken off it. With h = 1136 and a board 640 high: 960 + 88 - 299.2, cut to 748.
    if (m_boardBg) {
        if (portrait)
            m_boardBg->SetPosition(
                320, static_cast<int>(960 + (h - 960) * 0.5 - m_boardBg->GetHeight() * 0.935 * 0.5));
        else
            m_boardBg->SetPosition(
                static_cast<int>(960 + (w - 960) * 0.5 - m_boardBg->GetWidth() * 0.935 * 0.5), 320);
        // The layers follow the board picture, so cells and gems keep their place on it.
        CGameElement* layers[4] = {m_cellLayer, m_cursorLayer, m_boardLayer, m_effects};
        for (CGameElement* layer : layers)
            if (layer)
                layer->SetPosition(m_boardBg->GetX(), m_boardBg->GetY());
    }
    UpdateLayout();
}

// The order of slots in m_sounds: three fixed ones, then the remove sounds, then the hit sounds.
// Slot numbers start at 0 and file numbers at 1, so slot 3 is quarnel-remove-1.ogg and slot 3 +
// REMOVE_SOUNDS is quarnel-hit-1.ogg. GetRemoveSound and GetHitSound count on the same offsets.
const char* CZuzudeveRoot::SoundName(int n, char* buffer, int length)
{
    if (n < 0 || n >= SOUND_COUNT || !buffer || length <= 0)
        return nullptr;
    static const char* const kFixed[3] = {"game-starts.ogg", "combo.ogg", "quarnel-swap.ogg"};
    if (n < 3)
        std::snprintf(buffer, length, "%s", kFixed[n]);
    else if (n < 3 + REMOVE_SOUNDS)
        std::snprintf(buffer, length, "quarnel-remove-%d.ogg", n - 3 + 1);
    else
        std::snprintf(buffer, length, "quarnel-hit-%d.ogg", n - 3 - REMOVE_SOUNDS + 1);
    return buffer;
}

// Returns 1 when it asked for a sound and 0 when there is nothing to load, so a caller can repeat
// it until 0.
int CZuzudeveRoot::LoadNextSound()
{
    // Without a sound engine no sound ever arrives; waiting for them would hold the match.
    if (!m_host || !m_soundArrays || !m_host->HasSoundEngine())
        return 0;
    int missing = -1;
    for (int k = 0; k < SOUND_COUNT && missing < 0; ++k)
        if (!m_sounds[k])
            missing = k;
    if (missing < 0)
        return 0;
    char name[32];
    SoundName(missing, name, sizeof name);
    // A null result leaves the slot empty, and the next call asks for the same sound again.
    m_sounds[missing] = m_host->GetSound(CKolvarString(name), 0);
    return 1;
}

void CZuzudeveRoot::LoadGemTextures()
{
    // No gem skins are owned while the platform offers no shop: the game's own gems.
    CKolvarSurface* image = TakeSurface("zuzudeve.png");
    if (!image)
        return;
    const uint8_t* const* gems = m_logic ? m_logic->GetGems() : nullptr;
    // Without the grid the loops do nothing, yet the surface is still released below.
    const int n = m_gems ? m_size : 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            CQuarnel* gem = m_gems[i * n + j];
            if (!gem)
                continue;
            // The new image is split into frames again before SetColour picks one.
            gem->SetImage(image);
            gem->SetFrameGrid(5, 1);
            gem->SetColour(gems ? gems[i][j] : 0);
            const int hit = static_cast<int>(gem->GetCellSize());
            gem->SetHitSize(hit, hit);
        }
    // The host cannot be null here, because TakeSurface returns an image only when there is one.
    m_host->ReleaseSurface(image);
}

// Brings the elements back to a resting state: gems hidden, animators dropped, cells showing the
// logic's owners. An owner stored as 255 becomes -1 through the cast and hides its cell.
void CZuzudeveRoot::ResetCells()
{
    const uint8_t* const* owners = m_logic ? m_logic->GetOwners() : nullptr;
    const int n = (m_gems && m_cells) ? m_size : 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (CQuarnel* gem = m_gems[i * n + j]) {
                gem->RestoreFrameSize();
                gem->SetVisible(0);
                gem->RemoveAllAnimators();
            }
            if (CQuarnelBg* cell = m_cells[i * n + j]) {
                cell->RestoreFrameSize();
                cell->SetOwner(owners ? static_cast<int8_t>(owners[i][j]) : -1);
                cell->SetRotation(0.0f);
                cell->RemoveAllAnimators();
            }
        }
}

void CZuzudeveRoot::PlayIntro()
{
    ResetCells();
    const uint8_t* const* gems = m_logic ? m_logic->GetGems() : nullptr;
    const int n = (m_gems && m_cells) ? m_size : 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (CQuarnel* gem = m_gems[i * n + j]) {
                gem->SetVisible(1);
                gem->SetColour(gems ? gems[i][j] : 0);
                // ResetCells may have dropped a slot animator halfway, so each gem is put back at
                // its cell's centre.
                gem->SnapToCell();
                gem->SetRotation(0.0f);
                // The delay grows with the distance from the top left cell, so the twist spreads
                // from there. With n = 9, cell (0, 8) starts at 0 and cell (8, 0) at sqrt(128 /
                // 11.25), about 3.37.
                const float delay = std::sqrt(
                    static_cast<float>(i * i + (n - 1 - j) * (n - 1 - j)) / (1.25f * n));
                CTwistAnimator* twist = new (std::nothrow) CTwistAnimator;
                if (twist)
                    twist->Start(gem, 5.0f, delay);
            }
            if (CQuarnelBg* cell = m_cells[i * n + j])
                cell->SnapToCell();
        }
    PlaySound(GetGameStartSound());
}

// Hides both cursors, so marks from the last turn do not stay on the board.
void CZuzudeveRoot::SetCurrentPlayer(int player)
{
    m_currentPlayer = player;
    if (m_cursor1)
        m_cursor1->SetVisible(0);
    if (m_cursor2)
        m_cursor2->SetVisible(0);
}

// Cells off the board and missing grids give null, so callers need no range check of their own.
CQuarnel* CZuzudeveRoot::GetQuarnel(int i, int j) const
{
    if (!m_gems || i < 0 || j < 0 || i >= m_size || j >= m_size)
        return nullptr;
    return m_gems[i * m_size + j];
}

CQuarnelBg* CZuzudeveRoot::GetQuarnelBg(int i, int j) const
{
    if (!m_cells || i < 0 || j < 0 || i >= m_size || j >= m_size)
        return nullptr;
    return m_cells[i * m_size + j];
}

// Replaces the entry without looking at the old one; a gem may stand in two entries until the
// other gem of the exchange has been entered.
void CZuzudeveRoot::SetQuarnel(int i, int j, CQuarnel* gem)
{
    if (!m_gems || i < 0 || j < 0 || i >= m_size || j >= m_size)
        return;
    m_gems[i * m_size + j] = gem;
}

CGameElement* CZuzudeveRoot::GetCursor(int n) const
{
    return n == 1 ? m_cursor1 : n == 2 ? m_cursor2 : nullptr;
}

// An index out of range gives null, as does a sound that is not loaded yet.
IKolvarSoundSource* CZuzudeveRoot::GetRemoveSound(int n) const
{
    return (n >= 0 && n < REMOVE_SOUNDS) ? m_sounds[3 + n] : nullptr;
}

// Hit sounds follow the remove sounds in m_sounds, hence the double offset.
IKolvarSoundSource* CZuzudeveRoot::GetHitSound(int n) const
{
    return (n >= 0 && n < HIT_SOUNDS) ? m_sounds[3 + REMOVE_SOUNDS + n] : nullptr;
}
