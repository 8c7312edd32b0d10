// The Metal interface of the plug-in registry (MiruxGraphicsMetalInterface.h),
// registered by a runtime-initialisation step. Nothing in the engine calls
// into this file, so the back end's link options keep it in every program
// that links the device (see CMakeLists.txt).
#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MiruxInterfaceRegistry.h"
#include "Runtime/GfxDevice/PluginInterfaces/MiruxGraphicsMetalInterface.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalSharedState.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// The caller does not own what the interface answers.
template<class T>
T* MetalPluginAutoreleased(T* object)
{
    // Retain plus autorelease leaves the reference count unchanged once the enclosing pool drains,
    // so the plug-in gets a pointer valid until then without taking ownership; nil passes through.
    if (object != nullptr)
    {
        object->retain();
        object->autorelease();
    }
    return object;
}

// Functions that act on the device itself reach the real device, not a client.
GfxDeviceMetal* MetalPluginDevice()
{
    GfxDevice* device = GetUnderlyingGfxDevicePtr();
    // Any other renderer, or no device, gives nullptr, which every caller below turns into nullptr
    // or a no-op.
    return device != nullptr && device->GetRenderer() == kGfxRendererMetal ? static_cast<GfxDeviceMetal*>(device) : nullptr;
}

const MetalBundle* MetalPluginGetBundle()
{
    return &MetalBundle::Shared();
}

MTLDevice* MetalPluginGetDevice()
{
    return MetalPluginAutoreleased(GetMetalSharedState().device);
}

MTLCommandBuffer* MetalPluginGetCurrentCommandBuffer()
{
    GfxDeviceMetal* device = MetalPluginDevice();
    // Null when the device holds no current command buffer, as after a flush and before the next
    // one is requested.
    return device != nullptr ? MetalPluginAutoreleased(device->GetCurrentCommandBuffer()) : nullptr;
}

MTLRenderCommandEncoder* MetalPluginGetCurrentCommandEncoder()
{
    GfxDeviceMetal* device = MetalPluginDevice();
    return device != nullptr ? MetalPluginAutoreleased(device->GetRenderEncoder()) : nullptr;
}

void MetalPluginEndCurrentCommandEncoder()
{
    // Ends the open render pass; nothing happens when the underlying device is not Metal.
    if (GfxDeviceMetal* device = MetalPluginDevice())
        device->EndCurrentRenderPass(false);
}

RenderSurfaceBase* MetalPluginGetRenderBufferFromHandle(void* handle)
{
    // The current device, not the underlying one, resolves the handle, so a client device's handle
    // maps to its real surface.
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || handle == nullptr)
        return nullptr;
    return device->ResolveRenderSurfaceHandle(static_cast<RenderSurfaceHandle>(handle));
}

MTLTexture* MetalPluginGetTextureFromRenderBuffer(RenderSurfaceBase* surface)
{
    return surface != nullptr ? MetalPluginAutoreleased(static_cast<RenderSurfaceMetal*>(surface)->texture) : nullptr;
}

MTLTexture* MetalPluginGetResolveTextureFromRenderBuffer(RenderSurfaceBase* surface)
{
    // The second texture is the resolve texture of a colour surface and the stencil texture of a
    // depth surface, so each getter answers nil for the other kind.
    if (surface == nullptr || !surface->colorSurface)
        return nullptr;
    return MetalPluginAutoreleased(static_cast<RenderSurfaceMetal*>(surface)->secondTexture);
}

MTLTexture* MetalPluginGetStencilTextureFromRenderBuffer(RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface->colorSurface)
        return nullptr;
    return MetalPluginAutoreleased(static_cast<RenderSurfaceMetal*>(surface)->secondTexture);
}

// Positional initialisation: the entries must stay in the order of the interface struct's fields.
MiruxGraphicsMetalInterface s_MetalPluginInterface = {
    &MetalPluginGetBundle,
    &MetalPluginGetDevice,
    &MetalPluginGetCurrentCommandBuffer,
    &MetalPluginGetCurrentCommandEncoder,
    &MetalPluginEndCurrentCommandEncoder,
    &MetalPluginGetRenderBufferFromHandle,
    &MetalPluginGetTextureFromRenderBuffer,
    &MetalPluginGetResolveTextureFromRenderBuffer,
    &MetalPluginGetStencilTextureFromRenderBuffer,
};

void RegisterMetalPluginInterface(void*)
{
    GetMiruxInterfaces()->RegisterInterface(kMiruxGraphicsMetalInterfaceGUID, &s_MetalPluginInterface);
}

// The order is one past the registry's own, placing this registration after it; no cleanup
// function is given.
RegisterRuntimeInitializeAndCleanup s_MetalPluginInterfaceRegistration(&RegisterMetalPluginInterface, nullptr, kMiruxInterfaceRegistryOrder + 1);
}

// The symbol the link option names.
extern "C" const void* const MiruxMetalPluginInterfaceLinked = &s_MetalPluginInterface;
