// The start-up splash description carried inside the player settings:
// background colour and images, the logo sequence, animation and overlay.
// Its fields travel inline in the player settings' stream (no node of their
// own); the splash-screen player and the VR splash read them after loading.
//
// Threading: filled while the global managers load, read-only afterwards.
//
//   const PlayerSettingsSplashScreen& splash = GetPlayerSettings().GetSplashScreen();
//   if (splash.GetShowSplashScreen())
//       Blend(splash.m_SplashScreenBackgroundColor, splash.GetOverlayOpacity());
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/SerializeTraits.h"

// A rectangle stored as "Rectf": x, y, width, height.
struct PlayerSettingsRect
{
    MIRUX_DECLARE_SERIALIZE(Rectf)
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
};

// One logo of the splash sequence; zero bytes make an empty element.
struct SplashScreenLogo
{
    MIRUX_DECLARE_SERIALIZE(SplashScreenLogo)
    PPtr<Object> logo;
    float duration = 0.0f;
};

class PlayerSettingsSplashScreen
{
public:
    PlayerSettingsSplashScreen();

    // Every field to its default; the logo list is freed.
    void Reset();

    // The fields at the level of the transfer that calls it.
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    bool GetShowSplashScreen() const { return m_ShowMiruxSplashScreen; }
    float GetBackgroundLandscapeAspect() const { return m_SplashScreenBackgroundLandscapeAspect; }
    float GetBackgroundPortraitAspect() const { return m_SplashScreenBackgroundPortraitAspect; }
    // Never below 0: a negative or NaN opacity reads as 0.
    float GetOverlayOpacity() const;
    const PlayerSettingsRect& GetBackgroundLandscapeUvs() const { return m_SplashScreenBackgroundLandscapeUvs; }
    const PlayerSettingsRect& GetBackgroundPortraitUvs() const { return m_SplashScreenBackgroundPortraitUvs; }
    int32_t GetBackgroundLandscape() const { return m_SplashScreenBackgroundLandscape.GetInstanceID(); }
    int32_t GetBackgroundPortrait() const { return m_SplashScreenBackgroundPortrait.GetInstanceID(); }

    ColorRGBAf m_SplashScreenBackgroundColor;
    bool m_ShowMiruxSplashScreen;
    bool m_ShowMiruxSplashLogo;
    float m_SplashScreenOverlayOpacity;
    int32_t m_SplashScreenAnimation;
    int32_t m_SplashScreenLogoStyle;
    int32_t m_SplashScreenDrawMode;
    float m_SplashScreenBackgroundAnimationZoom;
    float m_SplashScreenLogoAnimationZoom;
    float m_SplashScreenBackgroundLandscapeAspect;
    float m_SplashScreenBackgroundPortraitAspect;
    PlayerSettingsRect m_SplashScreenBackgroundLandscapeUvs;
    PlayerSettingsRect m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    PPtr<Object> m_SplashScreenBackgroundLandscape;
    PPtr<Object> m_SplashScreenBackgroundPortrait;
    PPtr<Object> m_VirtualRealitySplashScreen;
};

// The current default background colour and the one data of version 12 or
// older carry when nobody chose a colour.
ColorRGBAf GetDefaultSplashScreenBackgroundColor();
ColorRGBAf GetOldDefaultSplashScreenBackgroundColor();
