// Fixtures of the resource manager tests: packs built by the pack tool from PNGs of the graphics
// tests' writer, WAVs from Python's own wave module and hand-written font files; a test
// application whose screen has any size; and an independent reader of the packs' bytes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "KivoResourceManager.h"
#include "KolvarApplication.h"
#include "KolvarPlatform.h"
#include "KolvarSurface.h"

namespace restest {

inline std::string Mkkmp() { return std::string(KOLVAR_SOURCE_DIR) + "/tools/assets/mkkmp"; }

// mkkmp with the arguments; its exit status.
inline int RunMkkmp(const std::vector<std::string>& args)
{
    return RunPythonScript(Mkkmp(), args);
}

// A w × h PNG of one colour (r, g, b, a) or, with pattern, the writer's deterministic pattern.
inline std::string MakePng(const std::string& path, int w, int h, const std::string& fill = "200,40,10,255",
                           bool pattern = false)
{
    std::vector<std::string> args = {path, "--size", std::to_string(w) + "x" + std::to_string(h), "--channels", "4"};
    if (pattern)
        args.push_back("--pattern");
    else {
        args.push_back("--fill");
        args.push_back(fill);
    }
    EXPECT_EQ(RunPythonScript(std::string(KOLVAR_SOURCE_DIR) + "/tests/graphics/pngwriter.py", args), 0);
    return path;
}

// A w × h JPEG of one colour (r, g, b): the writer's PNM, compressed by cjpeg at full quality.
inline std::string MakeJpeg(const std::string& path, int w, int h, const std::string& fill)
{
    const std::string png = path + ".png", pnm = path + ".pnm";
    EXPECT_EQ(RunPythonScript(std::string(KOLVAR_SOURCE_DIR) + "/tests/graphics/pngwriter.py",
                              {png, "--size", std::to_string(w) + "x" + std::to_string(h), "--channels", "3",
                               "--fill", fill, "--pnm", pnm}),
              0);
    EXPECT_EQ(std::system(("cjpeg -quality 100 " + Quote(pnm) + " > " + Quote(path)).c_str()), 0);
    std::remove(png.c_str());
    std::remove(pnm.c_str());
    return path;
}

// A mono 16-bit WAV of frames samples at 22050 Hz, written by Python's wave module.
inline std::string MakeWav(const std::string& path, int frames)
{
    const std::string script = path + ".py";
    std::ofstream(script) << "import sys, wave, struct\n"
                             "w = wave.open(sys.argv[1], 'wb')\n"
                             "w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050)\n"
                             "w.writeframes(b''.join(struct.pack('<h', (i * 97) % 20000 - 10000)"
                             " for i in range(int(sys.argv[2]))))\n"
                             "w.close()\n";
    EXPECT_EQ(RunPythonScript(script, {path, std::to_string(frames)}), 0);
    std::remove(script.c_str());
    return path;
}

// A BMFont XML font of one glyph ('A', 4 × 6) on the page image pageName.
inline std::string MakeFont(const std::string& path, const std::string& pageName)
{
    std::ofstream(path) << "<font>\n  <info face=\"test\" size=\"8\"/>\n"
                           "  <common lineHeight=\"8\" base=\"7\" scaleW=\"8\" scaleH=\"8\" pages=\"1\"/>\n"
                           "  <pages>\n    <page id=\"0\" file=\"" << pageName << "\"/>\n  </pages>\n"
                           "  <chars count=\"1\">\n    <char id=\"65\" x=\"0\" y=\"0\" width=\"4\" height=\"6\" "
                           "xoffset=\"0\" yoffset=\"0\" xadvance=\"5\" page=\"0\"/>\n  </chars>\n</font>\n";
    return path;
}

inline std::string WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// "--entry NAME=FILE" pairs for mkkmp.
inline void AddEntry(std::vector<std::string>& args, const std::string& name, const std::string& file)
{
    args.push_back("--entry");
    args.push_back(name + "=" + file);
}

// The folder packs added with plain 0 are looked for in: the test program's own.
inline std::string ProgramDir()
{
    CKolvarString dir;
    KE_ResolveAppPath(dir, CKolvarString(""));
    return Narrow(dir);
}

// A name no other test process uses at the same time.
inline std::string Unique(const std::string& stem)
{
    return stem + "_" + std::to_string(getpid());
}

// What an independent reader (Python's struct and hashlib) finds in a pack: name -> {size, md5}.
struct CReadEntry {
    int size;
    std::string md5;
};
inline std::map<std::string, CReadEntry> ReadPackIndependently(const std::string& pack)
{
    std::string out;
    EXPECT_EQ(RunFixtureTool("kmp_reader.py", {pack}, &out), 0);
    std::map<std::string, CReadEntry> entries;
    std::istringstream lines(out);
    std::string name, md5;
    int size;
    while (lines >> size >> md5 >> name)
        entries[name] = {size, md5};
    return entries;
}

inline std::string Md5Of(const uint8_t* bytes, int size)
{
    std::string path = "/tmp/" + Unique("md5") + ".bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (size > 0)
        std::fwrite(bytes, 1, size, f);
    std::fclose(f);
    FILE* pipe = popen(("md5sum < " + Quote(path)).c_str(), "r");
    char line[128] = "";
    if (!pipe || !std::fgets(line, sizeof line, pipe))
        line[0] = 0;
    if (pipe)
        pclose(pipe);
    std::remove(path.c_str());
    return std::string(line).substr(0, 32);
}

// A screen of a chosen size for the manager to measure: only its size and format are read.
class CScreenOfSize : public CKolvarSurface {
public:
    int width = 800;
    int height = 480;
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int GetPixelFormat() const override { return KE_PIXELFORMAT_RGBA8888; }
};

// The engine application with a screen of any size; it opens no window.
class CSizedApplication : public IKolvarApplication {
public:
    CSizedApplication(int width, int height)
    {
        screen.width = width;
        screen.height = height;
    }
    void Render() override {}
    IKolvarGraphicsContext* GetGraphicsContext() override { return &screen; }
    CScreenOfSize screen;
};

}  // namespace restest
