// The reference-counted record that owns the pixel buffer of a 2-D texture
// and of the classes built on it: every image one after another at a fixed
// image size, each holding its mip chain (TextureMemoryLayout.h). Clones
// share one record until one of them writes; the writer copies it first.
//
// Threading: the count changes atomically; the pixels are the owner's.
// Limits: uncompressed buffers carry one spare pixel after the last image,
// which the bilinear kernels may read.
//
//   SharedTextureData* data = new SharedTextureData(kMemTexture, 4, 4, 4, 84, 1, 3, 257);
//   ImageReference level1;
//   data->GetImageReference(0, 1, level1);   // 2 x 2 RGBA32
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Textures/ImageReference.h"

enum SharedTextureDataFlags : uint32_t
{
    kSharedTextureFillPixels = 0x1,     // any bit of the low byte: fill with 0xCD
    kSharedTextureAllocate = 0x100,
};

class SharedTextureData
{
public:
    SharedTextureData(MemLabelIdentifier label, int width, int height, int format, uint64_t imageSize, int imageCount,
        int mipCount, uint32_t allocationFlags);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last reference (the caller deletes the record).
    bool Release() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // The view of one level of one image; false for an empty buffer or a
    // compressed format (whose levels are not addressable by pixel).
    bool GetImageReference(int image, int level, ImageReference& result) const;
    // The same, all zero on failure.
    ImageReference GetImageReference(int image, int level) const;

    MemLabelIdentifier GetLabel() const { return m_Label; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetFormat() const { return m_Format; }
    uint64_t GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    // Copies one image into the destination: with pickLevel from the level
    // nearest the destination's size, else level 0; compressed levels are
    // decoded first. Blit mode 0 then repeats the copied edges over the rest.
    // False when a compressed format has no decoder.
    bool ExtractImage(const ImageReference& destination, int blitMode, bool pickLevel, int imageIndex) const;
    // Fills one image and level of the destination from the source: raw
    // block rows for a compressed destination with copyBlocks, else an
    // extract (bilinear when filtered).
    static void CopyImage(const SharedTextureData& source, SharedTextureData& destination, int imageIndex, int mipLevel, bool copyBlocks,
        bool filtered);
    // The block rows of the source level nearest width x height, padded into destination.
    static void CopyBlocks(const SharedTextureData& source, uint8_t* destination, int width, int height, int imageIndex);

    uint8_t* GetData() { return m_Pixels.data(); }
    const uint8_t* GetData() const { return m_Pixels.data(); }
    size_t GetDataSize() const { return m_Pixels.size(); }

private:
    MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_RefCount;
    dynamic_array<uint8_t> m_Pixels;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Format;
    uint64_t m_ImageSize;
    int32_t m_ImageCount;
    int32_t m_MipCount;
};

// Pixel records are made under their own label (MIRUX_NEW); this drops one
// reference and frees the record with the last one. Null is ignored.
void ReleaseSharedTextureDataReference(SharedTextureData* data);

// The view of one level of an upload source (pixels holding images of
// imageSize bytes each), without the compressed-format test.
ImageReference GetUploadImageReference(uint8_t* pixels, uint64_t imageSize, int width, int height, int format, int image, int level);
