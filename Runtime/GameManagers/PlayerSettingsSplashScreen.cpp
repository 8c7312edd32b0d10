/*
 * Defines the splash description's two default colours, its reset and its transfer. The
 * constructor only calls Reset, so a new description and a reset one hold the same values.
 * Transfer moves the fields inline, in a fixed order, inside whichever transfer the owning
 * settings run, so that order is the stored layout. Only the safe type-tree reader, on data of
 * version 12 or older, swaps an exact match of the old default background colour for the current
 * one. The stream reader, writer, remapper and tree generator pass the colour through unchanged.
 */
#include "Runtime/GameManagers/PlayerSettingsSplashScreen.h"

#include "Runtime/Serialize/TransferFunctions.h"

// Float division is correctly rounded, so n / 255.0f is n/255 rounded to the
// nearest float, the form in which these colours are compared.
ColorRGBAf GetDefaultSplashScreenBackgroundColor()
{
    return ColorRGBAf(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);
}

ColorRGBAf GetOldDefaultSplashScreenBackgroundColor()
{
    return ColorRGBAf(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
}

// Four floats in this fixed order. Each is four bytes, so no alignment flag is needed between
// them.
template<class TransferFunction>
void PlayerSettingsRect::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(width);
    TRANSFER(height);
}

// The member is a PPtr<Object>, but its node is typed PPtr<Sprite>. The align flag on duration
// closes the element, which the tests measure at sixteen stream bytes per logo.
template<class TransferFunction>
void SplashScreenLogo::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(logo, "logo", "PPtr<Sprite>");
    transfer.Transfer(duration, "duration", kAlignBytesFlag);
}

PlayerSettingsSplashScreen::PlayerSettingsSplashScreen()
{
    // Reset is the only place the fields get values, so a field added to the class needs a line in
    // Reset as well.
    Reset();
}

void PlayerSettingsSplashScreen::Reset()
{
    // The same function is used for the comparison in Transfer, so a reset description never
    // counts as the old default.
    m_SplashScreenBackgroundColor = GetDefaultSplashScreenBackgroundColor();
    m_ShowMiruxSplashScreen = true;
    m_ShowMiruxSplashLogo = true;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenAnimation = 1;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = PlayerSettingsRect();
    m_SplashScreenBackgroundPortraitUvs = PlayerSettingsRect();
    m_SplashScreenLogos.clear_dealloc();
    m_SplashScreenBackgroundLandscape = PPtr<Object>();
    m_SplashScreenBackgroundPortrait = PPtr<Object>();
    m_VirtualRealitySplashScreen = PPtr<Object>();
}

// Only the lower side is clamped: -0.5 reads as 0, while 1.5 reads as 1.5.
float PlayerSettingsSplashScreen::GetOverlayOpacity() const
{
    // Written so that NaN fails the test as well.
    return m_SplashScreenOverlayOpacity >= 0.0f ? m_SplashScreenOverlayOpacity : 0.0f;
}

template<class TransferFunction>
void PlayerSettingsSplashScreen::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor");
    // This branch is compiled only for the safe type-tree reader, the one transfer that knows the
    // stored version. The comparison is exact on all four channels, so a colour one float step off
    // in any channel is kept as stored.
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        // Data saved before the default changed carries the old default.
        if (transfer.IsVersionSmallerOrEqual(12) && m_SplashScreenBackgroundColor == GetOldDefaultSplashScreenBackgroundColor())
            m_SplashScreenBackgroundColor = GetDefaultSplashScreenBackgroundColor();
    }
    TRANSFER(m_ShowMiruxSplashScreen);
    // The align flag after the second bool makes the float that follows start on a four-byte
    // boundary.
    transfer.Transfer(m_ShowMiruxSplashLogo, "m_ShowMiruxSplashLogo", kAlignBytesFlag);
    TRANSFER(m_SplashScreenOverlayOpacity);
    TRANSFER(m_SplashScreenAnimation);
    TRANSFER(m_SplashScreenLogoStyle);
    // Aligns again after the three 32-bit ints, closing this group in the stored layout.
    transfer.Transfer(m_SplashScreenDrawMode, "m_SplashScreenDrawMode", kAlignBytesFlag);
    TRANSFER(m_SplashScreenBackgroundAnimationZoom);
    TRANSFER(m_SplashScreenLogoAnimationZoom);
    TRANSFER(m_SplashScreenBackgroundLandscapeAspect);
    TRANSFER(m_SplashScreenBackgroundPortraitAspect);
    TRANSFER(m_SplashScreenBackgroundLandscapeUvs);
    TRANSFER(m_SplashScreenBackgroundPortraitUvs);
    TRANSFER(m_SplashScreenLogos);
    // The three background references are PPtr<Object> members stored under the type string
    // PPtr<Texture2D>.
    transfer.TransferWithTypeString(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape", "PPtr<Texture2D>");
    transfer.TransferWithTypeString(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait", "PPtr<Texture2D>");
    transfer.TransferWithTypeString(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen", "PPtr<Texture2D>");
}

// The template body lives only in this file, so a transfer type not instantiated here would fail
// to link.
template void PlayerSettingsSplashScreen::Transfer(StreamWriter&);
template void PlayerSettingsSplashScreen::Transfer(StreamReader&);
template void PlayerSettingsSplashScreen::Transfer(PPtrRemapper&);
template void PlayerSettingsSplashScreen::Transfer(TypeTreeGenerator&);
template void PlayerSettingsSplashScreen::Transfer(SafeTypeTreeReader&);
