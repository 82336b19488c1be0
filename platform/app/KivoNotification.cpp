/*
 * Default overlay behaviour: every pointer event is taken, nothing is drawn or timed, and Finish
 * sets a flag that IsFinished reports.
 */
#include "KivoNotification.h"

int CKivoNotification::Init(IKivoToastHost* application)
{
    // Leaves m_finished alone, so an overlay that has finished stays finished.
    m_application = application;
    return 1;
}

void CKivoNotification::Release() {}

int CKivoNotification::OnResize(int, int)
{
    return 1;
}

int CKivoNotification::OnPointerDown(int, int, int)
{
    return 1;
}

int CKivoNotification::OnPointerUp(int, int, int)
{
    return 1;
}

int CKivoNotification::OnPointerMove(int, int, int)
{
    return 1;
}

void CKivoNotification::Finish()
{
    m_finished = 1;
}

int CKivoNotification::IsFinished()
{
    return m_finished;
}

void CKivoNotification::Render() {}

void CKivoNotification::Update(float) {}
