#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "Runtime/Shaders/ShaderGlobals.h"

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
}
