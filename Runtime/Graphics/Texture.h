// The abstract base of every texture class: the device texture identifier,
// the sampler settings and their application to the device, usage mode and
// stored colour space, texel size, mip count, where streamed pixel data lie
// and the pending asynchronous upload of them. It also owns the process-wide
// texture state: the map from texture identifiers to textures, the master
// texture limit (top mip levels skipped by two-dimensional uploads) and the
// anisotropic filtering mode, with the operations that re-apply them to
// every live texture.
//
// Property sheets bind textures through the accessors at the top (device
// identifier, dimension, binding value, sizes, texel size, usage mode,
// colour space); the texture classes set the protected fields as they upload.
//
// Threading: main thread, except the streamed upload request, which the
// loading thread fills (CreateStreamedUploadCommand) and the main thread
// completes (AwaitStreamedUpload). The texture-id map is main-thread only.
//
//   texture->SetFilterMode(2);               // re-applied to the device when it changed
//   Texture::SetMasterTextureLimit(1, true); // every texture re-uploads one level smaller
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferBase.h"

struct AsyncUploadRequest;
struct ImageReference;
class SharedTextureData;

class Texture : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(Texture, NamedObject)
public:
    // Identifier -> texture, ordered; an entry is never overwritten.
    class TextureIdMap
    {
    public:
        // False (and nothing changes) when the identifier is present.
        bool Insert(uint32_t textureID, Texture* texture);
        void Erase(uint32_t textureID);
        Texture* Find(uint32_t textureID) const;
        size_t Size() const { return m_Map.size(); }

    private:
        std::map<uint32_t, Texture*> m_Map;
    };

    // The identifier comes from the real device when one exists (0 otherwise).
    explicit Texture(MemLabelIdentifier label = kMemTexture, ObjectCreationMode mode = kCreateLocked);
    ~Texture() override;

    // ---- What property sheets read ----
    uint32_t GetTextureID() const { return m_TexID; }
    // 2 two-dimensional, 3 three-dimensional, 4 cube, 5 array, 6 cube array.
    virtual int GetDimension() const { return 2; }
    // 0 for ordinary textures; render textures supply their own.
    virtual int GetBindingValue() const { return 0; }
    int GetGLWidth() const { return GetGPUWidth(); }
    int GetGLHeight() const { return GetGPUHeight(); }
    virtual int GetDataWidth() const { return m_Width; }
    virtual int GetDataHeight() const { return m_Height; }
    float GetTexelSizeX() const { return GetTexelSize().x; }
    float GetTexelSizeY() const { return GetTexelSize().y; }
    // "m_LightmapFormat": 0 plain, 3 a packed normal map, 6 always sampled at
    // the padded power-of-two size, others HDR encodings.
    int32_t GetUsageMode() const { return m_LightmapFormat; }
    // "m_ColorSpace": 1 when the texels are sRGB-encoded.
    int32_t GetStoredColorSpace() const { return m_ColorSpace; }
    // True for a texture that must not be bound (bound as none instead).
    virtual bool IsNotBindable() const { return false; }

    // ---- Object operations ----
    // Forgets the identifier everywhere and frees the device texture.
    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void Reset() override;
    // Renames the device texture too once it exists.
    void SetName(const char* name) override;
    // A heavy asset.
    bool ClassFlagQuery() const override { return true; }

    // ---- Texture operations ----
    virtual void ApplySettings();
    virtual uint32_t GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetGPUWidth() const { return GetDataWidth(); }
    virtual int GetGPUHeight() const { return GetDataHeight(); }
    virtual Vector2f GetTexelSize() const { return Vector2f(m_TexelSizeX, m_TexelSizeY); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int GetMipmapCount() const { return m_MipCount; }
    // 0 compares depths, 1 reads raw depth, 2 no comparison.
    virtual int GetShadowSamplingMode() const { return 2; }
    virtual bool IsDepthFormat() const { return false; }
    virtual bool IsNonPowerOfTwoAllowed() const { return false; }
    virtual bool CanReload() const { return true; }
    virtual bool IsMemoryless() const { return false; }
    virtual int GetImageCount() const { return 1; }
    virtual int GetVRUsage() const { return 0; }
    // The class's part of a streamed upload request (file range, sizes, formats).
    virtual void FillAsyncUploadCommand(AsyncUploadRequest& request, int value);
    // The main-thread awake's half of a streamed upload: false when the data
    // are inline (the caller uploads from memory), else waits for the upload.
    virtual bool AwaitStreamedUpload();
    virtual bool IsReadable() const { return true; }
    // The classes that hold device storage replace these three; the base has none.
    virtual void UnloadFromGfxDevice(bool /*force*/) {}
    virtual void UploadToGfxDevice() {}
    virtual bool ExtractImage(const ImageReference& /*destination*/, int /*blitMode*/, bool /*pickLevel*/, int /*imageIndex*/) const { return false; }
    // The loading thread's request for a texture whose data are streamed:
    // asks the class for the request (Texture2D passes mode 1, value 0).
    virtual bool FillStreamedUploadRequest(AsyncUploadRequest& /*request*/) { return false; }

    // ---- Setters: store, and re-apply to the device when the value changed ----
    void SetFilterMode(int mode);
    void SetAnisoLevel(int level);
    void SetMipMapBias(float bias);
    void SetUsageMode(int mode);
    void SetStoredColorSpace(int colorSpace);
    // Stores without applying, for textures built and uploaded afterwards.
    void SetStoredColorSpaceNoDirtyNoApply(int colorSpace) { m_ColorSpace = colorSpace; }
    // Sets U, V and W; applies when any of them differed.
    void SetWrapMode(int wrap);
    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    int GetWrapModeU() const { return m_TextureSettings.m_WrapU; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    void* GetNativeTexturePtr() const;

    // The shared sampler application: the settings with this texture's
    // identifier, dimension, mips, colour space (while rendering linear) and
    // shadow mode.
    void ApplySettingsToDevice(uint32_t textureID, bool hasMipMaps, bool nonPowerOfTwo);

    // Fills the request's common part for a texture whose stream path is not
    // empty, lets the class add its part and keeps the request as this
    // texture's upload command; false (nothing filled) for inline data.
    bool CreateStreamedUploadCommand(AsyncUploadRequest& request, int mode, int value);
    bool HasUploadCommand() const { return m_UploadCommandRequest != 0; }

    // Not readable and the transfer does not read the built-in resources:
    // the pixel bytes need not stay after upload.
    template<class TransferFunction> bool ShouldSkipImageData(TransferFunction& transfer) const;
    // Persistent, and its file can still deliver it.
    bool CanReloadFromDisk() const;

    // ---- Process-wide state ----
    // Made and freed by the runtime initialisation (tests call them too):
    // the map, the upload filler and the device's reload hook.
    static void InitializeTextureState();
    static void CleanupTextureState();
    static TextureIdMap* GetTextureIdMap();
    static Texture* FindTextureWithID(uint32_t textureID);
    // The number of top mip levels two-dimensional uploads skip (0 at start).
    static void SetMasterTextureLimit(int limit, bool reload);
    static int GetMasterTextureLimit();
    // 0 disabled, 1 per texture, 2 forced on (1 at start).
    static void SetAnisotropicFilteringMode(int mode, bool force);
    static int GetAnisotropicFilteringMode();
    static void ReloadAll(bool unload, bool reload, bool force);
    // Called after reloads with the rebuild flags (procedural materials) and
    // to mark every sprite's render data dirty; null until their owners fill them.
    typedef void (*ReloadNotification)(bool unload, bool reload);
    static void SetProceduralRebuildHook(ReloadNotification hook);
    static void SetSpriteDirtyHook(void (*hook)());
    // The global shader properties forget a deleted identifier through this;
    // null until the shader system installs it.
    static void SetGlobalPropertiesForgetHook(void (*hook)(uint32_t textureID));
    // The filler the loading thread's upload queue calls, and the device's
    // texture reload; installed by the runtime initialisation.
    static bool FillUploadRequestForObject(Object& object, AsyncUploadRequest& request);
    static void ReloadTexturesForDevice(uint32_t flags);

protected:
    GLTextureSettings m_TextureSettings;
    uint32_t m_TexID = 0;
    // Data size as the base reports it; the classes keep theirs here.
    int m_Width = 0;
    int m_Height = 0;
    SharedTextureData* m_TexData = nullptr;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int32_t m_MipCount = 1;
    StreamingInfo m_StreamData;
    // The pending upload's ticket (request, completion count), 0 for none.
    uint64_t m_UploadCommandRequest = 0;
    uint64_t m_UploadCommandVersion = 0;
};

template<class TransferFunction>
bool Texture::ShouldSkipImageData(TransferFunction& transfer) const
{
    return !IsReadable() && (transfer.GetFlags() & kIsBuiltinResourcesFile) == 0;
}
