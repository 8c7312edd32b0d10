/*
 * Byte-level and round-trip tests for the shader records, written with StreamWriter and read with
 * StreamReader. They cover the sizes of empty records, negative values in signed fields, property
 * bindings on state values, and the order of tag maps. They also cover how a pass numbers its
 * names when writing and resolves them through its name table when reading. The last tests check
 * that a read record rewrites to identical bytes and that truncated or oversized streams never
 * yield more list entries than were stored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialize/StreamBytesTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/SerializedShaderTestSupport.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"

namespace
{
// Builds a property name registered from its text, as a state value's binding.
FastPropertyName SerializedTestName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

TEST(SerializedShaderTest, EmptyRecordsTakeTheirStoredSizes)
{
    SerializedShader shader;
    EXPECT_EQ(28u, WriteShaderRecord(shader).size());
    SerializedShaderState state;
    EXPECT_EQ(1744u, WriteShaderRecord(state).size());
    SerializedSubProgram sub;
    EXPECT_EQ(56u, WriteShaderRecord(sub).size());

    // Three keywords: 4 + 6 bytes, then 2 of padding before the tier byte.
    sub.m_KeywordIndices.push_back(1);
    sub.m_KeywordIndices.push_back(2);
    sub.m_KeywordIndices.push_back(3);
    dynamic_array<uint8_t> bytes = WriteShaderRecord(sub);
    // Three keywords add 8 bytes to the empty 56: six bytes of indices plus two of padding.
    EXPECT_EQ(64u, bytes.size());
    EXPECT_EQ(3, (StreamValueAt<int8_t>(bytes, 24)));   // tier 3 follows the padding
}

TEST(SerializedShaderTest, SubProgramBytesSignExtendAndRoundTrip)
{
    SerializedSubProgram sub;
    // -1 here and -128 below check that negative values in signed fields come back negative after
    // the round trip.
    sub.m_ShaderHardwareTier = -1;
    sub.m_GpuProgramType = 23;
    sub.m_BlobIndex = 7;
    ShaderBindChannel channel;
    channel.source = 3;
    channel.target = 14;
    sub.m_Channels.m_Channels.push_back(channel);
    sub.m_Channels.m_SourceMap = 9;
    SerializedVectorParameter vector;
    vector.m_NameIndex = 0;
    vector.m_Type = -128;
    vector.m_Dim = 4;
    sub.m_VectorParams.push_back(vector);
    SerializedConstantBuffer buffer;
    buffer.m_NameIndex = 1;
    buffer.m_Size = 20;
    buffer.m_VectorParams.push_back(vector);
    sub.m_ConstantBuffers.push_back(buffer);
    SerializedSamplerParameter sampler;
    sampler.sampler = 0x55;
    sampler.bindPoint = 2;
    sub.m_Samplers.push_back(sampler);
    sub.m_ShaderRequirements = 0x41;
    dynamic_array<uint8_t> bytes = WriteShaderRecord(sub);

    SerializedSubProgram read;
    EXPECT_EQ(bytes.size(), ReadShaderRecord(read, bytes));
    EXPECT_EQ(-1, read.m_ShaderHardwareTier);
    EXPECT_EQ(23, read.m_GpuProgramType);
    EXPECT_EQ(7u, read.m_BlobIndex);
    ASSERT_EQ(1u, read.m_Channels.m_Channels.size());
    EXPECT_EQ(14, read.m_Channels.m_Channels[0].target);
    EXPECT_EQ(9, read.m_Channels.m_SourceMap);
    ASSERT_EQ(1u, read.m_VectorParams.size());
    EXPECT_EQ(-128, read.m_VectorParams[0].m_Type);
    ASSERT_EQ(1u, read.m_ConstantBuffers.size());
    EXPECT_EQ(20, read.m_ConstantBuffers[0].m_Size);
    EXPECT_EQ(1u, read.m_ConstantBuffers[0].m_VectorParams.size());
    ASSERT_EQ(1u, read.m_Samplers.size());
    EXPECT_EQ(0x55u, read.m_Samplers[0].sampler);
    EXPECT_EQ(0x41, read.m_ShaderRequirements);

    // The read record is written again and must produce exactly the original bytes.
    std::vector<uint8_t> again(bytes.begin(), bytes.end());
    dynamic_array<uint8_t> rewritten = WriteShaderRecord(read);
    EXPECT_EQ(again, std::vector<uint8_t>(rewritten.begin(), rewritten.end()));
}

TEST(SerializedShaderTest, StateValuesKeepTheirPropertyBindings)
{
    SerializedShaderState state;
    state.m_Name = "FORWARD";
    state.rtBlend[0].srcBlend.val = 5;
    state.rtBlend[0].srcBlend.name = SerializedTestName("_SrcBlend");
    state.zWrite.name = SerializedTestName("");   // bound to the empty name, not constant
    state.gpuProgramID = 12;
    state.lighting = true;
    state.m_Tags.tags[GetShaderTagMap().Create("LIGHTMODE")] = GetShaderTagMap().Create("ForwardBase");
    dynamic_array<uint8_t> bytes = WriteShaderRecord(state);

    SerializedShaderState read;
    EXPECT_EQ(bytes.size(), ReadShaderRecord(read, bytes));
    EXPECT_EQ("FORWARD", read.m_Name);
    EXPECT_EQ(5.0f, read.rtBlend[0].srcBlend.val);
    EXPECT_STREQ("_SrcBlend", read.rtBlend[0].srcBlend.name.GetName());
    // A value bound to the empty name reads back with index 0, not -1, so it stays bound instead
    // of becoming a constant.
    EXPECT_EQ(0, read.zWrite.name.index);
    // A value that was never bound stays a constant, with index -1.
    EXPECT_EQ(-1, read.zTest.name.index);
    // The last render target keeps the default colour mask of 15, although only target 0 was
    // changed.
    EXPECT_EQ(15.0f, read.rtBlend[7].colMask.val);
    EXPECT_EQ(12, read.gpuProgramID);
    EXPECT_TRUE(read.lighting);
    ASSERT_EQ(1u, read.m_Tags.tags.size());
    // Tags re-created by name on read match the global light-mode tag ids that the registry
    // already holds for these names.
    EXPECT_EQ(g_ShaderTags.lightModes[kShaderLightModeForwardBase], read.m_Tags.tags[g_ShaderTags.lightMode]);
}

TEST(SerializedShaderTest, TagMapsAreWrittenInKeyNameOrder)
{
    SerializedTagMap map;
    ShaderTagMap& tags = GetShaderTagMap();
    map.tags[tags.Create("RenderType")] = tags.Create("Opaque");
    map.tags[tags.Create("QUEUE")] = tags.Create("Geometry");
    map.tags[tags.Create("LIGHTMODE")] = tags.Create("Always");
    map.tags[tags.Create("lowercasekey")] = tags.Create("x");
    dynamic_array<uint8_t> bytes = WriteShaderRecord(map);
    const std::string text(bytes.begin(), bytes.end());
    // Keys are compared as unsigned bytes. Capitals sort before lowercase, "QUEUE" precedes
    // "RenderType" since 'Q' < 'R', and "lowercasekey" comes last.
    const size_t lightMode = text.find("LIGHTMODE"), queue = text.find("QUEUE"), renderType = text.find("RenderType"), lower = text.find("lowercasekey");
    EXPECT_LT(lightMode, queue);
    EXPECT_LT(queue, renderType);
    EXPECT_LT(renderType, lower);
}

// A pass with one vertex program, written and read back through its name table.
SerializedPass& SerializedTestPassWithOneVariant(SerializedPass& pass)
{
    // Only mask bit 1 is set, so only m_Programs[1] takes part in name collection and resolution.
    pass.m_ProgramMask = 1u << 1;
    SerializedSubProgram sub;
    SerializedVectorParameter cutoff, color;
    cutoff.m_NameString = "_Cutoff";
    color.m_NameString = "_Color";
    sub.m_VectorParams.push_back(cutoff);
    sub.m_VectorParams.push_back(color);
    SerializedMatrixParameter matrix;
    // The matrix reuses "_Cutoff", so it must receive the same index as the first vector.
    matrix.m_NameString = "_Cutoff";
    sub.m_MatrixParams.push_back(matrix);
    SerializedTextureParameter texture;
    texture.m_NameString = "_MainTex";
    sub.m_TextureParams.push_back(texture);
    // Bits are enabled out of order to show that indices follow bit order, not the order of the
    // calls.
    sub.m_KeywordMask.Enable(7);
    sub.m_KeywordMask.Enable(3);
    pass.m_Programs[1].m_SubPrograms.push_back(sub);
    return pass;
}

TEST(SerializedShaderTest, WritingRenumbersNamesDenselyInOrderOfUse)
{
    SerializedPass pass;
    SerializedTestPassWithOneVariant(pass);
    // Numbers are given in order of first use: _Cutoff 0, _Color 1, _MainTex 2, then the keywords
    // POINT 3 and SHADOWS_CUBE 4.
    pass.CollectNameIndices();
    const SerializedSubProgram& sub = pass.m_Programs[1].m_SubPrograms[0];
    EXPECT_EQ(0, pass.m_NameIndices["_Cutoff"]);
    EXPECT_EQ(1, pass.m_NameIndices["_Color"]);
    EXPECT_EQ(2, pass.m_NameIndices["_MainTex"]);
    EXPECT_EQ(0, sub.m_MatrixParams[0].m_NameIndex);
    ASSERT_EQ(2u, sub.m_KeywordIndices.size());
    // Bit 3 (POINT) before bit 7 (SHADOWS_CUBE).
    EXPECT_EQ(3, sub.m_KeywordIndices[0]);
    EXPECT_EQ(4, sub.m_KeywordIndices[1]);
    EXPECT_EQ(3, pass.m_NameIndices["POINT"]);

    dynamic_array<uint8_t> bytes = WriteShaderRecord(pass);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_LT(text.find("_Color"), text.find("_Cutoff"));   // the map goes in name order

    SerializedPass read;
    EXPECT_EQ(bytes.size(), ReadShaderRecord(read, bytes));
    const SerializedSubProgram& back = read.m_Programs[1].m_SubPrograms[0];
    EXPECT_EQ("_Cutoff", back.m_VectorParams[0].m_NameString);
    EXPECT_EQ("_Color", back.m_VectorParams[1].m_NameString);
    EXPECT_EQ("_MainTex", back.m_TextureParams[0].m_NameString);
    // The keyword mask is rebuilt from the written indices and must equal the one that produced
    // them.
    EXPECT_EQ(sub.m_KeywordMask, back.m_KeywordMask);
}

TEST(SerializedShaderTest, ReadingResolvesIndicesThroughTheNameTable)
{
    SerializedPass pass;
    pass.m_NameIndices["_Color"] = 3;
    pass.m_NameIndices["_Cutoff"] = 3;   // shares an index: the first in name order wins
    pass.m_NameIndices["_MainTex"] = 1;
    pass.m_NameIndices["SerializedTestKeyword"] = 2;
    // Only mask bit 2 is set, so m_Programs[3] is left unresolved.
    pass.m_ProgramMask = 1u << 2;
    SerializedSubProgram sub;
    SerializedVectorParameter vector;
    vector.m_NameIndex = 3;
    sub.m_VectorParams.push_back(vector);
    SerializedTextureParameter texture;
    texture.m_NameIndex = 1;
    sub.m_TextureParams.push_back(texture);
    SerializedBufferBinding unknown;
    // Index 9 is not in the table, so the parameter keeps its existing string.
    unknown.m_NameIndex = 9;
    unknown.m_NameString = "kept";
    sub.m_BufferParams.push_back(unknown);
    sub.m_KeywordIndices.push_back(2);
    sub.m_KeywordIndices.push_back(40);   // names nothing: skipped
    pass.m_Programs[2].m_SubPrograms.push_back(sub);
    pass.m_Programs[3].m_SubPrograms.push_back(sub);   // its mask bit is clear

    pass.ResolveNameIndices();
    const SerializedSubProgram& fragment = pass.m_Programs[2].m_SubPrograms[0];
    EXPECT_EQ("_Color", fragment.m_VectorParams[0].m_NameString);
    EXPECT_EQ("_MainTex", fragment.m_TextureParams[0].m_NameString);
    EXPECT_EQ("kept", fragment.m_BufferParams[0].m_NameString);
    // Exactly one keyword is set: index 2 resolves, and index 40 is skipped.
    EXPECT_EQ(1, fragment.m_KeywordMask.Count());
    EXPECT_TRUE(fragment.m_KeywordMask.IsEnabled(GetShaderKeywordMap().Create("SerializedTestKeyword")));
    EXPECT_EQ("", pass.m_Programs[3].m_SubPrograms[0].m_VectorParams[0].m_NameString);
}

TEST(SerializedShaderTest, ShaderFormRoundTripsItsProperties)
{
    SerializedShader shader;
    shader.m_Name = "Custom/Glow";
    shader.m_FallbackName = "Diffuse";
    SerializedProperty property;
    property.m_Name = "_MainTex";
    property.m_Type = 4;
    property.m_DefTexture.m_DefaultName = "white";
    property.m_DefTexture.m_TexDim = 2;
    property.m_Attributes.push_back(core::string("NoScaleOffset"));
    shader.m_PropInfo.m_Props.push_back(property);
    SerializedSubShader subShader;
    subShader.m_LOD = 200;
    subShader.m_Passes.resize(1);
    subShader.m_Passes[0].m_Type = SerializedPass::kTypeGrab;
    subShader.m_Passes[0].m_TextureName = "_BackgroundTexture";
    shader.m_SubShaders.push_back(subShader);
    SerializedShaderDependency dependency;
    dependency.from = "BaseMapShader";
    dependency.to = "Hidden/Base";
    shader.m_Dependencies.push_back(dependency);
    shader.m_DisableNoSubshadersMessage = true;
    dynamic_array<uint8_t> bytes = WriteShaderRecord(shader);

    SerializedShader read;
    EXPECT_EQ(bytes.size(), ReadShaderRecord(read, bytes));
    EXPECT_EQ("Custom/Glow", read.m_Name);
    EXPECT_EQ("Diffuse", read.m_FallbackName);
    ASSERT_EQ(1u, read.m_PropInfo.m_Props.size());
    EXPECT_EQ("white", read.m_PropInfo.m_Props[0].m_DefTexture.m_DefaultName);
    EXPECT_EQ("NoScaleOffset", read.m_PropInfo.m_Props[0].m_Attributes[0]);
    ASSERT_EQ(1u, read.m_SubShaders.size());
    EXPECT_EQ(200, read.m_SubShaders[0].m_LOD);
    EXPECT_EQ("_BackgroundTexture", read.m_SubShaders[0].m_Passes[0].m_TextureName);
    EXPECT_EQ("Hidden/Base", read.m_Dependencies[0].to);
    EXPECT_TRUE(read.m_DisableNoSubshadersMessage);
}

TEST(SerializedShaderTest, TruncatedStreamsKeepListsInBounds)
{
    SerializedShader shader;
    shader.m_SubShaders.resize(2);
    shader.m_SubShaders[0].m_Passes.resize(1);
    dynamic_array<uint8_t> bytes = WriteShaderRecord(shader);
    // A count far larger than the bytes behind it.
    SetStreamValueAt<int32_t>(bytes, 4, 0x7FFFFFF0);
    SerializedShader read;
    ReadShaderRecord(read, bytes);
    // With a list count far larger than the bytes that follow, the reader yields an empty list
    // instead of reading past the end.
    EXPECT_TRUE(read.m_SubShaders.empty());

    // Every seventh length from 0 upward is tried. No cut may produce more sub-shaders than the
    // two that were written.
    for (size_t length = 0; length < bytes.size(); length += 7)
    {
        dynamic_array<uint8_t> cut(kMemSerialization);
        cut.assign(bytes.begin(), bytes.begin() + length);
        SerializedShader partial;
        ReadShaderRecord(partial, cut);
        EXPECT_LE(partial.m_SubShaders.size(), 2u);
    }
}
}
