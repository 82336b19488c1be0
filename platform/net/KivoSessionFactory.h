// CKivoSessionFactory: the network layer's parts for the application, which cannot see this layer:
// the connectivity watcher on the built-in backend and the network session. The executable's
// start-up installs one (IKivoSessionFactory::Install).
#pragma once

#include "../app/KivoSessionFactory.h"

class CKivoSessionFactory : public IKivoSessionFactory {
public:
    IKivoNetConnection* CreateNetConnection() override;
    IKivoNetworkSession* CreateNetworkSession() override;
};
