// Depth-stencil states and sampler states with their descriptors.
#pragma once

#include "Platform/Metal/MetalGL.h"
#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalTypes.h"

class MTLDevice;

struct MTLStencilDescriptor
{
    // By default the test is Always and every outcome is Keep, with masks covering the low eight
    // bits, so a default descriptor passes every fragment and leaves stencil values unchanged.
    MTLCompareFunction stencilCompareFunction = MTLCompareFunctionAlways;
    MTLStencilOperation stencilFailureOperation = MTLStencilOperationKeep;
    MTLStencilOperation depthFailureOperation = MTLStencilOperationKeep;
    MTLStencilOperation depthStencilPassOperation = MTLStencilOperationKeep;
    uint32_t readMask = 0xFF;
    uint32_t writeMask = 0xFF;
};

struct MTLDepthStencilDescriptor
{
    // With compare Always and writes off, a default descriptor neither tests nor changes depth.
    MTLCompareFunction depthCompareFunction = MTLCompareFunctionAlways;
    bool depthWriteEnabled = false;
    // Only setFrontFaceStencil and setBackFaceStencil raise these flags. Assigning
    // frontFaceStencil or backFaceStencil directly leaves the flag false.
    bool hasFrontStencil = false;
    bool hasBackStencil = false;
    MTLStencilDescriptor frontFaceStencil;
    MTLStencilDescriptor backFaceStencil;
    std::string label;

    void setFrontFaceStencil(const MTLStencilDescriptor& s) { frontFaceStencil = s; hasFrontStencil = true; }
    void setBackFaceStencil(const MTLStencilDescriptor& s) { backFaceStencil = s; hasBackStencil = true; }
};

// Only MTLDevice can construct one, because the constructor is private and MTLDevice is a friend.
// It keeps its own descriptor, which callers read through descriptor().
class MTLDepthStencilState : public MTLObject
{
public:
    const MTLDepthStencilDescriptor& descriptor() const { return m_Descriptor; }

private:
    friend class MTLDevice;
    MTLDepthStencilState() = default;
    MTLDepthStencilDescriptor m_Descriptor;
};

struct MTLSamplerDescriptor
{
    // The defaults are nearest filtering with no mipmaps, clamp-to-edge on all three axes, and an
    // LOD range of 0 to 1000.
    MTLSamplerMinMagFilter minFilter = MTLSamplerMinMagFilterNearest;
    MTLSamplerMinMagFilter magFilter = MTLSamplerMinMagFilterNearest;
    MTLSamplerMipFilter mipFilter = MTLSamplerMipFilterNotMipmapped;
    size_t maxAnisotropy = 1;
    MTLSamplerAddressMode sAddressMode = MTLSamplerAddressModeClampToEdge;
    MTLSamplerAddressMode tAddressMode = MTLSamplerAddressModeClampToEdge;
    MTLSamplerAddressMode rAddressMode = MTLSamplerAddressModeClampToEdge;
    float lodMinClamp = 0.0f;
    float lodMaxClamp = 1000.0f;
    MTLCompareFunction compareFunction = MTLCompareFunctionNever;
    std::string label;

    void setMinFilter(MTLSamplerMinMagFilter f) { minFilter = f; }
    void setMagFilter(MTLSamplerMinMagFilter f) { magFilter = f; }
    void setMipFilter(MTLSamplerMipFilter f) { mipFilter = f; }
    void setMaxAnisotropy(size_t a) { maxAnisotropy = a; }
};

// It wraps a GL sampler name, which stays 0 until set. Only MTLDevice can create or destroy one,
// and it keeps the device in m_Device.
class MTLSamplerState : public MTLObject
{
public:
    GLuint glName() const { return m_Name; }

private:
    friend class MTLDevice;
    MTLSamplerState() = default;
    ~MTLSamplerState() override;
    MTLDevice* m_Device = nullptr;
    GLuint m_Name = 0;
};

// Converts a MTLCompareFunction into a GL compare enum.
GLenum MetalGLCompare(MTLCompareFunction function);
