/*
 * Writes small XML settings files and loads them, checking the returned status and the values held
 * afterwards. A good document has its hosts, port and key read back, while a refused one must
 * leave the defaults in place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "KivoPlatformConfig.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {

const char* const kKey = "abcdefghijklmnopqrstuvwxyz01234";  // 31 characters, a test's own

// Lobby and web arrive as whole attribute strings, so a case can leave an attribute out
// altogether; the key is a bare value.
std::string Document(const std::string& lobby, const std::string& web, const std::string& key)
{
    return "<?xml version=\"1.0\"?>\n<kivoplay>\n  <lobby " + lobby + "/>\n  <web " + web +
           "/>\n  <application key=\"" + key + "\"/>\n</kivoplay>\n";
}

TEST(KivoPlatformConfig, ReadsTheSettingsAndRefusesBadOnesKeepingTheDefaults)
{
    struct Case {
        const char* name;
        std::string text;
        int status;
    };
    const std::string good = Document("host=\"lobby.example\" port=\"5100\"", "host=\"web.example\"", kKey);
    // 65536 is one above the highest port, and the upper-case key has the right 31 characters, so
    // its case alone makes it fail.
    const std::vector<Case> cases = {
        {"good", good, KE_OK},
        {"empty file", "", KE_CANNOT_OPEN},
        {"other document", "<settings><lobby host=\"a\" port=\"1\"/></settings>", KE_BAD_FORMAT},
        {"port 0", Document("host=\"a\" port=\"0\"", "host=\"b\"", kKey), KE_BAD_FORMAT},
        {"port too large", Document("host=\"a\" port=\"65536\"", "host=\"b\"", kKey), KE_BAD_FORMAT},
        {"empty host", Document("host=\"\" port=\"5000\"", "host=\"b\"", kKey), KE_BAD_FORMAT},
        {"host with a space", Document("host=\"a b\" port=\"5000\"", "host=\"b\"", kKey), KE_BAD_FORMAT},
        {"no web host", Document("host=\"a\" port=\"5000\"", "", kKey), KE_BAD_FORMAT},
        {"short key", Document("host=\"a\" port=\"5000\"", "host=\"b\"", "abc"), KE_BAD_FORMAT},
        {"upper-case key", Document("host=\"a\" port=\"5000\"", "host=\"b\"", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"),
         KE_BAD_FORMAT},
    };
    CScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = scratch.Path("kivoplay.xml");
        WriteBytes(path, std::vector<uint8_t>(c.text.begin(), c.text.end()));
        // A new object per case keeps values from an earlier load from passing as defaults.
        CKivoPlatformConfig config;
        EXPECT_EQ(c.status, config.Load(CKolvarString(path.c_str())));
        if (c.status == KE_OK) {
            EXPECT_EQ("lobby.example", Narrow(config.GetLobbyHost()));
            EXPECT_EQ(5100, config.GetLobbyPort());
            EXPECT_EQ("web.example", Narrow(config.GetWebHost()));
            EXPECT_EQ(kKey, Narrow(config.GetApplicationKey()));
        } else {
            // In the short key case the host "a" was valid, yet the default stands: one bad
            // setting discards the good ones too.
            EXPECT_EQ("127.0.0.1", Narrow(config.GetLobbyHost()));
            EXPECT_EQ(5000, config.GetLobbyPort());
            EXPECT_EQ("127.0.0.1", Narrow(config.GetWebHost()));
            EXPECT_EQ(0, config.GetApplicationKey().GetLength());
        }
    }
    CKivoPlatformConfig missing;
    // A missing file gives the same status as an empty one.
    EXPECT_EQ(KE_CANNOT_OPEN, missing.Load(CKolvarString(scratch.Path("none.xml").c_str())));
}

}  // namespace
