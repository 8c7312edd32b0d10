#include "Classes/MiruxScreenManager.h"

#include "Classes/UI/OrientationSupport.h"

int MiruxScreenManager::UpdateFromView(int width, int height, int orientation)
{
    m_ViewWidth = width;
    m_ViewHeight = height;
    m_Width = m_RequestedWidth > 0 ? m_RequestedWidth : width;
    m_Height = m_RequestedHeight > 0 ? m_RequestedHeight : height;
    const int corrected = CorrectOrientationForAspect(width, height, orientation);
    if (corrected != kScreenOrientationUnknown)
        m_ScreenOrientation = corrected;
    return corrected;
}

bool MiruxScreenManager::IsAutorotating() const
{
    if (OrientationChangeRequested())
        return m_RequestedOrientation == kScreenOrientationAutoRotation;
    return m_Autorotating;
}

int MiruxScreenManager::GetRequestedOrientationOrCurrent() const
{
    if (OrientationChangeRequested() && m_RequestedOrientation != kScreenOrientationAutoRotation)
        return m_RequestedOrientation;
    return m_ScreenOrientation;
}

void MiruxScreenManager::ClearOrientationRequest()
{
    if (!OrientationChangeRequested())
        return;
    m_Autorotating = m_RequestedOrientation == kScreenOrientationAutoRotation;
    if (!m_Autorotating)
        m_ScreenOrientation = m_RequestedOrientation;
    m_RequestedOrientation = kScreenOrientationUnknown;
}
