// The Metal device's texture binder: which texture id is bound at each
// texture index of each stage (0 compute, 1 vertex, 2 fragment), which
// sampler settings at each sampler index, and the sampler states made for
// each distinct settings value. Binding a texture binds its sampler from the
// settings in its record; an id without a record binds a transparent 4 x 4
// default texture, id 0 binds nothing. Redundant binds are skipped.
//
// Threading: the thread that executes the device.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>

#include "Runtime/GfxDevice/metal/MetalTextureRecordPool.h"

class MTLComputeCommandEncoder;
class MTLRenderCommandEncoder;
class MTLSamplerState;
class MTLTexture;

class MetalTextureBinder
{
public:
    enum { kStageCompute = 0, kStageVertex = 1, kStageFragment = 2, kTextureSlots = 32, kSamplerSlots = 16 };

    MetalTextureBinder();
    ~MetalTextureBinder();
    MetalTextureBinder(const MetalTextureBinder&) = delete;
    MetalTextureBinder& operator=(const MetalTextureBinder&) = delete;

    MTLSamplerState* GetSamplerState(const MetalSamplerSettings& settings);
    // False only when nothing was bound for id 0.
    bool SetTexture(int stage, int textureIndex, int samplerIndex, uint32_t textureID, MTLRenderCommandEncoder* render,
        MTLComputeCommandEncoder* compute);
    // Makes a new render encoder match the remembered bindings.
    void RebindAll(MTLRenderCommandEncoder* encoder);
    void ClearSamplerCache();
    // Forgets the remembered bindings of a stage (a new compute encoder has none).
    void ForgetStage(int stage);

    size_t GetSamplerStateCount() const { return m_Samplers.size(); }

private:
    struct SettingsLess
    {
        bool operator()(const MetalSamplerSettings& a, const MetalSamplerSettings& b) const { return std::memcmp(&a, &b, sizeof(a)) < 0; }
    };
    MTLTexture* DefaultTexture();

    std::map<MetalSamplerSettings, MTLSamplerState*, SettingsLess> m_Samplers;   // strong
    int32_t m_TextureIDs[3][kTextureSlots];
    MetalSamplerSettings m_Settings[3][kSamplerSlots];
    MTLTexture* m_DefaultTexture;   // strong
};
