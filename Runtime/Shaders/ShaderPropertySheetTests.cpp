#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

TEST(ShaderPropertySheetTest, KindsStayGroupedAsPropertiesAreAdded)
{
    ShaderPropertySheet sheet;
    const float v[4] = { 1, 2, 3, 4 };
    sheet.SetVector(Name("_Color"), v, 0);
    sheet.SetTextureById(Name("_MainTex"), 7, 2, 0);
    sheet.SetFloat(Name("_Color"), 0, 0.5f);   // same name, other kind
    sheet.SetFloat(Name("_Gloss"), 0, 0.25f);
    sheet.SetFloat(Name("_Gloss"), 0, 0.75f);  // replaced, not added

    EXPECT_EQ(4, sheet.GetPropertyCount());
    EXPECT_EQ(0, sheet.FindProperty(Name("_Color"), kShaderPropFloat));
    EXPECT_EQ(1, sheet.FindProperty(Name("_Gloss"), kShaderPropFloat));
    EXPECT_EQ(2, sheet.FindProperty(Name("_Color"), kShaderPropVector));
    EXPECT_EQ(3, sheet.FindProperty(Name("_MainTex"), kShaderPropTexture));
    EXPECT_EQ(-1, sheet.FindProperty(Name("_MainTex"), kShaderPropFloat));
    EXPECT_EQ(0.75f, sheet.GetFloatAt(1));
    EXPECT_EQ(0, std::memcmp(v, sheet.GetValueData() + sheet.GetValueOffsetAt(2), 16));
    const ShaderPropertyTexture& texture = sheet.GetTextureAt(3);
    EXPECT_EQ(7u, texture.textureID);
    EXPECT_EQ(1, texture.expectedDimension);
    EXPECT_EQ(-1, texture.defaultTextureName);
    EXPECT_TRUE(sheet.HasProperty(Name("_Gloss")));
}

TEST(ShaderPropertySheetTest, ArraysAreCappedWithTheirWarnings)
{
    ShaderPropertySheet sheet;
    LogCapture log;
    EXPECT_EQ(-1, sheet.SetArrayProperty(Name("_Arr"), kShaderPropFloat, nullptr, 0));
    EXPECT_EQ(0, sheet.GetPropertyCount());

    const int big = sheet.SetArrayProperty(Name("_Big"), kShaderPropVector, nullptr, 5000);
    EXPECT_EQ(1023, sheet.GetElementCountAt(big));
    std::vector<float> values(1023, 3.0f);
    sheet.SetArrayProperty(Name("_Small"), kShaderPropFloat, values.data(), 16);
    const int small = sheet.SetArrayProperty(Name("_Small"), kShaderPropFloat, values.data(), 1023);
    EXPECT_EQ(16, sheet.GetElementCountAt(small));

    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("Property (_Big) exceeds maximum allowed array size (5000). Cap to (1023).", entries[0].message);
    EXPECT_EQ("Property (_Small) exceeds previous array size (1023 vs 16). Cap to previous size.", entries[1].message);
    EXPECT_EQ(kLogTypeWarning, entries[1].type);
}

TEST(ShaderPropertySheetTest, FlattenedBlockReadsBackAsAView)
{
    ShaderPropertySheet empty;
    EXPECT_EQ(32u, empty.GetFlattenedSize());

    ShaderPropertySheet sheet;
    sheet.SetFloat(Name("_A"), 0, 1.5f);
    sheet.SetComputeBuffer(Name("_B"), 99, 0);
    std::vector<uint8_t> block(sheet.GetFlattenedSize());
    sheet.FlattenTo(block.data());

    ShaderPropertySheet view;
    ASSERT_TRUE(view.ViewFlattened(block.data(), block.size()));
    EXPECT_EQ(2, view.GetPropertyCount());
    EXPECT_EQ(1.5f, view.GetFloatAt(view.FindProperty(Name("_A"), kShaderPropFloat)));
    const int b = view.FindProperty(Name("_B"), kShaderPropBuffer);
    int32_t id;
    std::memcpy(&id, view.GetValueData() + view.GetValueOffsetAt(b), 4);
    EXPECT_EQ(99, id);
    // A block too short for its property count is refused.
    EXPECT_FALSE(view.ViewFlattened(block.data(), 40));
}
}
