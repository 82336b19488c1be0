// Image fixtures made at test time: PNGs by our own writer (pngwriter.py), JPEGs by cjpeg, packs by
// the pack tool, and decodings by independent programs (djpeg, ImageMagick's convert), all in a
// scratch folder that goes away with the fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class CImageFixtures {
public:
    CImageFixtures()
    {
        char pattern[] = "/tmp/kolvar_images.XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made)
            m_dir = made;
    }
    ~CImageFixtures()
    {
        if (!m_dir.empty()) {
            std::error_code error;
            std::filesystem::remove_all(m_dir, error);
        }
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    static int Run(const std::string& command)
    {
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << command;
        return status;
    }

    // pngwriter.py with the given arguments, writing name; returns the path.
    std::string Png(const std::string& name, const std::string& args) const
    {
        Run(std::string(KOLVAR_PYTHON) + " " + KOLVAR_TEST_DIR "/pngwriter.py " + Path(name) + " " +
            args);
        return Path(name);
    }

    // A JPEG of a pattern or fill (pngwriter arguments, 3 channels for colour, 1 for grey) made by
    // cjpeg at the highest quality.
    std::string Jpeg(const std::string& name, const std::string& args) const
    {
        const std::string pnm = Path(name + ".pnm");
        Run(std::string(KOLVAR_PYTHON) + " " + KOLVAR_TEST_DIR "/pngwriter.py " + Path(name + ".png") +
            " " + args + " --pnm " + pnm);
        Run("cjpeg -quality 100 -outfile " + Path(name) + " " + pnm);
        return Path(name);
    }

    // djpeg's decoding of a JPEG: the PNM body (R, G, B or grey bytes). With warnings, djpeg's exit
    // status 2 (decoded with warnings, such as stray bytes) counts as success.
    std::vector<uint8_t> DecodeJpeg(const std::string& path, bool warnings = false) const
    {
        const std::string out = path + ".dec";
        Run("djpeg -pnm -outfile " + out + " " + path + (warnings ? " 2>/dev/null || test $? -eq 2" : ""));
        std::vector<uint8_t> file = Read(out);
        // Header: magic, width, height, maximum, each followed by one white-space byte.
        size_t pos = 0;
        for (int fields = 0; fields < 4 && pos < file.size(); ++pos)
            if (file[pos] == ' ' || file[pos] == '\n')
                ++fields;
        return std::vector<uint8_t>(file.begin() + pos, file.end());
    }

    // A pack of name=file entries built by the pack tool.
    std::string Pack(const std::string& name, const std::vector<std::string>& entries) const
    {
        std::string command = std::string(KOLVAR_PYTHON) + " " + KOLVAR_SOURCE_DIR "/tools/assets/mkkmp build " +
                              Path(name);
        for (const std::string& entry : entries)
            command += " --entry " + entry;
        Run(command);
        return Path(name);
    }

    static std::vector<uint8_t> Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // ImageMagick's reading of an image file as "x,y: (r,g,b[,a])" lines: RGBA bytes per pixel
    // (alpha 255 where the file has none), rows top to bottom.
    static std::vector<uint8_t> MagickPixels(const std::string& path, int& width, int& height)
    {
        width = height = 0;
        std::vector<uint8_t> pixels;
        FILE* pipe = popen(("convert " + path + " -depth 8 txt:-").c_str(), "r");
        if (!pipe)
            return pixels;
        char line[512];
        int maxValue = 0;
        char space[32] = "";
        if (fgets(line, sizeof line, pipe) &&
            std::sscanf(line, "# ImageMagick pixel enumeration: %d,%d,%d,%31s", &width, &height,
                        &maxValue, space) == 4)
            pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        while (!pixels.empty() && fgets(line, sizeof line, pipe)) {
            int x, y, v[4] = {0, 0, 0, 255};
            const int n = std::sscanf(line, "%d,%d: (%d,%d,%d,%d", &x, &y, &v[0], &v[1], &v[2], &v[3]);
            if (n < 5 || x < 0 || y < 0 || x >= width || y >= height)
                continue;
            for (int c = 0; c < 4; ++c)
                pixels[(static_cast<size_t>(y) * width + x) * 4 + c] = static_cast<uint8_t>(v[c]);
        }
        pclose(pipe);
        return pixels;
    }

private:
    std::string m_dir;
};
