/*
 * Tests the OpenGL ES capability probe against a real context that the software rasteriser
 * provides, chosen through the LIBGL_ALWAYS_SOFTWARE variable. Each test starts from reset
 * capabilities and a fresh OpenGL ES 3 context made current through a scope object. It may set
 * command-line options, then calls Probe with a requested level. Probe loads the driver's entry
 * points, fills the global capabilities record, captures the printed report and returns the level
 * the probe settled on. The expected numbers are the values this software context reports, so the
 * checks are exact where the driver is fixed and use bounds where it may vary.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
class GraphicsCapsGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the context is created so that context comes from the software rasteriser;
        // the final 1 overwrites any value already in the environment.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // Reset both before and after each test so no test sees capabilities left by another.
        GetGraphicsCaps().Reset();
        m_Context = CreateGlesContext(kGlesAPI3, nullptr);
        ASSERT_NE(nullptr, m_Context);
        // The scope keeps the context current for the whole test; TearDown deletes it before
        // destroying the context it refers to.
        m_Scope = new GlesContextScope(m_Context);
    }

    void TearDown() override
    {
        delete m_Scope;
        DestroyGlesContext(m_Context);
        GetGraphicsCaps().Reset();
        // Parsing an empty argument list clears options such as -no-extensions that a test set, so
        // they do not reach later tests.
        ParseCommandLineOptions(0, nullptr);
    }

    // level is passed by reference and may come back lower than requested; asking for
    // kGLESContextLevelES30 here returns 2.
    int Probe(int level)
    {
        m_Driver.LoadEntryPoints(level);
        // The capture spans only the probe call, so m_Report holds only the start-up report.
        ConsoleCapture console;
        FillGraphicsCapsGLES(m_Driver, GetGraphicsCaps(), level);
        m_Report = console.Text();
        return level;
    }

    std::vector<int> Programs() const
    {
        const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
        // Copies the first supportedShaderProgramCount entries, so the comparisons also check the
        // count and the order.
        return std::vector<int>(gles.supportedShaderPrograms, gles.supportedShaderPrograms + gles.supportedShaderProgramCount);
    }

    GlesContext* m_Context = nullptr;
    GlesContextScope* m_Scope = nullptr;
    GLESDriver m_Driver;
    std::string m_Report;
};

TEST_F(GraphicsCapsGLESTest, AnOpenGLES3ContextAtLevelTwo)
{
    EXPECT_EQ(2, Probe(kGLESContextLevelES30));
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(2, caps.gles.glLevel);
    EXPECT_EQ(32, caps.maxTexUnits);
    EXPECT_EQ(15, caps.gles.maxVertexAttributes);
    EXPECT_EQ(64, caps.gles.maxUniformBufferBindings);
    EXPECT_EQ(8, caps.maxMRTs);
    EXPECT_EQ(0x10u, caps.shaderCaps & 0x10u);
    EXPECT_EQ(0x200000u, caps.shaderCaps & 0x200000u);
    EXPECT_EQ(0u, caps.shaderCaps & 0x4000u);
    EXPECT_TRUE(caps.gles.hasBlitFramebuffer);
    EXPECT_TRUE(caps.gles.hasInvalidateFramebuffer);
    EXPECT_TRUE(caps.gles.hasDebugLabel);
    EXPECT_FALSE(caps.gles.hasDebugOutput);
    EXPECT_FALSE(caps.gles.hasDrawIndirect);
    // At level 2 the probe lists exactly one supported program, and it is 4.
    EXPECT_EQ(std::vector<int>{ 4 }, Programs());
    EXPECT_TRUE(caps.gles.isPowerVR);
    EXPECT_TRUE(caps.gles.isTileBasedGPU);
    EXPECT_TRUE(caps.usesOpenGLClipSpace);
    EXPECT_FALSE(caps.gles.needsProgramPointSize);
    EXPECT_EQ(2, caps.gles.bufferCopyMode);
    EXPECT_GE(caps.gles.maxAntiAliasing, 4);
    EXPECT_TRUE(caps.hasMultisampleRenderbuffers);
    EXPECT_FALSE(caps.hasMSAARenderToTexture);
    EXPECT_EQ(1, caps.gles.maxTransformFeedbackBuffers);
}

TEST_F(GraphicsCapsGLESTest, TheVersionStringAndTheReport)
{
    Probe(kGLESContextLevelES30);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const std::string version(caps.driverVersionText.c_str());
    // The search at 111 relies on this prefix: starting at index 10, just past "OpenGL ES ", it
    // finds the space after the version number, so driverVersion must be all the text after that
    // space.
    ASSERT_EQ(0u, version.find("OpenGL ES 3."));
    EXPECT_EQ(3, caps.gles.glesVersionFromString);
    EXPECT_EQ(version.substr(version.find(' ', 10) + 1), std::string(caps.driverVersion.c_str()));
    EXPECT_EQ(version, std::string(caps.graphicsDeviceVersion.c_str()));
    // The report must begin with these four lines in this order, with "GLES" giving the major
    // version parsed from the string.
    const std::string header = "Renderer: " + std::string(caps.deviceName.c_str()) + "\nVendor:   " + caps.vendorName.c_str()
        + "\nVersion:  " + version + "\nGLES:     3\n";
    EXPECT_EQ(0u, m_Report.find(header));
    EXPECT_NE(std::string::npos, m_Report.find("GL_EXT_debug_label"));
}

TEST_F(GraphicsCapsGLESTest, LevelFourAddsComputeIndirectDrawsAndPrograms)
{
    EXPECT_EQ(4, Probe(kGLESContextLevelES31AEP));
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(0x4000u, caps.shaderCaps & 0x4000u);
    EXPECT_TRUE(caps.gles.hasDrawIndirect);
    // Level 4 adds programs 3 and 2 after 4, in that order.
    EXPECT_EQ((std::vector<int>{ 4, 3, 2 }), Programs());
    EXPECT_GE(caps.maxRandomWriteTargets, 1);
    EXPECT_LE(caps.gles.maxComputeBufferInputsCompute, 24);
    EXPECT_LE(caps.gles.maxAtomicCounterBindings, 8);
    EXPECT_EQ(31u, caps.copyTextureSupport);
    EXPECT_TRUE(caps.gles.usesDefaultVertexArray);
    // RGBA8 may be written from compute at this level.
    EXPECT_EQ(14u, caps.formatUsageFlags[8]);
}

TEST_F(GraphicsCapsGLESTest, FormatUsageFollowsTheDriversCompressionExtensions)
{
    Probe(kGLESContextLevelES30);
    const uint32_t* usage = GetGraphicsCaps().formatUsageFlags;
    EXPECT_EQ(0u, usage[0]);
    EXPECT_EQ(10u, usage[8]);
    EXPECT_EQ(10u, usage[88]);
    EXPECT_EQ(10u, usage[89]);
    EXPECT_EQ(2u, usage[94]);    // S3TC
    // OpenGL ES drivers name BPTC by its EXT extension; only the ARB one counts.
    EXPECT_EQ(0u, usage[103]);
    EXPECT_EQ(0u, usage[108]);   // no PVRTC
    EXPECT_EQ(0u, usage[115]);   // no ATC
    EXPECT_EQ(2u, usage[118]);   // ETC2 is core in OpenGL ES 3
    EXPECT_EQ(2u, usage[128]);   // ASTC LDR
    EXPECT_EQ(8u, usage[143]);
    EXPECT_EQ(0u, usage[145]);
}

TEST_F(GraphicsCapsGLESTest, NoExtensionsLeavesOnlyLevelFeaturesButTheReportListsThemAll)
{
    // -no-extensions drops every extension-gated capability but keeps what the level itself
    // guarantees (ETC2, blit, eight render targets); the report still lists the driver's
    // extensions.
    const char* argv[] = { "player", "-no-extensions" };
    ParseCommandLineOptions(2, argv);
    Probe(kGLESContextLevelES30);
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_FALSE(caps.gles.hasDebugLabel);
    EXPECT_FALSE(caps.hasBlendAdvanced);
    EXPECT_EQ(1, caps.maxAnisoLevel);
    EXPECT_EQ(0u, caps.formatUsageFlags[128]);
    EXPECT_EQ(0u, caps.formatUsageFlags[94]);
    EXPECT_EQ(2u, caps.formatUsageFlags[118]);
    EXPECT_TRUE(caps.gles.hasBlitFramebuffer);
    EXPECT_EQ(8, caps.maxMRTs);
    EXPECT_NE(std::string::npos, m_Report.find("GL_EXT_debug_label"));
}

TEST_F(GraphicsCapsGLESTest, ClampedSkipsExtensionOnlyFeaturesButNotTheUngatedOnes)
{
    // -force-clamped drops extension-only features such as advanced blending and compressed
    // formats, while debug labels and framebuffer invalidation stay enabled.
    const char* argv[] = { "player", "-force-clamped" };
    ParseCommandLineOptions(2, argv);
    Probe(kGLESContextLevelES30);
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_TRUE(caps.gles.forceClamped);
    EXPECT_TRUE(caps.gles.hasDebugLabel);
    EXPECT_FALSE(caps.hasBlendAdvancedCoherent);
    EXPECT_FALSE(caps.hasBlendAdvanced);
    EXPECT_EQ(0u, caps.formatUsageFlags[94]);
    EXPECT_EQ(0u, caps.formatUsageFlags[128]);
    EXPECT_TRUE(caps.gles.hasInvalidateFramebuffer);
}
}
