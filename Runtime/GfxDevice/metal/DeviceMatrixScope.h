// The two camera-code helpers the Metal drawn clear needs, in their least
// form until the cameras room exists and takes them over.
//
//   {
//       DeviceMatrixScope keep(device);          // world, view, projection
//       SetUnitOrthoProjection(device, -1.0f, 100.0f);
//       ... draw in the unit square ...
//   }                                            // restored here
#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"

// The orthographic projection of the unit square (0..1 in x and y) with the
// given planes, and the identity view.
inline void SetUnitOrthoProjection(GfxDevice& device, float zNear, float zFar)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

class DeviceMatrixScope
{
public:
    explicit DeviceMatrixScope(GfxDevice& device)
        : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
    {
    }
    ~DeviceMatrixScope()
    {
        // The view resets the world matrix, so the world comes last.
        m_Device.SetViewMatrix(m_View);
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetWorldMatrix(m_World);
    }
    DeviceMatrixScope(const DeviceMatrixScope&) = delete;
    DeviceMatrixScope& operator=(const DeviceMatrixScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};
