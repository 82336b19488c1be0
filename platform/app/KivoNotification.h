// CKivoNotification: the base of the overlays the application draws over its current state and
// offers pointer input to before the states. The base versions are the defaults: an input result
// other than 0 means "taken".
#pragma once

class IKivoToastHost;

class CKivoNotification {
public:
    CKivoNotification() = default;
    virtual ~CKivoNotification() {}
    CKivoNotification(const CKivoNotification&) = delete;
    CKivoNotification& operator=(const CKivoNotification&) = delete;

    // Stores the application. 1.
    virtual int Init(IKivoToastHost* application);
    virtual void Release();
    virtual int OnResize(int width, int height);
    virtual int OnPointerDown(int button, int x, int y);
    virtual int OnPointerUp(int button, int x, int y);
    virtual int OnPointerMove(int button, int x, int y);
    virtual void Finish();
    virtual int IsFinished();
    virtual void Render();
    virtual void Update(float seconds);

protected:
    IKivoToastHost* m_application = nullptr;
    int m_finished = 0;
};
