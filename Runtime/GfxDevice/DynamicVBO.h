// Per-frame chunks of vertex and index data for geometry built anew every
// frame (immediate drawing, dynamic batches, lines, particles, interface
// batches). A caller reserves a chunk, writes through the pointers it gets,
// commits the counts actually written and draws it, all within one frame.
// DynamicVBO holds the chunk protocol, the frame numbering and the quad
// emulation; back ends supply where the bytes live (GenericDynamicVBO puts
// them in device buffers).
//
// Threading: chunk numbers come from atomic counters, so several threads
// may reserve chunks of one numbering at once; records and buffers belong
// to the thread that owns the device. A DynamicVBO made off the main thread
// numbers its chunks with the render thread's pair of counters.
//
//   DynamicVBOChunkHandle chunk;
//   if (vbo.GetChunk(stride, 4, 0, kPrimitiveQuads, &chunk)) { ...write...
//       vbo.ReleaseChunk(chunk, 4, 0);
//       vbo.DrawChunk(chunk, channels, channels, declaration, nullptr, 0); }
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxBuffer;
class GfxDevice;
struct GfxGeometryJobState;
class VertexDeclaration;

struct DynamicVBOChunkHandle
{
    void* vbPtr = nullptr;
    uint16_t* ibPtr = nullptr;
    uint32_t chunkNumber = 0xFFFFFFFFu;   // none
    uint32_t frame = 0;                   // bit 31: numbered by the render thread
};

struct DynamicVBOChunk
{
    bool hasIndices = false;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t topology = -1;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
};

// A piece of a chunk to draw; offsets in bytes from the chunk's start.
struct DynamicVBOSubRange
{
    uint32_t stride;
    uint32_t vertexByteOffset;
    uint32_t vertexCount;
    uint32_t indexByteOffset;
    uint32_t indexCount;
};

class DynamicVBO
{
public:
    DynamicVBO();
    virtual ~DynamicVBO() {}

    // True when the write pointers the counts need were obtained.
    virtual bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, uint32_t topology, DynamicVBOChunkHandle* handle);
    // Commits the counts written (at most the reserved ones); quads become
    // triangles (a, b, c, a, c, d) here.
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices);
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t suppliedChannels,
        VertexDeclaration* declaration, const DynamicVBOSubRange* ranges, int rangeCount);
    // Starts a new frame of chunk allocation (n: the frame just ended).
    virtual void NewFrame(uint32_t frame) = 0;
    virtual DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle&, bool /*create*/) { return nullptr; }

    bool IsHandleValid(const DynamicVBOChunkHandle& handle) const;
    bool GetLastReserveResult() const { return m_LastReserve; }

    // A fresh handle: no pointers, the next chunk number and the frame of
    // this buffer's numbering (main or render thread).
    void CreateChunkHandle(DynamicVBOChunkHandle& handle) const;

    // The device whose pending geometry jobs GetChunk and DrawChunk wait
    // for (set by the device that made this buffer).
    void SetOwnerDevice(GfxDevice* device) { m_Owner = device; }

    // Completes the chunk the device's last dynamic-buffer geometry jobs
    // write: syncs their fence and, on the thread that executes the device,
    // commits the chunk while its handle is still of the current frame.
    static void WaitForChunkFence(GfxGeometryJobState& state, GfxDevice& device);

    // The main thread's pair: restarts its chunk numbers, advances its
    // frame number and returns the old one.
    static uint32_t IncrementFrame();

protected:
    virtual void* BeginVertexWrite(uint32_t bytes, DynamicVBOChunkHandle& handle) = 0;
    virtual uint16_t* BeginIndexWrite(uint32_t bytes, DynamicVBOChunkHandle& handle) = 0;
    // The ranges' first and base vertices count from the chunk's start, in
    // vertices of `stride`; the back end adds where the chunk lies.
    virtual void DrawChunkRanges(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t suppliedChannels,
        VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount, uint32_t stride) = 0;
    virtual void EndWrite(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) = 0;

    // The render thread's pair for frame n: chunk numbers restart, frame n + 1.
    static void RenderThreadNewFrame(uint32_t frame);
    // Numbers this buffer's chunks with the render thread's pair, wherever it was made.
    void UseRenderThreadNumbering() { m_RenderThreadNumbering = true; }
    bool UsesRenderThreadNumbering() const { return m_RenderThreadNumbering; }

private:
    void WaitForOwnerJobs();

    GfxDevice* m_Owner;
    std::vector<uint16_t> m_QuadScratch;
    bool m_LastReserve;
    bool m_RenderThreadNumbering;
};

// The OpenGL ES device's chunks: mode 1 gives every chunk its own buffer
// of its exact size, mode 2 packs chunks into shared power-of-two buffers.
class GenericDynamicVBO : public DynamicVBO
{
public:
    GenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t minimumVertexBytes, uint32_t minimumIndexBytes);
    ~GenericDynamicVBO() override;

    void NewFrame(uint32_t frame) override;
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override;

    size_t GetVertexBufferCount() const { return m_VertexBuffers.size(); }
    size_t GetIndexBufferCount() const { return m_IndexBuffers.size(); }

protected:
    void* BeginVertexWrite(uint32_t bytes, DynamicVBOChunkHandle& handle) override;
    uint16_t* BeginIndexWrite(uint32_t bytes, DynamicVBOChunkHandle& handle) override;
    void DrawChunkRanges(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t suppliedChannels,
        VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount, uint32_t stride) override;
    void EndWrite(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) override;

private:
    void* BeginWrite(bool index, uint32_t bytes, DynamicVBOChunk& chunk);

    GfxDevice& m_Device;
    int m_BufferMode;
    std::vector<GfxBuffer*> m_VertexBuffers;
    std::vector<GfxBuffer*> m_IndexBuffers;
    uint32_t m_VertexWriteOffset;
    uint32_t m_IndexWriteOffset;
    int m_VertexPosition;
    int m_IndexPosition;
    uint32_t m_MinimumVertexBytes;
    uint32_t m_MinimumIndexBytes;
    // Main-thread chunks alternate by frame parity; the render thread's apart.
    std::vector<DynamicVBOChunk> m_Records[3];
};
