// IKivoSessionFactory: how the application makes the parts that live in the network layer above it.
// The executable's start-up installs one (the network layer's CKivoSessionFactory) before the
// application starts; CreateSession and RecreateSession ask it for the connectivity watcher and
// the network session. Tests install their own.
#pragma once

class IKivoNetConnection;
class IKivoNetworkSession;

class IKivoSessionFactory {
public:
    virtual ~IKivoSessionFactory() {}
    // A new connectivity watcher, owned by the caller; null without memory.
    virtual IKivoNetConnection* CreateNetConnection() = 0;
    // A new network session, not yet initialised, owned by the caller; null without memory.
    virtual IKivoNetworkSession* CreateNetworkSession() = 0;

    // The process's factory (not owned), or null before the start-up installed one.
    static void Install(IKivoSessionFactory* factory);
    static IKivoSessionFactory* Installed();
};
