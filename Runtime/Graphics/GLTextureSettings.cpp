/*
 * Reduces stored sampler settings to what the current device supports and sends them to the device
 * as one parameter record. CheckConsistency clamps the stored fields in place. Apply works only on
 * local copies, so the stored settings keep their values. The two fallback functions lower the
 * stored filter to point for formats the device cannot filter linearly. The anisotropy limits are
 * file-scope state read by every Apply and written by SetAnisoLimits.
 */
#include "Runtime/Graphics/GLTextureSettings.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
int g_UserMinAniso = 1;
int g_UserMaxAniso = 16;

int ClampWrap(int wrap)
{
    // Wrap codes run 0..3, so -1 becomes 0 and 7 becomes 3.
    return std::min(std::max(wrap, 0), 3);
}
}

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::min(std::max(m_FilterMode, 0), 2);
    m_WrapU = ClampWrap(m_WrapU);
    m_WrapV = ClampWrap(m_WrapV);
    m_WrapW = ClampWrap(m_WrapW);
}

void GLTextureSettings::Apply(GfxDevice& device, uint32_t textureID, int dimension, bool hasMipMaps, int colorSpace, int shadowSamplingMode,
    bool nonPowerOfTwo) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Clamped again here, so out-of-range stored wraps reach the device inside 0..3 even when
    // CheckConsistency was never called.
    int wraps[3] = { ClampWrap(m_WrapU), ClampWrap(m_WrapV), ClampWrap(m_WrapW) };
    // Restricted support samples non-power-of-two 2D textures only clamped.
    if (nonPowerOfTwo && dimension == 2 && caps.npotSupport < 2)
        wraps[0] = wraps[1] = wraps[2] = 1;
    // This runs after the non-power-of-two step, which may already have turned every mirror once
    // into clamp.
    if (!caps.hasMirrorOnce)
    {
        if (wraps[0] == 3 || wraps[1] == 3 || wraps[2] == 3)
            ConsolePrint("WARNING: Using mirror once wrap mode which is not supported by the platform. Using mirror wrap mode instead.\n");
        for (int& wrap : wraps)
            wrap = wrap == 3 ? 2 : wrap;
    }
    // Trilinear needs mip levels: without them, 2 is sent as 1.
    const int filter = m_FilterMode == 2 && !hasMipMaps ? 1 : m_FilterMode;
    // Sends 1 when the setting is 0 or filtering is point. Otherwise the value is clamped to the
    // user limits; with limits (1, 4), a setting of 9 sends 4.
    const int aniso = m_Aniso == 0 || filter == 0 ? 1 : std::min(std::max(m_Aniso, g_UserMinAniso), g_UserMaxAniso);

    const GfxTextureParams params = { dimension, filter, wraps[0], wraps[1], wraps[2], aniso, m_MipBias, hasMipMaps ? 1 : 0, colorSpace,
        shadowSamplingMode };
    device.SetTextureParams(textureID, params);
}

void ApplyTextureSettingsToDevice(const GLTextureSettings& settings, uint32_t textureID, int dimension, bool hasMipMaps, int colorSpace,
    int shadowSamplingMode, bool nonPowerOfTwo)
{
    settings.Apply(GetGfxDevice(), textureID, dimension, hasMipMaps, colorSpace, shadowSamplingMode, nonPowerOfTwo);
}

void SetAnisoLimits(int minimum, int maximum)
{
    // The limits are stored before they are checked, so out-of-range values stay in effect and
    // each bound reports its own error.
    g_UserMinAniso = minimum;
    g_UserMaxAniso = maximum;
    if (minimum < 1)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
}

void GetAnisoLimits(int& minimum, int& maximum)
{
    minimum = g_UserMinAniso;
    maximum = g_UserMaxAniso;
}

void ApplyTextureFilterFallback(GLTextureSettings& settings, int textureFormat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool half = textureFormat >= 15 && textureFormat <= 17;
    const bool single = textureFormat == 6 || (textureFormat >= 18 && textureFormat <= 20) || textureFormat == 23;
    // Only the filter mode changes, and only down to point, when the device lacks the
    // linear-filter capability of the format's group.
    if ((half && !caps.hasHalfFloatLinearFilter) || (single && !caps.hasFloatLinearFilter))
        settings.m_FilterMode = 0;
}

void ApplyRenderTextureFilterFallback(GLTextureSettings& settings, int renderTextureFormat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int f = renderTextureFormat;
    const bool half = f == 2 || f == 13 || f == 15;
    const bool single = f == 11 || f == 12 || f == 14;
    // Same rule as for textures, plus point filtering for render format 1 when depth filtering is
    // missing.
    if ((half && !caps.hasHalfFloatLinearFilter) || (single && !caps.hasFloatLinearFilter) || (f == 1 && !caps.hasDepthTextureFilter))
        settings.m_FilterMode = 0;
}
