/*
 * Implements the shared part of every texture. Each texture gets a device identifier when it is
 * built, and that identifier is released everywhere on cleanup. Sampler setters apply to the
 * device only when a value actually changes. A streamed upload is a two-step handshake: the
 * loading thread fills a request and records its ticket, and the main thread waits on that ticket.
 * The file-scope state (identifier map, master texture limit, anisotropic mode and the optional
 * hooks) is created and torn down by a runtime registration. The static operations re-apply that
 * state to every live texture.
 */
#include "Runtime/Graphics/Texture.h"

#include <cstring>

#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
// Process-wide state. Each hook pointer is null until its owner installs it, and a null hook is
// skipped.
Texture::TextureIdMap* s_TextureIdMap = nullptr;
int s_MasterTextureLimit = 0;
int s_AnisotropicFilteringMode = 1;
Texture::ReloadNotification s_ProceduralRebuild = nullptr;
void (*s_SpriteDirty)() = nullptr;
void (*s_ForgetGlobalTexture)(uint32_t) = nullptr;

bool IsPowerOfTwo(int value)
{
    // A positive value with a single bit set: 64 & 63 is 0, so 64 passes; 96 & 95 is 64, so 96
    // fails; 0 and negative values always fail.
    return value > 0 && (value & (value - 1)) == 0;
}

// 0 unless the project renders in linear space.
int ActiveColorSpaceOf(int storedColorSpace)
{
    // For example, a stored colour space of 1 reaches the device only when GetActiveColorSpace()
    // returns 1.
    return GetActiveColorSpace() == 1 ? storedColorSpace : 0;
}

// Runs the procedural rebuild first with both flags, then marks sprite data dirty.
void NotifyReloaded(bool unload, bool reload)
{
    if (s_ProceduralRebuild != nullptr)
        s_ProceduralRebuild(unload, reload);
    if (s_SpriteDirty != nullptr)
        s_SpriteDirty();
}

// Adapters giving the init and cleanup pair the void* signature the registration expects.
void CreateTextureIdMap(void*)
{
    Texture::InitializeTextureState();
}

void DestroyTextureIdMap(void*)
{
    Texture::CleanupTextureState();
}

// After the upload manager (order 0), whose filler this installs.
RegisterRuntimeInitializeAndCleanup s_TextureIdMapRegistration(&CreateTextureIdMap, &DestroyTextureIdMap, 1);
}

// ---- Texture::TextureIdMap ----

bool Texture::TextureIdMap::Insert(uint32_t textureID, Texture* texture)
{
    // emplace never overwrites, so .second is false when the identifier was already mapped and the
    // old texture stays.
    return m_Map.emplace(textureID, texture).second;
}

void Texture::TextureIdMap::Erase(uint32_t textureID)
{
    m_Map.erase(textureID);
}

Texture* Texture::TextureIdMap::Find(uint32_t textureID) const
{
    const std::map<uint32_t, Texture*>::const_iterator it = m_Map.find(textureID);
    // Null for an identifier that is not in the map.
    return it != m_Map.end() ? it->second : nullptr;
}

// ---- Texture ----

Type Texture::s_TypeRecord;

void Texture::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<Texture>("Texture", "", 27, kTypeIsAbstract));
}

Texture::Texture(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
    // Without a device, m_TexID stays 0, and MainThreadCleanup and SetName then skip the device.
    if (GfxDevice* device = GetUnderlyingGfxDevicePtr())
        m_TexID = device->CreateTextureID();
}

Texture::~Texture()
{
}

// Runs in this order: forget the identifier in the map, then in the global properties, then free
// the device texture. Zeroing m_TexID at the end makes a second call return early.
void Texture::MainThreadCleanup()
{
    if (m_TexID == 0)
        return;
    if (s_TextureIdMap != nullptr)
        s_TextureIdMap->Erase(m_TexID);
    if (s_ForgetGlobalTexture != nullptr)
        s_ForgetGlobalTexture(m_TexID);
    if (GfxDevice* device = GetGfxDevicePtr())
        device->DeleteTextureID(m_TexID);
    m_TexID = 0;
}

void Texture::CheckConsistency()
{
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    // Only the usage mode and colour space are reset here; the sampler settings are left to
    // Super::Reset.
    Super::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    // A null name becomes empty so strcmp is well defined. The device texture is renamed only when
    // it exists and the name changes.
    if (name == nullptr)
        name = "";
    if (m_TexID != 0 && std::strcmp(name, GetName()) != 0)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->SetTextureName(m_TexID, name);
    }
    Super::SetName(name);
}

void Texture::ApplySettings()
{
    // Non-power-of-two follows the GPU size: 100x64 is non-power-of-two, 128x64 is not.
    const bool npot = !IsPowerOfTwo(GetGPUWidth()) || !IsPowerOfTwo(GetGPUHeight());
    ApplySettingsToDevice(m_TexID, HasMipMap(), npot);
}

void Texture::ApplySettingsToDevice(uint32_t textureID, bool hasMipMaps, bool nonPowerOfTwo)
{
    // Without a device nothing is applied, and the settings stay stored.
    if (!GfxDeviceExists())
        return;
    ApplyTextureSettingsToDevice(m_TextureSettings, textureID, GetDimension(), hasMipMaps, ActiveColorSpaceOf(m_ColorSpace),
        GetShadowSamplingMode(), nonPowerOfTwo);
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    // An exact float comparison, so any change in bias, however small, is applied again.
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetUsageMode(int mode)
{
    if (m_LightmapFormat == mode)
        return;
    m_LightmapFormat = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

void Texture::SetWrapMode(int wrap)
{
    GLTextureSettings& s = m_TextureSettings;
    // Skips only when all three axes already match; otherwise all three are overwritten.
    if (s.m_WrapU == wrap && s.m_WrapV == wrap && s.m_WrapW == wrap)
        return;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = wrap;
    ApplySettings();
}

void* Texture::GetNativeTexturePtr() const
{
    GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr ? device->GetNativeTexturePointer(m_TexID) : nullptr;
}

// The base adds nothing; the texture classes add their own fields here.
void Texture::FillAsyncUploadCommand(AsyncUploadRequest&, int)
{
}

bool Texture::CreateStreamedUploadCommand(AsyncUploadRequest& request, int /*mode*/, int value)
{
    // Inline data: nothing is filled, and no ticket is recorded.
    if (m_StreamData.path.empty())
        return false;
    const GLTextureSettings& s = m_TextureSettings;
    AsyncUploadTextureDesc desc = {};
    desc.mipCount = m_MipCount;
    desc.anisoLevel = s.m_Aniso;
    desc.dimension = GetDimension();
    desc.usageMode = m_LightmapFormat;
    desc.filterMode = s.m_FilterMode;
    desc.wrapU = s.m_WrapU;
    desc.wrapV = s.m_WrapV;
    desc.wrapW = s.m_WrapW;
    request.textureID = m_TexID;
    request.name = GetName();
    request.width = GetDataWidth();
    request.height = GetDataHeight();
    request.mipBias = s.m_MipBias;
    request.packedDesc = PackAsyncUploadTextureWord(desc);
    // Only the colour-space bits of flags are replaced; the other bits the request already carried
    // are kept.
    request.flags = uint8_t((request.flags & ~kAsyncUploadColorSpaceMask) | (ActiveColorSpaceOf(m_ColorSpace) & kAsyncUploadColorSpaceMask));
    // The class part is added after the common fields, so it can overwrite any of them.
    FillAsyncUploadCommand(request, value);
    // The ticket the manager's filing will hand out for this request.
    m_UploadCommandRequest = uint64_t(reinterpret_cast<uintptr_t>(&request));
    // The ticket pairs the request's address with its completion count at this moment, so a reused
    // request with a later count does not match.
    m_UploadCommandVersion = request.completionCount.load(std::memory_order_acquire);
    return true;
}

bool Texture::AwaitStreamedUpload()
{
    // Inline data: the caller uploads from memory.
    if (m_StreamData.path.empty())
        return false;
    // Registers the texture under its identifier. An existing entry is left as it is.
    if (s_TextureIdMap != nullptr)
        s_TextureIdMap->Insert(m_TexID, this);
    if (m_UploadCommandRequest == 0)
    {
        // No command was recorded for streamed data. The error is logged, and true still tells the
        // caller not to upload from memory.
        ErrorStringObject("No texture data available. Please mark the texture readable or don't instantiate it.", GetInstanceID());
        return true;
    }
    AsyncUploadManager* uploads = GetAsyncUploadManager();
    const AsyncUploadTicket ticket = { m_UploadCommandRequest, m_UploadCommandVersion };
    if (uploads != nullptr && !uploads->IsUploadComplete(ticket))
    {
        // Depends on the request at the recorded address still being alive until the upload
        // completes.
        AsyncUploadRequest* request = reinterpret_cast<AsyncUploadRequest*>(uintptr_t(m_UploadCommandRequest));
        const bool flag = request->completed.load(std::memory_order_acquire);
        GetGfxDevice().SyncAsyncResourceUpload(m_TexID, request, flag, uploads->GetBufferSizeMegabytes());
    }
    // Clears the ticket so HasUploadCommand turns false and a later call reports the missing data.
    m_UploadCommandRequest = m_UploadCommandVersion = 0;
    return true;
}

bool Texture::CanReloadFromDisk() const
{
    if (!IsPersistent())
        return false;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->IsObjectAvailable(GetInstanceID());
}

// ---- Process-wide state ----

void Texture::InitializeTextureState()
{
    // The map is allocated only once, so repeated initialisation keeps the existing entries.
    if (s_TextureIdMap == nullptr)
        s_TextureIdMap = MIRUX_NEW(TextureIdMap, kMemTexture)();
    if (AsyncUploadManager* uploads = GetAsyncUploadManager())
        uploads->SetRequestFiller(&Texture::FillUploadRequestForObject);
    SetGfxResourceReloadHook(&Texture::ReloadTexturesForDevice);
}

void Texture::CleanupTextureState()
{
    // Runs in reverse of initialisation. After the map is deleted, every lookup returns null.
    SetGfxResourceReloadHook(nullptr);
    if (AsyncUploadManager* uploads = GetAsyncUploadManager())
        uploads->SetRequestFiller(nullptr);
    MIRUX_DELETE(s_TextureIdMap, kMemTexture);
    s_TextureIdMap = nullptr;
}

Texture::TextureIdMap* Texture::GetTextureIdMap()
{
    return s_TextureIdMap;
}

Texture* Texture::FindTextureWithID(uint32_t textureID)
{
    return s_TextureIdMap != nullptr ? s_TextureIdMap->Find(textureID) : nullptr;
}

void Texture::SetMasterTextureLimit(int limit, bool reload)
{
    // The same limit returns early, even when reload is asked for.
    if (limit == s_MasterTextureLimit)
        return;
    s_MasterTextureLimit = limit;
    // The limit is stored even without a reload; only later uploads use it.
    if (!reload)
        return;
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(GetTypeStatic(), textures);
    for (Object* object : textures)
    {
        Texture& texture = static_cast<Texture&>(*object);
        // Textures that cannot reload keep their current device data.
        if (!texture.CanReload())
            continue;
        texture.UnloadFromGfxDevice(false);
        texture.UploadToGfxDevice();
    }
    NotifyReloaded(true, true);
}

int Texture::GetMasterTextureLimit()
{
    return s_MasterTextureLimit;
}

void Texture::SetAnisotropicFilteringMode(int mode, bool force)
{
    // force re-applies an unchanged mode, for example after the device limits were reset.
    if (mode == s_AnisotropicFilteringMode && !force)
        return;
    s_AnisotropicFilteringMode = mode;
    // Mode 2 sets the limits to (9, 16), mode 0 to (1, 1), and any other value to (1, 16).
    if (mode == 2)
        SetAnisoLimits(9, 16);
    else if (mode == 0)
        SetAnisoLimits(1, 1);
    else
        SetAnisoLimits(1, 16);
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(GetTypeStatic(), textures);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

int Texture::GetAnisotropicFilteringMode()
{
    return s_AnisotropicFilteringMode;
}

void Texture::ReloadAll(bool unload, bool reload, bool force)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Identifiers are collected first, so each texture is looked up again inside the loop.
    Object::FindAllDerivedObjectIDs(GetTypeStatic(), ids, true);
    // Looked up again each time: a reload may destroy or replace objects.
    for (int32_t id : ids)
    {
        Texture* texture = static_cast<Texture*>(Object::IDToPointer(id));
        if (texture == nullptr)
            continue;
        if (unload)
            texture->UnloadFromGfxDevice(force);
        if (reload)
            texture->UploadToGfxDevice();
    }
    // Called even when nothing in the list was reloaded.
    NotifyReloaded(unload, reload);
}

void Texture::SetProceduralRebuildHook(ReloadNotification hook)
{
    s_ProceduralRebuild = hook;
}

void Texture::SetSpriteDirtyHook(void (*hook)())
{
    s_SpriteDirty = hook;
}

void Texture::SetGlobalPropertiesForgetHook(void (*hook)(uint32_t))
{
    s_ForgetGlobalTexture = hook;
}

bool Texture::FillUploadRequestForObject(Object& object, AsyncUploadRequest& request)
{
    const Type* type = object.GetType();
    // Objects that are not textures are refused, so the upload queue can offer any object.
    if (type == nullptr || !type->IsDerivedFrom(GetTypeStatic()))
        return false;
    return static_cast<Texture&>(object).FillStreamedUploadRequest(request);
}

void Texture::ReloadTexturesForDevice(uint32_t flags)
{
    // Only the kReloadTextures bit matters. The textures are unloaded without forcing and then
    // uploaded again.
    if ((flags & kReloadTextures) != 0)
        ReloadAll(true, true, false);
}
