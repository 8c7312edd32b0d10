/*
 * Tests for shader stages and their variants. Most tests run on a GL ES test shell device that
 * SetUp installs before any stage is made. Each test builds serialized variants from one small
 * two-stage source, with a keyword set per variant, then checks how variants are made or refused
 * at creation and how a draw's keywords pick a variant. Other checks cover GPU programs made only
 * on first use, the lookup cache, the unsupported list, the attribute map, hashes, lookups from
 * several threads, and constant buffer kinds on a recording device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestShell.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/LogEntryOnce.h"

namespace
{
// The vertex part declares only _Offset and the fragment part only _Color. A reflected table with
// two value parameters therefore shows that both halves were read, while the serialized record
// names only _Color.
const char kStageTestProgram[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 _glesVertex;\n"
    "uniform highp vec4 _Offset;\n"
    "void main() { gl_Position = _glesVertex + _Offset; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform highp vec4 _Color;\n"
    "out highp vec4 fragColor;\n"
    "void main() { fragColor = _Color; }\n"
    "#endif\n";

// Every test variant uses program type 4 and lists one 4-wide vector, _Color, so the serialized
// parameter table always has exactly one entry.
SerializedSubProgram StageTestVariant(const char* keywords, const char* code = kStageTestProgram)
{
    SerializedSubProgram sub;
    sub.m_GpuProgramType = 4;
    sub.m_ProgramCode.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + std::strlen(code));
    KeywordStringToMask(keywords, sub.m_KeywordMask);
    SerializedVectorParameter color;
    color.m_NameString = "_Color";
    color.m_Dim = 4;
    sub.m_VectorParams.push_back(color);
    return sub;
}

// Uses the same text-to-mask conversion as StageTestVariant, so a lookup and a variant with the
// same text get identical masks.
ShaderKeywordMask StageTestKeywords(const char* text)
{
    ShaderKeywordMask mask;
    KeywordStringToMask(text, mask);
    return mask;
}

class ShaderProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = m_Shell.CreateDevice();
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
    }
    // Stages are released before the device is unset, the reverse of SetUp.
    void TearDown() override
    {
        for (ShaderProgram* stage : m_Stages)
            stage->Release();
        SetGfxDevice(nullptr);
    }

    // Every fixture stage uses slot 1 and GPU program ID 7, has no shader and shares m_UsedNames;
    // the fixture keeps each one until TearDown releases it.
    ShaderProgram* Stage(const SerializedProgram& program)
    {
        m_Stages.push_back(ShaderProgram::CreateForStage(program, 1, 7, &m_UsedNames, nullptr));
        return m_Stages.back();
    }

    GfxDeviceGLESTestShell m_Shell { 16, 16 };
    GfxDeviceGLES* m_Device = nullptr;
    std::vector<ShaderProgram*> m_Stages;
    dynamic_array<int32_t> m_UsedNames { kMemShader };
};

TEST_F(ShaderProgramTest, TheBestScoringVariantIsChosenAndOnlyTheFirstStartsWithAProgram)
{
    // These checks pin the shell's capabilities; the texture-limit test below relies on the same
    // 32 units.
    EXPECT_EQ(32, GetGraphicsCaps().maxTexUnits);
    EXPECT_EQ(9, GetShaderCompilerPlatform(GetShaderRenderer()));   // shaders unpack the GL ES 3 slice here
    SerializedProgram program;
    program.m_SubPrograms.push_back(StageTestVariant(""));
    program.m_SubPrograms.push_back(StageTestVariant("FOG_LINEAR"));
    program.m_SubPrograms.push_back(StageTestVariant("FOG_LINEAR _EMISSION"));
    ShaderProgram* stage = Stage(program);
    ASSERT_EQ(3, stage->GetVariantCount());
    // Right after creation only variant 0 has a GPU program; the loop checks that each variant
    // FindSubProgram returns has one by then.
    EXPECT_NE(nullptr, stage->GetVariant(0)->GetGpuProgram());
    EXPECT_EQ(nullptr, stage->GetVariant(1)->GetGpuProgram());
    EXPECT_EQ(nullptr, stage->GetVariant(2)->GetGpuProgram());

    // Empty keywords: variant 0 scores 0, variant 1 scores -16 and variant 2 scores -32, so
    // variant 0 wins. FOG_LINEAR _EMISSION: variant 2 shares both keywords and scores 2, beating 1
    // and 0.
    const struct
    {
        const char* keywords;
        int chosen;
    } cases[] = {
        { "", 0 },
        { "FOG_LINEAR", 1 },
        { "FOG_LINEAR SOFTPARTICLES_ON", 1 },   // {FOG_LINEAR, _EMISSION} scores 1 - 16
        { "FOG_LINEAR _EMISSION", 2 },
        { "_EMISSION", 0 },                     // 0 beats 1 - 16 and 1 - 16
    };
    for (const auto& c : cases)
    {
        // Status starts at -1, so the check for 0 shows that FindSubProgram wrote it.
        int status = -1;
        SubProgram* found = stage->FindSubProgram(StageTestKeywords(c.keywords), nullptr, status);
        EXPECT_EQ(stage->GetVariant(c.chosen), found) << c.keywords;
        EXPECT_EQ(0, status);
        ASSERT_NE(nullptr, found);
        EXPECT_NE(nullptr, found->GetGpuProgram()) << "made on first use";
        // Asking again with an equal mask must return the same pointer, this time from the cache.
        EXPECT_EQ(found, stage->FindSubProgram(StageTestKeywords(c.keywords), nullptr, status));   // cached
    }
    // The reflected table replaced the serialized one: both stages' uniforms.
    EXPECT_EQ(2u, stage->GetVariant(0)->GetParameters().GetValueParams().size());
}

// FOG_LINEAR picks variant 1 with score 1, but its code is broken. The first lookup still returns
// that variant, sets status 2, copies the keywords into failed and puts them on the unsupported
// list. The next lookup skips variant 1 and falls back to variant 0.
TEST_F(ShaderProgramTest, AVariantTheDeviceRejectsIsListedAndTheNextBestServes)
{
    SerializedProgram program;
    program.m_SubPrograms.push_back(StageTestVariant(""));
    program.m_SubPrograms.push_back(StageTestVariant("FOG_LINEAR", kShaderTestBrokenProgram));
    ShaderProgram* stage = Stage(program);
    ASSERT_EQ(2, stage->GetVariantCount());

    LogCapture log;
    const ShaderKeywordMask fog = StageTestKeywords("FOG_LINEAR");
    ShaderKeywordMask failed;
    int status = -1;
    EXPECT_EQ(stage->GetVariant(1), stage->FindSubProgram(fog, &failed, status));
    EXPECT_EQ(2, status);
    EXPECT_EQ(fog, failed);
    EXPECT_TRUE(stage->IsUnsupported(fog));

    EXPECT_EQ(stage->GetVariant(0), stage->FindSubProgram(fog, nullptr, status));
    EXPECT_EQ(0, status);

    dynamic_array<ShaderKeywordMask> unsupported(kMemShader);
    unsupported.push_back(fog);
    EXPECT_TRUE(stage->HasUnsupportedVariant(unsupported));
    // Removing with a list that names variant 1's keywords deletes that variant, which leaves no
    // listed variant.
    stage->RemoveUnsupportedVariants(unsupported);
    EXPECT_EQ(1, stage->GetVariantCount());
    EXPECT_FALSE(stage->HasUnsupportedVariant(unsupported));
}

TEST_F(ShaderProgramTest, VariantsTheDeviceCannotUseAreNotMade)
{
    // Two identical creations below yield a single log entry, so earlier messages are cleared
    // first to let that one entry be counted.
    ClearLoggedMessages();
    LogCapture log;
    SerializedSubProgram textures = StageTestVariant("");
    // 33 texture parameters at indexes 0 to 32, one more than the device's 32 units.
    for (int i = 0; i < 33; ++i)
    {
        SerializedTextureParameter t;
        t.m_NameString = "_Tex" + core::string(std::to_string(i).c_str());
        t.m_Index = i;
        t.m_Dim = 2;
        textures.m_TextureParams.push_back(t);
    }
    EXPECT_EQ(nullptr, CreateSubProgram(textures, &m_UsedNames, nullptr));
    EXPECT_EQ(nullptr, CreateSubProgram(textures, &m_UsedNames, nullptr));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Shader '<unknown shader>' uses 33 texture parameters, more than the 32 supported by the current graphics device.", log.Entries()[0].message);

    log.Clear();
    SerializedSubProgram unknown = StageTestVariant("");
    unknown.m_GpuProgramType = 99;
    EXPECT_EQ(nullptr, CreateSubProgram(unknown, &m_UsedNames, nullptr));
    EXPECT_TRUE(log.HasMessageContaining("Failed to create a shader variant in '<unknown shader>'. You probably have precompiled shader asset from an old Mirux version."));

    log.Clear();
    SerializedSubProgram metal = StageTestVariant("");
    metal.m_GpuProgramType = 23;   // Metal only: quietly skipped here
    EXPECT_EQ(nullptr, CreateSubProgram(metal, &m_UsedNames, nullptr));
    // This case and its two neighbours are refused without any log entry, unlike the unknown
    // program type above.
    SerializedSubProgram otherTier = StageTestVariant("");
    otherTier.m_ShaderHardwareTier = 0;
    EXPECT_EQ(nullptr, CreateSubProgram(otherTier, &m_UsedNames, nullptr));
    SerializedSubProgram needsMore = StageTestVariant("");
    needsMore.m_ShaderRequirements = 0x40000000;
    EXPECT_EQ(nullptr, CreateSubProgram(needsMore, &m_UsedNames, nullptr));
    EXPECT_TRUE(log.Entries().empty());

    // With no shader there is no blob, so creation logs a message but still builds the variant
    // from the serialized code; the caller owns and deletes it.
    SerializedSubProgram missingEntry = StageTestVariant("");
    missingEntry.m_BlobIndex = 3;
    SubProgram* fallback = CreateSubProgram(missingEntry, &m_UsedNames, nullptr);
    EXPECT_NE(nullptr, fallback);   // made from the record itself
    EXPECT_TRUE(log.HasMessageContaining("Failed to find expected binary shader data in '<unknown shader>'."));
    delete fallback;
}

TEST_F(ShaderProgramTest, ChannelsFeedTheAttributeMapWithinItsThirtyTwoSlots)
{
    SerializedSubProgram sub = StageTestVariant("");
    // Channel 3 with source 14 lands in slot 3 of the map as 2. Channel 5's source does not add an
    // entry, so slot 5 keeps 0xFF.
    sub.m_Channels.m_Channels.push_back(ShaderBindChannel{ 3, 14 });
    sub.m_Channels.m_Channels.push_back(ShaderBindChannel{ 40, 13 });   // outside the map: ignored
    sub.m_Channels.m_Channels.push_back(ShaderBindChannel{ 5, 30 });    // not an input slot
    SubProgram* variant = CreateSubProgram(sub, &m_UsedNames, nullptr);
    ASSERT_NE(nullptr, variant);
    EXPECT_EQ(2, variant->GetAttributeMap()[3]);
    EXPECT_EQ(0xFF, variant->GetAttributeMap()[5]);
    EXPECT_EQ(1u, variant->GetSourceChannelMask());   // source map 0 reads as 1
    delete variant;
}

TEST(ShaderProgramHashTest, KeywordAndValueHashesFollowTheirInputs)
{
    EXPECT_NE(HashShaderKeywordMask(StageTestKeywords("FOG_LINEAR")), HashShaderKeywordMask(StageTestKeywords("FOG_EXP")));
    // With no names the hash is 0. _Glossiness is set only on the global sheet, so a changed hash
    // after changing it shows that global values are read when the material lacks the name.
    ShaderPropertySheet material, global;
    FastPropertyName cutoff, gloss;
    cutoff.Init("_Cutoff");
    gloss.Init("_Glossiness");
    material.SetFloat(cutoff, 0, 0.5f);
    global.SetFloat(gloss, 0, 0.25f);
    dynamic_array<int32_t> names(kMemShader);
    EXPECT_EQ(0u, ComputePropertyValuesHash(names, &material, &global));
    names.push_back(cutoff.index);
    names.push_back(gloss.index);
    const uint32_t before = ComputePropertyValuesHash(names, &material, &global);
    global.SetFloat(gloss, 0, 0.75f);
    EXPECT_NE(before, ComputePropertyValuesHash(names, &material, &global));
}

// Expected answers are found on one thread first. An empty removal list then clears only the
// cache, so four threads race to fill it again.
TEST(ShaderProgramThreadsTest, JobsChoosingVariantsAtOnceAgreeAndFillOneCache)
{
    // No device: variants are made and chosen without GPU programs.
    SerializedProgram program;
    program.m_SubPrograms.push_back(StageTestVariant(""));
    program.m_SubPrograms.push_back(StageTestVariant("FOG_LINEAR"));
    program.m_SubPrograms.push_back(StageTestVariant("POINT SPOT"));
    dynamic_array<int32_t> names(kMemShader);
    ShaderProgram* stage = ShaderProgram::CreateForStage(program, 1, 1, &names, nullptr);
    ASSERT_EQ(3, stage->GetVariantCount());
    // POINT: variant 2 scores 1 - 16 = -15 and variant 1 scores -16, so variant 0 wins with 0.
    // SPOT FOG_LINEAR: variant 1 scores 1, variant 2 scores 1 - 16 and variant 0 scores 0, so
    // variant 1 wins.
    const char* const asked[] = { "", "FOG_LINEAR", "POINT SPOT", "POINT", "SPOT FOG_LINEAR", "DIRECTIONAL" };
    std::vector<ShaderKeywordMask> masks;
    for (const char* text : asked)
        masks.push_back(StageTestKeywords(text));
    std::vector<SubProgram*> expected;
    for (const ShaderKeywordMask& mask : masks)
    {
        int status = 0;
        expected.push_back(stage->FindSubProgram(mask, nullptr, status));
    }
    stage->RemoveUnsupportedVariants(dynamic_array<ShaderKeywordMask>(kMemShader));   // empties the cache only

    std::vector<std::thread> jobs;
    std::vector<int> mismatches(4, 0);
    for (int j = 0; j < 4; ++j)
        jobs.emplace_back([&, j] {
            for (int round = 0; round < 2000; ++round)
            {
                // (round + j) % 6 staggers the threads; for example, at round 0 thread 3 asks for
                // mask 3, POINT.
                const size_t k = size_t(round + j) % masks.size();
                int status = 0;
                // Each thread writes only its own mismatches element, so no counter is shared
                // between threads.
                mismatches[size_t(j)] += stage->FindSubProgram(masks[k], nullptr, status) != expected[k];
            }
        });
    for (std::thread& job : jobs)
        job.join();
    for (int m : mismatches)
        EXPECT_EQ(0, m);
    stage->Release();
}

// The kind each constant buffer gets from its name, its size and the device.
int StageTestBufferKind(const char* name, int size)
{
    // Program type 23 is the Metal type named in the creation test, so the variant can be made on
    // the recording device below. -1 stands for no variant, or for a count other than one constant
    // buffer.
    SerializedSubProgram sub = StageTestVariant("");
    sub.m_GpuProgramType = 23;
    SerializedConstantBuffer buffer;
    buffer.m_NameString = name;
    buffer.m_Size = size;
    sub.m_ConstantBuffers.push_back(buffer);
    SubProgram* variant = CreateSubProgram(sub, nullptr, nullptr);
    if (variant == nullptr)
        return -1;
    const int kind = variant->GetParameters().GetConstantBufferCount() == 1 ? variant->GetParameters().GetConstantBuffer(0).kind : -1;
    delete variant;
    return kind;
}

// The first four buffers get their kinds and log nothing. The stereo eye-index buffer at 32 bytes,
// twice the 16 the message expects, still gets kind 0 but logs one warning. The device is unset
// before the local one goes out of scope.
TEST(ShaderProgramBufferKindTest, OnlyMetalFillsTheStereoBuffersItselfAtTheirSizes)
{
    RecordingGfxDevice metal;
    metal.SetRenderer(16);
    SetGfxDevice(&metal);
    LogCapture log;
    EXPECT_EQ(2, StageTestBufferKind("MiruxStereoGlobals", 1088));
    EXPECT_EQ(2, StageTestBufferKind("MiruxDrawCallInfo", 16));
    EXPECT_EQ(1, StageTestBufferKind("MiruxInstancingProps", 64));
    EXPECT_EQ(0, StageTestBufferKind("MiruxPerDraw", 64));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(0, StageTestBufferKind("MiruxStereoEyeIndex", 32));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Expected size of MiruxStereoEyeIndex constant buffer is 16, but found 32 in shader '<unknown shader>'. Stereo rendering may not work.",
        log.Entries()[0].message);
    SetGfxDevice(nullptr);
}
}
