/*
 * Tests the back-buffer bind against a recording device, the surface table's lifetime, and the
 * hooks installed for the device start. The bind test clears the global device when it ends, and
 * the hook test saves and restores the whole hook set.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Graphics/RenderTextures/RenderTexture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
TEST(RenderTextureTest, NullMakesTheBackBufferTheTarget)
{
    // Expected to fail while no device is installed.
    EXPECT_FALSE(RenderTexture::SetActive(nullptr));

    RecordingGfxDevice device;
    SetGfxDevice(&device);
    // No back buffer yet: nothing to bind.
    EXPECT_FALSE(RenderTexture::SetActive(nullptr));
    EXPECT_TRUE(device.setups.empty());

    RenderSurfaceBase color = {};
    color.colorSurface = true;
    // Only the height is checked later, as the viewport height.
    color.width = 640;
    color.height = 480;
    RenderSurfaceBase depth = {};
    device.SetBackBufferColorDepthSurface(&color, &depth);
    EXPECT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0));
    ASSERT_EQ(1u, device.setups.size());
    EXPECT_EQ(device.GetBackBufferColorSurface(), device.setups[0].color[0]);
    EXPECT_EQ(device.GetBackBufferDepthSurface(), device.setups[0].depth);
    EXPECT_EQ(-1, device.setups[0].cubemapFace);
    EXPECT_TRUE(device.IsActiveRenderTargetBackBuffer());
    EXPECT_EQ(480, device.GetViewport().height);
    SetGfxDevice(nullptr);
}

TEST(RenderTextureTest, TheSurfaceTableLivesWithTheDevice)
{
    RenderSurfaceBase surface = {};
    // Only the pointer value is stored and compared, so any address serves as the owner.
    RenderTexture* owner = reinterpret_cast<RenderTexture*>(&surface);
    RegisterRenderTextureSurface(&surface, owner);
    // Before the table exists the registration is dropped, so the lookup finds nothing.
    EXPECT_EQ(nullptr, FindRenderTextureForSurface(&surface));

    CreateRenderTextureIdMap();
    RegisterRenderTextureSurface(&surface, owner);
    EXPECT_EQ(owner, FindRenderTextureForSurface(&surface));
    UnregisterRenderTextureSurface(&surface);
    EXPECT_EQ(nullptr, FindRenderTextureForSurface(&surface));
    DestroyRenderTextureIdMap();
    EXPECT_FALSE(IsRenderTextureIdMapCreated());
}

TEST(RenderTextureTest, HooksAreInstalledForTheDeviceStart)
{
    const GfxDeviceStartHooks saved = GetGfxDeviceStartHooks();
    InstallRenderTextureDeviceHooks();
    GfxDeviceStartHooks& hooks = GetGfxDeviceStartHooks();
    ASSERT_NE(nullptr, hooks.createRenderTextureIdMap);
    hooks.createRenderTextureIdMap();
    EXPECT_TRUE(IsRenderTextureIdMapCreated());
    hooks.destroyRenderTextureIdMap();
    EXPECT_FALSE(IsRenderTextureIdMapCreated());
    GetGfxDeviceStartHooks() = saved;
}
}
