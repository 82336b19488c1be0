/*
 * Allocates the menu state, returning null when memory runs out.
 */
#include "KivoMenuFactory.h"

#include <new>

#include "KivoMenuState.h"

IKivoMenu* CKivoMenuFactory::CreateMenuState()
{
    return new (std::nothrow) CKivoMenuState();
}
