#include "Runtime/Shaders/GraphicsCaps.h"

#include <cstring>
#include <unistd.h>

#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
const int kRendererMetal = 16;
const uint32_t kShaderCapsDeferredRequirement = 0x80;
const int kDeferredMinimumMemoryMB = 450;

int QueryPhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return int((static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize)) >> 20);
}

bool HasFormatUsage(int graphicsFormat, uint32_t bit)
{
    if (graphicsFormat <= 0 || graphicsFormat >= kGraphicsFormatCount)
        return false;
    return (GetGraphicsCaps().formatUsageFlags[graphicsFormat] & bit) != 0;
}
}

GraphicsCaps::GraphicsCaps()
{
    Reset();
}

void GraphicsCaps::Reset()
{
    deviceName.clear();
    vendorName.clear();
    driverVersionText.clear();
    graphicsDeviceVersion.clear();
    driverVersion.clear();
    // Everything after the strings is plain data.
    char* plainBegin = reinterpret_cast<char*>(&shaderCaps);
    char* plainEnd = reinterpret_cast<char*>(this + 1);
    std::memset(plainBegin, 0, size_t(plainEnd - plainBegin));

    shaderCaps = 1;
    maxTexUnits = 8;
    maxMRTs = 1;
    maxAnisoLevel = 1;
    npotSupport = 2;
    npotRenderTextureSupport = 2;
    activeTier = 2;
    hasLinearRendering = true;
    gles.bufferCopyMode = 1;
}

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps caps;
    return caps;
}

bool IsTextureFormatSupported(int graphicsFormat)
{
    return HasFormatUsage(graphicsFormat, kFormatUsageSample);
}

bool IsRenderTextureFormatSupported(int graphicsFormat)
{
    return HasFormatUsage(graphicsFormat, kFormatUsageRender);
}

bool IsRandomWriteFormatSupported(int graphicsFormat)
{
    return HasFormatUsage(graphicsFormat, kFormatUsageRandomWrite);
}

void FinishGraphicsCapsSetup(GraphicsCaps& caps, int renderer, int physicalMemoryMB)
{
    const bool enoughMemory = physicalMemoryMB == 0 || physicalMemoryMB >= kDeferredMinimumMemoryMB;
    caps.legacyDeferredAllowed = (caps.shaderCaps & kShaderCapsDeferredRequirement) != 0 && caps.hasDepthTexture && enoughMemory;
    caps.deferredShadingAllowed = caps.legacyDeferredAllowed && caps.maxMRTs > 3;
    if (renderer == kRendererMetal)
        caps.deferredShadingAllowed = caps.deferredShadingAllowed && caps.metal.hasStoreAndResolve;
}

void FinishGraphicsCaps(int renderer)
{
    FinishGraphicsCapsSetup(GetGraphicsCaps(), renderer, GetPhysicalMemoryMB());
    GlobalCallbacks::Get().graphicsCapsFinished.Invoke();
}

int GetPhysicalMemoryMB()
{
    static const int memory = QueryPhysicalMemory();
    return memory;
}

int GetVideoMemoryMBEstimate()
{
    const int memory = GetPhysicalMemoryMB();
    if (memory <= 0)
        return 0;
    int rounded = 1;
    while (rounded < memory)
        rounded <<= 1;
    return rounded / 4;
}

void ReleaseGraphicsCapsStrings()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.deviceName = core::string();
    caps.vendorName = core::string();
    caps.driverVersionText = core::string();
    caps.graphicsDeviceVersion = core::string();
    caps.driverVersion = core::string();
}
