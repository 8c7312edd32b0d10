/*
 * Binds the device's back buffer as the render target and keeps a process-wide table from device
 * surfaces to the render textures that own them. SetActive rejects any non-null texture with an
 * error, so only the back-buffer path binds anything. The table is a heap map created and freed
 * through hooks installed into the device start. Every table call checks that the table exists, so
 * registering before creation does nothing and lookups then return null.
 */
#include "Runtime/Graphics/RenderTextures/RenderTexture.h"

#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
typedef std::map<RenderSurfaceHandle, RenderTexture*, std::less<RenderSurfaceHandle>,
    stl_allocator<std::pair<RenderSurfaceHandle const, RenderTexture*>, kMemRenderer> > RenderTextureSurfaceMap;

// Null until CreateRenderTextureIdMap runs and again after DestroyRenderTextureIdMap.
RenderTextureSurfaceMap* s_RenderTextureSurfaces = nullptr;

void SetBackBufferActive()
{
    // The hook takes no arguments, so this wrapper uses the defaults: mip 0, no cube face, slice
    // 0, no flags.
    RenderTexture::SetActive(nullptr);
}
}

bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int cubemapFace, int depthSlice, uint32_t flags)
{
    GfxDevice* device = GetGfxDevicePtr();
    // Checked first, so without a device a non-null texture fails silently, without the error.
    if (device == nullptr)
        return false;
    if (texture != nullptr)
    {
        ErrorString("RenderTexture.SetActive: render textures are not available in this build.");
        return false;
    }
    RenderSurfaceHandle color = device->GetBackBufferColorSurface();
    RenderSurfaceHandle depth = device->GetBackBufferDepthSurface();
    // Depth may be null; only a missing colour surface stops the bind, and it does so before any
    // device state changes.
    if (color == nullptr)
        return false;
    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubemapFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    device->SetRenderTargets(setup);
    // The viewport covers the whole colour surface, so a 640x480 back buffer gives a viewport of
    // 640 by 480.
    device->SetViewport(GfxViewport{ 0, 0, color->width, color->height });
    return true;
}

void CreateRenderTextureIdMap()
{
    // Repeated calls keep the existing table and its entries.
    if (s_RenderTextureSurfaces == nullptr)
        s_RenderTextureSurfaces = MIRUX_NEW(RenderTextureSurfaceMap, kMemRenderer)();
}

void DestroyRenderTextureIdMap()
{
    if (s_RenderTextureSurfaces != nullptr)
    {
        MIRUX_DELETE(s_RenderTextureSurfaces, kMemRenderer);
        // Reset so that later calls see no table instead of freed memory.
        s_RenderTextureSurfaces = nullptr;
    }
}

bool IsRenderTextureIdMapCreated()
{
    return s_RenderTextureSurfaces != nullptr;
}

void RegisterRenderTextureSurface(RenderSurfaceHandle surface, RenderTexture* texture)
{
    // Registering the same surface again replaces its owner; null surfaces are ignored.
    if (s_RenderTextureSurfaces != nullptr && surface != nullptr)
        (*s_RenderTextureSurfaces)[surface] = texture;
}

void UnregisterRenderTextureSurface(RenderSurfaceHandle surface)
{
    if (s_RenderTextureSurfaces != nullptr)
        s_RenderTextureSurfaces->erase(surface);
}

RenderTexture* FindRenderTextureForSurface(RenderSurfaceHandle surface)
{
    if (s_RenderTextureSurfaces == nullptr)
        return nullptr;
    RenderTextureSurfaceMap::const_iterator found = s_RenderTextureSurfaces->find(surface);
    return found != s_RenderTextureSurfaces->end() ? found->second : nullptr;
}

void InstallRenderTextureDeviceHooks()
{
    GfxDeviceStartHooks& hooks = GetGfxDeviceStartHooks();
    hooks.createRenderTextureIdMap = &CreateRenderTextureIdMap;
    hooks.destroyRenderTextureIdMap = &DestroyRenderTextureIdMap;
    hooks.setBackBufferActive = &SetBackBufferActive;
}
