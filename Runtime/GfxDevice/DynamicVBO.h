// The per-device dynamic vertex buffer as the device core sees it: a frame
// counter shared by every device and the frame hand-over. Chunk allocation
// comes with the buffer's implementation; a device without one answers null
// from GetDynamicVBO.
#pragma once

#include <cstdint>

class DynamicVBO
{
public:
    virtual ~DynamicVBO() {}
    // Starts a new frame of chunk allocation.
    virtual void NewFrame(uint32_t frame) = 0;

    // The main thread's frame counter: returns it, then advances it.
    static uint32_t IncrementFrame();
};
