// A recording stand-in for the game around the board scene: flat surfaces at the 480 pack's sizes
// (counted references), sounds that log their names as they play, and a line per call the scene
// makes of the turn logic, the score bars and the notices. With `turn` set, the timer and the move
// packets go to a real turn logic.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GameSceneTestSupport.h"
#include "KivoMiniGameTurnLogic.h"
#include "KolvarSoundSource.h"
#include "ZuzudeveGameHost.h"

inline std::string Ascii(const CKolvarString& text)
{
    std::string out;
    for (int k = 0; k < text.GetLength(); ++k)
        out += static_cast<char>(text.GetBuffer()[k]);
    return out;
}

// The pictures of the 480 pack at the sizes tools/assets/images draws them.
struct ImageSize {
    const char* name;
    int width, height;
};
const ImageSize kImages480[] = {
    {"board.jpg", 480, 480},          {"areas.png", 88, 44},     {"zuzudeve.png", 220, 44},
    {"arrows.png", 88, 88},           {"quarnel-selection.jpg", 280, 224},
    {"quarnel-vanish.png", 448, 56},  {"combo.png", 255, 90},    {"icon-loading-opengl.png", 64, 64},
    {"black.png", 8, 8},
};

// A sound that writes its name into a shared log each time it plays.
class CRecordingSound : public IKolvarSoundSource {
public:
    int Resume(int loop, unsigned int voice, unsigned int flags) override
    {
        (void)loop, (void)voice, (void)flags;
        if (log)
            log->push_back(name);
        return 1;
    }
    int Update() override { return 1; }
    std::string name;
    std::vector<std::string>* log = nullptr;
};

class CRecordingHost : public IZuzudeveGameHost {
public:
    CRecordingHost()
    {
        const uint8_t grey[4] = {128, 128, 128, 255};
        for (const ImageSize& image : kImages480) {
            CKolvarSurface& surface = m_surfaces[image.name];
            MakeFlatSurface(surface, image.width, image.height, grey);
            m_refs.Register(&surface);
        }
    }
    ~CRecordingHost() override
    {
        for (auto& entry : m_surfaces)
            entry.second.Release();
    }
    CKolvarSurface* GetSurface(const CKolvarString& name) override
    {
        auto it = m_surfaces.find(Ascii(name));
        if (it == m_surfaces.end())
            return nullptr;
        m_refs.AddRefSurface(&it->second);
        return &it->second;
    }
    int AddRefSurface(CKolvarSurface* surface) override { return m_refs.AddRefSurface(surface); }
    int ReleaseSurface(CKolvarSurface*& surface) override { return m_refs.ReleaseSurface(surface); }
    int HasSoundEngine() override { return soundEngine; }
    IKolvarSoundSource* GetSound(const CKolvarString& name, int flags) override
    {
        soundRequests.push_back(Ascii(name));
        EXPECT_EQ(0, flags);
        if (missingSound == Ascii(name))
            return nullptr;
        CRecordingSound& sound = m_sounds[Ascii(name)];
        sound.name = Ascii(name);
        sound.log = &played;
        return &sound;
    }
    int ReleaseSound(IKolvarSoundSource*& sound) override
    {
        if (sound)
            ++soundsReleased;
        sound = nullptr;
        return 1;
    }
    void StopTurnTimer() override
    {
        events.push_back("stop-timer");
        if (turn)
            turn->StopTimer();
    }
    void SendMoveData(const void* data, int length) override
    {
        if (turn)
            turn->SendMoveData(data, length);
        sent.push_back(std::vector<uint8_t>(static_cast<const uint8_t*>(data),
                                            static_cast<const uint8_t*>(data) + length));
        events.push_back("send");
    }
    void ClearLocalTimeOuts() override { events.push_back("clear-timeouts"); }
    void NextTurn(int index) override { events.push_back("next-turn " + std::to_string(index)); }
    void SetScoreBars(float local, float opponent) override
    {
        scoreBars.push_back({local, opponent});
    }
    void ShowNotice(int kind, int textId, int number) override
    {
        events.push_back("notice " + std::to_string(kind) + " " + std::to_string(textId) + " " +
                         std::to_string(number));
    }

    int RefCount(const char* name) { return m_refs.Count(&m_surfaces[name]); }

    int soundEngine = 0;
    CKivoMiniGameTurnLogic* turn = nullptr;  // when set, the match's real turn logic
    std::string missingSound;
    std::vector<std::string> soundRequests;
    int soundsReleased = 0;
    std::vector<std::string> events;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::pair<float, float>> scoreBars;
    std::vector<std::string> played;

private:
    std::map<std::string, CKolvarSurface> m_surfaces;
    CFakeSurfaceReferences m_refs;
    std::map<std::string, CRecordingSound> m_sounds;
};
