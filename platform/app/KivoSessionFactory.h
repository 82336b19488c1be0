// IKivoSessionFactory: how the application makes the parts that live in the network layer above it.
// The executable's start-up installs one (the network layer's CKivoSessionFactory) before the
// application starts; CreateSession and RecreateSession ask it for the connectivity watcher and
// the network session, and CreateSession the menu state. Tests install their own.
#pragma once

class IKivoMenu;
class IKivoNetConnection;
class IKivoNetworkSession;

class IKivoSessionFactory {
public:
    virtual ~IKivoSessionFactory() {}
    // A new connectivity watcher, owned by the caller; null without memory.
    virtual IKivoNetConnection* CreateNetConnection() = 0;
    // A new network session, not yet initialised, owned by the caller; null without memory.
    virtual IKivoNetworkSession* CreateNetworkSession() = 0;
    // A new menu state, not yet initialised, owned by the caller: an IKivoState that is also this
    // interface. Null where no menu layer is linked in (the application then has no menu).
    virtual IKivoMenu* CreateMenuState() { return nullptr; }

    // The process's factory (not owned), or null before the start-up installed one.
    static void Install(IKivoSessionFactory* factory);
    static IKivoSessionFactory* Installed();
};
