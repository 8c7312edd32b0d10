// Sampler settings of a texture (filter, anisotropy, mip bias, three wrap
// modes) and their reduction to what the device can honour before they
// reach GfxDevice::SetTextureParams: the process-wide anisotropy limits,
// point filtering of formats the device cannot filter, clamp wrapping of
// non-power-of-two textures on restricted devices, mirror for mirror once.
//
// Threading: main thread (the anisotropy limits are written there too).
//
//   GLTextureSettings settings;               // bilinear, aniso 1, repeat
//   settings.m_FilterMode = 2;
//   settings.Apply(GetGfxDevice(), id, 2, hasMips, 0, 2, false);
#pragma once

#include <cstdint>

#include "Runtime/Serialize/SerializeTraits.h"

class GfxDevice;

struct GLTextureSettings
{
    MIRUX_DECLARE_SERIALIZE(GLTextureSettings)

    GLTextureSettings() = default;

    // Filter mode 0..2 and each wrap 0..3; anisotropy and bias are left alone.
    void CheckConsistency();
    // Sends the reduced settings for the texture; the settings themselves
    // do not change.
    void Apply(GfxDevice& device, uint32_t textureID, int dimension, bool hasMipMaps, int colorSpace, int shadowSamplingMode, bool nonPowerOfTwo) const;

    int32_t m_FilterMode = 1;   // 0 point, 1 bilinear, 2 trilinear
    int32_t m_Aniso = 1;        // 0 disables anisotropy
    float m_MipBias = 0.0f;
    int32_t m_WrapU = 0;        // 0 repeat, 1 clamp, 2 mirror, 3 mirror once
    int32_t m_WrapV = 0;
    int32_t m_WrapW = 0;
};

// Process-wide limits of the anisotropy sent to the device; (1, 16) at start.
// Values outside 1..16 are kept and reported.
void SetAnisoLimits(int minimum, int maximum);
void GetAnisoLimits(int& minimum, int& maximum);

// Point filtering for half and float texture formats (and half, float and
// depth render-texture formats) the device cannot filter.
void ApplyTextureFilterFallback(GLTextureSettings& settings, int textureFormat);
void ApplyRenderTextureFilterFallback(GLTextureSettings& settings, int renderTextureFormat);

// Apply with the main thread's device.
void ApplyTextureSettingsToDevice(const GLTextureSettings& settings, uint32_t textureID, int dimension, bool hasMipMaps, int colorSpace,
    int shadowSamplingMode, bool nonPowerOfTwo);

template<class TransferFunction>
void GLTextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_FilterMode, "m_FilterMode");
    transfer.Transfer(m_Aniso, "m_Aniso");
    transfer.Transfer(m_MipBias, "m_MipBias");
    if constexpr (TransferFunction::IsReading())
    {
        // Version 1 kept one wrap mode for every axis.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            int32_t wrap = 0;
            transfer.Transfer(wrap, "m_WrapMode");
            m_WrapU = m_WrapV = m_WrapW = wrap;
            return;
        }
    }
    transfer.Transfer(m_WrapU, "m_WrapU");
    transfer.Transfer(m_WrapV, "m_WrapV");
    transfer.Transfer(m_WrapW, "m_WrapW");
}
