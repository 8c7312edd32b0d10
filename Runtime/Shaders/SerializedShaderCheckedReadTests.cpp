/*
 * Tests that the checked reader, which follows a stored type tree, turns records written in an
 * older or sparser layout into current shader records. Each test declares a stored struct under
 * the target's type name and passes it to ReadShaderRecordChecked. That helper builds the struct's
 * type tree, writes its bytes and reads them into the target. Fields missing from the stored tree
 * keep the target's values. Fields that are present are read over them, even when their stored
 * value is empty.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/SerializedShaderTestSupport.h"

namespace
{
// A version-1 pass state: one blend state in the state itself.
struct CheckedReadStateVersion1
{
    // Declared under the state's type name, so the checked reader matches this tree to
    // SerializedShaderState.
    MIRUX_DECLARE_SERIALIZE(SerializedShaderState)
    core::string m_Name { "OLD" };
    SerializedShaderFloatValue srcBlend { 5.0f }, destBlend { 10.0f }, srcBlendAlpha { 1.0f }, destBlendAlpha { 0.0f };
    SerializedShaderFloatValue blendOp { 0.0f }, blendOpAlpha { 0.0f }, colMask { 15.0f };
    bool rtSeparateBlend = true;
    SerializedShaderFloatValue zTest { 4.0f };
    int32_t gpuProgramID = 77;
};

template<class TransferFunction>
void CheckedReadStateVersion1::Transfer(TransferFunction& transfer)
{
    // Version 1 makes the state's Transfer take its IsVersionSmallerOrEqual(1) branch. That branch
    // reads the top-level blend fields below into rtBlend[0].
    transfer.SetVersion(1);
    TRANSFER(m_Name);
    TRANSFER(srcBlend);
    TRANSFER(destBlend);
    TRANSFER(srcBlendAlpha);
    TRANSFER(destBlendAlpha);
    TRANSFER(blendOp);
    TRANSFER(blendOpAlpha);
    TRANSFER(colMask);
    // Stored as true so the test can show that the version-1 branch overrides it with false.
    TRANSFER(rtSeparateBlend);
    transfer.Align();
    TRANSFER(zTest);
    TRANSFER(gpuProgramID);
}

// A sub-program stored with its keyword list only.
struct CheckedReadSparseSubProgram
{
    MIRUX_DECLARE_SERIALIZE(SerializedSubProgram)
    dynamic_array<uint16_t> m_KeywordIndices { kMemShader };
};

template<class TransferFunction>
void CheckedReadSparseSubProgram::Transfer(TransferFunction& transfer)
{
    // Only the keyword list is stored. Every other sub-program field is absent from the tree and
    // keeps its default.
    transfer.SetVersion(2);
    TRANSFER(m_KeywordIndices);
}

TEST(SerializedShaderCheckedReadTest, VersionOneBlendFieldsMoveToTheFirstTarget)
{
    CheckedReadStateVersion1 stored;
    SerializedShaderState state;
    // Version-1 data has no per-target blend fields, so rtBlend[3] is never read and must still
    // hold 2.
    state.rtBlend[3].srcBlend.val = 2.0f;   // not in the stored data: kept
    ReadShaderRecordChecked(stored, state);
    EXPECT_EQ("OLD", state.m_Name);
    EXPECT_EQ(5.0f, state.rtBlend[0].srcBlend.val);
    EXPECT_EQ(10.0f, state.rtBlend[0].destBlend.val);
    EXPECT_EQ(-1, state.rtBlend[0].srcBlend.name.index);
    // The stored value was true, but the version-1 branch runs after rtSeparateBlend is read and
    // forces it to false.
    EXPECT_FALSE(state.rtSeparateBlend);
    EXPECT_EQ(2.0f, state.rtBlend[3].srcBlend.val);
    EXPECT_EQ(4.0f, state.zTest.val);
    EXPECT_EQ(77, state.gpuProgramID);
}

// The stored record has the current version, so the version-1 branch is skipped and every field
// reads straight across.
TEST(SerializedShaderCheckedReadTest, CurrentLayoutReadsAsTheStreamDoesAndIgnoresOldFields)
{
    SerializedShaderState stored;
    stored.rtSeparateBlend = true;
    stored.rtBlend[1].srcBlend.val = 3.0f;
    stored.stencilRef.name.Init("_StencilRef");
    stored.m_Tags.tags[GetShaderTagMap().Create("QUEUE")] = GetShaderTagMap().Create("Transparent");
    SerializedShaderState state;
    ReadShaderRecordChecked(stored, state);
    EXPECT_TRUE(state.rtSeparateBlend);
    EXPECT_EQ(3.0f, state.rtBlend[1].srcBlend.val);
    EXPECT_STREQ("_StencilRef", state.stencilRef.name.GetName());
    // Tags travel as names and are re-created in the registry on read, so the same names give back
    // the same ids.
    EXPECT_EQ(stored.m_Tags.tags, state.m_Tags.tags);
}

TEST(SerializedShaderCheckedReadTest, MissingSubProgramFieldsKeepTheirDefaults)
{
    CheckedReadSparseSubProgram stored;
    stored.m_KeywordIndices.push_back(4);
    SerializedSubProgram sub;
    ReadShaderRecordChecked(stored, sub);
    // 3, kNoBlobEntry and 0 are the target's own defaults, because the stored tree lacks these
    // fields.
    EXPECT_EQ(3, sub.m_ShaderHardwareTier);
    EXPECT_EQ(uint32_t(SerializedSubProgram::kNoBlobEntry), sub.m_BlobIndex);
    EXPECT_EQ(0, sub.m_ShaderRequirements);
    ASSERT_EQ(1u, sub.m_KeywordIndices.size());
    EXPECT_EQ(4, sub.m_KeywordIndices[0]);
}

TEST(SerializedShaderCheckedReadTest, PassesResolveNamesAfterACheckedRead)
{
    SerializedPass stored;
    stored.m_ProgramMask = 1u << 1;
    SerializedSubProgram sub;
    SerializedVectorParameter color;
    color.m_NameString = "_Color";
    sub.m_VectorParams.push_back(color);
    sub.m_GpuProgramType = -3;
    stored.m_Programs[1].m_SubPrograms.push_back(sub);
    SerializedPass pass;
    // Preset so the test can show that a tag field present but empty in the stored tree clears the
    // map instead of keeping it.
    pass.m_Tags.tags[5] = 6;
    ReadShaderRecordChecked(stored, pass);
    ASSERT_EQ(1u, pass.m_Programs[1].m_SubPrograms.size());
    EXPECT_EQ("_Color", pass.m_Programs[1].m_SubPrograms[0].m_VectorParams[0].m_NameString);
    EXPECT_EQ(-3, pass.m_Programs[1].m_SubPrograms[0].m_GpuProgramType);
    EXPECT_TRUE(pass.m_Tags.tags.empty());   // present in the stored data, and empty there
}
}
