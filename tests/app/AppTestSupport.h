// Shared pieces of the platform tests: a scratch folder that is removed afterwards, the folder
// platform host, file helpers, runners for the Python fixture tools and the pack tool.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "FolderPlatformHost.h"
#include "KivoStats.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

class CScratchFolder {
public:
    CScratchFolder()
    {
        char pattern[] = "/tmp/kivoapp.XXXXXX";
        if (mkdtemp(pattern))
            m_path = pattern;
    }
    ~CScratchFolder()
    {
        if (!m_path.empty())
            std::system(("rm -rf '" + m_path + "'").c_str());
    }
    const std::string& Path() const { return m_path; }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

using CFakePlatformHost = CFolderPlatformHost;

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::string Quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a Python script with the arguments under the system Python; its exit status, and its
// standard output in out when given.
inline int RunPythonScript(const std::string& script, const std::vector<std::string>& args, std::string* out = nullptr)
{
    std::string command = std::string(KOLVAR_PYTHON) + " " + Quote(script);
    for (const std::string& a : args)
        command += " " + Quote(a);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (out)
            out->append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fixture tool beside these tests (tests/app/<tool>).
inline int RunFixtureTool(const std::string& tool, const std::vector<std::string>& args, std::string* out = nullptr)
{
    return RunPythonScript(std::string(KOLVAR_TEST_DIR) + "/" + tool, args, out);
}

// A pack of one entry named entryName holding the bytes, built by the pack tool.
inline void BuildPack(const std::string& pack, const std::string& entryName, const std::vector<uint8_t>& bytes)
{
    const std::string data = pack + ".entry";
    WriteBytes(data, bytes);
    ASSERT_EQ(RunPythonScript(std::string(KOLVAR_SOURCE_DIR) + "/tools/assets/mkkmp",
                              {"build", "--entry", entryName + "=" + data, pack}),
              0);
    std::remove(data.c_str());
}

// UTF-8 text as UTF-16LE bytes, optionally behind a byte-order mark.
inline std::vector<uint8_t> Utf16Bytes(const std::string& utf8, bool bom = false)
{
    CKolvarString text;
    text.AssignUtf8(utf8.c_str(), static_cast<int>(utf8.size()));
    std::vector<uint8_t> bytes;
    if (bom) {
        bytes.push_back(0xFF);
        bytes.push_back(0xFE);
    }
    for (int i = 0; i < text.GetLength(); ++i) {
        bytes.push_back(static_cast<uint8_t>(text.GetBuffer()[i]));
        bytes.push_back(static_cast<uint8_t>(text.GetBuffer()[i] >> 8));
    }
    return bytes;
}

inline std::string Narrow(const CKolvarString& text)
{
    std::string out(static_cast<size_t>(text.ToUtf8(nullptr)), '\0');
    if (!out.empty()) {
        text.ToUtf8(&out[0]);
        out.resize(out.size() - 1);
    }
    return out;
}
