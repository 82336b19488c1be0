#include "KivoMenuFactory.h"

#include <new>

#include "KivoMenuState.h"

IKivoState* CKivoMenuFactory::CreateMenuState(IKivoMenu** menu)
{
    CKivoMenuState* state = new (std::nothrow) CKivoMenuState();
    *menu = state;
    return state;
}
