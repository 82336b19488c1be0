/*
 * Hands out a new object on each call, or null when memory runs out, and keeps no pointer to it.
 */
#include "KivoSessionFactory.h"

#include <new>

#include "KivoNetConnection.h"
#include "KivoNetworkSession.h"

IKivoNetConnection* CKivoSessionFactory::CreateNetConnection()
{
    return new (std::nothrow) CKivoNetConnection();
}

IKivoNetworkSession* CKivoSessionFactory::CreateNetworkSession()
{
    return new (std::nothrow) CKivoNetworkSession();
}
