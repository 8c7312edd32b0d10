/*
 * Implements a 2D texture object that keeps CPU pixels in a reference-counted SharedTextureData,
 * turns them into device textures, and reads or writes them through the serializer. InitTexture
 * validates size and format, works out GPU sizes the device accepts, and allocates the pixel
 * store. UploadTexture uploads the pixels under two ids when the stored size is not acceptable to
 * the device: a scaled copy and an unscaled padded copy. It then drops the pixels unless the
 * texture is readable. The pixel-access paths call UnshareTextureData before touching bytes, so a
 * shared store is copied first. Loading checks the stored sizes against the byte count, then
 * either fills the pixels or leaves them to a streamed request built by FillAsyncUploadCommand.
 */
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Textures/GraphicsFormat.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/MipMap.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Runtime/Textures/TextureFormatQueries.h"
#include "Runtime/Textures/TextureMemoryLayout.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Upper bound on width and height, both for creation and for stored sizes; InitTexture compares as
// unsigned, so negative sizes fail too.
const int kTexture2DMaxSize = 16384;
// Format reported when none is set (-1), and the format of the one-texel upload used when the
// device size limit is exceeded.
const int kTexture2DFormatARGB32 = 5;
// Target format for decompressed levels in the scaled upload copy.
const int kTexture2DFormatRGBA32 = 4;
// Mip skipping backs off before either side of the first kept level would drop under this edge
// length.
const int kTexture2DMinimumSkippedSize = 8;
// Meta flags as the stored type trees carry them.
const TransferMetaFlags kTexture2DSizeFlags = TransferMetaFlags(16);
const TransferMetaFlags kTexture2DFormatFlags = TransferMetaFlags(1);

// True only for positive values with a single bit set; zero and negatives give false, so a 0x0
// texture is not power of two.
bool Texture2DIsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Smallest power of two not below value, capped at 1<<30; e.g. 100 gives 128, and values of 1 or
// less give 1.
int Texture2DNextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// The stored color space passes through only when the active color space is 1; otherwise 0 is
// uploaded.
int Texture2DActiveColorSpace(int stored)
{
    return GetActiveColorSpace() == 1 ? stored : 0;
}

void ReleasePixelReference(SharedTextureData* data)
{
    ReleaseSharedTextureDataReference(data);
}

// Whether bytes are allocated and filled depends on the flags passed in.
SharedTextureData* NewPixelData(MemLabelIdentifier label, int width, int height, int format, uint64_t imageSize, int imageCount, int mipCount,
    uint32_t flags)
{
    return MIRUX_NEW(SharedTextureData, label)(label, width, height, format, imageSize, imageCount, mipCount, flags);
}

// The byte count a level chain of this size needs.
uint64_t Texture2DChainSize(int width, int height, int format, int mipCount)
{
    return CalculateMipMapOffset(width, height, format, mipCount);
}

// Reverses byte order inside each 2-byte unit for formats 2, 7 and 13, and inside each 4-byte unit
// for format 6; other formats and any trailing partial unit stay unchanged. Transfer calls it
// after reading when the stream's endianness differs.
void SwapPixelUnits(uint8_t* pixels, size_t size, int format)
{
    if (format == 2 || format == 7 || format == 13)
    {
        for (size_t i = 0; i + 1 < size; i += 2)
            std::swap(pixels[i], pixels[i + 1]);
    }
    else if (format == 6)
    {
        for (size_t i = 0; i + 3 < size; i += 4)
        {
            std::swap(pixels[i], pixels[i + 3]);
            std::swap(pixels[i + 1], pixels[i + 2]);
        }
    }
}
}

// ---- Free functions ----

int GetGPUTextureSize(int size, bool mipmapped, int textureFormat)
{
    // Compressed formats round the edge up to whole blocks first, e.g. 30 with 4-pixel blocks
    // becomes 32.
    const int block = IsCompressedTextureFormat(textureFormat) ? GetTextureFormatBlockSize(textureFormat) : 1;
    const int edge = block > 1 ? block : 1;
    const int rounded = (size + edge - 1) / edge * edge;
    const int npot = GetGraphicsCaps().npotSupport;
    // npotSupport 2 accepts any size even with mips, 1 accepts any size only without mips, and 0
    // forces a power of two; e.g. 100 with mips under 1 becomes 128.
    const bool acceptable = mipmapped ? npot == 2 : npot >= 1;
    return acceptable ? rounded : Texture2DNextPowerOfTwo(rounded);
}

int SelectUploadMipRange(int skip, int mipCount, int textureFormat, int& width, int& height, uint64_t& offset)
{
    // Keeps at least the last level, then backs off while the first kept level would be under 8 on
    // either side; e.g. 64x16 with skip 2 settles on skip 1, because 16>>2 is 4 but 16>>1 is 8.
    skip = std::max(0, std::min(skip, mipCount - 1));
    while (skip > 0 && (std::max(width >> skip, 1) < kTexture2DMinimumSkippedSize || std::max(height >> skip, 1) < kTexture2DMinimumSkippedSize))
        --skip;
    int skipped = 0;
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    // Drops levels for the skip, and beyond it while the level still exceeds the device maximum,
    // but never the last level. offset grows by each dropped level's bytes, so it ends at the
    // first kept level, and width and height come back as that level's size.
    while (skipped < mipCount - 1 && (skipped < skip || (maxSize > 0 && (width > maxSize || height > maxSize))))
    {
        offset += CalculateImageSize(width, height, textureFormat);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        ++skipped;
    }
    return skipped;
}

void UploadTexture2DToDevice(uint32_t textureID, const uint8_t* pixels, uint64_t byteSize, int width, int height, int mipCount,
    int textureFormat, uint32_t uploadFlags, int /*usageMode*/, int colorSpace)
{
    GfxDevice& device = GetGfxDevice();
    uint64_t offset = 0;
    // The master texture limit serves as the skip count for every 2D upload.
    const int skipped = SelectUploadMipRange(Texture::GetMasterTextureLimit(), mipCount, textureFormat, width, height, offset);
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    // If even the last kept level exceeds the device limit, a single 1x1 four-byte texel is
    // uploaded instead, with bit 0 of the upload flags cleared.
    if (maxSize > 0 && (width > maxSize || height > maxSize))
    {
        static const uint8_t kFallbackTexel[4] = { 255, 128, 128, 255 };
        device.UploadTexture2D(textureID, kTexDim2D, kFallbackTexel, 4, 1, 1, kTexture2DFormatARGB32, 1, uploadFlags & ~1u, 0);
        return;
    }
    // Bytes left after the skipped levels, clamped at zero so a short buffer gives 0 instead of
    // wrapping.
    const uint64_t remaining = byteSize > offset ? byteSize - offset : 0;
    device.UploadTexture2D(textureID, kTexDim2D, pixels != nullptr ? pixels + offset : nullptr, int(remaining), width, height, textureFormat,
        mipCount - skipped, uploadFlags, colorSpace);
}

// Only Texture2D-derived objects yield bytes; for other types format stays -1. The texture is
// unshared first, so the pointer addresses a store it alone holds. The result starts
// image*imageSize bytes in, and is null without pixel data or for an out-of-range image.
const uint8_t* GetTextureDataForCopy(Texture& texture, int image, int& format)
{
    format = -1;
    const Type* type = texture.GetType();
    if (type == nullptr || !type->IsDerivedFrom(Texture2D::GetTypeStatic()))
        return nullptr;
    Texture2D& texture2D = static_cast<Texture2D&>(texture);
    texture2D.UnshareTextureData();
    format = texture2D.GetTextureFormat();
    const SharedTextureData* data = texture2D.GetPixelData();
    if (data == nullptr || image < 0 || image >= data->GetImageCount())
        return nullptr;
    return data->GetData() + data->GetImageSize() * uint64_t(image);
}

namespace
{
// Calls callback once per pixel of the GPU size in row-major order, at byte offset
// (y*width+x)*step. Every call still happens when data are missing or too small, but then the
// pixel pointer is null.
template<class Pixel, class Callback>
void VisitTexturePixels(Texture2D& texture, Callback callback, int step)
{
    texture.UnshareTextureData();
    SharedTextureData* data = texture.GetPixelData();
    const int width = texture.GetGPUWidth(), height = texture.GetGPUHeight();
    uint8_t* row = data != nullptr && data->GetDataSize() != 0 ? data->GetData() : nullptr;
    // The GPU size can exceed the data's: visit only what the data hold.
    const bool fits = row != nullptr && uint64_t(width) * uint64_t(height) * uint64_t(step) <= data->GetDataSize();
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            uint8_t* pixel = fits ? row + (size_t(y) * size_t(width) + size_t(x)) * size_t(step) : nullptr;
            callback(texture, reinterpret_cast<Pixel*>(pixel), x, y, width, height);
        }
    }
}

int TexturePixelStep(const Texture2D& texture)
{
    return GetBytesFromTextureFormat(texture.GetTextureFormat());
}
}

void FillTexturePixels(Texture2D& texture, TexturePixelCallback callback)
{
    VisitTexturePixels<uint8_t>(texture, callback, TexturePixelStep(texture));
}

void FillTexturePixels16(Texture2D& texture, TexturePixelCallback16 callback)
{
    // The step is rounded down to whole 2-byte units, e.g. a 3-byte format steps by 2.
    VisitTexturePixels<uint16_t>(texture, callback, TexturePixelStep(texture) / 2 * 2);
}

// ---- Texture2D ----

Type Texture2D::s_TypeRecord;

void Texture2D::RegisterClass(TypeRegistry& registry)
{
    // Registers the type under its name with class id 28.
    registry.RegisterType(MakeTypeDescriptor<Texture2D>("Texture2D", "", 28, kTypeNoFlags));
}

Texture2D::Texture2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Texture(label, mode)
{
    // The unscaled id is reserved only when a device exists at construction; otherwise it stays 0
    // and cleanup skips it.
    if (GfxDevice* device = GetUnderlyingGfxDevicePtr())
        m_UnscaledTexID = device->CreateTextureID();
}

Texture2D::~Texture2D()
{
    ReleaseTextureData();
}

void Texture2D::MainThreadCleanup()
{
    // Device textures go first, then the unscaled id leaves the id map and returns to the device
    // before the base cleanup; zeroing it stops a repeat call from deleting it twice.
    DestroyTexture();
    if (m_UnscaledTexID != 0)
    {
        if (Texture::TextureIdMap* map = GetTextureIdMap())
            map->Erase(m_UnscaledTexID);
        if (GfxDevice* device = GetGfxDevicePtr())
            device->DeleteTextureID(m_UnscaledTexID);
        m_UnscaledTexID = 0;
    }
    Texture::MainThreadCleanup();
}

void Texture2D::Reset()
{
    Super::Reset();
    // Settings return to defaults after the base reset.
    m_TextureSettings = GLTextureSettings();
}

void Texture2D::AwakeFromLoadThreaded()
{
    // The streamed request is filed by the loading thread's upload queue
    // (FillStreamedUploadRequest); nothing more to do here.
}

void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Returns early when bit 32 of the mode is set or a streamed upload finished; otherwise any
    // in-memory pixels are uploaded.
    if ((int(mode) & 32) != 0)
        return;
    if (AwaitStreamedUpload())
        return;
    if (m_TexData != nullptr)
        UploadTexture();
}

int Texture2D::GetTextureFormat() const
{
    // The pixel store's format wins; without a store an unset format (-1) reads as the ARGB32
    // constant.
    if (m_TexData != nullptr)
        return m_TexData->GetFormat();
    return m_TextureFormat == -1 ? kTexture2DFormatARGB32 : m_TextureFormat;
}

Vector2f Texture2D::GetTexelSize() const
{
    // Once the unscaled copy is on the device, texel size follows the stored size rather than the
    // GPU size.
    if (m_UnscaledUploaded && m_Width > 0 && m_Height > 0)
        return Vector2f(1.0f / float(m_Width), 1.0f / float(m_Height));
    return Texture::GetTexelSize();
}

bool Texture2D::IsNonPowerOfTwoAllowed() const
{
    // Same npot rule as GetGPUTextureSize, applied to this texture's mip state.
    const int npot = GetGraphicsCaps().npotSupport;
    if (npot == 0)
        return false;
    return npot == 2 || !HasMipMap();
}

bool Texture2D::CanReload() const
{
    // Device-only textures never reload; otherwise pixels in memory, readability or the disk allow
    // it.
    if (m_DeviceOnly)
        return false;
    if (m_TexData != nullptr || m_IsReadable)
        return true;
    return CanReloadFromDisk();
}

void Texture2D::ApplySettings()
{
    // The filter fallback runs before both ids take the settings; the unscaled id only once it was
    // uploaded.
    ApplyTextureFilterFallback(m_TextureSettings, GetTextureFormat());
    ApplySettingsToDevice(m_TexID, HasMipMap(), !m_IsPowerOfTwo);
    if (m_UnscaledUploaded)
        ApplySettingsToDevice(m_UnscaledTexID, HasMipMap(), !m_IsPowerOfTwo);
}

void Texture2D::UnloadFromGfxDevice(bool force)
{
    // Device-only textures keep their device copy unless forced.
    if (m_DeviceOnly && !force)
        return;
    DestroyTexture();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_DeviceOnly)
        return;
    // Without pixels and not readable, the object is reloaded from disk instead of uploaded.
    if (m_TexData != nullptr || m_IsReadable)
        UploadTexture();
    else
        ReloadFromDiskIfNeeded(*this, m_TexData, m_IsReadable);
}

bool Texture2D::ExtractImage(const ImageReference& destination, int blitMode, bool pickLevel, int imageIndex) const
{
    if (m_TexData == nullptr)
    {
        ErrorStringObject("Texture is not accessible.", GetInstanceID());
        return false;
    }
    return m_TexData->ExtractImage(destination, blitMode, pickLevel, imageIndex);
}

// Returns false and does nothing if pixels are in memory or the texture is readable. Otherwise it
// saves the settings, reloads persistent objects, then restores and applies the saved settings so
// the reload does not replace them. It returns true even when nothing could be reloaded.
bool Texture2D::ReloadFromDiskIfNeeded(Texture& texture, const SharedTextureData* data, bool readable)
{
    if (data != nullptr || readable)
        return false;
    const GLTextureSettings settings = texture.GetSettings();
    if (texture.IsPersistent())
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->ReloadFromDisk(texture);
    }
    texture.GetSettings() = settings;
    texture.ApplySettings();
    return true;
}

// ---- Pixel data ----

void Texture2D::UnshareTextureData()
{
    // A store with at most one reference belongs to this texture alone and can be written in
    // place.
    if (m_TexData == nullptr || m_TexData->GetRefCount() <= 1)
        return;
    SharedTextureData* source = m_TexData;
    // The copy keeps the source's shape; bytes are allocated only if the source has any, and
    // copied only when both sizes agree.
    SharedTextureData* copy = NewPixelData(kMemTexture, source->GetWidth(), source->GetHeight(), source->GetFormat(), source->GetImageSize(),
        source->GetImageCount(), source->GetMipCount(), source->GetDataSize() != 0 ? uint32_t(kSharedTextureAllocate) : 0u);
    if (copy->GetDataSize() == source->GetDataSize() && source->GetDataSize() != 0)
        std::memcpy(copy->GetData(), source->GetData(), source->GetDataSize());
    // The source reference is released only after the swap; other holders keep their store.
    m_TexData = copy;
    ReleasePixelReference(source);
}

bool Texture2D::GetImageReference(ImageReference& result, int image, int mip)
{
    UnshareTextureData();
    return m_TexData != nullptr && m_TexData->GetImageReference(image, mip, result);
}

void Texture2D::DropPixelData()
{
    // Only this texture's reference goes; device textures stay.
    ReleasePixelReference(m_TexData);
    m_TexData = nullptr;
}

void Texture2D::ReleaseTextureData()
{
    DropPixelData();
    DestroyTexture();
}

void Texture2D::DestroyTexture()
{
    // Without a device nothing is released. External native textures are unregistered whether or
    // not uploaded; each device texture is deleted only if its uploaded flag is set, and that flag
    // is then cleared.
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    if ((m_CreationFlags & kExternalNativeTexture) != 0 && m_TexID != 0)
        device->UnregisterExternalTexture(m_TexID);
    if (m_Uploaded)
    {
        device->DeleteTexture(m_TexID);
        m_Uploaded = false;
    }
    if (m_UnscaledUploaded)
    {
        device->DeleteTexture(m_UnscaledTexID);
        m_UnscaledUploaded = false;
    }
}

int Texture2D::GetMipCountForPixelAccess() const
{
    // Full chain of the stored size when mipmapped, else 1.
    return HasMipMap() ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

// ---- Creation ----

bool Texture2D::InitTexture(int width, int height, int format, uint32_t flags, int imageCount, int mipCount, void* nativeTexture)
{
    // Casting to unsigned also rejects negative sizes.
    if (uint32_t(width) > uint32_t(kTexture2DMaxSize) || uint32_t(height) > uint32_t(kTexture2DMaxSize))
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    // Formats 15 to 22 need explicit device support.
    if (format >= 15 && format <= 22 && !GetGraphicsCaps().supportsTextureFormat[format])
    {
        ErrorStringObject(FormatString("TextureFormat %d is not supported on this platform", format).c_str(), GetInstanceID());
        return false;
    }
    const bool mipmapped = (flags & kMipmapMask) != 0;
    const int gpuWidth = GetGPUTextureSize(width, mipmapped, format);
    const int gpuHeight = GetGPUTextureSize(height, mipmapped, format);
    uint64_t imageSize = 0;
    // mipCount -1 asks for the full chain of the GPU size when mipmapped; the image size still
    // follows the stored size.
    if (mipCount == -1)
    {
        mipCount = mipmapped ? CalculateMipMapCount3D(gpuWidth, gpuHeight, 1) : 1;
        imageSize = mipmapped ? Texture2DChainSize(width, height, format, mipCount) : CalculateImageSize(width, height, format);
    }
    else
        imageSize = mipmapped ? Texture2DChainSize(width, height, format, mipCount) : CalculateImageSize(width, height, format);
    // The total (and one padding pixel) must fit 32 bits.
    const uint64_t total = imageSize * uint64_t(std::max(imageCount, 0));
    if (imageSize > 0x7FFFFFFFu || total + uint64_t(GetBytesFromTextureFormat(format)) > 0x7FFFFFFFu)
        return false;
    // A native texture is attached to the existing id and the flags marked external, so
    // InitTextureInternal allocates no pixel store.
    if (nativeTexture != nullptr)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->UpdateExternalTexture(m_TexID, nativeTexture);
        flags |= kExternalNativeTexture;
    }
    InitTextureInternal(width, height, format, imageSize, imageCount, mipCount, flags);
    return true;
}

void Texture2D::InitTextureInternal(int width, int height, int format, uint64_t imageSize, int imageCount, int mipCount, uint32_t flags)
{
    // kKeepDeviceTextures releases only the pixels, so the device texture remains until the next
    // upload; otherwise both go.
    if ((flags & kKeepDeviceTextures) != 0)
        DropPixelData();
    else
        ReleaseTextureData();
    m_CreationFlags = flags;
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = int32_t(imageSize);
    m_ImageCount = imageCount;
    const bool mipmapped = (flags & kMipmapMask) != 0;
    m_GPUWidth = GetGPUTextureSize(width, mipmapped, format);
    m_GPUHeight = GetGPUTextureSize(height, mipmapped, format);
    const int maxMips = CalculateMipMapCount3D(m_GPUWidth, m_GPUHeight, 1);
    // Counts below 1 or above the GPU chain length fall back to 1, not to the maximum.
    m_MipCount = mipCount >= 1 && mipCount <= maxMips ? mipCount : 1;
    if ((flags & kExternalNativeTexture) == 0)
    {
        // kNoFillMemory leaves out the fill flag, so the allocated pixels are not filled.
        const uint32_t fill = (flags & kNoFillMemory) != 0 ? 0u : uint32_t(kSharedTextureFillPixels);
        m_TexData = NewPixelData(kMemTexture, width, height, format, imageSize, imageCount, m_MipCount, kSharedTextureAllocate | fill);
    }
    m_TexelSizeX = 1.0f / float(std::max(m_GPUWidth, 1));
    m_TexelSizeY = 1.0f / float(std::max(m_GPUHeight, 1));
    // Power of two is judged on the stored size, not the GPU size.
    m_IsPowerOfTwo = Texture2DIsPowerOfTwo(width) && Texture2DIsPowerOfTwo(height);
}

void Texture2D::UpdateImageDataAndMips()
{
    // Mips are rebuilt from level 0 before the upload, so the device gets the new levels.
    RebuildMipMap();
    UploadTexture();
}

void Texture2D::RebuildMipMap()
{
    // Skipped when neither the creation flags nor HasMipMap ask for mips, or there are no pixels.
    if (((m_CreationFlags & kMipmapMask) == 0 && !HasMipMap()) || m_TexData == nullptr)
        return;
    const int format = m_TexData->GetFormat();
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    UnshareTextureData();
    // Each image's chain is regenerated in place from its level 0, image i starting at
    // i*imageSize.
    for (int image = 0; image < m_TexData->GetImageCount(); ++image)
        CreateMipMap(m_TexData->GetData() + m_TexData->GetImageSize() * uint64_t(image), m_TexData->GetWidth(), m_TexData->GetHeight(), 1, format);
}

// ---- Upload ----

SharedTextureData* Texture2D::CreateUploadImage(int format) const
{
    // Store for one upload copy at the GPU size, with the full chain when mipmapped and the
    // source's image count; it reads m_TexData, so pixels must exist.
    const bool mipmapped = HasMipMap();
    const int mips = mipmapped ? CalculateMipMapCount3D(m_GPUWidth, m_GPUHeight, 1) : 1;
    const uint64_t imageSize = mipmapped ? Texture2DChainSize(m_GPUWidth, m_GPUHeight, format, mips) : CalculateImageSize(m_GPUWidth, m_GPUHeight, format);
    // Not filled: the preparation writes every level (what it cannot write it fills itself).
    return NewPixelData(kMemTexture, m_GPUWidth, m_GPUHeight, format, imageSize, m_TexData->GetImageCount(), mips, kSharedTextureAllocate);
}

void Texture2D::PrepareUploadImages(SharedTextureData*& scaled, SharedTextureData*& unscaled)
{
    // Dimension 1 is normalized to 2D before upload.
    if (m_TextureDimension == 1)
        m_TextureDimension = kTexDim2D;
    const int format = m_TexData->GetFormat();
    const bool compressed = IsCompressedTextureFormat(format);
    const int block = compressed ? std::max(GetTextureFormatBlockSize(format), 1) : 1;
    const bool wholeBlocks = m_Width % block == 0 && m_Height % block == 0;
    // Fast path: whole blocks at an acceptable size need no copies. Both outputs are the same
    // store with one added reference each, and UploadTexture releases both.
    if (wholeBlocks && (m_IsPowerOfTwo || IsNonPowerOfTwoAllowed()))
    {
        m_TexData->AddRef();
        m_TexData->AddRef();
        scaled = unscaled = m_TexData;
        m_TexelSizeX = 1.0f / float(m_Width);
        m_TexelSizeY = 1.0f / float(m_Height);
        return;
    }
    // For lightmap format 6 only the padded copy is built; at the end it becomes the scaled
    // output, and the original store with an added reference becomes the unscaled one.
    const bool padOnly = m_LightmapFormat == 6;
    // A compressed source is decompressed into the RGBA32 constant's format for the scaled copy.
    scaled = padOnly ? nullptr : CreateUploadImage(compressed ? kTexture2DFormatRGBA32 : format);
    unscaled = CreateUploadImage(format);
    const int images = m_TexData->GetImageCount();
    const int sourceMips = m_TexData->GetMipCount();
    for (int image = 0; image < images; ++image)
    {
        if (scaled != nullptr)
        {
            // Each level from the source level nearest in size.
            for (int level = 0; level < scaled->GetMipCount(); ++level)
            {
                // Levels beyond the source's count reuse its last level; e.g. level 7 with 5
                // source levels reads source level 4.
                const int source = std::min(level, sourceMips - 1);
                const int sw = std::max(m_Width >> source, 1), sh = std::max(m_Height >> source, 1);
                const uint8_t* sourceBytes = m_TexData->GetData() + m_TexData->GetImageSize() * uint64_t(image)
                    + CalculateMipMapOffset(m_Width, m_Height, format, source);
                ImageReference destination = GetUploadImageReference(scaled->GetData(), scaled->GetImageSize(), scaled->GetWidth(),
                    scaled->GetHeight(), scaled->GetFormat(), image, level);
                if (compressed)
                {
                    Image decoded(sw, sh, kTexture2DFormatRGBA32);
                    if (DecompressNativeTextureFormat(format, kTexture2DFormatRGBA32, sw, sh, sourceBytes, sw, sh, decoded.pixels))
                        ImageReference::BlitImage(destination, decoded, kImageBlitBilinearScale);
                    else
                        std::memset(destination.pixels, 205, size_t(CalculateImageSize(destination.width, destination.height, scaled->GetFormat())));
                }
                else
                {
                    const ImageReference from(format, sw, sh, GetRowBytesFromWidthAndFormat(sw, format), const_cast<uint8_t*>(sourceBytes));
                    ImageReference::BlitImage(destination, from, kImageBlitBilinearScale);
                }
            }
        }
        // Levels the source lacks are filled with byte 205 in the padded copy.
        for (int level = sourceMips; level < unscaled->GetMipCount(); ++level)
        {
            // Levels the source has not got.
            uint8_t* missing = unscaled->GetData() + unscaled->GetImageSize() * uint64_t(image) + CalculateMipMapOffset(m_GPUWidth, m_GPUHeight, format, level);
            std::memset(missing, 205, size_t(CalculateMipLevelSize(m_GPUWidth, m_GPUHeight, format, level)));
        }
        for (int level = 0; level < unscaled->GetMipCount() && level < sourceMips; ++level)
        {
            const int sw = std::max(m_Width >> level, 1), sh = std::max(m_Height >> level, 1);
            const int dw = std::max(m_GPUWidth >> level, 1), dh = std::max(m_GPUHeight >> level, 1);
            const uint8_t* sourceBytes = m_TexData->GetData() + m_TexData->GetImageSize() * uint64_t(image)
                + CalculateMipMapOffset(m_Width, m_Height, format, level);
            uint8_t* destinationBytes = unscaled->GetData() + unscaled->GetImageSize() * uint64_t(image)
                + CalculateMipMapOffset(m_GPUWidth, m_GPUHeight, format, level);
            if (compressed)
                CopyBlockRowsWithPadding(format, sourceBytes, sw, sh, destinationBytes, dw, dh, true);
            else
            {
                const ImageReference destination(format, dw, dh, GetRowBytesFromWidthAndFormat(dw, format), destinationBytes);
                const ImageReference from(format, sw, sh, GetRowBytesFromWidthAndFormat(sw, format), const_cast<uint8_t*>(sourceBytes));
                ImageReference::BlitImage(destination, 0, 0, from);
                ExtendImageEdges(destination, sw, sh);
            }
        }
    }
    if (padOnly)
    {
        scaled = unscaled;
        m_TexData->AddRef();
        unscaled = m_TexData;
    }
}

void Texture2D::UploadTexture()
{
    if (m_TexData == nullptr)
    {
        ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    // Zero-sized textures upload nothing and keep their pixels.
    if (m_Width == 0 || m_Height == 0)
        return;
    SharedTextureData* scaled = nullptr;
    SharedTextureData* unscaled = nullptr;
    PrepareUploadImages(scaled, unscaled);
    // For lightmap format 6 the GPU size and texel size take the padded copy now held in scaled.
    if (m_LightmapFormat == 6)
    {
        m_GPUWidth = scaled->GetWidth();
        m_GPUHeight = scaled->GetHeight();
        m_TexelSizeX = 1.0f / float(m_GPUWidth);
        m_TexelSizeY = 1.0f / float(m_GPUHeight);
    }
    GfxDevice& device = GetGfxDevice();
    const bool mipmapped = HasMipMap();
    int uploadMips = scaled->GetMipCount();
    const int renderer = device.GetRenderer();
    // On these GL renderers without texture storage the upload takes the full chain of the scaled
    // size (1 without mips), then is capped at what the scaled store holds.
    if ((renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore)
        && !GetGraphicsCaps().gles.hasTextureStorage)
        uploadMips = mipmapped ? CalculateMipMapCount3D(scaled->GetWidth(), scaled->GetHeight(), 1) : 1;
    uploadMips = std::min(uploadMips, scaled->GetMipCount());
    const int colorSpace = Texture2DActiveColorSpace(m_ColorSpace);

    UploadTexture2DToDevice(m_TexID, scaled->GetData(), scaled->GetImageSize(), scaled->GetWidth(), scaled->GetHeight(), uploadMips,
        scaled->GetFormat(), m_IsReadable ? 3u : 1u, m_LightmapFormat, colorSpace);
    if (Texture::TextureIdMap* map = GetTextureIdMap())
        map->Insert(m_TexID, this);
    const bool scaledNpot = !Texture2DIsPowerOfTwo(scaled->GetWidth()) || !Texture2DIsPowerOfTwo(scaled->GetHeight());
    // Non-power-of-two handling follows the scaled copy's own size.
    ApplySettingsToDevice(m_TexID, uploadMips > 1, scaledNpot);
    m_Uploaded = true;
    device.ReleaseSharedTextureData(scaled);

    // The unscaled copy gets its own id only when the stored size differs from the GPU size and
    // lightmap format is not 6; otherwise its reference is released here, unused.
    const bool sizeDiffers = m_TexData->GetWidth() != m_GPUWidth || m_TexData->GetHeight() != m_GPUHeight;
    if (sizeDiffers && m_LightmapFormat != 6)
    {
        m_UnscaledUploaded = true;
        UploadTexture2DToDevice(m_UnscaledTexID, unscaled->GetData(), unscaled->GetImageSize(), unscaled->GetWidth(), unscaled->GetHeight(),
            std::min(uploadMips, unscaled->GetMipCount()), unscaled->GetFormat(), 1u, m_LightmapFormat, colorSpace);
        if (Texture::TextureIdMap* map = GetTextureIdMap())
            map->Insert(m_UnscaledTexID, this);
        ApplySettingsToDevice(m_UnscaledTexID, uploadMips > 1, false);
        device.ReleaseSharedTextureData(unscaled);
    }
    else
        ReleasePixelReference(unscaled);
    device.SetTextureName(m_TexID, GetName());
    // Non-readable textures drop pixels once the device holds them; later reloads go through
    // ReloadFromDiskIfNeeded.
    if (!m_IsReadable)
        DropPixelData();
}

// ---- Streaming ----

void Texture2D::FillAsyncUploadCommand(AsyncUploadRequest& request, int skip)
{
    int mipCount = m_MipCount;
    int width = m_Width;
    int height = m_Height;
    uint64_t offset = m_StreamData.offset;
    const int format = GetTextureFormat();
    // Cube textures ignore the skip. For others the first levels are dropped, and offset, width
    // and height move to the first kept level; e.g. skip 1 on 512x512 starts at 256x256, one
    // level's bytes further in.
    if (skip != 0 && m_TextureDimension != kTexDimCube)
    {
        const int skipped = SelectUploadMipRange(skip, mipCount, format, width, height, offset);
        mipCount -= skipped;
    }
    AsyncUploadTextureDesc desc = ReadAsyncUploadTextureDesc(request);
    desc.format = format;
    desc.mipCount = mipCount;
    request.packedDesc = PackAsyncUploadTextureWord(desc);
    request.format = format;
    // The file system resolves the stored path when the read opens it.
    request.path = m_StreamData.path;
    request.offset = offset;
    // The byte count shrinks by exactly the bytes skipped.
    request.dataSize = m_StreamData.size - uint32_t(offset - m_StreamData.offset);
    request.width = width;
    request.height = height;
    request.depth = m_ImageCount;
    // The scaled and padded copies of a size the device cannot take are not
    // prepared for streamed data yet (the request carries no source size for
    // the preparation job): the data upload as stored, under the texture id
    // alone, so no unscaled id is handed out without storage.
    m_TexelSizeX = 1.0f / float(std::max(m_Width, 1));
    m_TexelSizeY = 1.0f / float(std::max(m_Height, 1));
    if (!m_IsReadable)
        request.flags |= kAsyncUploadDeviceOption;
    // Marked uploaded when the request is filed, so DestroyTexture later deletes the id.
    m_Uploaded = true;
}

bool Texture2D::AwaitStreamedUpload()
{
    // The unscaled id is put back in the id map if that copy was uploaded; when the base reports a
    // streamed upload, memory pixels are dropped.
    if (m_UnscaledUploaded)
    {
        if (Texture::TextureIdMap* map = GetTextureIdMap())
            map->Insert(m_UnscaledTexID, this);
    }
    const bool streamed = Texture::AwaitStreamedUpload();
    if (streamed)
        DropPixelData();
    return streamed;
}

// ---- Serialization ----

bool Texture2D::ValidateStoredSizes(uint32_t byteCount) const
{
    // needed is image size times image count in 64 bits, with negatives counted as 0.
    const uint64_t needed = uint64_t(uint32_t(std::max(m_CompleteImageSize, 0))) * uint64_t(uint32_t(std::max(m_ImageCount, 0)));
    // A nonzero byte count must equal needed exactly; zero bytes pass here, and Transfer then
    // checks the stream.
    if (m_CompleteImageSize < 0 || m_ImageCount < 0 || (byteCount != 0 && uint64_t(byteCount) != needed))
    {
        ErrorStringObject(FormatString("Texture data do not match the texture's sizes: %llu bytes of image data where the image size and count give %llu",
            (unsigned long long)byteCount, (unsigned long long)needed).c_str(), GetInstanceID());
        return false;
    }
    // Empty textures pass without checking size or format.
    if (needed == 0)
        return true;
    // Sizes must lie in 1..16384, the format must be valid, and the mip count must fit the full
    // chain of the stored size.
    if (m_Width <= 0 || m_Height <= 0 || m_Width > kTexture2DMaxSize || m_Height > kTexture2DMaxSize || !IsValidTextureFormat(m_TextureFormat)
        || m_MipCount < 1 || m_MipCount > CalculateMipMapCount3D(m_Width, m_Height, 1))
    {
        ErrorStringObject(FormatString("Texture data do not match the texture's sizes: %dx%d, format %d, %d mips cannot hold %llu bytes of image data",
            m_Width, m_Height, m_TextureFormat, m_MipCount, (unsigned long long)needed).c_str(), GetInstanceID());
        return false;
    }
    const uint64_t chain = Texture2DChainSize(m_Width, m_Height, m_TextureFormat, m_MipCount);
    // The image size may exceed the chain but not fall short, so each image's levels fit within
    // its stride.
    if (uint64_t(uint32_t(m_CompleteImageSize)) < chain)
    {
        ErrorStringObject(FormatString("Texture data do not match the texture's sizes: an image size of %d bytes where the %dx%d chain of %d mips needs %llu",
            m_CompleteImageSize, m_Width, m_Height, m_MipCount, (unsigned long long)chain).c_str(), GetInstanceID());
        return false;
    }
    return true;
}

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // PPtr remapping stops after the base.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.SetVersion(2);
    // Unsharing first means written bytes come from a store this texture alone holds.
    UnshareTextureData();

    // When writing, the header values come from the pixel store, so a texture without pixels
    // writes zero sizes and mip count 1.
    int32_t width = 0, height = 0, imageSize = 0, format = 0, imageCount = 0, mipCount = 1;
    if constexpr (TransferFunction::IsWriting())
    {
        if (m_TexData != nullptr)
        {
            width = m_TexData->GetWidth();
            height = m_TexData->GetHeight();
            imageSize = int32_t(m_TexData->GetImageSize());
            format = m_TexData->GetFormat();
            imageCount = m_TexData->GetImageCount();
            mipCount = m_TexData->GetMipCount();
        }
    }
    transfer.Transfer(width, "m_Width", kTexture2DSizeFlags);
    transfer.Transfer(height, "m_Height", kTexture2DSizeFlags);
    transfer.Transfer(imageSize, "m_CompleteImageSize", kTexture2DSizeFlags);
    transfer.Transfer(format, "m_TextureFormat", kTexture2DFormatFlags);
    bool mipMapFlag = false;
    bool oldMipFlag = false;
    if constexpr (TransferFunction::IsReading())
        oldMipFlag = transfer.IsVersionSmallerOrEqual(1);
    if (oldMipFlag)
        transfer.Transfer(mipMapFlag, "m_MipMap");
    else
        transfer.Transfer(mipCount, "m_MipCount", kTexture2DSizeFlags);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", kTexture2DSizeFlags);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kTexture2DFormatFlags);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    if constexpr (TransferFunction::IsReading())
    {
        // Loads that integrate without the awake queue's consistency pass
        // still get their stored settings in range.
        m_TextureSettings.CheckConsistency();
        // Readable textures and built-in resource files get pixels allocated even when the stream
        // holds no bytes.
        const bool keepPixels = m_IsReadable || (transfer.GetFlags() & kIsBuiltinResourcesFile) != 0;
        uint32_t byteCount = 0;
        transfer.TransferTypelessData(byteCount, "image data", kTexture2DFormatFlags);
        m_Width = width;
        m_Height = height;
        m_TextureFormat = format;
        m_CompleteImageSize = imageSize;
        m_ImageCount = imageCount;
        if (oldMipFlag)
        {
            const int gw = GetGPUTextureSize(width, true, format), gh = GetGPUTextureSize(height, true, format);
            // E.g. an old texture with the flag set gets the full chain of its GPU size, without
            // the flag one level.
            mipCount = mipMapFlag ? CalculateMipMapCount3D(gw, gh, 1) : 1;
        }
        m_MipCount = mipCount;
        // Old pixels and device textures are released before validation, so a failed load leaves
        // nothing stale.
        ReleaseTextureData();
        bool valid = ValidateStoredSizes(byteCount);
        const uint64_t needed = valid ? uint64_t(uint32_t(imageSize)) * uint64_t(uint32_t(imageCount)) : 0;
        if (valid && needed > 0)
        {
            const bool mipmapped = mipCount > 1;
            m_GPUWidth = GetGPUTextureSize(width, mipmapped, format);
            m_GPUHeight = GetGPUTextureSize(height, mipmapped, format);
            // Textures under the cache label keep that label for their pixels.
            const MemLabelIdentifier label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
            const bool allocate = byteCount != 0 || keepPixels;
            m_TexData = NewPixelData(label, width, height, format, uint64_t(uint32_t(imageSize)), imageCount, mipCount,
                allocate ? uint32_t(kSharedTextureAllocate) : 0u);
            m_TexelSizeX = 1.0f / float(std::max(m_GPUWidth, 1));
            m_TexelSizeY = 1.0f / float(std::max(m_GPUHeight, 1));
            m_IsPowerOfTwo = Texture2DIsPowerOfTwo(width) && Texture2DIsPowerOfTwo(height);
            // Bytes are read into the store only if it was allocated and is large enough;
            // otherwise they are skipped.
            uint8_t* destination = allocate && m_TexData->GetDataSize() >= byteCount ? m_TexData->GetData() : nullptr;
            transfer.TransferTypelessDataBytes(byteCount, destination);
            if constexpr (TransferFunction::IsSafeTypeTreeReading())
            {
                // Swapped only for safe type-tree reads that landed in a real buffer.
                if (destination != nullptr && transfer.ConvertEndianess())
                    SwapPixelUnits(destination, byteCount, format);
            }
        }
        else
            transfer.TransferTypelessDataBytes(byteCount, nullptr);
        transfer.Transfer(m_StreamData, "m_StreamData");

        // Pixels come from the bytes or from the stream, and either holds them all.
        if (valid && !m_StreamData.path.empty() && uint64_t(m_StreamData.size) < needed)
        {
            ErrorStringObject(FormatString("Texture data do not match the texture's sizes: %u streamed bytes where the image size and count give %llu",
                m_StreamData.size, (unsigned long long)needed).c_str(), GetInstanceID());
            valid = false;
        }
        else if (valid && m_StreamData.path.empty() && uint64_t(byteCount) != needed)
        {
            ErrorStringObject(FormatString("Texture data do not match the texture's sizes: %u bytes of image data where the image size and count give %llu",
                byteCount, (unsigned long long)needed).c_str(), GetInstanceID());
            valid = false;
        }
        // Any failure resets the texture to an empty 0x0 state without stream info, so
        // AwakeFromLoad finds no pixels to upload.
        if (!valid || needed == 0)
        {
            DropPixelData();
            m_Width = m_Height = 0;
            m_CompleteImageSize = 0;
            m_ImageCount = 0;
            m_MipCount = 1;
            m_GPUWidth = m_GPUHeight = 0;
            m_StreamData = StreamingInfo();
        }
    }
    else
    {
        // Writing emits the whole store, image size times image count bytes, or none without a
        // store.
        uint32_t byteCount = m_TexData != nullptr ? uint32_t(m_TexData->GetImageSize() * uint64_t(m_TexData->GetImageCount())) : 0u;
        transfer.TransferTypelessData(byteCount, "image data", kTexture2DFormatFlags);
        transfer.TransferTypelessDataBytes(byteCount, m_TexData != nullptr ? m_TexData->GetData() : nullptr);
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(Texture2D)
