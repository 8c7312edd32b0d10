/*
 * Implements the reference-counted pixel record. The constructor sizes, and optionally fills, one
 * buffer that holds every image's mip chain, and the accessors turn an image and level into a byte
 * offset through CalculateMipMapOffset. ExtractImage, CopyBlocks and CopyImage move one image into
 * a view or another record, choosing the source level nearest the destination's size with
 * PickSourceLevel. Compressed sources are either decoded into a temporary image first or copied as
 * raw block rows. Records are freed by ReleaseSharedTextureDataReference under the label stored in
 * them.
 */
#include "Runtime/Textures/SharedTextureData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Textures/GraphicsFormat.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Runtime/Textures/TextureMemoryLayout.h"

SharedTextureData::SharedTextureData(MemLabelIdentifier label, int width, int height, int format, uint64_t imageSize,
    int imageCount, int mipCount, uint32_t allocationFlags)
    : m_Label(label)
    , m_RefCount(1)
    , m_Pixels(label)
    , m_Width(width)
    , m_Height(height)
    , m_Format(format)
    , m_ImageSize(imageSize)
    , m_ImageCount(imageCount)
    , m_MipCount(mipCount)
{
    // Without the allocate flag only the dimensions are kept. m_Pixels stays empty, which the
    // extract and copy paths treat as nothing to do.
    if ((allocationFlags & kSharedTextureAllocate) == 0)
        return;
    // Worked case: a 4x4 RGBA32 record with imageSize 84 and one image allocates 84 + 4 = 88
    // bytes. A negative image count counts as zero.
    const uint64_t padding = IsCompressedTextureFormat(format) ? 0 : static_cast<uint64_t>(GetBytesFromTextureFormat(format));
    const uint64_t bytes = imageSize * static_cast<uint64_t>(std::max(imageCount, 0)) + padding;
    m_Pixels.resize_uninitialized(static_cast<size_t>(bytes));
    // The fill runs only when the resize reached the full size and any bit of the low flag byte is
    // set; 257 (0x101) both allocates and fills.
    if ((allocationFlags & 0xFF) != 0 && m_Pixels.size() == bytes)
        memset(m_Pixels.data(), 0xCD, m_Pixels.size());
}

bool SharedTextureData::GetImageReference(int image, int level, ImageReference& result) const
{
    // Compressed levels are stored as blocks, not pixel rows, so no view is made and result is
    // left as passed.
    if (m_Pixels.empty() || IsCompressedTextureFormat(m_Format))
        return false;
    result = GetUploadImageReference(const_cast<uint8_t*>(m_Pixels.data()), m_ImageSize, m_Width, m_Height, m_Format, image, level);
    return true;
}

ImageReference SharedTextureData::GetImageReference(int image, int level) const
{
    ImageReference result;
    if (!GetImageReference(image, level, result))
        return ImageReference();
    return result;
}

ImageReference GetUploadImageReference(uint8_t* pixels, uint64_t imageSize, int width, int height, int format, int image, int level)
{
    // Each level halves and stops at 1: a 4x4 image is 2x2 at level 1 and 1x1 at levels 2 and 3.
    const int levelWidth = std::max(1, width >> level);
    const int levelHeight = std::max(1, height >> level);
    // Images lie imageSize bytes apart; the offset of a level within one image comes from the mip
    // layout.
    uint8_t* levelPixels = pixels + static_cast<uint64_t>(image) * imageSize + CalculateMipMapOffset(width, height, format, level);
    return ImageReference(format, levelWidth, levelHeight, GetRowBytesFromWidthAndFormat(levelWidth, format), levelPixels);
}

void ReleaseSharedTextureDataReference(SharedTextureData* data)
{
    // The delete uses the label stored in the record itself.
    if (data != nullptr && data->Release())
        MIRUX_DELETE(data, data->GetLabel());
}

namespace
{
// Integer log2, rounding down: 8 gives 3, 5 gives 2, and 1, 0 or negative values give 0.
int SharedTextureFloorLog2(int value)
{
    int result = 0;
    while (value > 1)
    {
        value >>= 1;
        ++result;
    }
    return result;
}

// The source level whose size is nearest the destination's.
int PickSourceLevel(const SharedTextureData& source, int width, int height)
{
    // Each difference counts the halvings from the source to the destination on one axis. For
    // example, 8x8 to 2x2 gives 3 - 1 = 2 on both axes, so level 2.
    const int byWidth = SharedTextureFloorLog2(source.GetWidth()) - SharedTextureFloorLog2(width);
    const int byHeight = SharedTextureFloorLog2(source.GetHeight()) - SharedTextureFloorLog2(height);
    // The larger difference wins. A destination larger than the source gives a negative difference
    // and therefore level 0. The result is capped at the last level, or at 0 when the mip count is
    // 0.
    const int level = std::max(0, std::max(byWidth, byHeight));
    return std::min(level, std::max(source.GetMipCount() - 1, 0));
}
}

bool SharedTextureData::ExtractImage(const ImageReference& destination, int blitMode, bool pickLevel, int imageIndex) const
{
    // Refuses an empty buffer and any image index outside 0..m_ImageCount-1; the destination is
    // then left untouched.
    if (m_Pixels.empty() || imageIndex < 0 || imageIndex >= m_ImageCount)
        return false;
    const int level = pickLevel ? PickSourceLevel(*this, destination.width, destination.height) : 0;
    const int width = std::max(1, m_Width >> level);
    const int height = std::max(1, m_Height >> level);
    // For compressed formats, start points at blocks, so it is only ever handed to the decoder.
    uint8_t* start = const_cast<uint8_t*>(m_Pixels.data()) + m_ImageSize * uint64_t(imageIndex) + CalculateMipMapOffset(m_Width, m_Height, m_Format, level);
    Image decoded;
    ImageReference source;
    if (!IsCompressedTextureFormat(m_Format))
        source = ImageReference(m_Format, width, height, GetRowBytesFromWidthAndFormat(width, m_Format), start);
    else
    {
        // Format 24 decodes to 17 when the device caps allow it; every other compressed format
        // decodes to format 4.
        const int decodedFormat = m_Format == 24 && GetGraphicsCaps().hasBC6HDecodeToHalf ? 17 : 4;
        // The decoders write whole 4x4 blocks, so the scratch image is rounded up; a 5x3 level
        // decodes into 8x4.
        const int paddedWidth = (width + 3) / 4 * 4, paddedHeight = (height + 3) / 4 * 4;
        decoded.Reinit(paddedWidth, paddedHeight, decodedFormat);
        // A format with no software decoder returns false here, before anything reaches the
        // destination.
        if (!DecompressNativeTextureFormat(m_Format, decodedFormat, width, height, start, paddedWidth, paddedHeight, decoded.pixels))
            return false;
        // The clip keeps only the level's real size and points into decoded, so decoded must stay
        // alive until the blit below has read it.
        source = decoded.ClipImage(0, 0, width, height);
    }
    ImageReference::BlitImage(destination, source, blitMode);
    // Only mode 0 extends edges; filtered mode 2 keeps what BlitImage wrote.
    if (blitMode == 0)
        ExtendImageEdges(destination, width, height);
    return true;
}

void SharedTextureData::CopyBlocks(const SharedTextureData& source, uint8_t* destination, int width, int height, int imageIndex)
{
    // Nothing is written for an empty source or for an image index the source does not have.
    if (source.m_Pixels.empty() || imageIndex < 0 || imageIndex >= source.m_ImageCount)
        return;
    // The level comes from the destination's width and height, by the same rule ExtractImage uses
    // when pickLevel is set.
    const int level = PickSourceLevel(source, width, height);
    const int sourceWidth = std::max(1, source.m_Width >> level);
    const int sourceHeight = std::max(1, source.m_Height >> level);
    const uint8_t* start = source.m_Pixels.data() + source.m_ImageSize * uint64_t(imageIndex)
        + CalculateMipMapOffset(source.m_Width, source.m_Height, source.m_Format, level);
    CopyBlockRowsWithPadding(source.m_Format, start, sourceWidth, sourceHeight, destination, width, height, true);
}

void SharedTextureData::CopyImage(const SharedTextureData& source, SharedTextureData& destination, int imageIndex, int mipLevel, bool copyBlocks,
    bool filtered)
{
    // A zero-sized source or a destination without a buffer makes this a no-op.
    if (source.m_Width == 0 || source.m_Height == 0 || destination.m_Pixels.empty())
        return;
    // For an uncompressed destination, copyBlocks is ignored and the extract below runs instead.
    if (copyBlocks && IsCompressedTextureFormat(destination.m_Format))
    {
        const int width = std::max(1, destination.m_Width >> mipLevel);
        const int height = std::max(1, destination.m_Height >> mipLevel);
        // start addresses the destination's own image and level, and CopyBlocks then picks the
        // source level that best matches that level's size.
        uint8_t* start = destination.m_Pixels.data() + destination.m_ImageSize * uint64_t(imageIndex)
            + CalculateMipMapOffset(destination.m_Width, destination.m_Height, destination.m_Format, mipLevel);
        CopyBlocks(source, start, width, height, imageIndex);
        return;
    }
    ImageReference level;
    // A compressed destination without copyBlocks gets no view, so nothing is copied.
    // ExtractImage's result is discarded, so a source without a decoder leaves the level as it
    // was.
    if (destination.GetImageReference(imageIndex, mipLevel, level))
        source.ExtractImage(level, filtered ? 2 : 0, true, imageIndex);
}
