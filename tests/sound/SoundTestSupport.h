// Helpers of the sound tests: an ALSA configuration whose "default" PCM is a file capture or a
// null sink (set before the process's first ALSA call), raw capture reading and sox statistics.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KolvarSoundBuffer.h"

namespace soundtest {

// A private folder that holds the configuration and the capture; removed at the end.
class AlsaSandbox {
public:
    AlsaSandbox() {
        char pattern[] = "/tmp/kolvar-sound-XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "/tmp";
    }
    ~AlsaSandbox() {
        unlink(CapturePath().c_str());
        unlink(ConfigPath().c_str());
        rmdir(dir.c_str());
    }
    std::string ConfigPath() const { return dir + "/asound.conf"; }
    std::string CapturePath() const { return dir + "/capture.raw"; }

    // "default" writes every byte it is given into CapturePath().
    void UseFileCapture() {
        Write("pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" + CapturePath() +
              "\"\n  format \"raw\"\n}\n");
    }
    // "default" discards everything.
    void UseNull() { Write("pcm.!default {\n  type null\n}\n"); }
    // A configuration of its own, without ALSA's, in which "default" does not exist.
    void UseNothing() {
        std::ofstream(ConfigPath()) << "# no PCM\n";
        setenv("ALSA_CONFIG_PATH", ConfigPath().c_str(), 1);
    }

    std::vector<unsigned char> ReadCapture() const {
        std::ifstream in(CapturePath(), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>());
    }

    std::string dir;

private:
    void Write(const std::string& text) {
        std::ofstream(ConfigPath()) << text;
        std::string path = "/usr/share/alsa/alsa.conf:" + ConfigPath();
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    }
};

inline int Sample16(const std::vector<unsigned char>& bytes, size_t index) {
    return static_cast<int16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

// sox's peak level of one channel of a raw 16-bit capture, in sample units (the "Max level"
// and "Min level" of its stats, scaled by 32768); NAN when sox fails.
inline double SoxPeak(const std::string& path, unsigned int rate, unsigned int channels,
                      unsigned int channel) {
    std::string command = "sox -t raw -r " + std::to_string(rate) + " -e signed -b 16 -c " +
                          std::to_string(channels) + " '" + path + "' -n remix " +
                          std::to_string(channel) + " stats 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return NAN;
    double minLevel = NAN, maxLevel = NAN;
    char line[256];
    while (fgets(line, sizeof line, pipe)) {
        double value;
        if (sscanf(line, "Min level %lf", &value) == 1) minLevel = value;
        if (sscanf(line, "Max level %lf", &value) == 1) maxLevel = value;
    }
    if (pclose(pipe) != 0) return NAN;
    return std::round(std::fmax(std::fabs(minLevel), std::fabs(maxLevel)) * 32768.0);
}

// Fills a buffer's data through its lock, sample by sample: value(frame, channel).
template <typename F>
void Fill(CKolvarSoundBuffer& buffer, F value) {
    void* data = nullptr;
    unsigned int size = 0;
    if (buffer.Lock(0, 0, &data, &size, 1) != 1) return;
    const CKolvarSoundFormat* format = buffer.GetFormat();
    const unsigned int channels = format->channels, bits = format->bits;
    const unsigned int frames = size / format->bytesPerFrame;
    unsigned char* bytes = static_cast<unsigned char*>(data);
    for (unsigned int f = 0; f < frames; ++f) {
        for (unsigned int c = 0; c < channels; ++c) {
            int v = value(f, c);
            size_t i = static_cast<size_t>(f) * channels + c;
            if (bits == 8) {
                bytes[i] = static_cast<unsigned char>(v);
            } else {
                bytes[2 * i] = static_cast<unsigned char>(v & 0xff);
                bytes[2 * i + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
            }
        }
    }
    buffer.Unlock(data, size);
}

}  // namespace soundtest
