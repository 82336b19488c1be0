// CGameElementRoot: the root of a gem game scene: centred on the screen, 640 x 960 scene units in
// portrait or 960 x 640 in landscape, with the scene and image scales, the pointer position and
// the captured element, and the renderer that draws the tree.
#pragma once

#include "GameElement.h"

class CGameRenderer;
class CGameState;
class IGameSurfaceReferences;
class IKolvarGraphicsProvider;
class IKolvarSoundSource;

class CGameElementRoot : public CGameElement {
public:
    CGameElementRoot();
    ~CGameElementRoot() override;

    // Release of the renderer, then of the tree.
    void Release() override;
    // While visible and taking input: stores the position and passes the move to the captured
    // element.
    void OnPointerMoveRoot(int x, int y) override;
    // 1. Creates the root from the screen size of the application's graphics context, then its
    // renderer. Surfaces are counted through the given references (null: not counted).
    virtual int Init(IKolvarGraphicsProvider* application, CGameState* gameState,
                     IGameSurfaceReferences* surfaces);

    // Screen pixels per scene unit; lays the tree out again.
    void SetScale(float scale);
    // Scene units per image pixel.
    void SetImageScale(float scale) { m_imageScale = scale; }
    void SetPointerPosition(int x, int y);
    void SetCaptured(CGameElement* element) { m_captured = element; }
    // Plays the sound once on its first voice; nothing for null.
    void PlaySound(IKolvarSoundSource* sound);
    // After the graphics context was restored: a new renderer with new programs.
    void RecreateRenderer();

    // The image of the "Vanish" effect that a screwed element leaves (the board's own; null
    // leaves an effect without an image, which ends at once).
    void SetVanishImage(CKolvarSurface* image) { m_vanishImage = image; }
    CKolvarSurface* GetVanishImage() const { return m_vanishImage; }

    IKolvarGraphicsProvider* GetApplication() const { return m_application; }
    CGameState* GetGameState() const { return m_gameState; }
    IGameSurfaceReferences* GetSurfaces() const { return m_surfaces; }
    CGameRenderer* GetRenderer() const { return m_renderer; }
    float GetSceneScale() const { return m_sceneScale; }
    float GetImageScale() const { return m_imageScale; }
    int GetPointerX() const { return m_pointerX; }
    int GetPointerY() const { return m_pointerY; }
    CGameElement* GetCaptured() const { return m_captured; }

private:
    void DeleteRenderer();

    IKolvarGraphicsProvider* m_application;
    CGameState* m_gameState;
    IGameSurfaceReferences* m_surfaces;
    CGameRenderer* m_renderer;
    float m_sceneScale;
    float m_imageScale;
    int m_pointerX, m_pointerY;
    CGameElement* m_captured;
    CKolvarSurface* m_vanishImage;  // not owned
};
