/*
 * Turns the platform's list of device kinds into rendering API ids and picks the first API whose
 * context or device can actually be created. RenderingAPISelection does that choice once and keeps
 * the result for Get.
 */
#include "Classes/Mirux/RenderingAPI.h"

#include "Runtime/Logging/LogAssert.h"

int MapGraphicsAPIList(const int32_t* kinds, int kindCount, int capacity, int* out)
{
    if (out == nullptr || capacity <= 0)
        return 0;
    int written = 0;
    // The input index is bounded by capacity too, so kinds beyond capacity are never looked at.
    // With kinds {unknown, Metal} and capacity 1 only the unknown is seen, and the result is
    // OpenGL ES 2.
    for (int i = 0; kinds != nullptr && i < kindCount && i < capacity; ++i)
    {
        switch (kinds[i])
        {
            case kGraphicsDeviceMetal: out[written++] = apiMetal; break;
            case kGraphicsDeviceOpenGLES3: out[written++] = apiOpenGLES3; break;
            case kGraphicsDeviceOpenGLES2: out[written++] = apiOpenGLES2; break;
            default: break;
        }
    }
    // An empty or all-unknown list falls back to OpenGL ES 2, so the result is at least 1 whenever
    // out is usable.
    if (written == 0)
        out[written++] = apiOpenGLES2;
    return written;
}

namespace
{
bool TryRenderingAPI(int api, const RenderingAPIProbe& probe)
{
    switch (api)
    {
        case apiOpenGLES2:
            return probe.createGLESContext && probe.createGLESContext(apiOpenGLES2);
        case apiOpenGLES3:
            // Missing callbacks or an OS below the gate count as failure, not as an error.
            return probe.osAtLeast7_0 && probe.createGLESContext && probe.createGLESContext(apiOpenGLES3);
        case apiMetal:
            return probe.osAtLeast8_0 && probe.createMetalDevice && probe.createMetalDevice();
        default:
            return false;
    }
}
}

int ChooseRenderingAPI(const int* candidates, int count, const RenderingAPIProbe& probe)
{
    // Candidates are tried in order and the first one that creates successfully wins.
    for (int i = 0; candidates != nullptr && i < count; ++i)
    {
        if (TryRenderingAPI(candidates[i], probe))
            return candidates[i];
    }
    return kRenderingAPINone;
}

int RenderingAPISelection::Select(const int* candidates, int count, const RenderingAPIProbe& probe)
{
    if (m_Selected)
    {
        // A second call does no probing and returns the first result.
        AssertString("[MiruxAppController selectRenderingApi] called twice");
        return m_API;
    }
    m_Selected = true;
    m_API = ChooseRenderingAPI(candidates, count, probe);
    return m_API;
}

int RenderingAPISelection::Get() const
{
    if (m_API == kRenderingAPINone)
        AssertString("[MiruxAppController renderingAPI] called before [MiruxAppController selectRenderingApi]");
    return m_API;
}
