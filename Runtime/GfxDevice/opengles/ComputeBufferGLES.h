// What the OpenGL ES device keeps of a compute buffer beyond its storage:
// when the GPU last wrote it, where its append/consume counter was last
// bound, the slot of the shared counter buffer it occupies and the buffer
// texture made over it. A BufferGLES with compute bits owns one; the device
// finds it by compute-buffer id.
//
// Threading: the thread that owns the device's GL context.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"

class BufferGLES;

struct ComputeBufferGLES
{
    BufferGLES* buffer = nullptr;
    uint64_t writeTime = 0;
    int32_t counterBinding = -1;   // -1: never bound with a counter
    int32_t counterOffset = 0;
    int32_t sharedSlot = -1;       // -1: its counter is in its own storage
    uint64_t counterUseTime = 0;
    GLuint bufferTexture = 0;
};

// The 1024-byte buffer that holds the counters of bound compute buffers.
enum
{
    kSharedCounterBufferSize = 1024,
    kSharedCounterSlots = kSharedCounterBufferSize / 4,
};
