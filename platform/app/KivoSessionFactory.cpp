/*
 * Keeps one process-wide factory pointer in an atomic, so it can be read without a lock.
 */
#include "KivoSessionFactory.h"

#include <atomic>

namespace {
std::atomic<IKivoSessionFactory*> g_installed{nullptr};
}

void IKivoSessionFactory::Install(IKivoSessionFactory* factory)
{
    g_installed.store(factory);
}

IKivoSessionFactory* IKivoSessionFactory::Installed()
{
    return g_installed.load();
}
