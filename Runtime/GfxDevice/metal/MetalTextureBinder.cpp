/*
 * Binds engine texture ids, and the sampler state each one's record asks for, to Metal render or
 * compute encoders, and remembers what it bound so that repeated binds cost nothing. SetTexture
 * resolves the id through MetalTextures, picks that record's sampler settings (or clamped, nearest
 * defaults), and then either binds on the compute encoder or compares against the remembered id
 * and settings before binding on the render encoder. GetSamplerState turns a settings value into a
 * cached MTLSamplerState owned by m_Samplers. RebindAll replays the remembered render bindings
 * onto a fresh encoder, and ForgetStage clears a stage's memory when its encoder goes away.
 */
#include "Runtime/GfxDevice/metal/MetalTextureBinder.h"

#include <algorithm>
#include <cstdio>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/metal/MetalSharedState.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"

namespace
{
// Both tables are indexed by the filter value after GetSamplerState caps it at 2: 0 is nearest
// everywhere, 1 is linear min/mag with nearest mips, and 2 is linear with linear mips.
const MTLSamplerMinMagFilter kMinMag[3] = { MTLSamplerMinMagFilterNearest, MTLSamplerMinMagFilterLinear, MTLSamplerMinMagFilterLinear };
const MTLSamplerMipFilter kMip[3] = { MTLSamplerMipFilterNearest, MTLSamplerMipFilterNearest, MTLSamplerMipFilterLinear };

// 0 gives repeat and 1 gives clamp to edge; every other value, including negative ones, falls
// through to mirrored repeat.
MTLSamplerAddressMode AddressMode(int wrap)
{
    switch (wrap)
    {
        case 0: return MTLSamplerAddressModeRepeat;
        case 1: return MTLSamplerAddressModeClampToEdge;
        default: return MTLSamplerAddressModeMirrorRepeat;
    }
}

// These are the settings used for an id that has no record: zeroed, so filter 0 (nearest) and no
// anisotropy, with every axis set to 1, which is clamp to edge.
MetalSamplerSettings DefaultSettings()
{
    MetalSamplerSettings settings;
    std::memset(&settings, 0, sizeof(settings));
    settings.wrapU = settings.wrapV = settings.wrapW = 1;
    return settings;
}
}

// Zeroing both tables makes id 0 the remembered value of every texture slot, so SetTexture's
// redundancy check starts from "nothing bound".
MetalTextureBinder::MetalTextureBinder() : m_DefaultTexture(nullptr)
{
    std::memset(m_TextureIDs, 0, sizeof(m_TextureIDs));
    std::memset(m_Settings, 0, sizeof(m_Settings));
}

// The binder owns one reference to each cached sampler state and to the default texture; both are
// dropped here.
MetalTextureBinder::~MetalTextureBinder()
{
    ClearSamplerCache();
    MTLRelease(m_DefaultTexture);
}

// Only the cache is emptied. m_Settings still remembers what was bound, so later calls rebuild
// states on demand.
void MetalTextureBinder::ClearSamplerCache()
{
    for (auto& entry : m_Samplers)
        MTLRelease(entry.second);
    m_Samplers.clear();
}

// Indices outside 0 to 2 are ignored. After this, the next SetTexture on the stage rebinds even an
// id that was bound before.
void MetalTextureBinder::ForgetStage(int stage)
{
    if (stage < 0 || stage > 2)
        return;
    std::memset(m_TextureIDs[stage], 0, sizeof(m_TextureIDs[stage]));
    std::memset(m_Settings[stage], 0, sizeof(m_Settings[stage]));
}

// The cache is keyed by all 12 bytes of the settings (SettingsLess uses memcmp), so values that
// differ only in reserved, flags or padding bytes get separate states. With no device, null is
// returned and nothing is cached.
MTLSamplerState* MetalTextureBinder::GetSamplerState(const MetalSamplerSettings& settings)
{
    auto found = m_Samplers.find(settings);
    if (found != m_Samplers.end())
        return found->second;
    MTLDevice* device = GetMetalSharedState().device;
    if (device == nullptr)
        return nullptr;
    // A filter of 5, for example, is treated as 2, so it can never index past the three-entry
    // tables.
    const int filter = std::min<int>(settings.filter, 2);
    MTLSamplerDescriptor descriptor;
    descriptor.setMinFilter(kMinMag[filter]);
    descriptor.setMagFilter(kMinMag[filter]);
    descriptor.setMipFilter(kMip[filter]);
    // An anisoLevel of 0 leaves the descriptor's own default; 40 becomes 16.
    if (settings.anisoLevel != 0)
        descriptor.setMaxAnisotropy(std::min<size_t>(settings.anisoLevel, 16));
    descriptor.sAddressMode = AddressMode(settings.wrapU);
    descriptor.tAddressMode = AddressMode(settings.wrapV);
    descriptor.rAddressMode = AddressMode(settings.wrapW);
    char label[64];
    // For filter 2 with wraps 1, 0 and 2 the label is "Sampler_flt2_wrap102", which the tests
    // check.
    std::snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i%i%i", int(settings.filter), int(settings.wrapU), int(settings.wrapV), int(settings.wrapW));
    descriptor.label = label;
    MTLSamplerState* state = device->newSamplerState(descriptor);
    m_Samplers[settings] = state;
    return state;
}

// Made lazily on first use and kept until the binder is destroyed; it returns null while there is
// no device, and tries again on the next call.
MTLTexture* MetalTextureBinder::DefaultTexture()
{
    if (m_DefaultTexture != nullptr)
        return m_DefaultTexture;
    MTLDevice* device = GetMetalSharedState().device;
    if (device == nullptr)
        return nullptr;
    MTLTextureDescriptor descriptor = MTLTextureDescriptor::texture2DDescriptor(MTLPixelFormatRGBA8Unorm, 4, 4, false);
    m_DefaultTexture = device->newTexture(descriptor);
    if (m_DefaultTexture != nullptr)
    {
        const uint8_t zeros[64] = {};
        // A 4 x 4 RGBA8 image: 4 bytes x 4 pixels = 16 bytes per row, and 16 x 4 = 64 bytes per
        // image, all zero.
        m_DefaultTexture->replaceRegion(MTLRegionMake2D(0, 0, 4, 4), 0, 0, zeros, 16, 64);
    }
    return m_DefaultTexture;
}

bool MetalTextureBinder::SetTexture(int stage, int textureIndex, int samplerIndex, uint32_t textureID, MTLRenderCommandEncoder* render,
    MTLComputeCommandEncoder* compute)
{
    // A bad stage or slot binds nothing but still reports true. Only the false case for id 0 is
    // reserved for callers. A negative samplerIndex is allowed and means "bind no sampler".
    if (stage < 0 || stage > 2 || textureIndex < 0 || textureIndex >= kTextureSlots || samplerIndex >= kSamplerSlots)
        return true;
    // Lookup hands back an autoreleased texture; this pool keeps it alive until SetTexture
    // returns.
    MTLAutoreleasePool pool;
    MTLTexture* texture = MetalTextures::Lookup(textureID);
    MetalSamplerSettings settings = DefaultSettings();
    // An id other than 0 that has no record gets the default texture and DefaultSettings. The id
    // itself, not the default texture, is what gets remembered.
    if (texture == nullptr)
    {
        if (textureID == 0)
            return false;
        texture = DefaultTexture();
    }
    else
        MetalTextures::LookupSamplerSettings(textureID, settings);

    int32_t& remembered = m_TextureIDs[stage][textureIndex];
    // The compute path has no redundancy check and always binds. ForgetStage(kStageCompute) is how
    // its memory is reset.
    if (stage == kStageCompute)
    {
        if (compute == nullptr)
            return true;
        compute->setTexture(texture, size_t(textureIndex));
        remembered = int32_t(textureID);
        if (samplerIndex >= 0)
        {
            compute->setSamplerState(GetSamplerState(settings), size_t(samplerIndex));
            m_Settings[stage][samplerIndex] = settings;
        }
        return true;
    }
    if (render == nullptr)
        return true;
    // The texture bind is skipped when the same id is already remembered at this slot. The sampler
    // is still checked separately below.
    if (remembered != int32_t(textureID))
    {
        if (stage == kStageFragment)
            render->setFragmentTexture(texture, size_t(textureIndex));
        else
            render->setVertexTexture(texture, size_t(textureIndex));
        remembered = int32_t(textureID);
    }
    // Settings are compared as raw bytes, so the sampler is rebound only when a different 12-byte
    // value was last bound at this sampler slot.
    if (samplerIndex < 0 || std::memcmp(&m_Settings[stage][samplerIndex], &settings, sizeof(settings)) == 0)
        return true;
    if (stage == kStageFragment)
        render->setFragmentSamplerState(GetSamplerState(settings), size_t(samplerIndex));
    else
        render->setVertexSamplerState(GetSamplerState(settings), size_t(samplerIndex));
    // All twelve bytes, so the next comparison sees what was bound.
    m_Settings[stage][samplerIndex] = settings;
    return true;
}

// A texture slot is rebound only when its remembered id is not 0 and still has a record. Slots
// that held an id without a record, which were showing the default texture, are left unbound.
void MetalTextureBinder::RebindAll(MTLRenderCommandEncoder* encoder)
{
    if (encoder == nullptr)
        return;
    MTLAutoreleasePool pool;
    for (int index = 0; index < kTextureSlots; ++index)
    {
        if (m_TextureIDs[kStageVertex][index] != 0)
        {
            if (MTLTexture* texture = MetalTextures::Lookup(uint32_t(m_TextureIDs[kStageVertex][index])))
                encoder->setVertexTexture(texture, size_t(index));
        }
        if (m_TextureIDs[kStageFragment][index] != 0)
        {
            if (MTLTexture* texture = MetalTextures::Lookup(uint32_t(m_TextureIDs[kStageFragment][index])))
                encoder->setFragmentTexture(texture, size_t(index));
        }
    }
    // All 16 sampler slots of both render stages are rebound from m_Settings, whether or not
    // SetTexture ever set them.
    for (int index = 0; index < kSamplerSlots; ++index)
    {
        encoder->setVertexSamplerState(GetSamplerState(m_Settings[kStageVertex][index]), size_t(index));
        encoder->setFragmentSamplerState(GetSamplerState(m_Settings[kStageFragment][index]), size_t(index));
    }
}
