// Render textures as the device start needs them: making the back buffer
// the active render target and the table that maps a device surface back to
// the render texture that owns it. Render textures themselves (descriptor,
// surfaces, creation) are not in this build yet, so SetActive accepts only
// null (the back buffer) and the table stays empty unless a caller
// registers surfaces.
//
// Threading: main thread, like the device calls it makes.
//
//   RenderTexture::SetActive(nullptr);           // the back buffer
//   InstallRenderTextureDeviceHooks();           // engine start
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/RenderSurface.h"

class RenderTexture
{
public:
    // Makes the texture's surfaces (null: the device's back-buffer colour and
    // depth) the current render target and the viewport their size; face
    // -1 is no cube face. False when there is no device or nothing to bind.
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int cubemapFace = -1, int depthSlice = 0, uint32_t flags = 0);
};

// The table from device surfaces to their render textures; made and freed
// with the device.
void CreateRenderTextureIdMap();
void DestroyRenderTextureIdMap();
bool IsRenderTextureIdMapCreated();
void RegisterRenderTextureSurface(RenderSurfaceHandle surface, RenderTexture* texture);
void UnregisterRenderTextureSurface(RenderSurfaceHandle surface);
// Null for an unknown surface or before the table exists.
RenderTexture* FindRenderTextureForSurface(RenderSurfaceHandle surface);

// Fills the device start's hooks for the table and the back buffer.
void InstallRenderTextureDeviceHooks();
