// Test support for the whole Metal device: the headless shell at the given
// size, the texture-id map (made only when engine start-up has not) and the
// record pool, and the device made over the shell's surfaces.
#pragma once

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalTestShell.h"
#include "Runtime/GfxDevice/metal/MetalTextureRecordPool.h"

class MetalDeviceTest : public ::testing::Test
{
protected:
    MetalDeviceTest(int width, int height) : m_Shell(width, height) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_Shell.HasLayer());
        // Engine start-up makes these: textures are found through them.
        m_OwnsMap = GetTextureIdMap() == nullptr;
        if (m_OwnsMap)
            CreateTextureIdMap();
        CreateMetalTextureRecordPool();
        m_Device = m_Shell.CreateDevice();
        ASSERT_NE(m_Device, nullptr);
    }

    void TearDown() override
    {
        m_Shell.DestroyDevice();
        if (m_OwnsMap)
            DestroyTextureIdMap();
    }

    bool m_OwnsMap = false;
    GfxDeviceMetalTestShell m_Shell;
    GfxDeviceMetal* m_Device = nullptr;
};
