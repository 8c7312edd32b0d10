/*
 * Checks the built-in parameter tables only through their public functions. A table of cases
 * drives name-to-index lookups across all four tables, covering primary names, aliases, array base
 * names and near-miss spellings. Index-to-name reads are then checked, including out-of-range
 * indices. Last, every primary name must look up back to its own index.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Shaders/BuiltinShaderParamNames.h"

namespace
{
class BuiltinShaderParamNamesTest : public ::testing::Test
{
protected:
    // Runs before each test. The header says a second Init does nothing, so every test after the
    // first reuses the same tables, and no test calls Cleanup.
    void SetUp() override { BuiltinShaderParamNames::Init(); }
};

TEST_F(BuiltinShaderParamNamesTest, LookupsFindPrimaryNamesAliasesAndArrays)
{
    enum Table { kVector, kMatrix, kTexture, kPerObject };
    struct Case
    {
        Table table;
        const char* name;
        bool found;
        int index;
        int arraySize;   // -1: not checked
    };
    // "mirux_WorldToShadow" is an array base: it finds index 6 with length 4, covering 6 to 9. So
    // "mirux_WorldToShadow2" is index 6 + 2 = 8, a plain entry of size 1. A trailing space, a
    // lower-case first letter and "" must all fail, since matching is exact and byte-wise.
    const Case cases[] = {
        { kMatrix, "mirux_WorldToShadow", true, 6, 4 },
        { kMatrix, "mirux_WorldToShadow2", true, 8, 1 },
        { kMatrix, "_World2Shadow2", true, 8, 1 },
        { kMatrix, "_LightMatrix0", true, 15, 1 },
        { kMatrix, "mirux_MatrixNonJitteredVP", true, 21, 1 },
        { kVector, "mirux_LightColor", true, 0, 8 },
        { kVector, "mirux_LightColor3", true, 3, 1 },
        { kVector, "glstate_light2_spotDirection", true, 18, -1 },
        { kVector, "mirux_CameraWorldClipPlanes", true, 87, 6 },
        { kVector, "_ProjectionParams", true, 38, 1 },
        { kVector, "_ProjectionParams ", false, 0, -1 },
        { kVector, "_projectionParams", false, 0, -1 },
        { kVector, "", false, 0, -1 },
        { kVector, "mirux_MotionVectorsParams", true, 113, 1 },
        { kTexture, "white", true, 0, -1 },
        { kTexture, "bump", true, 7, -1 },
        { kTexture, "mirux_ProbeVolumeSH", true, 22, -1 },
        { kPerObject, "_Object2World", true, 0, -1 },
        { kPerObject, "mirux_MatrixVP", true, 5, -1 },
    };
    for (const Case& c : cases)
    {
        // Preset to a value no lookup returns, so a failed lookup can be shown to leave the
        // out-parameter untouched.
        int index = -7;
        bool found = false;
        switch (c.table)
        {
            case kVector: found = FindBuiltinVectorParam(c.name, index); break;
            case kMatrix: found = FindBuiltinMatrixParam(c.name, index); break;
            case kTexture: found = FindBuiltinTextureParam(c.name, index); break;
            case kPerObject: found = FindBuiltinPerObjectMatrixParam(c.name, index); break;
        }
        EXPECT_EQ(c.found, found) << c.name;
        if (!c.found)
        {
            EXPECT_EQ(-7, index) << c.name;
            continue;
        }
        EXPECT_EQ(c.index, index) << c.name;
        if (c.arraySize >= 0)
        {
            // Only vector and matrix cases give a size, because only those two tables have
            // array-size getters.
            const int size = c.table == kVector ? GetBuiltinVectorParamArraySize(index) : GetBuiltinMatrixParamArraySize(index);
            EXPECT_EQ(c.arraySize, size) << c.name;
        }
    }
}

TEST_F(BuiltinShaderParamNamesTest, NamesByIndexArePrimaryAndBounded)
{
    EXPECT_STREQ("mirux_LightColor0", GetBuiltinVectorParamName(0));
    EXPECT_STREQ("mirux_MotionVectorsParams", GetBuiltinVectorParamName(113));
    // 114 equals kBuiltinVectorParamCount, the first index past the table; -1 is below it. Both
    // read as "<noninit>".
    EXPECT_STREQ("<noninit>", GetBuiltinVectorParamName(114));
    EXPECT_STREQ("<noninit>", GetBuiltinVectorParamName(-1));
    EXPECT_STREQ("mirux_WorldToShadow2", GetBuiltinMatrixParamName(8));
    EXPECT_STREQ("<noninit>", GetBuiltinMatrixParamName(22));
    EXPECT_STREQ("mirux_ProbeVolumeSH", GetBuiltinTextureParamName(22));
    EXPECT_STREQ("<noninit>", GetBuiltinTextureParamName(23));
    // Outside the table the array size is 0, not 1.
    EXPECT_EQ(0, GetBuiltinVectorParamArraySize(114));
}

// Round trip over every index. If two primary names had the same spelling, the lookup would return
// one index, and the check would fail for the other.
TEST_F(BuiltinShaderParamNamesTest, EveryPrimaryNameFindsItsOwnIndex)
{
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(GetBuiltinVectorParamName(i), index));
        EXPECT_EQ(i, index);
    }
    for (int i = 0; i < kBuiltinMatrixParamCount; ++i)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinMatrixParam(GetBuiltinMatrixParamName(i), index));
        EXPECT_EQ(i, index);
    }
    for (int i = 0; i < kBuiltinTextureParamCount; ++i)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinTextureParam(GetBuiltinTextureParamName(i), index));
        EXPECT_EQ(i, index);
    }
}
}
