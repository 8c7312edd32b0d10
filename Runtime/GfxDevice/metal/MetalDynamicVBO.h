// The Metal device's dynamic vertex buffer: chunk memory comes from the
// device's shared scratch ring, and a chunk is drawn through two wrapper
// buffers over its slices. The chunk records live in three process-wide
// arrays (even frames, odd frames, chunks numbered by the render thread),
// emptied frame by frame; the ring recycles the pages by frame number, so
// dropping a record's reference never frees memory the GPU still reads.
//
// Threading: the thread that executes the device. While rendering runs on a
// render thread, record look-ups and the frame change take the records lock.
//
//   DynamicVBO& vbo = *device.GetDynamicVBO();     // made by GfxDeviceMetal
//   vbo.GetChunk(24, 4, 6, kPrimitiveTriangles, &chunk); ...write...
//   vbo.ReleaseChunk(chunk, 4, 6);
//   vbo.DrawChunk(chunk, channels, channels, declaration, nullptr, 0);
#pragma once

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

class MetalBufferHost;

// The chunk information the base fills, then where its bytes are.
struct MetalDynamicVBOChunk : DynamicVBOChunk
{
    MetalBufferSlice vertexSlice = {};
    MetalBufferSlice indexSlice = {};
};

class MetalDynamicVBO : public DynamicVBO
{
public:
    // Draws go to `device`; wrappers are made with `host`; memory comes from `ring`.
    MetalDynamicVBO(GfxDevice& device, MetalBufferHost& host, MetalScratchBuffer& ring);
    ~MetalDynamicVBO() override;

    void NewFrame(uint32_t frame) override;
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override;

    // The draw ranges of a chunk, moved to where its slices lie: the first
    // index byte by the index slice's offset, the base (or first) vertex by
    // the vertex slice's offset in vertices of `stride`.
    static void PlaceRanges(const MetalDynamicVBOChunk& chunk, bool indexed, uint32_t stride, DrawBuffersRange* ranges, int rangeCount);

protected:
    void* BeginVertexWrite(uint32_t bytes, DynamicVBOChunkHandle& handle) override;
    uint16_t* BeginIndexWrite(uint32_t bytes, DynamicVBOChunkHandle& handle) override;
    void DrawChunkRanges(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t suppliedChannels,
        VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount, uint32_t stride) override;
    void EndWrite(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

private:
    void* Allocate(uint32_t bytes, const DynamicVBOChunkHandle& handle, bool index);

    GfxDevice& m_Device;
    MetalBufferHost& m_Host;
    MetalScratchBuffer& m_Ring;
};
