// Shared pieces of the platform tests: a scratch folder that is removed afterwards, a fake of the
// application's platform host whose user data folder is that scratch folder, file helpers and a
// runner for the Python fixture tools beside the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "KivoPlatformHost.h"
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

// The user data folder is a folder of the test's own; the settings store is the test's.
class CFakePlatformHost : public IKivoPlatformHost {
public:
    explicit CFakePlatformHost(const std::string& folder) : m_folder(folder) {}
    int GetUserDataPath(CKolvarString& out, const CKolvarString& fileName) override
    {
        if (m_folder.empty()) {
            out = CKolvarString();
            return KE_SYSTEM_FAILED;
        }
        out = CKolvarString(m_folder.c_str());
        out.AppendChar(u'/');
        out.Append(fileName);
        return KE_OK;
    }
    CKivoStats* GetStats() override { return &m_stats; }
    IKolvarPaletteProvider* GetPaletteProvider() override { return nullptr; }

    std::string m_folder;
    CKivoStats m_stats;
};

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

// Runs tests/app/<tool> with the arguments under the system Python; its exit status, and its
// standard output in out when given.
inline int RunFixtureTool(const std::string& tool, const std::vector<std::string>& args, std::string* out = nullptr)
{
    std::string command = std::string(KOLVAR_PYTHON) + " " + Quote(std::string(KOLVAR_TEST_DIR) + "/" + tool);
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

inline std::string Narrow(const CKolvarString& text)
{
    std::string out(static_cast<size_t>(text.ToUtf8(nullptr)), '\0');
    if (!out.empty()) {
        text.ToUtf8(&out[0]);
        out.resize(out.size() - 1);
    }
    return out;
}
