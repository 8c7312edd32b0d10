// Per-device frame counters: what was drawn this frame, the screen's size
// and memory, and the time spent rendering. A device keeps a current record
// and a saved copy (SaveStats / RestoreStats).
#pragma once

#include <cstdint>

class GfxDeviceStats
{
public:
    // Reset every frame; the back ends add their own counts.
    struct Counters
    {
        int32_t batches;
        int32_t drawCalls;
        int32_t dynamicBatches;
        int32_t dynamicBatchedDrawCalls;
        int32_t setPassCalls;
        int32_t shadowCasters;
        int32_t renderTextureChanges;
        int32_t reserved;
        int64_t primitives;
        int64_t vertices;
        int64_t dynamicBatchedPrimitives;
        int64_t dynamicBatchedVertices;
        uint64_t dynamicBatchingTicks;
        uintptr_t usedTextureBytes;
        uintptr_t usedBufferBytes;
        int32_t usedTextureCount;
        int32_t usedBufferCount;
        // Vertex and index memory handed to dynamic-buffer chunks.
        int32_t dynamicVBOAllocations;
        uint64_t dynamicVBOBytes;
    };

    GfxDeviceStats();
    virtual ~GfxDeviceStats() {}

    // Colour, depth and the third per-pixel size are kept when negative;
    // the screen memory is width x height x (third + depth + colour).
    virtual void SetScreenParams(int width, int height, int depthBytes, int colorBytes, int thirdBytes);

    void ResetFrame();
    void BeginFrame(uint64_t nowTicks);
    // Adds the time since BeginFrame to the render time.
    void EndFrame(uint64_t nowTicks);
    // The render thread's end: adds it to the second accumulated time.
    void EndFrameOnRenderThread(uint64_t nowTicks);
    // Counters, totals and accumulated times only.
    void CopyFrameFrom(const GfxDeviceStats& other);
    // Takes time spent waiting for the other thread out of a frame's time.
    void SubtractRenderSeconds(float seconds) { m_RenderSeconds -= seconds; }
    void SubtractRenderThreadSeconds(float seconds) { m_RenderThreadSeconds -= seconds; }

    Counters& GetCounters() { return m_Counters; }
    const Counters& GetCounters() const { return m_Counters; }
    int GetScreenWidth() const { return m_ScreenWidth; }
    int GetScreenHeight() const { return m_ScreenHeight; }
    int64_t GetScreenBytes() const { return m_ScreenBytes; }
    float GetRenderSeconds() const { return m_RenderSeconds; }
    float GetRenderThreadSeconds() const { return m_RenderThreadSeconds; }
    bool IsInsideFrame() const { return m_InsideFrame; }

private:
    Counters m_Counters;
    int32_t m_ScreenWidth;
    int32_t m_ScreenHeight;
    int32_t m_ColorBytes;
    int32_t m_DepthBytes;
    int32_t m_ThirdBytes;
    int64_t m_ScreenBytes;
    int32_t m_ScreenExtra;
    uint64_t m_StartTicks;
    float m_RenderSeconds;
    float m_RenderThreadSeconds;
    bool m_InsideFrame;
};
