// The Metal form of the engine's graphics buffer: vertex, index and compute
// buffers whose storage comes from a scratch ring of their own, one page the
// buffer's size. A buffer written while the GPU may still read it (dynamic
// usage or compute) moves to a fresh slice and carries the old bytes over,
// so bytes outside the written range keep their values; static buffers are
// written in place. Compute buffers keep their append/consume counter in
// the first four bytes of their storage and are entered in the device's
// compute-buffer table.
//
// Writes outside the buffer are refused with "Illegal offset/size in
// BeginBufferWrite()".
//
// Threading: the thread that owns the device.
//
//   BufferMetal* buffer = MIRUX_NEW(BufferMetal, kMemGfxDevice)(host, desc, nullptr, false);
//   void* bytes = buffer->BeginWrite(0, 64);
//   ...
//   buffer->EndWrite(64);
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/GfxDevice/metal/MetalSharedState.h"

class BufferMetal;
class MTLCommandBuffer;

typedef std::map<int32_t, BufferMetal*> MetalComputeBufferTable;

// What buffers need of the Metal device that owns them.
class MetalBufferHost
{
public:
    // Pages a ring hands over while the GPU may still read them.
    virtual MetalScratchPageQueue& GetDeferredScratchPages() = 0;
    virtual MetalComputeBufferTable& GetComputeBuffers() = 0;
    virtual bool HasOpenRenderEncoder() const = 0;
    virtual void EndCurrentRenderPass(bool keepTargets) = 0;
    // Wait mode: 0 none, 1 until scheduled, 2 until completed.
    virtual void CommitCommandBuffer(int waitMode) = 0;
    virtual void EnsureCommandBuffer() = 0;

protected:
    ~MetalBufferHost() = default;
};

enum BufferMetalTargets : uint32_t
{
    kBufferMetalComputeTargets = 0x7c,
    kBufferMetalCounterTargets = 0x30,
};

class BufferMetal : public GfxBuffer
{
public:
    // A wrapper owns no ring; it stands for a slice of someone else's.
    BufferMetal(MetalBufferHost& host, const GfxBufferDesc& desc, const void* data, bool isWrapper);
    ~BufferMetal() override;
    BufferMetal(const BufferMetal&) = delete;
    BufferMetal& operator=(const BufferMetal&) = delete;

    // A CPU pointer to the byte at `offset`; size 0 means up to the end.
    // Null for a range outside the buffer or when no memory is left.
    void* BeginWrite(uint64_t offset, uint64_t size);
    // Copies `size` bytes (0: the whole buffer) to the start of the buffer.
    void Update(const void* data, uint64_t size);
    void EndWrite(uint64_t bytesWritten);

    // The CPU waits until the GPU is done with the recorded command buffer.
    void WaitForLastWriter();
    void WaitForLastCounterUser();
    void SetLastWriter(MTLCommandBuffer* commandBuffer);
    void SetLastCounterUser(MTLCommandBuffer* commandBuffer);
    void SetPendingInCurrent(bool pending) { m_PendingInCurrent = pending; }
    // The GPU reads the storage in the current frame.
    void StampFrame() { m_Slice.frame = GetMetalCurrentFrame(); }

    // A wrapper's storage: it takes its own reference to the slice's buffer.
    void WrapSlice(const MetalBufferSlice& slice);

    // Replaces the label with a copy of `name` and gives it to the storage.
    void SetName(const char* name);
    void ApplyLabel();

    const MetalBufferSlice& GetSlice() const { return m_Slice; }
    MetalScratchBuffer* GetRing() const { return m_Ring; }
    uint64_t GetCounterOffset() const { return m_CounterOffset; }
    bool HasCounter() const { return m_HasCounter; }
    bool MovesOnWrite() const { return m_MovesOnWrite; }
    bool WasReallocated() const { return m_Reallocated; }
    const core::string& GetLabel() const { return m_Label; }

private:
    void WaitFor(MTLCommandBuffer*& commandBuffer);
    void EndPassAndCommit(int waitMode);
    uint64_t WritableSize() const;

    MetalBufferHost& m_Host;
    MetalBufferSlice m_Slice {};
    MetalScratchBuffer* m_Ring = nullptr;
    uint64_t m_WriteOffset = ~uint64_t(0);
    uint64_t m_WriteSize = ~uint64_t(0);
    bool m_Reallocated = false;
    core::string m_Label;
    bool m_MovesOnWrite = false;
    bool m_OwnsStorage = false;
    uint64_t m_CounterOffset = 0;
    MTLCommandBuffer* m_LastWriter = nullptr;
    MTLCommandBuffer* m_LastCounterUser = nullptr;
    bool m_PendingInCurrent = false;
    bool m_HasCounter = false;
};
