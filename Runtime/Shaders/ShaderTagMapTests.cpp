/*
 * Checks the shader tag map in two ways. The global map, built at start-up, must give the engine's
 * strings fixed ids in any letter case and keep their first spelling. A fresh map must register
 * the same built-ins and number new strings after them.
 */
#include <gtest/gtest.h>

#include "Runtime/Shaders/ShaderTagMap.h"

namespace
{
// Ids 1 to 17 are the engine strings. The light-mode values whose strings already exist (Vertex,
// VertexLM, VertexLMRGBM, ShadowCaster, ShadowCollector) reuse those ids. The other nine modes get
// ids 18 to 26, so ForwardBase is 19 and MotionVectors is 25.
TEST(ShaderTagMapTest, BuiltinStringsHoldTheirIdsCaseInsensitively)
{
    const struct
    {
        const char* text;
        ShaderTag id;
    } cases[] = {
        { "LIGHTMODE", 1 }, { "lightmode", 1 }, { "LightMode", 1 },
        { "VERTEX", 4 }, { "SHADOWCASTER", 2 }, { "RenderPipeline", 17 },
        { "ALWAYS", 18 }, { "ForwardBase", 19 }, { "NEVEREXECUTED", 26 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.id, GetShaderTagMap().Create(c.text)) << c.text;

    EXPECT_EQ("LIGHTMODE", GetShaderTagMap().GetTagName(1));
    // Looking up "VERTEX" above found id 4 without changing the name stored for it.
    EXPECT_EQ("Vertex", GetShaderTagMap().GetTagName(4));   // the first spelling stays
    EXPECT_EQ(1, g_ShaderTags.lightMode);
    EXPECT_EQ(14, g_ShaderTags.renderType);
    EXPECT_EQ(4, g_ShaderTags.lightModes[kShaderLightModeVertex]);
    EXPECT_EQ(25, g_ShaderTags.lightModes[kShaderLightModeMotionVectors]);
}

// The count is 27: "<invalid>" at 0, plus 17 engine strings, plus 9 new light-mode strings. ""
// returns 0 without adding an entry, so the two new words bring the count to 29, and id 29 still
// has no string.
TEST(ShaderTagMapTest, AFreshMapNumbersFromTwentySevenAndKnowsNoTag)
{
    ShaderTagMap tags;
    BuiltinShaderTags ids = {};
    tags.RegisterBuiltinTags(ids);
    EXPECT_EQ(size_t(27), tags.GetCount());
    EXPECT_EQ(27, tags.Create("Opaque"));
    EXPECT_EQ(27, tags.Create("OPAQUE"));
    EXPECT_EQ(28, tags.Create("Transparent"));

    EXPECT_EQ(0, tags.Create(""));
    EXPECT_EQ(size_t(29), tags.GetCount());
    EXPECT_EQ("", tags.GetTagName(0));
    EXPECT_EQ("<unknown tag>", tags.GetTagName(29));

    // Only A-Z fold: other letters compare exactly.
    EXPECT_NE(tags.Create("\xC3\x84rger"), tags.Create("\xC3\xA4rger"));
}
}
