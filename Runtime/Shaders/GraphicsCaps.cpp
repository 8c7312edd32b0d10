/*
 * Keeps one process-wide GraphicsCaps record plus helpers that read it. Reset zeroes its
 * plain-data tail and then sets defaults. Format queries test per-format usage bits, and in mode 1
 * they also follow each format's fallback chain. CheckGraphicsAPIRequirements turns the OpenGL ES
 * level and version into an error text, which is empty when the device is acceptable.
 * FinishGraphicsCaps derives the deferred-rendering flags from the filled record and the cached
 * physical memory, then invokes the graphicsCapsFinished callbacks.
 */
#include "Runtime/Shaders/GraphicsCaps.h"

#include <cstring>
#include <unistd.h>

#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Textures/GraphicsFormat.h"
#include "Runtime/Utilities/Format.h"

namespace
{
const int kRendererNull = 4;
const int kRendererOpenGLES20 = 8;
const int kRendererOpenGLES3x = 11;
const int kRendererMetal = 16;
// A bit of shaderCaps that legacy deferred rendering requires.
const uint32_t kShaderCapsDeferredRequirement = 0x80;
// Below this many MB, deferred rendering is disallowed; 0 means unknown and does not block it.
const int kDeferredMinimumMemoryMB = 450;

// Returns pages × page size in MB, or 0 if sysconf fails. The product is taken in 64 bits: 1048576
// pages × 4096 bytes gives 4096 MB.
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
    // Format 0 and anything at or past kGraphicsFormatCount never report support.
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

    // Defaults applied after zeroing; every other plain field starts at 0 or false.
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

// Walks the fallback chain and returns the first format that has the usage bit, or 0. For example,
// if A lacks the bit and A's fallbackFormat B has it, the result is B. A fallback of 0 or out of
// range ends the walk.
int GetSupportedRenderTextureFormat(int graphicsFormat, uint32_t usageBit)
{
    if (graphicsFormat <= 0 || graphicsFormat >= kGraphicsFormatCount)
        return 0;
    // Bounded: a malformed table must not loop.
    for (int step = 0; step < kGraphicsFormatCount && graphicsFormat > 0 && graphicsFormat < kGraphicsFormatCount; ++step)
    {
        if ((GetGraphicsCaps().formatUsageFlags[graphicsFormat] & usageBit) != 0)
            return graphicsFormat;
        graphicsFormat = GetGraphicsFormatDesc(graphicsFormat).fallbackFormat;
    }
    return 0;
}

namespace
{
// Any mode except 1 requires the format itself; mode 1 also accepts a supported fallback.
bool IsFormatSupportedWithMode(int graphicsFormat, uint32_t usageBit, int mode)
{
    if (HasFormatUsage(graphicsFormat, usageBit))
        return true;
    return mode == 1 && GetSupportedRenderTextureFormat(graphicsFormat, usageBit) != 0;
}
}

bool IsRenderTextureFormatSupported(int graphicsFormat, int mode)
{
    return IsFormatSupportedWithMode(graphicsFormat, kFormatUsageRender, mode);
}

bool IsRandomWriteFormatSupported(int graphicsFormat, int mode)
{
    return IsFormatSupportedWithMode(graphicsFormat, kFormatUsageRandomWrite, mode);
}

bool IsFormatSupportedForUsage(int graphicsFormat, int usage, int mode)
{
    // Usage n tests bit 1 << n, e.g. 2 gives 0x4. Values outside 0 to 3 are false.
    if (usage < 0 || usage > 3)
        return false;
    return IsFormatSupportedWithMode(graphicsFormat, 1u << usage, mode);
}

core::string CheckGraphicsAPIRequirements(const GraphicsCaps& caps, int renderer)
{
    const char* name = caps.deviceName.c_str();
    // Applies to every renderer except the null one, when GetActiveColorSpace returns 1.
    if (!caps.hasLinearRendering && renderer != kRendererNull && GetActiveColorSpace() == 1)
        return FormatString("Your GPU (%s) or driver doesn't support linear rendering", name);
    // Only the two OpenGL ES renderers get the version checks below.
    if (renderer != kRendererOpenGLES20 && renderer != kRendererOpenGLES3x)
        return core::string();

    const int major = caps.gles.glMajorVersion;
    const int minor = caps.gles.glMinorVersion;
    // Encodes the version as one number: 3.1 is 31, 2.0 is 20.
    const int version = major * 10 + minor;
    switch (caps.gles.glLevel)
    {
    case 3:
    case 4:
        // Levels 3 and 4 need at least 31; 3.0 (30) fails with the message below.
        if (version > 30)
            return core::string();
        return FormatString("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major, minor);
    case 1:
        if (version > 19)
            return core::string();
        return FormatString("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major, minor);
    case 2:
        // A version of 0 (major and minor both 0) gets its own message instead of "only supports
        // OpenGL 0.0".
        if (version == 0)
            return FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", name);
        if (version > 29)
            return core::string();
        return FormatString("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major, minor);
    default:
        return core::string();
    }
}

void FinishGraphicsCapsSetup(GraphicsCaps& caps, int renderer, int physicalMemoryMB)
{
    // 0 means the memory query failed and counts as enough.
    const bool enoughMemory = physicalMemoryMB == 0 || physicalMemoryMB >= kDeferredMinimumMemoryMB;
    caps.legacyDeferredAllowed = (caps.shaderCaps & kShaderCapsDeferredRequirement) != 0 && caps.hasDepthTexture && enoughMemory;
    // Deferred shading also needs more than 3 render targets, i.e. at least 4.
    caps.deferredShadingAllowed = caps.legacyDeferredAllowed && caps.maxMRTs > 3;
    if (renderer == kRendererMetal)
        caps.deferredShadingAllowed = caps.deferredShadingAllowed && caps.metal.hasStoreAndResolve;
}

void FinishGraphicsCaps(int renderer)
{
    // Flags are derived before the callbacks run, so listeners see the final values.
    FinishGraphicsCapsSetup(GetGraphicsCaps(), renderer, GetPhysicalMemoryMB());
    GlobalCallbacks::Get().graphicsCapsFinished.Invoke();
}

int GetPhysicalMemoryMB()
{
    // Queried once, on first call; later calls return the cached value.
    static const int memory = QueryPhysicalMemory();
    return memory;
}

int GetVideoMemoryMBEstimate()
{
    const int memory = GetPhysicalMemoryMB();
    if (memory <= 0)
        return 0;
    // Rounds up to a power of two, then takes a quarter: 3000 MB becomes 4096, giving 1024.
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
