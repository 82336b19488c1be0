// Fixtures of the game-state tests: the never-shown application over the packs the build made, the
// game state with the test's own session (GameTestState.h), Python's MD5 of a grid and the
// opponent's records as bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "GameLogic.h"
#include "GameState.h"
#include "GameTestState.h"

namespace gamestatetest {

// The packs the build made.
inline std::string BinFolder() { return std::string(KOLVAR_BINARY_DIR) + "/bin"; }

// The never-shown application over the packs the build made, by default.
class CGameTestApplication : public CPackFolderApplication {
public:
    CGameTestApplication(int width, int height, const std::string& packFolder = BinFolder())
        : CPackFolderApplication(width, height, packFolder)
    {
        EXPECT_TRUE(HasScreen());
    }
};

// The MD5 of the bytes as Python's hashlib gives it.
inline std::string PythonMd5(const std::vector<unsigned char>& bytes)
{
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    const std::string command = std::string(KOLVAR_PYTHON) +
                                " -c \"import hashlib,sys; print(hashlib.md5(bytes.fromhex(sys.argv[1])).hexdigest())\" " + hex;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    char line[64] = {0};
    const char* got = std::fgets(line, sizeof line, pipe);
    pclose(pipe);
    std::string out = got ? line : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The 16-byte move and 8-byte seed records as the opponent sends them.
inline std::vector<unsigned char> Record(std::initializer_list<int32_t> fields)
{
    std::vector<unsigned char> out;
    for (int32_t v : fields) {
        unsigned char bytes[4];
        CGameMoveQueue::PutInt32(bytes, v);
        out.insert(out.end(), bytes, bytes + 4);
    }
    return out;
}

}  // namespace gamestatetest
