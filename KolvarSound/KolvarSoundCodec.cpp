/*
 * Owns the codec's two format copies, which SetFormats replaces together and the destructor frees.
 */
#include "KolvarSoundCodec.h"

#include <new>

#include "KolvarStatus.h"

IKolvarSoundCodec::IKolvarSoundCodec() : m_input(nullptr), m_output(nullptr) {}

IKolvarSoundCodec::~IKolvarSoundCodec() { FreeFormats(); }

CKolvarSoundFormat* IKolvarSoundCodec::CopyFormat(const CKolvarSoundFormat* format) {
    if (!format) return nullptr;
    return new (std::nothrow) CKolvarSoundFormat(*format);
}

int IKolvarSoundCodec::SetFormats(const CKolvarSoundFormat* output,
                                  const CKolvarSoundFormat* input) {
    if (!output || !input) return KE_BAD_ARGUMENT;
    // Both copies are made before the old ones are freed, so running out of memory leaves the
    // codec as it was, and passing in the codec's own current formats works too.
    CKolvarSoundFormat* newOutput = CopyFormat(output);
    CKolvarSoundFormat* newInput = CopyFormat(input);
    if (!newOutput || !newInput) {
        delete newOutput;
        delete newInput;
        return KE_OUT_OF_MEMORY;
    }
    FreeFormats();
    m_output = newOutput;
    m_input = newInput;
    return KE_OK;
}

void IKolvarSoundCodec::FreeFormats() {
    delete m_input;
    delete m_output;
    m_input = nullptr;
    m_output = nullptr;
}
