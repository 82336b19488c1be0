/*
 * Stores a PCM layout in four atomic fields; since std::atomic cannot be copied, copying goes
 * field by field, and a concurrent reader may see old and new values mixed.
 */
#include "KolvarSoundFormat.h"

CKolvarSoundFormat::CKolvarSoundFormat() : channels(0), rate(0), bits(0), bytesPerFrame(0) {}

CKolvarSoundFormat::CKolvarSoundFormat(const CKolvarSoundFormat& other)
    : channels(other.channels.load()),
      rate(other.rate.load()),
      bits(other.bits.load()),
      bytesPerFrame(other.bytesPerFrame.load()) {}

CKolvarSoundFormat& CKolvarSoundFormat::operator=(const CKolvarSoundFormat& other) {
    channels = other.channels.load();
    rate = other.rate.load();
    bits = other.bits.load();
    bytesPerFrame = other.bytesPerFrame.load();
    return *this;
}

void CKolvarSoundFormat::Set(unsigned int newRate, unsigned int newBits, unsigned int newChannels) {
    channels = newChannels;
    rate = newRate;
    bits = newBits;
    // 16 bits in 2 channels give 4; the rate plays no part.
    bytesPerFrame = newBits * newChannels / 8;
}

unsigned int CKolvarSoundFormat::GetBytesPerSecond() const { return rate * bytesPerFrame; }
