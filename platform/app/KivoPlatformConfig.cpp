/*
 * Reads the platform's settings from an XML file in one all-or-nothing step. Load parses the
 * document, looks up three elements below kivoplay, checks the values with the two local
 * predicates and assigns the members only when all of them pass. A failed load therefore leaves
 * whatever the object held before: the constructor's defaults, or the values of an earlier
 * successful load.
 */
#include "KivoPlatformConfig.h"

#include <cstring>

#include "KolvarFile.h"
#include "KolvarStatus.h"
#include "KolvarXML.h"

namespace {

bool IsHost(const char* text)
{
    if (!text)
        return false;
    size_t length = std::strlen(text);
    if (length == 0 || length > 253)
        return false;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == ':';
        if (!ok)
            return false;
    }
    return true;
}

bool IsKey(const char* text)
{
    if (!text || std::strlen(text) != CKivoPlatformConfig::KEY_LENGTH)
        return false;
    for (const char* c = text; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')))
            return false;
    return true;
}

}  // namespace

CKivoPlatformConfig::CKivoPlatformConfig()
    : m_lobbyHost("127.0.0.1"), m_lobbyPort(5000), m_webHost("127.0.0.1")
{
}

int CKivoPlatformConfig::Load(const CKolvarString& path)
{
    CKolvarFile file;
    if (file.Open(path, KE_FILE_READ) != KE_OK)
        return KE_CANNOT_OPEN;
    CKolvarXMLDataNode document;
    CKolvarXMLDataNode* root = &document;
    int status = root->ParseFile(&file, 0);
    file.Close();
    if (status != KE_OK) {
        // A file with nothing to parse is answered like one that cannot be opened; other parser
        // failures pass through unchanged.
        return status == KE_NOT_READY ? KE_CANNOT_OPEN : status;
    }
    const CKolvarXMLDataNode* lobby = root->FindPath("kivoplay/lobby");
    const CKolvarXMLDataNode* web = root->FindPath("kivoplay/web");
    const CKolvarXMLDataNode* application = root->FindPath("kivoplay/application");
    // A missing element gives a null text or port 0, which the checks below refuse, so absence
    // needs no branch of its own.
    const char* lobbyHost = lobby ? lobby->GetString("$host", nullptr) : nullptr;
    int lobbyPort = lobby ? lobby->GetInt("$port", 0) : 0;
    const char* webHost = web ? web->GetString("$host", nullptr) : nullptr;
    const char* key = application ? application->GetString("$key", nullptr) : nullptr;
    status = KE_BAD_FORMAT;
    if (IsHost(lobbyHost) && lobbyPort >= 1 && lobbyPort <= 65535 && IsHost(webHost) && IsKey(key)) {
        m_lobbyHost = CKolvarString(lobbyHost);
        m_lobbyPort = lobbyPort;
        m_webHost = CKolvarString(webHost);
        m_applicationKey = CKolvarString(key);
        status = KE_OK;
    }
    return status;
}
