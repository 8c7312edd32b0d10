// Test support for the Metal back end's resources without the device: a
// layer device on the headless display published as the shared device, the
// texture-id map and the record pool, an autorelease pool, and capability
// values tests can change (restored afterwards).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/MetalSharedState.h"
#include "Runtime/GfxDevice/metal/MetalTextureRecordPool.h"
#include "Runtime/Shaders/GraphicsCaps.h"

// Each test gets a fresh device and record pool, and the capability values a test may edit are
// saved in SetUp and copied back in TearDown, so one test's changes do not reach the next.
class MetalResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the device is made, so that device creation sees it.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        GraphicsCaps& caps = GetGraphicsCaps();
        m_SavedMetalCaps = caps.metal;
        m_SavedMemoryless = caps.supportsMemorylessRT;
        // Saved before the loop below turns every texture format on.
        std::copy(std::begin(caps.supportsTextureFormat), std::end(caps.supportsTextureFormat), m_SavedTextureFormats);
        caps.metal.hasTextureUsage = true;
        caps.metal.hasTextureViewSliceLevel = true;
        caps.metal.hasDepthResolve = true;
        caps.supportsMemorylessRT = true;
        for (bool& supported : caps.supportsTextureFormat)
            supported = true;

        m_Device = MTLCreateSystemDefaultDevice();
        ASSERT_NE(m_Device, nullptr);
        SetMetalSharedDevice(m_Device);
        MetalSharedState& state = GetMetalSharedState();
        state.currentFrame = 0;
        state.lastCompletedFrame = 0;
        // Only a map this fixture creates is destroyed in TearDown; one that already exists is
        // left in place.
        m_OwnsMap = GetTextureIdMap() == nullptr;
        if (m_OwnsMap)
            CreateTextureIdMap();
        CreateMetalTextureRecordPool();
        m_Pool = new MTLAutoreleasePool();
    }

    void TearDown() override
    {
        // The autorelease pool goes first, so what the test autoreleased is drained while the
        // shared device is still published.
        delete m_Pool;
        if (m_OwnsMap)
            DestroyTextureIdMap();
        SetMetalSharedDevice(nullptr);
        MTLRelease(m_Device);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.metal = m_SavedMetalCaps;
        caps.supportsMemorylessRT = m_SavedMemoryless;
        std::copy(std::begin(m_SavedTextureFormats), std::end(m_SavedTextureFormats), caps.supportsTextureFormat);
    }

    MTLDevice* m_Device = nullptr;
    MTLAutoreleasePool* m_Pool = nullptr;
    GraphicsCapsMetal m_SavedMetalCaps {};
    bool m_SavedMemoryless = false;
    bool m_SavedTextureFormats[kTextureFormatCount] = {};
    bool m_OwnsMap = false;
};
