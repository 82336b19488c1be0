// CZuzudeveRoot: the board scene of the gem game: board background, cell owners, gems, cursors,
// arrow and effect layers, laid out for the screen, with the scene's images and sounds.
#pragma once

#include "GameElementRoot.h"

class CGameLogic;
class CQuarnel;
class CQuarnelBg;
class IZuzudeveGameHost;

class CZuzudeveRoot : public CGameElementRoot {
public:
    enum : int { REMOVE_SOUNDS = 9, HIT_SOUNDS = 12, SOUND_COUNT = 3 + REMOVE_SOUNDS + HIT_SOUNDS };

    CZuzudeveRoot();
    ~CZuzudeveRoot() override;

    using CGameElementRoot::Init;
    // 1. The root over the application's screen; surfaces, sounds and the match through the host.
    virtual int Init(IKolvarGraphicsProvider* application, IZuzudeveGameHost* host,
                     CGameLogic* logic);
    // 1. The tree from the logic's current grids, laid out for the screen.
    virtual int BuildScene();
    // Every sound and image back to the host, the grids freed, every child released.
    virtual void ReleaseResources();

    void Layout(int width, int height);
    // Asks for the first missing sound (one per call): 1 while loading, 0 when all are there or
    // there is no sound engine to provide them.
    int LoadNextSound();
    void LoadGemTextures();
    // Every gem hidden at its frame size and every cell showing its owner, without animators.
    void ResetCells();
    // Resets the cells, then twists every gem in, spreading out from the top-left corner.
    void PlayIntro();
    // Stores whose turn it is (1 local) and hides both cursors.
    void SetCurrentPlayer(int player);

    CQuarnel* GetQuarnel(int i, int j) const;
    CQuarnelBg* GetQuarnelBg(int i, int j) const;
    void SetQuarnel(int i, int j, CQuarnel* gem);
    void SetSelected(CQuarnel* gem) { m_selected = gem; }
    void SetScreenSize(int size) { m_screenSize = size; }

    CQuarnel* GetSelected() const { return m_selected; }
    int GetCurrentPlayer() const { return m_currentPlayer; }
    int IsSceneBuilt() const { return m_sceneBuilt; }
    int GetScreenSize() const { return m_screenSize; }
    int GetBoardSize() const { return m_size; }
    CGameLogic* GetLogic() const { return m_logic; }
    IZuzudeveGameHost* GetHost() const { return m_host; }
    // Cursor 1 or 2 of the "Board" layer; null otherwise or before the scene is built.
    CGameElement* GetCursor(int n) const;
    CGameElement* GetArrow() const { return m_arrow; }
    CGameElement* GetCellLayer() const { return m_cellLayer; }
    CGameElement* GetCursorLayer() const { return m_cursorLayer; }
    CGameElement* GetBoardLayer() const { return m_boardLayer; }
    CGameElement* GetBoardBg() const { return m_boardBg; }
    IKolvarSoundSource* GetGameStartSound() const { return m_sounds[0]; }
    IKolvarSoundSource* GetComboSound() const { return m_sounds[1]; }
    IKolvarSoundSource* GetSwapSound() const { return m_sounds[2]; }
    // n in 0..8 and 0..11; null outside.
    IKolvarSoundSource* GetRemoveSound(int n) const;
    IKolvarSoundSource* GetHitSound(int n) const;
    CKolvarSurface* GetComboImage() const { return m_comboImage; }
    CKolvarSurface* GetFlashImage() const { return m_flashImage; }
    CKolvarSurface* GetLoadingImage() const { return m_loadingImage; }
    CKolvarSurface* GetMaskImage() const { return m_maskImage; }

    // The file name of sound n of the loading order (0..23); null outside.
    static const char* SoundName(int n, char* buffer, int length);

private:
    void BindGrids();
    void FreeGrids();
    CKolvarSurface* TakeSurface(const char* name);

    IZuzudeveGameHost* m_host;
    CGameLogic* m_logic;
    int m_size;
    // Game start, combo, swap, then the nine remove and twelve hit sounds; the remove and hit
    // arrays exist only while the scene is built.
    IKolvarSoundSource* m_sounds[SOUND_COUNT];
    int m_soundArrays;
    CKolvarSurface* m_vanishImage;
    CKolvarSurface* m_comboImage;
    CKolvarSurface* m_flashImage;
    CKolvarSurface* m_loadingImage;
    CKolvarSurface* m_maskImage;
    CQuarnel** m_gems;       // m_size * m_size, [i * m_size + j]
    CQuarnelBg** m_cells;
    CQuarnel* m_selected;
    int m_currentPlayer;
    CGameElement* m_boardBg;
    CGameElement* m_cellLayer;
    CGameElement* m_cursorLayer;
    CGameElement* m_boardLayer;
    CGameElement* m_effects;
    CGameElement* m_cursor1;
    CGameElement* m_cursor2;
    CGameElement* m_arrow;
    int m_sceneBuilt;
    int m_screenSize;
};
