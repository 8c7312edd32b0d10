// The Metal device for a benchmark: the headless shell, the texture-id map
// and record pool that engine start-up makes, the device over the shell's
// surfaces and, when asked, the threaded client in front of it. Error() says
// why the device is missing; everything is undone when it goes.
#pragma once

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalTestShell.h"
#include "Runtime/GfxDevice/metal/MetalTextureRecordPool.h"

class MetalBenchDevice
{
public:
    MetalBenchDevice(int width, int height, bool threaded) : m_Shell(width, height)
    {
        if (!m_Shell.HasLayer())
        {
            m_Error = "No Metal layer device";
            return;
        }
        CreateTextureIdMap();
        m_OwnsMap = true;
        CreateMetalTextureRecordPool();
        m_Device = m_Shell.CreateDevice();
        if (m_Device == nullptr)
        {
            m_Error = "The Metal device did not start";
            return;
        }
        if (threaded)
            m_Client = CreateGfxDeviceClient(*m_Device, kGfxRendererMetal, kGfxCreateThreaded, 0x800000);
    }

    ~MetalBenchDevice()
    {
        if (m_Client != nullptr)
            MIRUX_DELETE(m_Client, kMemGfxDevice);
        m_Shell.DestroyDevice();
        if (m_OwnsMap)
            DestroyTextureIdMap();
    }

    MetalBenchDevice(const MetalBenchDevice&) = delete;
    MetalBenchDevice& operator=(const MetalBenchDevice&) = delete;

    const char* Error() const { return m_Error; }
    GfxDeviceMetal* Device() const { return m_Device; }
    GfxDevice* Client() const { return m_Client; }
    // What the frames go to: the client when there is one.
    GfxDevice& Target() const { return m_Client != nullptr ? *m_Client : *m_Device; }
    GfxDeviceMetalTestShell& Shell() { return m_Shell; }

private:
    GfxDeviceMetalTestShell m_Shell;
    bool m_OwnsMap = false;
    GfxDeviceMetal* m_Device = nullptr;
    GfxDevice* m_Client = nullptr;
    const char* m_Error = nullptr;
};
