/*
 * Answers the shell's surface questions from the player settings, the quality settings and the
 * graphics capabilities, falling back to a default when a source is absent. The gamut pick walks
 * the player settings' ordered gamut list and returns the first entry IsColorGamutSupported
 * accepts.
 */
#include "Classes/Mirux/SurfaceSettings.h"

#include <algorithm>

#include "Platform/Device/DeviceSettings.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/Interfaces/IQualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The active colour space value that means linear, compared with GetActiveColorSpace below.
enum { kLinearColorSpace = 1 };
}

bool GetDisableDepthAndStencilBuffers()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->disableDepthAndStencilBuffers;
}

bool GetMetalFramebufferOnly()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->metalFramebufferOnly;
}

int GetQualityAntiAliasing(int fallback)
{
    IQualitySettings* quality = GetIQualitySettings();
    const int samples = quality != nullptr ? quality->GetAntiAliasing() : fallback;
    // The fallback is clamped as well: 8 gives 4, and -1 gives 0.
    return std::min(4, std::max(0, samples));
}

bool IsLinearColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetActiveColorSpace() == kLinearColorSpace;
}

bool IsColorGamutSupported(int gamut)
{
    if (gamut == kSurfaceColorGamutSRGB)
        return true;
    // Any other number, 1 for instance, is unsupported.
    return gamut == kSurfaceColorGamutDisplayP3 && DeviceSupportsGamut3() && GetGraphicsCaps().supportsWideColorFormats;
}

int GetActiveColorGamut()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return kSurfaceColorGamutSRGB;
    // Example: with the list {3, 0} on a device without a wide-colour screen, 3 is rejected and 0
    // is returned. An empty list gives sRGB.
    for (size_t i = 0; i < settings->m_ColorGamuts.size(); ++i)
    {
        if (IsColorGamutSupported(settings->m_ColorGamuts[i]))
            return settings->m_ColorGamuts[i];
    }
    return kSurfaceColorGamutSRGB;
}

bool IsDisplayP3Active()
{
    return GetActiveColorGamut() == kSurfaceColorGamutDisplayP3;
}
