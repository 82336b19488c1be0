// MD5 digests (RFC 1321) of buffers, streams and texts, and their 32-digit lower-case hex form.
// Used for password digests, link checks and verifying downloaded data.
#pragma once

#include <cstddef>
#include <cstdint>

class CKolvarFile;
class CKolvarString;

class CMD5 {
public:
    // Init must run before the first Update.
    void Init();
    void Update(const void* bytes, size_t n);
    // Pads and finishes; the digest is then at GetDigest.
    void Final();
    const uint8_t* GetDigest() const { return reinterpret_cast<const uint8_t*>(m_state); }

    void HashBuffer(const void* bytes, size_t n);
    // Hashes the whole stream from its start; 1, or 2 for a null stream.
    int HashFile(CKolvarFile* file);

    static void DigestToHex(const uint8_t* digest, CKolvarString& out);

private:
    // Hashes count whole 64-byte blocks into the state.
    void Transform(const uint8_t* blocks, size_t count);

    uint32_t m_state[4];
    uint32_t m_count[2]; // bits hashed so far, low word first
    uint8_t m_buffer[64];
};
