/*
 * Playback calls are forwarded here to one buffer out of a list, picked by index. Voice does the
 * lookup and gives null for an index past the list, which the callers turn into a status or a
 * plain 0 before touching a buffer. Pan, volume and frequency are brought into range here, so the
 * buffer receives only limited values. The list, format and size start empty and are filled by
 * derived code when a sound is loaded. ReleaseVoices empties the list again but does not reset the
 * format.
 */
#include "KolvarSoundSource.h"

#include "KolvarSoundBuffer.h"
#include "KolvarStatus.h"

IKolvarSoundSource::IKolvarSoundSource() : m_size(0) {}

IKolvarSoundSource::~IKolvarSoundSource() {}

// One comparison covers both ends: a caller's -1 arrives as a huge unsigned number and gives null,
// like an index equal to the count.
CKolvarSoundBuffer* IKolvarSoundSource::Voice(unsigned int index) const {
    if (index >= static_cast<unsigned int>(m_voices.count)) return nullptr;
    return static_cast<CKolvarSoundBuffer*>(m_voices.data[index]);
}

// Can be called repeatedly: with an empty list the loop starts at -1 and does nothing. GetFormat
// and GetSampleRate go on describing the previous sound until the next load.
void IKolvarSoundSource::ReleaseVoices() {
    // The later voices point into voice 0's samples: they leave the mixer before those go.
    for (int i = m_voices.count - 1; i >= 0; --i) {
        CKolvarSoundBuffer* voice = static_cast<CKolvarSoundBuffer*>(m_voices.data[i]);
        if (!voice) continue;
        voice->FreeData();
        delete voice;
    }
    m_voices.RemoveAll();
    m_size = 0;
}

int IKolvarSoundSource::Resume(int loop, unsigned int voice, unsigned int flags) {
    // The flag replaces the voice argument, and the result is only a status, so the caller does
    // not learn which voice was chosen.
    if (flags & KE_SOUND_FIND_FREE_VOICE) voice = FindFreeVoice();
    CKolvarSoundBuffer* buffer = Voice(voice);
    if (!buffer) return KE_BAD_ARGUMENT;
    buffer->Play(loop);
    return KE_OK;
}

int IKolvarSoundSource::Play(int loop, unsigned int voice, unsigned int flags) {
    if (flags & KE_SOUND_FIND_FREE_VOICE) voice = FindFreeVoice();
    CKolvarSoundBuffer* buffer = Voice(voice);
    if (!buffer) return KE_BAD_ARGUMENT;
    // Rewind stops the buffer first, so a voice that is still sounding, such as voice 0 when none
    // is free, starts over from byte 0. Its status can be ignored because the same index was found
    // just above.
    Rewind(voice);
    buffer->Play(loop);
    return KE_OK;
}

int IKolvarSoundSource::Rewind(unsigned int voice) {
    CKolvarSoundBuffer* buffer = Voice(voice);
    if (!buffer) return KE_NOT_READY;
    buffer->Stop();
    return SetPosition(0, voice);
}

int IKolvarSoundSource::Stop(unsigned int voice) {
    CKolvarSoundBuffer* buffer = Voice(voice);
    if (!buffer) return KE_NOT_READY;
    buffer->Stop();
    return KE_OK;
}

int IKolvarSoundSource::SetPosition(int bytes, unsigned int voice) {
    CKolvarSoundBuffer* buffer = Voice(voice);
    if (!buffer) return KE_NOT_READY;
    buffer->SetPosition(bytes);
    return KE_OK;
}

int IKolvarSoundSource::GetPosition(unsigned int voice) {
    CKolvarSoundBuffer* buffer = Voice(voice);
    if (!buffer) return KE_NOT_READY;
    return buffer->GetPosition();
}

int IKolvarSoundSource::SetPan(int pan, unsigned int voice) {
    CKolvarSoundBuffer* buffer = Voice(voice);
    if (!buffer) return KE_NOT_READY;
    // For example 250 becomes 100 and -250 becomes -100.
    buffer->SetPan(pan < -100 ? -100 : (pan > 100 ? 100 : pan));
    return KE_OK;
}

// 0 is also a valid pan, so this result alone does not show whether the voice exists.
int IKolvarSoundSource::GetPan(unsigned int voice) {
    CKolvarSoundBuffer* buffer = Voice(voice);
    return buffer ? buffer->GetPan() : 0;
}

int IKolvarSoundSource::SetVolume(int volume, unsigned int voice) {
    CKolvarSoundBuffer* buffer = Voice(voice);
    if (!buffer) return KE_NOT_READY;
    buffer->SetVolume(volume < 0 ? 0 : (volume > 100 ? 100 : volume));
    return KE_OK;
}

int IKolvarSoundSource::GetVolume(unsigned int voice) {
    CKolvarSoundBuffer* buffer = Voice(voice);
    return buffer ? buffer->GetVolume() : 0;
}

int IKolvarSoundSource::SetFrequency(int hz, unsigned int voice) {
    CKolvarSoundBuffer* buffer = Voice(voice);
    if (!buffer) return KE_NOT_READY;
    // The conversion comes before the limits, so -1 turns into a huge number and ends at 88200,
    // while 0 ends at 1000.
    unsigned int rate = static_cast<unsigned int>(hz);
    if (rate < 1000) rate = 1000;
    if (rate > 88200) rate = 88200;
    buffer->SetFrequency(rate);
    return KE_OK;
}

unsigned int IKolvarSoundSource::GetFrequency(unsigned int voice) {
    CKolvarSoundBuffer* buffer = Voice(voice);
    return buffer ? buffer->GetFrequency() : 0;
}

int IKolvarSoundSource::IsPlaying(unsigned int voice) {
    CKolvarSoundBuffer* buffer = Voice(voice);
    return buffer ? buffer->IsPlaying() : 0;
}

// Points at the source's own member: the contents change with the next load, and the pointer must
// not outlive the source.
const CKolvarSoundFormat* IKolvarSoundSource::GetFormat() { return &m_format; }

unsigned int IKolvarSoundSource::GetSize() { return m_size; }

// Three voices give 2. The test for an empty list keeps 0 - 1 from wrapping to a huge unsigned
// index; GetVoiceCount tells no voice from one.
unsigned int IKolvarSoundSource::GetLastVoiceIndex() {
    return m_voices.count > 0 ? static_cast<unsigned int>(m_voices.count - 1) : 0;
}

// The lowest idle index wins. An empty list also gives 0, which Voice then refuses, so Play and
// Resume answer KE_BAD_ARGUMENT.
unsigned int IKolvarSoundSource::FindFreeVoice() {
    for (int i = 0; i < m_voices.count; ++i)
        if (!static_cast<CKolvarSoundBuffer*>(m_voices.data[i])->IsPlaying())
            return static_cast<unsigned int>(i);
    return 0;
}

unsigned int IKolvarSoundSource::GetSampleRate() { return m_format.rate; }

CKolvarSoundBuffer* IKolvarSoundSource::GetVoice(unsigned int index) { return Voice(index); }

int IKolvarSoundSource::Set3DPosition(const CKolvarVector3& a, const CKolvarMatrix4& b,
                                      const CKolvarVector3& c, const CKolvarMatrix4& m,
                                      unsigned int voice) {
    CKolvarSoundBuffer* buffer = Voice(voice);
    if (!buffer) return KE_NOT_READY;
    buffer->SetListenerRelativePosition(a, b, c, m);
    return KE_OK;
}

int IKolvarSoundSource::Set3DParameters(const CKolvarSound3DParams& params, unsigned int voice) {
    CKolvarSoundBuffer* buffer = Voice(voice);
    if (!buffer) return KE_NOT_READY;
    buffer->Set3DParameters(params);
    return KE_OK;
}
