// CFrameWidget: a stretchable framed panel drawn in one GPU pass. A background, a border and a mask
// image lie over a 3 x 3 grid whose corners keep the border's cell size while edges and centre
// stretch; the mask's alpha cuts the panel's outline. Without all three images, without the shared
// program or on a software context it draws as a plain image widget.
#pragma once

#include "ImageWidget.h"

class CKolvar3DProgram;
class CKolvarGraphicsExt_GLES2;

class CFrameWidget : public CImageWidget {
    KIVO_WIDGET_TYPE(CFrameWidget, Frame)

public:
    enum { VERTEX_COUNT = 16, INDEX_COUNT = 54, POSITION_FLOATS = 2, UV_FLOATS = 4 };

    CFrameWidget() = default;
    // Frees nothing: Shutdown first.
    ~CFrameWidget() override;

    // Virtual operations added to the image widget's, in their fixed order.
    virtual CKolvarSurface* GetMaskImage() const { return m_mask; }
    // The same surface again changes nothing; otherwise the old one goes back to the provider (or is
    // released and deleted when the provider does not know it) and the new one gets a reference.
    virtual void SetMaskImage(CKolvarSurface* image);
    virtual CKolvarSurface* GetBorderImage() const { return m_border; }
    // Its sprite-frame cell is the size of the grid's corners.
    virtual void SetBorderImage(CKolvarSurface* image);
    // Takes the shared program from the provider, or builds and registers it for the owner's GLES2
    // screen; a failed build is tried again at the next update.
    virtual void EnsureShader();
    virtual void NoOp() {}

    CKolvar3DProgram* GetProgram() const { return m_program; }
    // Builds or takes the shared program for the given GLES2 screen: 1 when the widget holds one.
    int EnsureShaderFor(CKolvarGraphicsExt_GLES2* screen);

    // The vertices of the last frame draw: 4 x 4 grid positions in clip space, row-major from the
    // top left, then per vertex the background's uv and the border's and mask's uv.
    const float* GetPositions() const { return m_positions; }
    const float* GetTexCoords() const { return m_texCoords; }
    // Fills both arrays for a screen rect on the context; false without background or border, or
    // for an empty rect.
    bool ComputeSlices(const CKolvarRect& screenRect, IKolvarGraphicsContext* context);
    // The 18 triangles of the 3 x 3 cells over the 4 x 4 vertex grid.
    static const uint8_t* GetIndices();

    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    void Shutdown() override;
    CWidget* CreateInstance() override;
    // The image widget's copy, then the other's mask and border (shared when the provider holds
    // them).
    void CopyFrom(const CWidget* other) override;
    void SetImage(CKolvarSurface* image) override;
    int UpdateSelf(float dt) override;
    int DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override;
    void OnRectChanged(const CKolvarRect&, const CKolvarRect&) override {}

    // The name under which the provider shares the program, and its two sources.
    static const char* ProgramName() { return "framewidget_shader"; }
    static const char* VertexSource();
    static const char* FragmentSource();

private:
    void DropProgram();

    CKolvarSurface* m_mask = nullptr;
    CKolvarSurface* m_border = nullptr;
    CKolvar3DProgram* m_program = nullptr;
    float m_positions[VERTEX_COUNT * POSITION_FLOATS] = {};
    float m_texCoords[VERTEX_COUNT * UV_FLOATS] = {};
};
