// Sound images from outside (WAVE, IMA ADPCM, Ogg Vorbis): every input must end in a status,
// never read outside its bytes, and a sound that loads must have its voices and its samples. The
// same image as the scrambled entry of a keyed media pack must decode to the same samples.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzInputFile.h"
#include "KolvarFile.h"
#include "KolvarMediaPack.h"
#include "KolvarSoundBuffer.h"
#include "KolvarSoundEngine.h"
#include "KolvarSoundWave.h"
#include "KolvarStatus.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char kKey[] = "fuzz-pack-key";

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes VoiceSamples(CKolvarSoundWave& wave) {
    Bytes out;
    CKolvarSoundBuffer* voice = wave.GetVoice(0);
    void* samples = nullptr;
    unsigned int length = 0;
    if (!voice || voice->Lock(0, 0, &samples, &length, 1) != KE_OK) abort();
    out.assign(static_cast<uint8_t*>(samples), static_cast<uint8_t*>(samples) + length);
    voice->Unlock(samples, length);
    return out;
}

// The image as the one entry "/fuzz.snd" of a pack opened with kKey: the loader unscrambles it.
void KeyedPack(CKolvarSoundEngine* engine, const uint8_t* data, size_t size) {
    std::vector<uint8_t> scrambled(data, data + size);
    if (CKolvarDataScrambler::Apply(CKolvarString(kKey), scrambled.data(), int(size)) != KE_OK)
        return;
    const char name[] = "/fuzz.snd";
    std::vector<uint8_t> pack = {'K', 'M', 'P', '2'};
    PutU32(pack, 1);
    pack.push_back(sizeof name - 1);
    pack.push_back(0);
    pack.insert(pack.end(), name, name + sizeof name - 1);
    PutU32(pack, uint32_t(pack.size() + 4));
    PutU32(pack, 0);
    PutU32(pack, uint32_t(size));
    pack.insert(pack.end(), scrambled.begin(), scrambled.end());
    const char* path = WriteFuzzInputFile("fuzz_soundparse", pack.data(), pack.size());

    CKolvarMediaPack opened;
    if (opened.Open(CKolvarString(path), CKolvarString(kKey)) != KE_OK) abort();
    CKolvarSoundWave fromPack, fromMemory;
    const int packStatus = fromPack.LoadFromMediaPack(engine, &opened, CKolvarString("fuzz.snd"), 0, 0, 0);
    const int memoryStatus = fromMemory.LoadFromMemory(engine, data, unsigned(size), 0, 0);
    if (packStatus != memoryStatus) abort();
    if (packStatus == KE_OK && VoiceSamples(fromPack) != VoiceSamples(fromMemory)) abort();
    fromPack.ReleaseVoices();
    fromMemory.ReleaseVoices();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static CKolvarSoundEngine engine;  // never started: buffers only register with it
    CKolvarSoundWave wave;
    const int status = wave.LoadFromMemory(&engine, data, static_cast<unsigned int>(size), 0, 2);
    if (status == KE_OK) {
        if (wave.GetVoiceCount() != 3 || !wave.GetVoice(0)) abort();
        if (wave.GetSize() != wave.GetVoice(0)->GetSize()) abort();
        const CKolvarSoundFormat* format = wave.GetFormat();
        if (format->channels != 1 && format->channels != 2) abort();
        if (format->bits != 8 && format->bits != 16) abort();
        // The mixer reads every byte of the data.
        void* samples = nullptr;
        unsigned int length = 0;
        if (wave.GetVoice(0)->Lock(0, 0, &samples, &length, 1) != KE_OK) abort();
        unsigned int sum = 0;
        const unsigned char* bytes = static_cast<const unsigned char*>(samples);
        for (unsigned int i = 0; i < length; ++i) sum += bytes[i];
        wave.GetVoice(0)->Unlock(samples, length);
        if (sum == 0xFFFFFFFFu) abort();
    } else {
        if (status != KE_BAD_ARGUMENT && status != KE_SYSTEM_FAILED && status != KE_OUT_OF_MEMORY)
            abort();
        if (wave.GetVoiceCount() != 0) abort();
    }
    wave.ReleaseVoices();

    // A stream that holds more than the sound, as a pack entry does: whatever follows the given
    // size must not change what is decoded.
    if (size >= 8) {
        const uint32_t bound = static_cast<uint32_t>(size - 1 - data[size - 1] % 8);
        CKolvarSoundWave prefix;
        const int prefixStatus = prefix.LoadFromMemory(&engine, data, bound, 0, 0);
        CKolvarFile stream;
        if (stream.OpenMemory(const_cast<uint8_t*>(data), static_cast<int>(size), KE_FILE_READ) != KE_OK)
            abort();
        const int boundStatus = wave.Parse(&engine, &stream, bound, 0);
        if (boundStatus != prefixStatus) abort();
        if (boundStatus == KE_OK) {
            CKolvarSoundBuffer* a = wave.GetVoice(0);
            CKolvarSoundBuffer* b = prefix.GetVoice(0);
            void *pa = nullptr, *pb = nullptr;
            unsigned int la = 0, lb = 0;
            if (a->Lock(0, 0, &pa, &la, 1) != KE_OK || b->Lock(0, 0, &pb, &lb, 1) != KE_OK) abort();
            if (la != lb || memcmp(pa, pb, la) != 0) abort();
            a->Unlock(pa, la);
            b->Unlock(pb, lb);
        }
        wave.ReleaseVoices();
        prefix.ReleaseVoices();
        stream.Close();
    }
    if (size > 0) KeyedPack(&engine, data, size);
    return 0;
}
