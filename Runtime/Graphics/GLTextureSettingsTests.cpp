/*
 * Tests sampler reduction through a recording device that keeps every parameter record it
 * receives. The fixture saves the global capabilities and anisotropy limits. It forces full
 * non-power-of-two support and mirror once, so each test starts from an unrestricted device, and
 * it restores everything afterwards. Each test then changes one capability or limit and checks
 * either the record sent by Apply or the fields changed in place.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Must match Apply's message character for character, because the test compares the whole console
// output.
const char kSamplerMirrorOnceWarning[] = "WARNING: Using mirror once wrap mode which is not supported by the platform. Using mirror wrap mode instead.\n";

// Device capabilities and anisotropy limits as a test sets them, put back afterwards.
class SamplerSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        m_Npot = caps.npotSupport;
        m_MirrorOnce = caps.hasMirrorOnce;
        m_HalfFilter = caps.hasHalfFloatLinearFilter;
        m_FloatFilter = caps.hasFloatLinearFilter;
        m_DepthFilter = caps.hasDepthTextureFilter;
        // Only these two capabilities are forced; the filter capabilities keep the process's
        // values unless a test sets them.
        caps.npotSupport = 2;
        caps.hasMirrorOnce = true;
        GetAnisoLimits(m_MinAniso, m_MaxAniso);
    }
    void TearDown() override
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.npotSupport = m_Npot;
        caps.hasMirrorOnce = m_MirrorOnce;
        caps.hasHalfFloatLinearFilter = m_HalfFilter;
        caps.hasFloatLinearFilter = m_FloatFilter;
        caps.hasDepthTextureFilter = m_DepthFilter;
        // Restoring limits outside 1..16 reports errors, and this capture receives them instead of
        // any test's log.
        LogCapture quiet;
        SetAnisoLimits(m_MinAniso, m_MaxAniso);
    }

    // Applies with texture ID 7, colour space 1 and shadow mode 0, then returns the newest record
    // held by the device.
    const GfxTextureParams& Sent(const GLTextureSettings& settings, int dimension, bool mips, bool npot)
    {
        settings.Apply(m_Device, 7, dimension, mips, 1, 0, npot);
        EXPECT_FALSE(m_Device.textureParams.empty());
        EXPECT_EQ(7u, m_Device.textureParams.back().textureID);
        return m_Device.textureParams.back().params;
    }

    RecordingGfxDevice m_Device;
    int m_Npot = 0, m_MinAniso = 1, m_MaxAniso = 16;
    bool m_MirrorOnce = false, m_HalfFilter = false, m_FloatFilter = false, m_DepthFilter = false;
};
}

// Filter 5 clamps to 2 and wraps -1 and 7 clamp to 0 and 3, while anisotropy 40 and bias -3.5 pass
// untouched.
TEST_F(SamplerSettingsTest, ConsistencyClampsFilterAndWrapsButNotAnisotropyOrBias)
{
    GLTextureSettings settings;
    settings.m_FilterMode = 5;
    settings.m_WrapU = -1;
    settings.m_WrapV = 7;
    settings.m_WrapW = 2;
    settings.m_Aniso = 40;
    settings.m_MipBias = -3.5f;
    settings.CheckConsistency();
    EXPECT_EQ(2, settings.m_FilterMode);
    EXPECT_EQ(0, settings.m_WrapU);
    EXPECT_EQ(3, settings.m_WrapV);
    EXPECT_EQ(2, settings.m_WrapW);
    EXPECT_EQ(40, settings.m_Aniso);
    EXPECT_EQ(-3.5f, settings.m_MipBias);
}

TEST_F(SamplerSettingsTest, TheRecordCarriesEachWrapTheBiasAndTheShadowModeUnchanged)
{
    GLTextureSettings settings;
    settings.m_FilterMode = 2;
    settings.m_WrapU = 0;
    settings.m_WrapV = 1;
    settings.m_WrapW = 3;
    settings.m_MipBias = 0.25f;
    // With mips and the fixture's full capabilities, every wrap, the bias, the colour space and
    // the shadow mode arrive exactly as given.
    settings.Apply(m_Device, 9, 3, true, 1, 0, false);
    ASSERT_EQ(1u, m_Device.textureParams.size());
    const GfxTextureParams& p = m_Device.textureParams[0].params;
    EXPECT_EQ(3, p.dimension);
    EXPECT_EQ(2, p.filterMode);
    EXPECT_EQ(0, p.wrapU);
    EXPECT_EQ(1, p.wrapV);
    EXPECT_EQ(3, p.wrapW);
    EXPECT_EQ(0.25f, p.mipBias);
    EXPECT_EQ(1, p.hasMipMaps);
    EXPECT_EQ(1, p.colorSpace);
    EXPECT_EQ(0, p.shadowSamplingMode);
}

TEST_F(SamplerSettingsTest, AnisotropyIsLimitedAndOffForPointFilteringOrZero)
{
    LogCapture log;
    // With limits (1, 4): 9 is cut to 4, point filtering or a setting of 0 sends 1, and 3 passes
    // unchanged.
    SetAnisoLimits(1, 4);
    struct Case
    {
        int filter, aniso, sent;
    };
    for (const Case& c : { Case{ 1, 9, 4 }, Case{ 0, 9, 1 }, Case{ 2, 0, 1 }, Case{ 1, 3, 3 } })
    {
        SCOPED_TRACE(testing::Message() << c.filter << " " << c.aniso);
        GLTextureSettings settings;
        settings.m_FilterMode = c.filter;
        settings.m_Aniso = c.aniso;
        EXPECT_EQ(c.sent, Sent(settings, 2, true, false).anisoLevel);
    }
    // The default bilinear filter with anisotropy 2 is raised to the new minimum of 9.
    SetAnisoLimits(9, 16);
    GLTextureSettings low;
    low.m_Aniso = 2;
    EXPECT_EQ(9, Sent(low, 2, true, false).anisoLevel) << "raised to the minimum";
    // Limits inside 1..16 report nothing.
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(SamplerSettingsTest, LimitsOutsideTheRangeAreKeptAndBothReported)
{
    LogCapture log;
    // Both bounds are out of range and are checked separately, which gives exactly two entries.
    SetAnisoLimits(0, 17);
    int minimum = -1, maximum = -1;
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(0, minimum);
    EXPECT_EQ(17, maximum);
    EXPECT_TRUE(log.HasMessageContaining("gUserMinAniso < 1"));
    EXPECT_TRUE(log.HasMessageContaining("gUserMaxAniso > 16"));
    EXPECT_EQ(2u, log.Entries().size());
}

TEST_F(SamplerSettingsTest, TrilinearWithoutMipsIsSentBilinear)
{
    GLTextureSettings settings;
    settings.m_FilterMode = 2;
    // The same settings send 1 without mips and 2 with them.
    EXPECT_EQ(1, Sent(settings, 2, false, false).filterMode);
    EXPECT_EQ(2, Sent(settings, 2, true, false).filterMode);
    EXPECT_EQ(2, settings.m_FilterMode) << "the settings themselves stay";
}

TEST_F(SamplerSettingsTest, RestrictedNonPowerOfTwoClampsEveryAxisOfTwoDimensionalTexturesOnly)
{
    // Any value below 2 counts as restricted support.
    GetGraphicsCaps().npotSupport = 1;
    GLTextureSettings settings;   // repeat
    const GfxTextureParams& flat = Sent(settings, 2, false, true);
    EXPECT_EQ(1, flat.wrapU);
    EXPECT_EQ(1, flat.wrapV);
    EXPECT_EQ(1, flat.wrapW);
    // Only dimension 2 is clamped; the other cases show that the dimension, the power-of-two flag
    // and the support level each stop the clamp.
    EXPECT_EQ(0, Sent(settings, 4, false, true).wrapU) << "cubes keep their wraps";
    EXPECT_EQ(0, Sent(settings, 2, false, false).wrapU) << "powers of two keep their wraps";
    GetGraphicsCaps().npotSupport = 2;
    EXPECT_EQ(0, Sent(settings, 2, false, true).wrapU) << "full support keeps them";
}

TEST_F(SamplerSettingsTest, MirrorOnceBecomesMirrorWithOneWarningPerApplyWhereTheDeviceLacksIt)
{
    GLTextureSettings settings;
    settings.m_WrapU = 3;
    settings.m_WrapW = 3;
    {
        // With mirror once supported, 3 goes out unchanged and nothing is printed.
        ConsoleCapture console;
        const GfxTextureParams& p = Sent(settings, 2, false, false);
        EXPECT_EQ(3, p.wrapU);
        EXPECT_EQ("", console.Text());
    }
    GetGraphicsCaps().hasMirrorOnce = false;
    ConsoleCapture console;
    const GfxTextureParams& p = Sent(settings, 2, false, false);
    EXPECT_EQ(2, p.wrapU);
    EXPECT_EQ(0, p.wrapV);
    EXPECT_EQ(2, p.wrapW);
    // One message for the whole Apply, although two axes used mirror once; the V axis keeps
    // repeat.
    EXPECT_EQ(kSamplerMirrorOnceWarning, console.Text());
}

TEST_F(SamplerSettingsTest, FilterFallbacksPointFormatsTheDeviceCannotFilter)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // Half-float formats cannot be filtered, float formats can, and depth render textures cannot.
    caps.hasHalfFloatLinearFilter = false;
    caps.hasFloatLinearFilter = true;
    caps.hasDepthTextureFilter = false;
    struct Case
    {
        bool renderTexture;
        int format;
        int filter;
    };
    // Texture format 4 and render format 0 fall into none of the groups and keep the default
    // bilinear filter.
    const Case cases[] = {
        { false, 15, 0 }, { false, 17, 0 }, { false, 20, 1 }, { false, 6, 1 }, { false, 4, 1 },
        { true, 2, 0 }, { true, 13, 0 }, { true, 11, 1 }, { true, 1, 0 }, { true, 0, 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.renderTexture << " " << c.format);
        GLTextureSettings settings;
        if (c.renderTexture)
            ApplyRenderTextureFilterFallback(settings, c.format);
        else
            ApplyTextureFilterFallback(settings, c.format);
        EXPECT_EQ(c.filter, settings.m_FilterMode);
    }
    // Format 23 belongs to the float group on its own test, apart from 18..20. It only shows point
    // filtering once float filtering is off.
    caps.hasFloatLinearFilter = false;
    GLTextureSettings single;
    ApplyTextureFilterFallback(single, 23);
    EXPECT_EQ(0, single.m_FilterMode);
}
