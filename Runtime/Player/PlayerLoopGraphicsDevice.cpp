/*
 * Forwards each player-loop graphics call to the process' graphics device, which Device() looks up
 * again on every call, so the adapter holds no state of its own and follows the device as it is
 * created or torn down. With no device, the boolean queries answer false, GetFrameState answers -1
 * and every command does nothing. HandleShaderErrors and ApplyAsyncUploadSettings do not go
 * through the device, so they run even when there is none.
 */
#include "Runtime/Player/PlayerLoopGraphicsDevice.h"

#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
GfxDevice* Device()
{
    return GetGfxDevicePtr();
}
}

bool PlayerLoopGraphicsDevice::IsValidState()
{
    GfxDevice* device = Device();
    return device != nullptr && device->IsValidState();
}

bool PlayerLoopGraphicsDevice::HandleInvalidState()
{
    GfxDevice* device = Device();
    return device != nullptr && device->HandleInvalidState();
}

// Three answers: -1 when there is no device, 1 when the device is ready to render, and 0 when it
// exists but is not ready.
int PlayerLoopGraphicsDevice::GetFrameState()
{
    GfxDevice* device = Device();
    if (device == nullptr)
        return -1;
    return device->IsReadyToRender() ? 1 : 0;
}

bool PlayerLoopGraphicsDevice::IsInsideFrame()
{
    GfxDevice* device = Device();
    return device != nullptr && device->IsInsideFrame();
}

void PlayerLoopGraphicsDevice::HandleShaderErrors()
{
    Shader::ProcessScheduledErrors();
}

void PlayerLoopGraphicsDevice::BeginFrame()
{
    if (GfxDevice* device = Device())
        device->BeginFrame();
}

void PlayerLoopGraphicsDevice::EndFrame()
{
    if (GfxDevice* device = Device())
        device->EndFrame();
}

void PlayerLoopGraphicsDevice::ResetFrameStats()
{
    if (GfxDevice* device = Device())
        device->ResetFrameStats();
}

void PlayerLoopGraphicsDevice::SetActiveDisplay(int displayIndex)
{
    if (GfxDevice* device = Device())
        device->SetActiveDisplay(displayIndex);
}

void PlayerLoopGraphicsDevice::SetStereoActiveEye(int eye)
{
    if (GfxDevice* device = Device())
        device->SetStereoActiveEye(eye);
}

bool PlayerLoopGraphicsDevice::GetSRGBWrite()
{
    GfxDevice* device = Device();
    return device != nullptr && device->GetSRGBWrite();
}

void PlayerLoopGraphicsDevice::SetSRGBWrite(bool enable)
{
    if (GfxDevice* device = Device())
        device->SetSRGBWrite(enable);
}

// The answer comes from the device's SkipGraphicsJobsSync, and it is false without a device.
bool PlayerLoopGraphicsDevice::ShouldPresent()
{
    GfxDevice* device = Device();
    return device != nullptr && device->SkipGraphicsJobsSync();
}

bool PlayerLoopGraphicsDevice::IsThreadedRendering()
{
    GfxDevice* device = Device();
    return device != nullptr && device->IsThreadedRendering();
}

void PlayerLoopGraphicsDevice::WaitAsyncJobs()
{
    if (GfxDevice* device = Device())
        device->WaitAsyncJobs();
}

// The frame counter advances only when a device exists, because IncrementFrame is called inside
// the check; the device is given the new value that IncrementFrame returns.
void PlayerLoopGraphicsDevice::AdvanceDynamicVBOFrame()
{
    if (GfxDevice* device = Device())
        device->NewDynamicVBOFrame(DynamicVBO::IncrementFrame());
}

void PlayerLoopGraphicsDevice::SetInvertProjectionMatrix(bool invert)
{
    if (GfxDevice* device = Device())
        device->SetInvertProjectionMatrix(invert);
}

void PlayerLoopGraphicsDevice::PresentFrame()
{
    if (GfxDevice* device = Device())
        device->PresentFrame(-1);
}

void PlayerLoopGraphicsDevice::ApplyAsyncUploadSettings()
{
    GetAsyncUploadSettingsAndApply();
}

// Makes the back buffer the render target, using whichever of its surfaces exist. A missing colour
// surface gives colorCount 0, so only depth is bound. When neither surface exists, the current
// targets are left as they are.
void PlayerLoopGraphicsDevice::SetBackBufferActive()
{
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    setup.color[0] = device->GetBackBufferColorSurface();
    setup.colorCount = setup.color[0] != nullptr ? 1 : 0;
    setup.depth = device->GetBackBufferDepthSurface();
    if (setup.colorCount == 0 && setup.depth == nullptr)
        return;
    device->SetRenderTargets(setup);
}
