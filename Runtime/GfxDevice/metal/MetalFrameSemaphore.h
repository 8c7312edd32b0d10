// The frame-pacing semaphore of the Metal device: a count of free frame
// tokens up to a capacity over a platform semaphore. Taking a token waits
// only when none is free; returning raises the count, never above the
// capacity, and wakes one waiter for each token a waiter was missing.
//
// Threading: any thread takes and returns (completion handlers return on
// the layer's executing thread).
//
//   MetalFrameSemaphore frames;
//   frames.Create(4);
//   for (int i = 0; i < 4; ++i) frames.Return();
//   frames.Take();             // blocks while four frames are in flight
#pragma once

#include <atomic>

#include "Runtime/Threads/PlatformSemaphore.h"

class MetalFrameSemaphore
{
public:
    MetalFrameSemaphore() = default;
    ~MetalFrameSemaphore();
    MetalFrameSemaphore(const MetalFrameSemaphore&) = delete;
    MetalFrameSemaphore& operator=(const MetalFrameSemaphore&) = delete;

    // Count 0.
    void Create(int capacity);
    void Take();
    void Return();
    // Free tokens; negative while threads wait.
    int GetCount() const { return m_Count.load(std::memory_order_acquire); }
    int GetCapacity() const { return m_Capacity; }

private:
    std::atomic<int> m_Count { 0 };
    int m_Capacity = 0;
    bool m_Created = false;
    PlatformSemaphore m_Semaphore;
};
