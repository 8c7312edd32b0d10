/*
 * Collects immediate-mode vertices straight into a chunk of the device's dynamic vertex buffer and
 * draws them. Begin picks the topology and channel mask and takes a chunk. Vertex copies in each
 * fixed-size vertex; when the chunk fills, it ends the chunk and opens a fresh one, carrying strip
 * vertices across. End releases the chunk and draws it if it holds a whole primitive and a pass is
 * active. A non-null m_WritePosition is the open state that every method checks.
 */
#include "Runtime/GfxDevice/ImmediateModeState.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const uint8_t kImmediateChannelOffsets[7] = { 0, 12, 24, 40, 52, 64, 76 };

// Converts a vertex count into whole primitives for the topology, dropping incomplete ones. For
// example, 7 triangle vertices give 2, a triangle strip of 5 gives 3, and a line strip of 1 gives
// 0. Unknown topologies give 0, so nothing is drawn.
uint32_t ImmediatePrimitiveCount(uint32_t topology, uint32_t n)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return n / 3;
    case kPrimitiveTriangleStrip: return n > 2 ? n - 2 : 0;
    case kPrimitiveQuads: return n / 4;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return n > 1 ? n - 1 : 0;
    case kPrimitivePoints: return n;
    default: return 0;
    }
}
}

ImmediateModeState::ImmediateModeState(GfxDevice& device)
    : m_Device(device), m_ChannelMask(kImmediateAllChannels), m_WritePosition(nullptr), m_Carry(), m_Topology(0), m_VertexCount(0), m_Flags(0)
{
}

bool ImmediateModeState::AcquireChunk()
{
    // Clears the handle and position first, so a failed acquisition leaves the state closed and
    // later Vertex and End calls do nothing.
    m_Chunk = DynamicVBOChunkHandle();
    m_WritePosition = nullptr;
    m_VertexCount = 0;
    DynamicVBO* dynamicVBO = m_Device.GetDynamicVBO();
    if (dynamicVBO == nullptr || !dynamicVBO->GetChunk(kImmediateVertexSize, kImmediateChunkVertices, 0, m_Topology, &m_Chunk))
        return false;
    m_WritePosition = static_cast<uint8_t*>(m_Chunk.vbPtr);
    return m_WritePosition != nullptr;
}

void ImmediateModeState::Begin(uint32_t topology, int32_t channelMask)
{
    // A second Begin while a chunk is open is ignored, keeping the first topology and mask.
    if (m_WritePosition != nullptr)
        return;
    m_ChannelMask = channelMask == -1 ? uint32_t(kImmediateAllChannels) : uint32_t(channelMask);
    m_Topology = topology;
    m_Flags = 0;
    AcquireChunk();
}

void ImmediateModeState::Vertex(const uint8_t* currentVertex)
{
    if (m_WritePosition == nullptr)
        return;
    std::memcpy(m_WritePosition, currentVertex, kImmediateVertexSize);
    m_WritePosition += kImmediateVertexSize;
    ++m_VertexCount;
    // At vertex 767 of a triangle strip, the second-to-last vertex is saved, because End releases
    // the chunk's memory before the next chunk exists.
    if (m_VertexCount == kImmediateChunkVertices - 1 && m_Topology == kPrimitiveTriangleStrip)
        std::memcpy(m_Carry, currentVertex, kImmediateVertexSize);
    if (m_VertexCount != kImmediateChunkVertices)
        return;

    // With 768 vertices written, the chunk is drawn now. If no new chunk can be obtained, the
    // primitive stops here.
    End();
    if (!AcquireChunk())
        return;
    // Strips go on from where the full chunk stopped: a triangle strip
    // needs its last two vertices, a line strip its last one.
    if (m_Topology == kPrimitiveTriangleStrip)
    {
        std::memcpy(m_WritePosition, m_Carry, kImmediateVertexSize);
        m_WritePosition += kImmediateVertexSize;
        ++m_VertexCount;
    }
    if (m_Topology == kPrimitiveTriangleStrip || m_Topology == kPrimitiveLineStrip)
    {
        std::memcpy(m_WritePosition, currentVertex, kImmediateVertexSize);
        m_WritePosition += kImmediateVertexSize;
        ++m_VertexCount;
    }
}

void ImmediateModeState::End()
{
    if (m_WritePosition == nullptr)
        return;
    const uint32_t primitives = ImmediatePrimitiveCount(m_Topology, m_VertexCount);
    bool passSet = true;
    // Bit 0 of m_Flags skips the shader check; Begin clears it.
    if ((m_Flags & 1u) == 0 && !m_Device.IsShaderActive(1))
    {
        ErrorString("GL.End requires material.SetPass before!");
        passSet = false;
    }

    VertexChannelLayout layout = {};
    // Each enabled channel gets its fixed offset in the 88-byte vertex, with 4 components for
    // channel 2 and 3 for every other channel.
    for (int c = 0; c < 7; ++c)
        if (m_ChannelMask & (1u << c))
            layout.channels[c] = ChannelInfo{ 0, kImmediateChannelOffsets[c], 0, uint8_t(c == 2 ? 4 : 3) };
    VertexDeclaration* declaration = m_Device.GetVertexDeclaration(layout);
    DynamicVBO* dynamicVBO = m_Device.GetDynamicVBO();
    // The chunk is always released with the real vertex count, even when nothing is drawn because
    // there is no whole primitive or no pass.
    dynamicVBO->ReleaseChunk(m_Chunk, m_VertexCount, 0);
    if (primitives > 0 && passSet)
        dynamicVBO->DrawChunk(m_Chunk, m_ChannelMask, m_ChannelMask, declaration, nullptr, 0);
    m_Chunk = DynamicVBOChunkHandle();
    m_WritePosition = nullptr;
    m_VertexCount = 0;
}
