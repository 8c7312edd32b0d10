/*
 * Checks the shader globals from outside: static property ids resolve to their names, the maximum
 * LOD is written only by the first InitGlobalMaximumLOD after a reset, the pipeline name starts
 * empty, and the device layer reaches keyword indices and global textures through the hooks the
 * module installs.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderCompilerExtPluginConfigure.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
TEST(ShaderGlobalsTest, StaticPropertyIdsResolveWhenTheNameTableStarts)
{
    const ShaderGlobalPropertyIds& ids = GetShaderGlobalPropertyIds();
    EXPECT_STREQ("_GrabTexture", ids.grabTexture.GetName());
    EXPECT_STREQ("MiruxDrawCallInfo", ids.drawCallInfo.GetName());
    FastPropertyName again;
    again.Init("MiruxStereoGlobals");
    EXPECT_EQ(again, ids.stereoGlobals);
}

TEST(ShaderGlobalsTest, MaximumLodIsWrittenOncePerInitialization)
{
    // The LOD is process-wide, so the test restores the previous value at the end.
    const int saved = GetGlobalMaximumLOD();
    ResetGlobalMaximumLODInitialization();
    InitGlobalMaximumLOD();
    EXPECT_EQ(INT_MAX, GetGlobalMaximumLOD());
    SetGlobalMaximumLOD(300);
    InitGlobalMaximumLOD();
    EXPECT_EQ(300, GetGlobalMaximumLOD());   // already initialised: kept
    ResetGlobalMaximumLODInitialization();
    EXPECT_EQ(300, GetGlobalMaximumLOD());   // the reset clears only the flag
    InitGlobalMaximumLOD();
    EXPECT_EQ(INT_MAX, GetGlobalMaximumLOD());
    SetGlobalMaximumLOD(saved);
}

TEST(ShaderGlobalsTest, RenderPipelineNameExistsFromStartEmpty)
{
    EXPECT_TRUE(GetGlobalRenderPipeline().empty());
}

TEST(ShaderGlobalsTest, TheDeviceLayerReachesKeywordsAndGlobalTexturesThroughItsHooks)
{
    MiruxShaderCompilerExtPluginConfigure configure;
    configure.ReserveKeyword("FOG_EXP");
    // The configure object turns the name into an index through the installed hook, and that
    // matches the index Create returns for the same name.
    EXPECT_TRUE(configure.IsKeywordReserved(GetShaderKeywordMap().Create("FOG_EXP")));

    GlobalShaderTextureSetter setter = GetGlobalShaderTextureSetter();
    ASSERT_NE(nullptr, setter);
    FastPropertyName input;
    input.Init("_GlobalsTestInput");
    setter(input, 9, 2);   // no graphics: nowhere to go, and no harm
    // Once the shared context exists, the same call lands in its property sheet.
    InitializeSharedPassContext();
    setter(input, 9, 2);
    const ShaderPropertySheet& globals = GetSharedPassContext().properties;
    const int index = globals.FindProperty(input, kShaderPropTexture);
    ASSERT_GE(index, 0);
    EXPECT_EQ(9u, globals.GetTextureAt(index).textureID);
    CleanupSharedPassContext();
}
}
