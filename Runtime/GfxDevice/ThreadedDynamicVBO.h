// The device client's dynamic vertex buffer. Behind a serializing client
// the main thread cannot write into the back end's memory: chunks are
// written into scratch arrays owned here, their bytes travel through the
// command stream when the chunk is released, and draws follow as commands
// that the worker repeats on the real device's dynamic buffer. When the
// client does not serialize, every call goes straight to the real device's
// dynamic buffer.
//
// Threading: main thread only (the client's calling thread).
//
//   DynamicVBO& vbo = *client.GetDynamicVBO();
//   vbo.GetChunk(stride, 4, 6, kPrimitiveTriangles, &chunk); ...write...
//   vbo.ReleaseChunk(chunk, 4, 6);
//   vbo.DrawChunk(chunk, channels, channels, declaration, nullptr, 0);
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDeviceClient;

// Stream records of the two commands (8-aligned, the handle's pointers inside).
struct DynamicVBOChunkRecord
{
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t topology;
    DynamicVBOChunkHandle handle;
};
static_assert(sizeof(DynamicVBOChunkRecord) == 40, "dynamic chunk record");

struct DynamicVBODrawRecord
{
    uint32_t requestedChannels;
    uint32_t suppliedChannels;
    uint64_t declaration;
    DynamicVBOChunkHandle handle;
    int32_t rangeCount;   // 0: the whole chunk
    uint32_t padding;
};
static_assert(sizeof(DynamicVBODrawRecord) == 48, "dynamic draw record");

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    ~ThreadedDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, uint32_t topology, DynamicVBOChunkHandle* handle) override;
    // Counts above the reservation are cut to it: the scratch holds no more.
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t suppliedChannels, VertexDeclaration* declaration,
        const DynamicVBOSubRange* ranges, int rangeCount) override;
    // The client sends the frame change itself.
    void NewFrame(uint32_t) override {}

    uint32_t GetLastVertexCount() const { return m_ActualVertices; }
    uint32_t GetLastIndexCount() const { return m_ActualIndices; }

protected:
    void* BeginVertexWrite(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    uint16_t* BeginIndexWrite(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange*, int, uint32_t) override {}
    void EndWrite(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

private:
    DynamicVBO* RealVBO() const;
    void FreeScratch();

    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_VertexScratch;
    dynamic_array<uint16_t> m_IndexScratch;
    uint32_t m_ActualVertices;
    uint32_t m_ActualIndices;
    uint32_t m_Stride;
    uint32_t m_Topology;
    uint32_t m_ReservedVertices;
    uint32_t m_ReservedIndices;
    bool m_ChunkValid;
};
