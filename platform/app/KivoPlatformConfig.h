// CKivoPlatformConfig: the installation's settings in "kivoplay.xml" next to the program: the lobby
// server's host and port, the platform web host and the game's application key. The build writes
// the file; nothing of it is compiled into the program.
#pragma once

#include "KolvarString.h"

class CKivoPlatformConfig {
public:
    CKivoPlatformConfig();

    // Reads the file at path. 1; 10 when it cannot be opened or is empty, 4 when it is no
    // "kivoplay" document, when a port is outside 1..65535, when a host is empty or longer than
    // 253 characters, or when the key is not 31 lower-case letters and digits. On failure every
    // value keeps its default (lobby 127.0.0.1:5000, web host 127.0.0.1, no key).
    int Load(const CKolvarString& path);

    const CKolvarString& GetLobbyHost() const { return m_lobbyHost; }
    int GetLobbyPort() const { return m_lobbyPort; }
    const CKolvarString& GetWebHost() const { return m_webHost; }
    // Never printed or logged.
    const CKolvarString& GetApplicationKey() const { return m_applicationKey; }

    enum { KEY_LENGTH = 31 };

private:
    CKolvarString m_lobbyHost;
    int m_lobbyPort;
    CKolvarString m_webHost;
    CKolvarString m_applicationKey;
};
