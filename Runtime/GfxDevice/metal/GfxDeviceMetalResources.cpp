// The Metal device's buffers and textures: the device operations over
// BufferMetal and MetalTextures.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <cstring>

#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"

// ---- Buffers ----

GfxBuffer* GfxDeviceMetal::CreateBuffer(const GfxBufferDesc& desc)
{
    // New buffers enter the device's buffer list, and DeleteBuffer takes them off it before
    // freeing, so buffers are freed through that method.
    BufferMetal* buffer = MIRUX_NEW(BufferMetal, kMemGfxDevice)(*this, desc, nullptr, false);
    AddBufferToList(buffer);
    return buffer;
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, const void* data, uint64_t offset, uint64_t size)
{
    if (buffer == nullptr)
        return;
    BufferMetal* metal = static_cast<BufferMetal*>(buffer);
    // An offset of 0 hands the whole write to Update, while any other offset maps only the range
    // through BeginWrite and EndWrite.
    if (offset == 0)
    {
        metal->Update(data, size);
        return;
    }
    // A write at an offset keeps the bytes around it.
    void* destination = metal->BeginWrite(offset, size);
    if (destination == nullptr)
        return;
    // With null data the range is still opened and closed, and its bytes stay as BeginWrite left
    // them.
    if (data != nullptr)
        std::memcpy(destination, data, size_t(size));
    // EndWrite gets the same byte count that was copied.
    metal->EndWrite(size);
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size)
{
    return buffer != nullptr ? static_cast<BufferMetal*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceMetal::EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten)
{
    if (buffer != nullptr)
        static_cast<BufferMetal*>(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The buffer is taken off the list before it is deleted, so the list never holds a freed
    // buffer.
    RemoveBufferFromList(buffer);
    MIRUX_DELETE(static_cast<BufferMetal*>(buffer), kMemGfxDevice);
}

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    // The device is passed twice along with its scratch buffer, which is dereferenced, so
    // m_ScratchBuffer must exist before any dynamic VBO is made.
    return MIRUX_NEW(MetalDynamicVBO, kMemGfxDevice)(*this, *this, *m_ScratchBuffer);
}

// ---- Textures ----

void GfxDeviceMetal::UploadTexture2D(uint32_t textureID, int dimension, const uint8_t* data, int dataSize, int width, int height, int format,
    int mipCount, uint32_t, int colorSpace)
{
    if (width <= 0 || height <= 0 || dataSize < 0)
        return;
    // A single 2D texture is one slice, so the data size is passed both as the total and as the
    // slice size.
    MetalTextures::Upload(textureID, dimension, format, data, size_t(dataSize), size_t(dataSize), width, height, 1, mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTextureSubData2D(uint32_t textureID, const uint8_t* data, int dataSize, int mip, int x, int y, int width, int height,
    int format, int)
{
    // Sub-rectangles write the first level.
    if (mip != 0 || dataSize < 0)
        return;
    // Only level 0 with a non-negative size reaches this write.
    MetalTextures::UploadSubRect(textureID, data, size_t(dataSize), x, y, width, height, format);
}

void GfxDeviceMetal::UploadTextureCube(uint32_t textureID, const uint8_t* data, int dataSize, int size, int format, int mipCount, uint32_t, int colorSpace)
{
    // The faces are square and of one layer, so 6144 bytes of data give 6144 / 6 = 1024 bytes a
    // face.
    if (size <= 0 || dataSize < 0)
        return;
    // The six faces follow each other in the data.
    MetalTextures::Upload(textureID, kTexDimCube, format, data, size_t(dataSize), size_t(dataSize) / 6, size, size, 1, mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTexture3D(uint32_t textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
    uint32_t)
{
    if (width <= 0 || height <= 0 || depth <= 0 || dataSize < 0)
        return;
    // The whole volume goes in as one slice, and colour space 0 is passed in place of a caller's
    // value.
    MetalTextures::Upload(textureID, kTexDim3D, format, data, size_t(dataSize), size_t(dataSize), width, height, depth, mipCount, 0);
}

void GfxDeviceMetal::UploadTexture2DArray(uint32_t textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format,
    int mipCount, uint32_t, int colorSpace)
{
    if (width <= 0 || height <= 0 || depth <= 0 || dataSize < 0)
        return;
    // The layers share the data equally, so 4096 bytes over 4 layers gives 1024 bytes a layer.
    MetalTextures::Upload(textureID, kTexDim2DArray, format, data, size_t(dataSize), size_t(dataSize) / size_t(depth), width, height, depth, mipCount,
        colorSpace);
}

void GfxDeviceMetal::UploadTextureCubeArray(uint32_t textureID, const uint8_t* data, int dataSize, int size, int cubes, int format, int mipCount,
    uint32_t, int colorSpace)
{
    if (size <= 0 || cubes <= 0 || dataSize < 0)
        return;
    // The slices are the faces of all cubes, so 2 cubes over 12288 bytes give 12288 / 12 = 1024
    // bytes a face, with cubes passed as the depth.
    MetalTextures::Upload(textureID, kTexDimCubeArray, format, data, size_t(dataSize), size_t(dataSize) / (size_t(cubes) * 6), size, size, cubes,
        mipCount, colorSpace);
}

// Only the filter, the three wrap modes, the anisotropy level and whether mipmaps exist reach
// MetalTextures.
void GfxDeviceMetal::SetTextureParams(uint32_t textureID, const GfxTextureParams& params)
{
    // Depth comparison is the shader's on this layer, so the shadow mode has no sampler state.
    MetalTextures::SetParams(textureID, params.filterMode, params.wrapU, params.wrapV, params.wrapW, params.anisoLevel, params.hasMipMaps != 0);
}

void GfxDeviceMetal::DeleteTexture(uint32_t textureID)
{
    MetalTextures::Remove(textureID);
}

void GfxDeviceMetal::UpdateExternalTexture(uint32_t textureID, void* nativeTexture)
{
    // The native pointer is registered under the same ID space as uploaded textures, so
    // unregistering goes through Remove just as DeleteTexture does.
    MetalTextures::Register(textureID, static_cast<MTLTexture*>(nativeTexture));
}

void GfxDeviceMetal::UnregisterExternalTexture(uint32_t textureID)
{
    MetalTextures::Remove(textureID);
}

void* GfxDeviceMetal::GetNativeTexturePointer(uint32_t textureID)
{
    // The pool drains as the method returns, releasing whatever the lookup autoreleased.
    MTLAutoreleasePool pool;
    return MetalTextures::Lookup(textureID);
}
