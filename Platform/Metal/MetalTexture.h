// Textures and their descriptor. `replaceRegion` and `getBytes` copy at once
// (on the calling thread's context), rows from the top, in the platform's
// byte order; regions outside the texture are refused with a log.
#pragma once

#include "Platform/Metal/MetalGL.h"
#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalPixelFormat.h"
#include "Platform/Metal/MetalTypes.h"

class MTLDevice;

struct MTLTextureDescriptor
{
    MTLTextureType textureType = MTLTextureType2D;
    MTLPixelFormat pixelFormat = MTLPixelFormatRGBA8Unorm;
    size_t width = 1;
    size_t height = 1;
    size_t depth = 1;
    size_t mipmapLevelCount = 1;
    size_t sampleCount = 1;
    size_t arrayLength = 1;
    uint32_t usage = MTLTextureUsageShaderRead;
    MTLStorageMode storageMode = MTLStorageModeShared;

    static MTLTextureDescriptor texture2DDescriptor(MTLPixelFormat format, size_t width, size_t height, bool mipmapped);
};

class MTLTexture : public MTLObject
{
public:
    MTLTextureType textureType() const { return m_Type; }
    MTLPixelFormat pixelFormat() const { return m_Format; }
    size_t width() const { return m_Width; }
    size_t height() const { return m_Height; }
    size_t depth() const { return m_Depth; }
    size_t mipmapLevelCount() const { return m_Levels; }
    size_t sampleCount() const { return m_Samples; }
    size_t arrayLength() const { return m_ArrayLength; }
    uint32_t usage() const { return m_Usage; }
    bool isFramebufferOnly() const { return m_FramebufferOnly; }
    MTLDevice* device() const { return m_Device; }
    // The texture a view was made from, else null.
    MTLTexture* parentTexture() const { return m_Parent; }

    void replaceRegion(const MTLRegion& region, size_t level, size_t slice, const void* bytes, size_t bytesPerRow, size_t bytesPerImage);
    void replaceRegion(const MTLRegion& region, size_t level, const void* bytes, size_t bytesPerRow)
    {
        replaceRegion(region, level, 0, bytes, bytesPerRow, 0);
    }
    void getBytes(void* bytes, size_t bytesPerRow, size_t bytesPerImage, const MTLRegion& region, size_t level, size_t slice) const;
    void getBytes(void* bytes, size_t bytesPerRow, const MTLRegion& region, size_t level) const
    {
        getBytes(bytes, bytesPerRow, 0, region, level, 0);
    }

    // Views share the storage; GL views need equal bytes per pixel.
    MTLTexture* newTextureView(MTLPixelFormat format);
    MTLTexture* newTextureView(MTLPixelFormat format, MTLTextureType type, size_t firstLevel, size_t levelCount, size_t firstSlice, size_t sliceCount);

    // Layer internals.
    GLuint glName() const { return m_Name; }
    GLenum glTarget() const { return m_Target; }
    const MetalPixelFormatInfo& formatInfo() const { return *m_Info; }
    uint64_t serial() const { return m_Serial; }
    size_t firstLevel() const { return m_FirstLevel; }
    size_t firstSlice() const { return m_FirstSlice; }
    // True when the region lies inside level `level` and slice `slice`; logs otherwise.
    bool checkRegion(const MTLRegion& region, size_t level, size_t slice, const char* what) const;
    void setFramebufferOnly(bool value) { m_FramebufferOnly = value; }

private:
    friend class MTLDevice;
    MTLTexture() = default;
    ~MTLTexture() override;

    MTLDevice* m_Device = nullptr;
    MTLTexture* m_Parent = nullptr;
    const MetalPixelFormatInfo* m_Info = nullptr;
    GLuint m_Name = 0;
    GLenum m_Target = 0;
    MTLTextureType m_Type = MTLTextureType2D;
    MTLPixelFormat m_Format = MTLPixelFormatInvalid;
    size_t m_Width = 0, m_Height = 0, m_Depth = 1, m_Levels = 1, m_Samples = 1, m_ArrayLength = 1;
    size_t m_FirstLevel = 0, m_FirstSlice = 0;
    uint32_t m_Usage = 0;
    bool m_FramebufferOnly = false;
    uint64_t m_Serial = 0;
};
