// Immediate-mode drawing: fat vertices (position, normal, colour, four
// texture coordinates; 88 bytes) written straight into a chunk of the
// device's dynamic vertex buffer and drawn when the primitive ends or the
// chunk's 768 vertices fill up. Strips carry their last vertices into the
// next chunk so they stay continuous.
//
// Threading: the device's thread only.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDevice;

enum
{
    kImmediateVertexSize = 88,
    kImmediateChunkVertices = 768,
    kImmediateAllChannels = 127,
};

class ImmediateModeState
{
public:
    explicit ImmediateModeState(GfxDevice& device);

    // Mask -1: all seven channels.
    void Begin(uint32_t topology, int32_t channelMask);
    // Emits the current vertex at this position.
    void Vertex(const uint8_t* currentVertex);
    void End();

    bool IsOpen() const { return m_WritePosition != nullptr; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetTopology() const { return m_Topology; }

private:
    bool AcquireChunk();

    GfxDevice& m_Device;
    uint32_t m_ChannelMask;
    uint8_t* m_WritePosition;
    DynamicVBOChunkHandle m_Chunk;
    uint8_t m_Carry[kImmediateVertexSize];
    uint32_t m_Topology;
    uint32_t m_VertexCount;
    uint32_t m_Flags;
};
