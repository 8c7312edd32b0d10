// The two-dimensional texture whose pixels the engine keeps in memory:
// loaded from asset files (pixels inline or streamed from a resource file),
// created by code, uploaded to the device with a scaled and a padded copy
// where the device cannot take its non-power-of-two size, and dropping its
// CPU copy at upload unless it is readable. Cubemaps derive from it.
//
// Threading: main thread; the loading thread reads it and fills its
// streamed upload request. The pixel data are shared by reference count with
// the render thread and with clones; writers unshare them first.
//
//   Texture2D* texture = NEW_OBJECT(Texture2D);
//   texture->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, -1, nullptr);
//   texture->UploadTexture();
#pragma once

#include <cstdint>

#include "Runtime/Graphics/Texture.h"

class Texture2D : public Texture
{
    MIRUX_DECLARE_OBJECT_CLASS(Texture2D, Texture)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    // Creation flags.
    enum : uint32_t
    {
        kMipmapMask = 1 << 0,               // mip maps wanted
        kNoFillMemory = 1 << 2,             // leave new pixel memory unfilled
        kKeepDeviceTextures = 1 << 3,       // re-creation keeps the device textures
        kExternalNativeTexture = 1 << 4,    // the device texture is someone else's
    };

    Texture2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture2D() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void Reset() override;
    int64_t GetRuntimeMemorySize() const override { return int64_t(sizeof(*this)); }

    void ApplySettings() override;
    uint32_t GetUnscaledTextureID() const override { return m_UnscaledUploaded ? m_UnscaledTexID : m_TexID; }
    int GetGPUWidth() const override { return m_GPUWidth; }
    int GetGPUHeight() const override { return m_GPUHeight; }
    Vector2f GetTexelSize() const override;
    bool IsNonPowerOfTwoAllowed() const override;
    bool CanReload() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetImageCount() const override { return m_ImageCount; }
    int GetDimension() const override { return m_TextureDimension; }
    void FillAsyncUploadCommand(AsyncUploadRequest& request, int skip) override;
    bool AwaitStreamedUpload() override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(const ImageReference& destination, int blitMode, bool pickLevel, int imageIndex) const override;
    bool FillStreamedUploadRequest(AsyncUploadRequest& request) override { return CreateStreamedUploadCommand(request, 1, 0); }

    virtual void UploadTexture();
    // The format of the pixel data, else the format field (-1 reads as ARGB32).
    int GetTextureFormat() const;
    // Width and height up to 16384, a valid format the device supports;
    // mipCount -1 chooses the full chain when kMipmapMask is set.
    virtual bool InitTexture(int width, int height, int format, uint32_t flags, int imageCount, int mipCount, void* nativeTexture);
    void UpdateImageDataAndMips();
    void UpdateImageData() { UploadTexture(); }
    // Rebuilds every image's chain from its level 0 (uncompressed formats only).
    void RebuildMipMap();

    SharedTextureData* GetPixelData() const { return m_TexData; }
    // Makes the pixel data private before a write.
    void UnshareTextureData();
    bool GetImageReference(ImageReference& result, int image, int mip);
    // Drops the CPU copy and the device textures.
    void ReleaseTextureData();
    void DestroyTexture();
    int GetMipCountForPixelAccess() const;
    void SetReadable(bool readable) { m_IsReadable = readable; }
    void SetDeviceOnly(bool deviceOnly) { m_DeviceOnly = deviceOnly; }
    bool IsUploaded() const { return m_Uploaded; }
    bool IsUnscaledUploaded() const { return m_UnscaledUploaded; }
    int GetCompleteImageSize() const { return m_CompleteImageSize; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }

    // Without pixel data and unreadable: reads the object again from its
    // file (whose awake uploads it), keeping the sampler settings; true then.
    static bool ReloadFromDiskIfNeeded(Texture& texture, const SharedTextureData* data, bool readable);

private:
    void InitTextureInternal(int width, int height, int format, uint64_t imageSize, int imageCount, int mipCount, uint32_t flags);
    void PrepareUploadImages(SharedTextureData*& scaled, SharedTextureData*& unscaled);
    SharedTextureData* CreateUploadImage(int format) const;
    void DropPixelData();
    // The read's checks of the stored sizes against each other; false (with
    // the error) when the pixel bytes cannot be what the sizes say.
    bool ValidateStoredSizes(uint32_t byteCount) const;

    int32_t m_TextureDimension = 0;
    int32_t m_TextureFormat = -1;
    int32_t m_CompleteImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_GPUWidth = 0;
    int32_t m_GPUHeight = 0;
    uint32_t m_CreationFlags = 0;
    bool m_IsPowerOfTwo = true;
    bool m_Uploaded = false;
    bool m_UnscaledUploaded = false;
    bool m_IsReadable = true;
    bool m_DeviceOnly = false;
    uint32_t m_UnscaledTexID = 0;
};

// The device size of one edge: rounded up to whole blocks, then to a power
// of two unless the device takes this size (with mips: full NPOT support).
int GetGPUTextureSize(int size, bool mipmapped, int textureFormat);

// Levels an upload skips for the master limit: never below 8 pixels, then
// more while the level exceeds the device's largest texture. Halves width
// and height and advances offset by the skipped levels' bytes.
int SelectUploadMipRange(int skip, int mipCount, int textureFormat, int& width, int& height, uint64_t& offset);

// Uploads a level chain under the id with the master limit applied; a chain
// still too large for the device uploads one ARGB32 texel instead.
void UploadTexture2DToDevice(uint32_t textureID, const uint8_t* pixels, uint64_t byteSize, int width, int height, int mipCount,
    int textureFormat, uint32_t uploadFlags, int usageMode, int colorSpace);

// The pixels and format a device copy reads for one image of a texture;
// (null, -1) for classes without CPU images.
const uint8_t* GetTextureDataForCopy(Texture& texture, int image, int& format);

// Visits every pixel of image 0, level 0 (made private first), row by row;
// the pointer is null without pixel data. The 16-bit form steps by whole
// 16-bit units.
typedef void (*TexturePixelCallback)(Texture2D& texture, uint8_t* pixel, int x, int y, int width, int height);
typedef void (*TexturePixelCallback16)(Texture2D& texture, uint16_t* pixel, int x, int y, int width, int height);
void FillTexturePixels(Texture2D& texture, TexturePixelCallback callback);
void FillTexturePixels16(Texture2D& texture, TexturePixelCallback16 callback);
