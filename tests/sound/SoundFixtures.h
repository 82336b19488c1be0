// Helpers of the decoding tests: a scratch folder, shell commands for sox, oggenc and oggdec, file
// bytes, and the samples a source's voice holds.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KolvarSoundBuffer.h"
#include "KolvarSoundSource.h"

namespace soundfixture {

using Bytes = std::vector<unsigned char>;

class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/kolvar-decode-XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "/tmp";
    }
    ~ScratchDir() {
        std::string command = "rm -rf '" + dir + "'";
        if (dir != "/tmp") (void)!system(command.c_str());
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

// Runs a shell command with its output dropped; true when it exited with 0.
inline bool Shell(const std::string& command) {
    return system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The whole data of a voice, read through its lock.
inline Bytes VoiceBytes(IKolvarSoundSource& source, unsigned int voice = 0) {
    CKolvarSoundBuffer* buffer = source.GetVoice(voice);
    if (!buffer) return Bytes();
    void* data = nullptr;
    unsigned int size = 0;
    if (buffer->Lock(0, 0, &data, &size, 1) != 1) return Bytes();
    const unsigned char* p = static_cast<const unsigned char*>(data);
    Bytes copy(p, p + size);
    buffer->Unlock(data, size);
    return copy;
}

inline const void* VoiceData(IKolvarSoundSource& source, unsigned int voice) {
    CKolvarSoundBuffer* buffer = source.GetVoice(voice);
    if (!buffer) return nullptr;
    void* data = nullptr;
    unsigned int size = 0;
    if (buffer->Lock(0, 0, &data, &size, 1) != 1) return nullptr;
    buffer->Unlock(data, size);
    return data;
}

inline int Sample(const Bytes& bytes, size_t index) {
    return static_cast<int16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

inline void PutU32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

inline uint32_t GetU32(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Offset of the first chunk with that id in a RIFF image (of its id), or 0.
inline size_t FindChunk(const Bytes& bytes, const char* id) {
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        if (std::string(bytes.begin() + at, bytes.begin() + at + 4) == id) return at;
        at += 8 + GetU32(bytes, at + 4);
    }
    return 0;
}

}  // namespace soundfixture
