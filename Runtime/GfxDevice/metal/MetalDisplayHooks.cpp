/*
 * Holds the shell that is published at launch, and lets it install display surfaces as the Metal
 * device's back buffer and render target.
 */
#include "Runtime/GfxDevice/metal/MetalDisplayHooks.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
IMetalDisplayShell* s_Shell = nullptr;
}

void SetMetalDisplayShell(IMetalDisplayShell* shell)
{
    s_Shell = shell;
}

IMetalDisplayShell* GetMetalDisplayShell()
{
    return s_Shell;
}

void InstallBackBufferSurfacesMetal(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || device->GetRenderer() != kGfxRendererMetal)
        return;
    // A caller already on the owner thread skips the acquire and release; any other caller holds
    // ownership only for these calls.
    const bool takeOwnership = !IsGfxDeviceOwnerThread();
    if (takeOwnership)
        device->AcquireThreadOwnership();
    device->SetBackBufferColorDepthSurface(color, depth);
    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    setup.color[0] = device->GetBackBufferColorSurface();
    setup.colorCount = 1;
    setup.depth = device->GetBackBufferDepthSurface();
    device->SetRenderTargets(setup);
    if (takeOwnership)
        device->ReleaseThreadOwnership();
}
