// The Metal back end: a device over the Metal-style layer of Platform/Metal,
// its buffers and scratch rings, textures, render surfaces and the display
// surface the shell fills.
//
// This header holds the state every part of the back end shares: the layer
// device and the two frame numbers. Memory stamped with frame F may be
// reused by the CPU once F is less than the last completed frame; frame
// numbers are signed 32-bit and always compared as such.
//
// Threading: the device and the resources run on the thread that owns the
// device. The current frame is advanced by that thread; the last completed
// frame is written by command-buffer completion handlers on any thread, so
// both are atomics and read without a lock.
//
//   MetalSharedState& state = GetMetalSharedState();
//   if (IsMetalFrameCompleted(slice.frame)) ...   // the GPU is done with it
#pragma once

#include <atomic>
#include <cstdint>

class MTLDevice;

struct MetalSharedState
{
    // The layer device the back end creates every object on; a strong
    // reference held from device creation to its destruction.
    MTLDevice* device = nullptr;
    std::atomic<int32_t> currentFrame { 0 };
    std::atomic<int32_t> lastCompletedFrame { 0 };
};

MetalSharedState& GetMetalSharedState();

// Replaces the shared layer device (retaining the new one, releasing the old).
void SetMetalSharedDevice(MTLDevice* device);

inline int32_t GetMetalCurrentFrame()
{
    return GetMetalSharedState().currentFrame.load(std::memory_order_acquire);
}

inline int32_t GetMetalLastCompletedFrame()
{
    return GetMetalSharedState().lastCompletedFrame.load(std::memory_order_acquire);
}

// True once the GPU has completed every command buffer of `frame`.
inline bool IsMetalFrameCompleted(int32_t frame)
{
    return frame < GetMetalLastCompletedFrame();
}
