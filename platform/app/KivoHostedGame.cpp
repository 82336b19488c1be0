/*
 * Init keeps the application, whose configuration GetApplicationKey reads afresh on each call.
 */
#include "KivoHostedGame.h"

#include "KivoplayApplication.h"

int CKivoHostedGame::Init(CKivoplayApplication* application)
{
    m_keySource = application;
    return 1;
}

CKolvarString CKivoHostedGame::GetApplicationKey()
{
    return m_keySource ? m_keySource->GetConfig().GetApplicationKey() : CKolvarString();
}
