/*
 * Tests the surface-settings reads against a global test environment holding GameManager,
 * GlobalGameManager and PlayerSettings. A stub IQualitySettings, installed through
 * SetIQualitySettings, supplies the anti-aliasing value. A PlayerSettings object placed in the
 * manager context supplies the gamut list and the flags. Each test restores every global it
 * changes: quality settings are set back to null, the capability flag is restored, and the player
 * settings are cleared and destroyed.
 */
#include "Classes/Mirux/SurfaceSettings.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/Interfaces/IQualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
::testing::Environment* const s_SurfaceSettingsTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<GameManager, GlobalGameManager, PlayerSettings>);

// Only GetAntiAliasing carries a value; the other overrides do nothing.
class SurfaceSettingsQuality : public IQualitySettings
{
public:
    void SetShadowDistance(float) override {}
    int GetVSyncCount() override { return 0; }
    void SetVSyncCount(int) override {}
    int GetAntiAliasing() override { return antiAliasing; }
    int antiAliasing = 0;
};

TEST(SurfaceSettings, AntiAliasingComesFromTheQualityLevelClampedToFour)
{
    const struct
    {
        bool quality;
        int value;
        int expected;
    } cases[] = {
        { true, 8, 4 }, { true, -1, 0 }, { true, 2, 2 }, { false, 8, 4 }, { false, 1, 1 },
    };
    SurfaceSettingsQuality quality;
    for (const auto& c : cases)
    {
        quality.antiAliasing = c.value;
        // Installed or removed per case, so one loop covers both sources.
        SetIQualitySettings(c.quality ? &quality : nullptr);
        // Without quality settings the value is the fallback.
        EXPECT_EQ(c.expected, GetQualityAntiAliasing(c.value)) << c.value << (c.quality ? " quality" : " fallback");
    }
    quality.antiAliasing = 2;
    SetIQualitySettings(&quality);
    EXPECT_EQ(2, GetQualityAntiAliasing(0)) << "the quality level wins over the fallback";
    // Removed so later tests see no quality settings.
    SetIQualitySettings(nullptr);
}

TEST(SurfaceSettings, TheFirstSupportedGamutIsPickedAndDisplayP3NeedsAWideColourDevice)
{
    // Checked before any player settings are in the context, where each answer takes its default.
    EXPECT_FALSE(IsDisplayP3Active()) << "no player settings";
    EXPECT_FALSE(IsLinearColorSpace());
    PlayerSettings* settings = NewObject<PlayerSettings>();
    SetManagerInContext(ManagerContext::kPlayerSettings, settings);
    // Cleared first so the list is exactly Display P3, then sRGB.
    settings->m_ColorGamuts.clear();
    settings->m_ColorGamuts.push_back(kSurfaceColorGamutDisplayP3);
    settings->m_ColorGamuts.push_back(kSurfaceColorGamutSRGB);
    // This machine's device generation has no wide-colour screen: its
    // graphics capabilities alone do not make Display P3 supported.
    GraphicsCaps& caps = GetGraphicsCaps();
    // The flag is global, so it is saved here and restored after the checks.
    const bool wide = caps.supportsWideColorFormats;
    caps.supportsWideColorFormats = true;
    EXPECT_TRUE(IsColorGamutSupported(kSurfaceColorGamutSRGB));
    EXPECT_FALSE(IsColorGamutSupported(kSurfaceColorGamutDisplayP3));
    EXPECT_FALSE(IsColorGamutSupported(1));
    // Display P3 is rejected, so the walk falls through to the second entry.
    EXPECT_EQ(kSurfaceColorGamutSRGB, GetActiveColorGamut());
    EXPECT_FALSE(IsDisplayP3Active());
    caps.supportsWideColorFormats = wide;

    settings->disableDepthAndStencilBuffers = true;
    settings->metalFramebufferOnly = false;
    EXPECT_TRUE(GetDisableDepthAndStencilBuffers());
    EXPECT_FALSE(GetMetalFramebufferOnly());
    // Taken out of the context before it is destroyed, so nothing reads a freed object.
    SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    DestroySingleObject(settings);
}
}
