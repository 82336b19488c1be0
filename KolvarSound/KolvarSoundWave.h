// CKolvarSoundWave: a sound source decoded completely at load time from a RIFF/WAVE (PCM or IMA
// ADPCM) or Ogg Vorbis image in a file, in memory or in a media pack entry, into voice 0, plus
// the extra voices its user asks for.
#pragma once

#include <cstdint>

#include "KolvarSoundSource.h"

enum {
    // The most PCM one sound decodes to. A larger one (a WAV that announces more, or a hostile Ogg
    // whose one-octet packets each decode to a whole block) is refused with 7 before it is held.
    KE_SOUND_MAX_DECODED_BYTES = 64 * 1024 * 1024
};

class CKolvarFile;
class CKolvarMediaPack;
class CKolvarSoundEngine;
class CKolvarString;

class CKolvarSoundWave : public IKolvarSoundSource {
public:
    CKolvarSoundWave();
    ~CKolvarSoundWave() override;

    static CKolvarSoundWave* New();

    void ReleaseVoices() override;
    int Update() override { return 0; }

    // Every load first releases the voices the source had and, when it fails, leaves none.
    // flags are buffer flags (KE_SOUND_BUFFER_3D, KE_SOUND_BUFFER_NOTIFY); the source ends with
    // extraVoices + 1 voices. Results: 1; the file layer's status (10) for a file that cannot be
    // opened; 2 (nothing to read, fewer than 4 bytes, no pack); 8 (no such pack entry); 7 (out
    // of memory); 9 (unrecognised or broken sound data).
    int LoadFromFile(CKolvarSoundEngine* engine, const CKolvarString& path, unsigned int flags,
                     unsigned int extraVoices);
    // Reads the caller's bytes in place; they are not kept after the call.
    int LoadFromMemory(CKolvarSoundEngine* engine, const void* bytes, unsigned int size,
                       unsigned int flags, unsigned int extraVoices);
    // The entry is found by name (substring) or, for an empty name, by index. A pack opened with
    // a key has its entries unscrambled first.
    int LoadFromMediaPack(CKolvarSoundEngine* engine, CKolvarMediaPack* pack,
                          const CKolvarString& name, int index, unsigned int flags,
                          unsigned int extraVoices);

    // Decodes the image of at most size bytes at the stream's position into voice 0, picking
    // the reader by "OggS" or "RIFF". 1, 2 for fewer than 4 bytes, 9 for anything else.
    int Parse(CKolvarSoundEngine* engine, CKolvarFile* stream, uint32_t size, unsigned int flags);
    // Adds extra voices that share voice 0's samples and copies its format and size.
    int CreateVoices(unsigned int extra);
    // A silent sound of size bytes in format (null: the engine's) with extra sharing voices.
    int CreateEmpty(CKolvarSoundEngine* engine, const CKolvarSoundFormat* format, unsigned int size,
                    unsigned int flags, unsigned int extraVoices);

    // The readers behind Parse, with their own statuses (see CKolvarWaveInfo::ReadHeader; Ogg:
    // 11 not an Ogg Vorbis stream, 4 bad or missing secondary headers; both: 7 out of memory or
    // more than KE_SOUND_MAX_DECODED_BYTES of sound). Both decode straight into the memory that
    // becomes the voice's samples, append the voice and read at most size bytes.
    int LoadWav(CKolvarSoundEngine* engine, CKolvarFile* stream, uint32_t size, unsigned int flags);
    int DecodeOgg(CKolvarSoundEngine* engine, CKolvarFile* stream, uint32_t size,
                  unsigned int flags);

private:
    // Makes buffer the next voice; deletes it (after FreeData) when the list cannot grow.
    int AppendVoice(CKolvarSoundBuffer* buffer);
    int FinishLoad(int status, unsigned int extraVoices);
};
