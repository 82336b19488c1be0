// IKolvarSoundSource: one loaded sound that can be heard several times at once. Each voice is a
// CKolvarSoundBuffer registered with the engine; voice 0 owns the samples and the others share
// them. Playback is controlled through the source with a voice index.
#pragma once

#include "KolvarID.h"
#include "KolvarPtrArray.h"
#include "KolvarSoundFormat.h"

class CKolvarMatrix4;
class CKolvarSound3DParams;
class CKolvarSoundBuffer;
class CKolvarVector3;

enum {
    // Play and Resume flag: use the first voice that is not playing (voice 0 when all play).
    KE_SOUND_FIND_FREE_VOICE = 8
};

class IKolvarSoundSource : public CKolvarID {
public:
    IKolvarSoundSource();
    // Frees only the voice list: owners call ReleaseVoices first, while the engine exists.
    ~IKolvarSoundSource() override;

    // Unregisters and deletes every voice, the sharing ones before voice 0, and sets size 0.
    virtual void ReleaseVoices();
    // A bad voice gives 2; the voice plays on from its cursor.
    virtual int Resume(int loop, unsigned int voice, unsigned int flags);
    // Like Resume, from the start.
    virtual int Play(int loop, unsigned int voice, unsigned int flags);
    // Stops the voice and puts its cursor at 0. The setters below and Rewind, Stop and
    // GetPosition answer 3 for a bad voice, the other getters 0.
    virtual int Rewind(unsigned int voice);
    // Keeps the cursor, so Resume continues there.
    virtual int Stop(unsigned int voice);
    virtual int SetPosition(int bytes, unsigned int voice);
    virtual int GetPosition(unsigned int voice);
    virtual int SetPan(int pan, unsigned int voice);  // clamped to -100..100
    virtual int GetPan(unsigned int voice);
    virtual int SetVolume(int volume, unsigned int voice);  // clamped to 0..100
    virtual int GetVolume(unsigned int voice);
    // Clamped to 1000..88200 as an unsigned number: a negative rate stores 88200.
    virtual int SetFrequency(int hz, unsigned int voice);
    virtual unsigned int GetFrequency(unsigned int voice);
    virtual int IsPlaying(unsigned int voice);
    virtual int Update() = 0;
    virtual const CKolvarSoundFormat* GetFormat();
    virtual unsigned int GetSize();
    // 0 both with no voice and with one.
    virtual unsigned int GetLastVoiceIndex();
    virtual unsigned int FindFreeVoice();
    // The rate of the sound itself, not of a voice.
    virtual unsigned int GetSampleRate();
    virtual CKolvarSoundBuffer* GetVoice(unsigned int index);
    // a and b: the sound's velocity and transform; c and m: the listener's.
    virtual int Set3DPosition(const CKolvarVector3& a, const CKolvarMatrix4& b,
                              const CKolvarVector3& c, const CKolvarMatrix4& m,
                              unsigned int voice);

    int Set3DParameters(const CKolvarSound3DParams& params, unsigned int voice);
    int GetVoiceCount() const { return m_voices.count; }

    IKolvarSoundSource(const IKolvarSoundSource&) = delete;
    IKolvarSoundSource& operator=(const IKolvarSoundSource&) = delete;

protected:
    CKolvarSoundBuffer* Voice(unsigned int index) const;

    CKolvarSoundFormat m_format;  // copied from voice 0
    CKolvarPtrArray m_voices;     // owned CKolvarSoundBuffer voices
    unsigned int m_size;          // bytes of sample data, copied from voice 0
};
