#include "Runtime/Textures/SharedTextureData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Textures/GraphicsFormat.h"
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
    if ((allocationFlags & kSharedTextureAllocate) == 0)
        return;
    const uint64_t padding = IsCompressedTextureFormat(format) ? 0 : static_cast<uint64_t>(GetBytesFromTextureFormat(format));
    const uint64_t bytes = imageSize * static_cast<uint64_t>(std::max(imageCount, 0)) + padding;
    m_Pixels.resize_uninitialized(static_cast<size_t>(bytes));
    if ((allocationFlags & 0xFF) != 0 && m_Pixels.size() == bytes)
        memset(m_Pixels.data(), 0xCD, m_Pixels.size());
}

bool SharedTextureData::GetImageReference(int image, int level, ImageReference& result) const
{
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
    const int levelWidth = std::max(1, width >> level);
    const int levelHeight = std::max(1, height >> level);
    uint8_t* levelPixels = pixels + static_cast<uint64_t>(image) * imageSize + CalculateMipMapOffset(width, height, format, level);
    return ImageReference(format, levelWidth, levelHeight, GetRowBytesFromWidthAndFormat(levelWidth, format), levelPixels);
}

void ReleaseSharedTextureDataReference(SharedTextureData* data)
{
    if (data != nullptr && data->Release())
        MIRUX_DELETE(data, data->GetLabel());
}
