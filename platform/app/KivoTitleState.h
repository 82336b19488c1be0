// CKivoTitleState: the second screen of the platform, the game's title picture on the background
// of the screen's orientation for 3.0 s, faded in from black over the first 0.5 s and out to black
// over the last. As it starts to fade out it asks the application to create the network session
// and the menu, so the menu is ready behind it when it finishes.
#pragma once

#include "KivoState.h"
#include "KolvarRect.h"

class CKolvarSurface;
class IKivoStateHost;

class CKivoTitleState : public IKivoState {
public:
    // host: the application's services; not owned.
    explicit CKivoTitleState(IKivoStateHost* host);
    ~CKivoTitleState() override;

    // Adds the pack "title.kmp" (a failure only leaves the pictures unfound); 1, 3 without a host.
    int Init(CKivoplayApplication* application) override;
    // Releases the background and the title picture and removes "title.kmp".
    void Deinit() override;
    // Takes the background of the orientation and the title picture, each a ".jpg" or else a
    // ".png"; the time starts at 0. 1.
    int Enter() override;
    // Hands over to the menu if that has not happened yet.
    void Leave() override;
    // Runs the time and finishes at 3.0 s; with neither picture it finishes at once. 1.
    int Update(float seconds) override;
    // The loading screen when there is no picture; else black, the background covering the screen,
    // the title centred (scaled down to fit when it is larger than the screen) and the fades.
    void Render() override;
    // Takes the background of the new orientation; the title picture stays. 1.
    int OnResize(int width, int height) override;

    // The rectangle that an image drawn scaled to cover the screen fills, centred; an image of no
    // area gives an empty rectangle.
    static CKolvarRect CoverRect(int imageWidth, int imageHeight, int screenWidth, int screenHeight);
    // The rectangle of an image scaled to fit inside the screen, centred, by the same rules.
    static CKolvarRect FitRect(int imageWidth, int imageHeight, int screenWidth, int screenHeight);

    float GetTime() const { return m_time; }
    int IsHandedOver() const { return m_handedOver; }
    CKolvarSurface* GetBackground() const { return m_background; }
    CKolvarSurface* GetTitle() const { return m_title; }

private:
    // The ".jpg" of the stem, else its ".png"; null when neither can be had.
    CKolvarSurface* GetPicture(const wchar_t* stem);
    void LoadBackground(int vertical);
    void ReleasePictures();
    // CreateSession, exactly once.
    void HandOver();

    IKivoStateHost* m_host;                 // not owned
    float m_time = 0.0f;                    // seconds since Enter
    CKolvarSurface* m_background = nullptr;
    CKolvarSurface* m_title = nullptr;
    int m_handedOver = 0;
};
