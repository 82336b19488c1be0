// CKivoMenuFactory: the network layer's parts and the platform menu for the application, which
// sees neither layer. The executable's start-up installs it (IKivoSessionFactory::Install).
#pragma once

#include "../net/KivoSessionFactory.h"

class CKivoMenuFactory : public CKivoSessionFactory {
public:
    // A new CKivoMenuState.
    IKivoMenu* CreateMenuState() override;
};
