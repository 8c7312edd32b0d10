/*
 * Collects per-frame rendering statistics: the screen size and bytes per pixel, frame counters
 * cleared by ResetFrame, and render time accumulated between BeginFrame and either EndFrame call.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <cstring>

#include "Runtime/Utilities/Time.h"

// The defaults give 64 x 64 pixels at 4 + 4 + 4 bytes, so the stored 0xc000 equals 64 * 64 * 12 =
// 49152.
GfxDeviceStats::GfxDeviceStats()
    : m_ScreenWidth(64), m_ScreenHeight(64), m_ColorBytes(4), m_DepthBytes(4), m_ThirdBytes(4)
    , m_ScreenBytes(0xc000), m_ScreenExtra(0), m_StartTicks(0), m_RenderSeconds(0.0f), m_RenderThreadSeconds(0.0f), m_InsideFrame(false)
{
    ResetFrame();
}

void GfxDeviceStats::SetScreenParams(int width, int height, int depthBytes, int colorBytes, int thirdBytes)
{
    m_ScreenWidth = width;
    m_ScreenHeight = height;
    if (colorBytes >= 0)
        m_ColorBytes = colorBytes;
    if (depthBytes >= 0)
        m_DepthBytes = depthBytes;
    if (thirdBytes >= 0)
        m_ThirdBytes = thirdBytes;
    // Computed in 64 bits. A negative byte count keeps the old value. Example: 1920 x 1080 at 12
    // bytes gives 24883200.
    m_ScreenBytes = int64_t(width) * int64_t(height) * int64_t(m_ThirdBytes + m_DepthBytes + m_ColorBytes);
}

void GfxDeviceStats::ResetFrame()
{
    std::memset(&m_Counters, 0, sizeof(m_Counters));
}

void GfxDeviceStats::BeginFrame(uint64_t nowTicks)
{
    m_InsideFrame = true;
    m_StartTicks = nowTicks;
}

void GfxDeviceStats::EndFrame(uint64_t nowTicks)
{
    m_InsideFrame = false;
    m_RenderSeconds += float(double(HostTicksToNanoseconds(nowTicks - m_StartTicks)) * 1e-9);
}

void GfxDeviceStats::EndFrameOnRenderThread(uint64_t nowTicks)
{
    m_InsideFrame = false;
    m_RenderThreadSeconds += float(double(HostTicksToNanoseconds(nowTicks - m_StartTicks)) * 1e-9);
}

// Copies the counters and timings only; the screen parameters and frame state stay as they were.
void GfxDeviceStats::CopyFrameFrom(const GfxDeviceStats& other)
{
    m_Counters = other.m_Counters;
    m_RenderSeconds = other.m_RenderSeconds;
    m_RenderThreadSeconds = other.m_RenderThreadSeconds;
}
