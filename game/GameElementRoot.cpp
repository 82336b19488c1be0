/*
 * Sets up the top element of a scene and owns the renderer that goes with it. Init stores the
 * application, creates the element without a parent and builds the renderer; RecreateRenderer
 * later builds a new one from the same stored application, so Init has to come first. Pointer
 * moves are recorded here and passed on to the element holding the capture.
 */
#include "GameElementRoot.h"

#include <new>

#include "GameRenderer.h"
#include "KolvarGraphicsContext.h"
#include "KolvarGraphicsProvider.h"
#include "KolvarSoundSource.h"

CGameElementRoot::CGameElementRoot()
    : m_application(nullptr), m_gameState(nullptr), m_surfaces(nullptr), m_renderer(nullptr),
      m_sceneScale(1.0f), m_imageScale(1.0f), m_pointerX(0), m_pointerY(0), m_captured(nullptr),
      m_vanishImage(nullptr)
{
    m_root = this;
}

CGameElementRoot::~CGameElementRoot()
{
    DeleteRenderer();
}

int CGameElementRoot::Init(IKolvarGraphicsProvider* application, CGameState* gameState,
                           IGameSurfaceReferences* surfaces)
{
    m_application = application;
    m_gameState = gameState;
    m_surfaces = surfaces;
    IKolvarGraphicsContext* context = application ? application->GetGraphicsContext() : nullptr;
    const int width = context ? context->GetWidth() : 0;
    const int height = context ? context->GetHeight() : 0;
    // A 720 x 1280 context gives a 640 x 960 root centred at 360, 640. Equal sides, including the
    // 0 x 0 of a missing context, take the 960 x 640 branch.
    if (width < height)
        Create(nullptr, CKolvarString("__Root__"), nullptr, width / 2, height / 2, 640, 960);
    else
        Create(nullptr, CKolvarString("__Root__"), nullptr, width / 2, height / 2, 960, 640);
    DeleteRenderer();
    m_renderer = new (std::nothrow) CGameRenderer;
    if (m_renderer)
        m_renderer->Init(application);
    return 1;
}

void CGameElementRoot::DeleteRenderer()
{
    if (!m_renderer)
        return;
    m_renderer->Release();
    delete m_renderer;
    // Clearing the pointer lets Release and the destructor both come through here without a second
    // delete.
    m_renderer = nullptr;
}

void CGameElementRoot::Release()
{
    DeleteRenderer();
    CGameElement::Release();
}

void CGameElementRoot::OnPointerMoveRoot(int x, int y)
{
    // A hidden or disabled root also keeps its old pointer position, whereas SetPointerPosition
    // stores without this check.
    if (!m_visible || !m_inputEnabled)
        return;
    m_pointerX = x;
    m_pointerY = y;
    if (m_captured)
        m_captured->OnPointerMove(x, y);
}

void CGameElementRoot::SetScale(float scale)
{
    m_scale = scale;
    m_sceneScale = scale;
    UpdateLayout();
}

void CGameElementRoot::SetPointerPosition(int x, int y)
{
    m_pointerX = x;
    m_pointerY = y;
}

void CGameElementRoot::PlaySound(IKolvarSoundSource* sound)
{
    if (sound)
        sound->Resume(0, 0, 0);
}

void CGameElementRoot::RecreateRenderer()
{
    DeleteRenderer();
    m_renderer = new (std::nothrow) CGameRenderer;
    if (m_renderer)
        m_renderer->Init(m_application);
}
