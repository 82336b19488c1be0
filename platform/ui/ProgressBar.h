// CProgressBar: an image widget that draws its own image as the background and, over it, a
// progress image cropped to a value 0..1 growing from one side (0 left, 1 top, 2 right, 3 bottom);
// below a low limit a second image (a warning colour) stands in. The two images are shared through
// the resource provider like the widget's own image.
#pragma once

#include "ImageWidget.h"

class CProgressBar : public CImageWidget {
    KIVO_WIDGET_TYPE(CProgressBar, ProgressBar)

public:
    enum { SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM };

    CProgressBar() = default;
    // Shutdown has normally dropped the images.
    ~CProgressBar() override;

    // Clamped to 0..1.
    void SetValue(float value);
    float GetValue() const { return m_value; }
    void SetLowLimit(float limit);
    float GetLowLimit() const { return m_lowLimit; }
    // Clamped to 0..3.
    void SetSide(int side);
    int GetSide() const { return m_side; }
    // The old image goes back to the provider (or is deleted when it does not know it); the new
    // one gets a reference. The held image changes nothing.
    void SetProgressImage(CKolvarSurface* image);
    CKolvarSurface* GetProgressImage() const { return m_progress; }
    void SetProgressLowImage(CKolvarSurface* image);
    CKolvarSurface* GetProgressLowImage() const { return m_progressLow; }

    // While the value falls by one every secondsPerUnit seconds: the seconds until the drawn bar
    // next changes (its length along the side, rounded to whole pixels, or the low image taking
    // over), or -1 when it will not change any more. Between two of those the image's crop only
    // rescales it by a fraction of a pixel.
    static float SecondsToNextStep(float value, float lowLimit, int length, float secondsPerUnit);
    // The same for this bar as it is drawn now.
    float SecondsToNextStep(float secondsPerUnit) const;

    void Shutdown() override;
    CWidget* CreateInstance() override;
    // Everything the image widget copies, then the value, low limit, side and both images (shared
    // when the provider holds them), so cloned list items keep their bars.
    void CopyFrom(const CWidget* other) override;
    int DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override;

private:
    CKolvarSurface* m_progress = nullptr;
    CKolvarSurface* m_progressLow = nullptr;
    float m_value = 0.0f;
    float m_lowLimit = 0.0f;
    int m_side = SIDE_LEFT;
};
