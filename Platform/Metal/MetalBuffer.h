// A buffer: GL buffer storage mapped persistently and coherently, so
// `contents` is CPU memory the GPU reads when the command buffer executes.
// Private buffers have no contents.
#pragma once

#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalGL.h"

class MTLDevice;

class MTLBuffer : public MTLObject
{
public:
    void* contents() const { return m_Contents; }
    size_t length() const { return m_Length; }
    uint32_t resourceOptions() const { return m_Options; }
    MTLDevice* device() const { return m_Device; }
    // Coherent storage makes this a no-op; kept for callers of managed buffers.
    void didModifyRange(size_t, size_t) {}

    GLuint glName() const { return m_Name; }

private:
    friend class MTLDevice;
    MTLBuffer() = default;
    ~MTLBuffer() override;

    MTLDevice* m_Device = nullptr;
    GLuint m_Name = 0;
    void* m_Contents = nullptr;
    size_t m_Length = 0;
    uint32_t m_Options = 0;
};
