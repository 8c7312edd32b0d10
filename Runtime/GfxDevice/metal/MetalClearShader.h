// Clears inside an open Metal render pass: a pass's load actions are fixed
// when it opens, so a clear that comes after drawing draws a quad over the
// viewport with the built-in "Hidden/InternalClearMetal" programs. It writes
// the requested colour, the requested depth (the quad lies at that depth,
// compared always) and the requested stencil (replaced with it as the
// reference), each only when its flag is set, and leaves the device's
// programs, states, transforms and constant data as they were.
//
// Threading: the thread that executes the device.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"

class GfxDeviceMetal;
class GpuProgramMetal;
class GpuProgramParameters;

class MetalClearShader
{
public:
    MetalClearShader() = default;
    ~MetalClearShader();
    MetalClearShader(const MetalClearShader&) = delete;
    MetalClearShader& operator=(const MetalClearShader&) = delete;

    void ClearByDrawing(GfxDeviceMetal& device, uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil);
    // Releases the programs through the device that made them.
    void Release(GfxDeviceMetal& device);

private:
    bool Prepare();

    GpuProgramMetal* m_Vertex = nullptr;
    GpuProgramMetal* m_Fragment = nullptr;
    GpuProgramParameters* m_VertexParameters = nullptr;
    GpuProgramParameters* m_FragmentParameters = nullptr;
    bool m_Failed = false;
};
