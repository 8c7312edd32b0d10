// The device client's stand-ins for objects the render thread creates
// later: a buffer and a skin pose buffer. Each has the shape of its base and
// one field for the real back-end object, which the worker fills when it
// runs the creating command (or the client at once when it calls the real
// device itself). Only the thread that drives the real device reads that
// field; the main thread reads the description, which never changes.
#pragma once

#include "Runtime/GfxDevice/GPUSkinPoseBuffer.h"
#include "Runtime/GfxDevice/GfxBuffer.h"

class ThreadedBuffer : public GfxBuffer
{
public:
    explicit ThreadedBuffer(const GfxBufferDesc& desc) : GfxBuffer(desc) {}

    // The client's staging of a BeginBufferWrite / EndBufferWrite pair.
    void* stagingBlock = nullptr;
    uint64_t stagingOffset = 0;
    uint64_t stagingSize = 0;
    GfxBuffer* realBuffer = nullptr;
};

class ThreadedGPUSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    int GetBoneCapacity() const override { return boneCount; }

    int boneCount = 0;
    GPUSkinPoseBuffer* realBuffer = nullptr;
};

// A null proxy stays null.
inline GfxBuffer* RealBuffer(GfxBuffer* proxy)
{
    return proxy != nullptr ? static_cast<ThreadedBuffer*>(proxy)->realBuffer : nullptr;
}
