// CKivoApplication: the platform application as widgets, states and the game see it: the engine's
// application with the resource manager as its second base, and the platform's operations.
// CKivoplayApplication is the one concrete client.
#pragma once

#include "KivoResourceManager.h"
#include "KolvarApplication.h"
#include "KolvarString.h"

class CKivoAchievementStation;
class CKivoDevice;
class CKivoLanguage;
class CKivoStats;
class CKolvarSoundMusicPlayer;
class CRaviZudaz;

class CKivoApplication : public IKolvarApplication, public CKivoResourceManager {
public:
    CKivoApplication() = default;
    ~CKivoApplication() override = default;

    virtual void Quit() = 0;
    // Back to the menu; with logout non-zero the player is logged out first.
    virtual void ReturnToMenu(int logout) = 0;
    virtual void ReturnToMenuAndLogin() = 0;
    virtual int CreateSession() = 0;
    virtual int DrawLoadingScreen() = 0;
    virtual int GetSoundsVolume() = 0;
    virtual void SetSoundsVolume(int volume) = 0;
    virtual void SetSoundsMute(int muted) = 0;
    virtual int IsSoundsMuted() = 0;
    virtual int GetMusicVolume() = 0;
    virtual void SetMusicVolume(int volume) = 0;
    virtual void SetMusicMute(int muted) = 0;
    virtual int IsMusicMuted() = 0;
    virtual void SetAllMuted(int muted) = 0;
    virtual int PlayMusic(const CKolvarString& file, int loop) = 0;
    virtual void StopMusic() = 0;
    virtual CKolvarSoundMusicPlayer* GetMusicPlayer() = 0;
    virtual void SetVibrations(int on) = 0;
    virtual int GetVibrations() = 0;
    virtual CKivoDevice* GetDevice() = 0;
    virtual CKivoStats* GetStats() = 0;
    virtual CKivoAchievementStation* GetAchievementStation() = 0;
    virtual CKivoLanguage* GetLanguage() = 0;
    virtual CRaviZudaz* GetTheme() = 0;
    virtual void OpenMenuPage(int page) = 0;
    virtual int IsGuest() = 0;
    // Opens the chat of the match (the value as the game passes it); nothing without a menu.
    virtual void OpenMatchChat(int value) = 0;
};
