/*
 * Exercises the path from parameter lists to the flat words a device reads back. Each test adds
 * value, texture, buffer and sampler parameters to a GpuProgramParameters, calls Finalize, then
 * has PrepareGpuProgramParameters or WriteSharedShaderProperties fill a byte buffer from one or
 * two property sheets, and walks the result word by word. The fixture installs global defaults
 * (built-in matrices, a 2-D default texture, a null buffer) that the writers fall back on, and
 * resets them to a default-constructed set after each test. Patch lists record, by buffer offset,
 * where values from the second sheet, missing values and defaults were written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Builds the same FastPropertyName the sheets and parameter lists use, so tests can compare
// against its index.
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Reads a parameter buffer word by word.
class Reader
{
public:
    explicit Reader(const dynamic_array<uint8_t>& buffer) : m_Buffer(buffer) {}
    // An overrun is reported as a test failure, but the copy is skipped and 0 returned, so a short
    // buffer is never read past its end; m_At still advances, so a later AtEnd check fails as
    // well.
    uint32_t Word()
    {
        uint32_t word = 0;
        EXPECT_LE(m_At + 4, m_Buffer.size());
        if (m_At + 4 <= m_Buffer.size())
            std::memcpy(&word, m_Buffer.data() + m_At, 4);
        m_At += 4;
        return word;
    }
    // Reinterprets the next word's bits as a float through memcpy, not through a value conversion.
    float Float()
    {
        const uint32_t word = Word();
        float value;
        std::memcpy(&value, &word, 4);
        return value;
    }
    size_t Position() const { return m_At; }
    // True only when every byte has been consumed, so trailing words that a test did not expect
    // make it fail.
    bool AtEnd() const { return m_At == m_Buffer.size(); }

private:
    const dynamic_array<uint8_t>& m_Buffer;
    size_t m_At = 0;
};

class GpuProgramParametersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Element 12 is set to 7 so the matrix differs from an identity, and the memcmp further
        // down proves that the fixture's built-in value was the one written.
        m_Builtins.matrices[kBuiltinMatrixViewProj].SetIdentity();
        m_Builtins.matrices[kBuiltinMatrixViewProj].GetPtr()[12] = 7.0f;
        GpuProgramParameterDefaults defaults;
        defaults.builtins = &m_Builtins;
        // Slot 2 serves dimension-2 textures in these tests; 900 and 55 show up in the buffers
        // whenever no sheet supplies a texture or a buffer.
        defaults.defaultTextures[2] = 900;
        defaults.nullBuffer = 55;
        SetGpuProgramParameterDefaults(defaults);
    }
    // Restores a default-constructed set so the pointer to this fixture's m_Builtins does not
    // outlive the test.
    void TearDown() override { SetGpuProgramParameterDefaults(GpuProgramParameterDefaults()); }

    BuiltinShaderParamValues m_Builtins;
    GpuProgramParameters m_Params;
    ShaderPropertySheet m_First{ kMemShader };
    ShaderPropertySheet m_Second{ kMemShader };
    dynamic_array<uint8_t> m_Buffer{ kMemGfxDevice };
};

TEST_F(GpuProgramParametersTest, FinalizeSortsByClassAndEstimatesAnUpperBound)
{
    // Parameters are added as matrix, vector, float (the vector _F has dimension 1). Finalize must
    // reorder them to float, vector, matrix, as the three name checks confirm, and the texture
    // never enters the value list.
    m_Params.AddMatrixParam("_M", 0, 2, 0, 4, 4, -1, 1, nullptr);
    m_Params.AddVectorParam("_V", 1, 0, 0, 4, -1, nullptr);
    m_Params.AddVectorParam("_F", 2, 3, 0, 1, -1, nullptr);
    m_Params.AddTextureParam("_T", 0, -1, 2, nullptr);
    m_Params.Finalize();
    ASSERT_EQ(3u, m_Params.GetValueParams().size());
    EXPECT_EQ(Name("_F").index, m_Params.GetValueParams()[0].name);
    EXPECT_EQ(Name("_V").index, m_Params.GetValueParams()[1].name);
    EXPECT_EQ(Name("_M").index, m_Params.GetValueParams()[2].name);
    EXPECT_EQ(1, m_Params.GetFloatCount());
    EXPECT_EQ(1, m_Params.GetVectorCount());
    EXPECT_EQ(1, m_Params.GetMatrixCount());
    // 4 + (12 + 4) + (16 + 4) + (128 + 4), one texture, 12.
    EXPECT_EQ(172 + 12 + 12, m_Params.GetBufferSizeEstimate());

    // The estimate must be an upper bound: the real buffer, written here with nothing set in the
    // sheet, must not exceed it.
    PrepareGpuProgramParameters(m_Params, &m_First, nullptr, m_Buffer, 0, nullptr, nullptr);
    EXPECT_LE(m_Buffer.size(), size_t(m_Params.GetBufferSizeEstimate()));
}

TEST_F(GpuProgramParametersTest, ValuesAreCopiedPaddedAndPatched)
{
    // _Gloss has array size 0, which is written with a count of 1. _Colors asks for 8 vectors
    // while the second sheet holds only 3. _Nowhere is in neither sheet.
    m_Params.AddVectorParam("_Gloss", 0, 0, 0, 1, -1, nullptr);
    m_Params.AddVectorParam("_Colors", 1, 8, 0, 4, -1, nullptr);
    m_Params.AddVectorParam("_Nowhere", 2, 0, 0, 4, -1, nullptr);
    m_Params.Finalize();
    m_First.SetFloat(Name("_Gloss"), 0, 0.25f);
    float colors[12];
    for (int i = 0; i < 12; ++i)
        colors[i] = float(i + 1);
    m_Second.SetArrayProperty(Name("_Colors"), kShaderPropVector, colors, 3);

    m_Buffer.push_back(0xAB);   // what the caller already holds is kept
    GpuProgramPatchLists patches;
    uint8_t usedDefault = 9;
    // Offset 1000 is added to every patch record's bufferOffset. usedDefault starts at 9 to show
    // that the call overwrites it.
    PrepareGpuProgramParameters(m_Params, &m_First, &m_Second, m_Buffer, 1000, &patches, &usedDefault);
    EXPECT_EQ(0xAB, m_Buffer[0]);
    m_Buffer.erase(m_Buffer.begin());

    Reader r(m_Buffer);
    // Each value block starts with a header word: the element count in the high 16 bits and a
    // per-parameter number in the low bits (0, 1 and 2 for the three params here).
    EXPECT_EQ((1u << 16) | 0u, r.Word());
    EXPECT_EQ(0.25f, r.Float());
    // _Colors and _Nowhere are both vectors; their order is the sort's (stable).
    EXPECT_EQ((8u << 16) | 1u, r.Word());
    const size_t colorsAt = r.Position();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(float(i + 1), r.Float());
    // The sheet held 3 vectors (12 floats) of the 8 requested, so the remaining 5 vectors, 20
    // floats, are zero-filled.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(0.0f, r.Float());
    EXPECT_EQ((1u << 16) | 2u, r.Word());
    const size_t missingAt = r.Position();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0.0f, r.Float());
    // After the value blocks come the 0xFFFF end mark, a zero texture count, the 0xFFFFFFFF mark
    // and a final zero word, the same tail the empty-sheet test checks.
    EXPECT_EQ(0xFFFFu, r.Word());
    EXPECT_EQ(0u, r.Word());
    EXPECT_EQ(0xFFFFFFFFu, r.Word());
    EXPECT_EQ(0u, r.Word());
    EXPECT_TRUE(r.AtEnd());

    // The first sheet's value needs no refreshing; the others do.
    EXPECT_TRUE(patches.lists[kPatchFloats].empty());
    // _Colors is patched because it came from the second sheet, and _Nowhere because no sheet had
    // it; sourceOffset -1 marks the latter.
    ASSERT_EQ(2u, patches.lists[kPatchVectors].size());
    const GpuProgramPatchRecord& fromSecond = patches.lists[kPatchVectors][0];
    EXPECT_EQ(1000u + colorsAt, fromSecond.bufferOffset);
    EXPECT_EQ(Name("_Colors").index, fromSecond.name);
    EXPECT_EQ(3, fromSecond.availableCount);
    EXPECT_EQ(8, fromSecond.elementCount);
    const GpuProgramPatchRecord& missing = patches.lists[kPatchVectors][1];
    EXPECT_EQ(1000u + missingAt, missing.bufferOffset);
    EXPECT_EQ(-1, missing.sourceOffset);
    // The vector total counts elements, not records: 8 for _Colors plus 1 for _Nowhere gives 9.
    EXPECT_EQ(9u, patches.totals[kPatchVectors]);
    // A missing value param is zero-filled without counting as a used default.
    EXPECT_EQ(0, usedDefault);
}

TEST_F(GpuProgramParametersTest, BuiltinMatricesSetBindingsAndOnlySomeBecomeParameters)
{
    // 160 is the buffer size. The matrix binding key below packs the buffer name's index into the
    // low 16 bits and this size into the high 16 bits.
    const int cb = m_Params.AddConstantBuffer("MiruxPerDraw", 160, 0, kConstantBufferOrdinary);
    // ObjectToWorld inside the buffer becomes a built-in binding and leaves the buffer's value
    // list empty.
    m_Params.AddMatrixParam("mirux_ObjectToWorld", 0, 0, 0, 4, 4, cb, 3, nullptr);
    // Outside any buffer, the VP matrix gets a binding with flag 0 and key 0, and it also stays an
    // ordinary value parameter.
    m_Params.AddMatrixParam("mirux_MatrixVP", 64, 0, 0, 4, 4, -1, 1, nullptr);
    m_Params.Finalize();

    const BuiltinMatrixParamBinding& objectToWorld = m_Params.GetBuiltinMatrixBinding(kBuiltinBindingObjectToWorld);
    EXPECT_EQ(0, objectToWorld.index);
    EXPECT_EQ(1, objectToWorld.flag);
    EXPECT_EQ(int32_t((uint32_t(Name("MiruxPerDraw").index) & 0xFFFFu) | (160u << 16)), objectToWorld.constantBufferKey);
    EXPECT_TRUE(m_Params.GetConstantBuffer(cb).valueParams.empty());

    const BuiltinMatrixParamBinding& viewProj = m_Params.GetBuiltinMatrixBinding(kBuiltinBindingMatrixVP);
    EXPECT_EQ(64, viewProj.index);
    EXPECT_EQ(0, viewProj.flag);
    EXPECT_EQ(0, viewProj.constantBufferKey);
    ASSERT_EQ(1u, m_Params.GetValueParams().size());
    // Built-ins that the program never declared keep index -1.
    EXPECT_EQ(-1, m_Params.GetBuiltinMatrixBinding(kBuiltinBindingMatrixV).index);

    // The built-in value reaches the buffer, with a patch of kind built-in.
    GpuProgramPatchLists patches;
    PrepareGpuProgramParameters(m_Params, &m_First, &m_Second, m_Buffer, 0, &patches, nullptr);
    Reader r(m_Buffer);
    EXPECT_EQ(1u << 16, r.Word());
    float matrix[16];
    for (float& f : matrix)
        f = r.Float();
    EXPECT_EQ(0, std::memcmp(matrix, m_Builtins.matrices[kBuiltinMatrixViewProj].GetPtr(), 64));
    ASSERT_EQ(1u, patches.lists[kPatchMatrices].size());
    // For built-in patches, sourceOffset holds the built-in matrix slot rather than a sheet
    // offset.
    EXPECT_EQ(kBuiltinMatrixViewProj, patches.lists[kPatchMatrices][0].sourceOffset);
}

TEST_F(GpuProgramParametersTest, InstancingBuffersAreLeftToTheSharedWriter)
{
    // The kind depends on name and size together: DrawCallInfo is device-filled only at size 16,
    // and the shortened instancing name is ordinary.
    EXPECT_EQ(kConstantBufferInstancing, GetConstantBufferKind("MiruxInstancing_PerDraw0", 64));
    EXPECT_EQ(kConstantBufferDeviceFilled, GetConstantBufferKind("MiruxDrawCallInfo", 16));
    EXPECT_EQ(kConstantBufferOrdinary, GetConstantBufferKind("MiruxDrawCallInfo", 32));
    EXPECT_EQ(kConstantBufferOrdinary, GetConstantBufferKind("MiruxInstancin", 64));

    const int instancing = m_Params.AddConstantBuffer("MiruxInstancing_PerDraw0", 64, 1, kConstantBufferInstancing);
    m_Params.AddVectorParam("_Tint", 0, 0, 0, 4, instancing, nullptr);
    m_Params.AddConstantBuffer("MiruxDrawCallInfo", 16, 2, kConstantBufferDeviceFilled);
    m_Params.Finalize();
    const float tint[4] = { 1, 2, 3, 4 };
    m_First.SetVector(Name("_Tint"), tint, 0);

    // Prepare writes the values of neither the instancing buffer nor the device-filled buffer.
    // Only the loose end mark, one end mark per buffer, and the empty texture and sampler tail
    // appear.
    PrepareGpuProgramParameters(m_Params, &m_First, nullptr, m_Buffer, 0, nullptr, nullptr);
    const uint32_t full[] = { 0xFFFF, 0xFFFF, 0xFFFF, 0, 0xFFFFFFFFu, 0 };
    ASSERT_EQ(sizeof(full), m_Buffer.size());
    EXPECT_EQ(0, std::memcmp(full, m_Buffer.data(), sizeof(full)));

    m_Buffer.clear();
    // The shared writer fills the instancing buffer from the sheet: the loose end mark, a
    // one-element header, the four tint floats, then one end mark per buffer, and nothing after.
    WriteSharedShaderProperties(m_Params, m_First, m_Buffer);
    Reader r(m_Buffer);
    EXPECT_EQ(0xFFFFu, r.Word());
    EXPECT_EQ(1u << 16, r.Word());
    for (float f : tint)
        EXPECT_EQ(f, r.Float());
    EXPECT_EQ(0xFFFFu, r.Word());
    EXPECT_EQ(0xFFFFu, r.Word());
}

TEST_F(GpuProgramParametersTest, SharedBufferOfAnEmptySheetHoldsOnlyTerminators)
{
    m_Params.AddVectorParam("_A", 0, 0, 0, 4, -1, nullptr);
    m_Params.AddConstantBuffer("CB0", 16, 0, kConstantBufferOrdinary);
    m_Params.AddConstantBuffer("CB1", 16, 1, kConstantBufferOrdinary);
    m_Params.AddTextureParam("_T", 0, -1, 2, nullptr);
    m_Params.AddBufferParam("_B", 0, nullptr, -1, -1);
    m_Params.Finalize();
    RecordingGfxDevice device;
    // The device entry point gives the same bytes as an empty Prepare, even with a texture and a
    // buffer param declared. An empty sheet contributes nothing, and no defaults are written.
    device.SetShaderPropertiesShared(m_Params, m_First, m_Buffer);
    const uint32_t expected[] = { 0xFFFF, 0xFFFF, 0xFFFF, 0, 0xFFFFFFFFu, 0 };
    ASSERT_EQ(sizeof(expected), m_Buffer.size());
    EXPECT_EQ(0, std::memcmp(expected, m_Buffer.data(), sizeof(expected)));
}

TEST_F(GpuProgramParametersTest, TexturesAndBuffersResolveThroughSheetsAndDefaults)
{
    // _MainTex uses sampler 3. _Cube wants dimension 4 while the sheet holds a 2-D texture, so its
    // record gets sampler 0xFFFFFFFF and texture 0, because no dimension-4 default is installed.
    m_Params.AddTextureParam("_MainTex", 0, 3, 2, nullptr);
    m_Params.AddTextureParam("_Cube", 1, -1, 4, nullptr);   // a 2-D texture does not fit
    m_Params.AddTextureParam("_Second", 2, -1, 1, nullptr);
    m_Params.AddBufferParam("_Data", 5, nullptr, -1, -1);
    m_Params.AddBufferParam("_Missing", 6, nullptr, -1, -1);
    m_Params.Finalize();
    m_First.SetTextureById(Name("_MainTex"), 40, 2, 0);
    m_First.SetTextureById(Name("_Cube"), 41, 2, 0);
    m_Second.SetTextureById(Name("_Second"), 42, 3, 0);
    m_First.SetComputeBuffer(Name("_Data"), 77, 0);

    GpuProgramPatchLists patches;
    uint8_t usedDefault = 0;
    PrepareGpuProgramParameters(m_Params, &m_First, &m_Second, m_Buffer, 0, &patches, &usedDefault);
    Reader r(m_Buffer);
    EXPECT_EQ(0xFFFFu, r.Word());
    EXPECT_EQ(3u, r.Word());
    // Each texture record is three words: unit, sampler and texture id.
    const uint32_t records[3][3] = { { 0, 3, 40 }, { 1, 0xFFFFFFFFu, 0 }, { 2, 0xFFFFFFFFu, 42 } };
    for (const auto& record : records)
        for (uint32_t word : record)
            EXPECT_EQ(word, r.Word());
    // Buffer records follow as word pairs. The first word is 0 for _Data and 1 for _Missing; the
    // second is the bound id or, for _Missing, the installed null buffer 55.
    EXPECT_EQ(0u, r.Word());
    EXPECT_EQ(77u, r.Word());
    EXPECT_EQ(1u, r.Word());
    const size_t nullAt = r.Position();
    EXPECT_EQ(55u, r.Word());
    EXPECT_EQ(0xFFFFFFFFu, r.Word());
    EXPECT_EQ(0u, r.Word());
    EXPECT_TRUE(r.AtEnd());

    // Falling back to a default sets usedDefault to 1.
    EXPECT_EQ(1, usedDefault);
    ASSERT_EQ(1u, patches.lists[kPatchTextures].size());
    // Only _Second, which came from the second sheet, is patched; its record carries unit 2.
    EXPECT_EQ(2, patches.lists[kPatchTextures][0].textureUnit);
    EXPECT_EQ(1u, patches.totals[kPatchTextures]);
    ASSERT_EQ(1u, patches.lists[kPatchBuffers].size());
    // The null-buffer word itself is the patch target, at the offset the reader measured.
    EXPECT_EQ(nullAt, patches.lists[kPatchBuffers][0].bufferOffset);

    // The partial buffer writes only what the sheet holds and fits.
    m_Buffer.clear();
    // The shared writer skips _Cube, _Second and _Missing. Only the material's fitting texture,
    // under a count of 1, and its buffer appear.
    WriteSharedShaderProperties(m_Params, m_First, m_Buffer);
    Reader s(m_Buffer);
    EXPECT_EQ(0xFFFFu, s.Word());
    EXPECT_EQ(1u, s.Word());
    EXPECT_EQ(0u, s.Word());
    EXPECT_EQ(3u, s.Word());
    EXPECT_EQ(40u, s.Word());
    EXPECT_EQ(0u, s.Word());
    EXPECT_EQ(77u, s.Word());
    EXPECT_EQ(0xFFFFFFFFu, s.Word());
    EXPECT_EQ(0u, s.Word());
    EXPECT_TRUE(s.AtEnd());
}

class SectionDevice : public RecordingGfxDevice
{
public:
    void SetTextures(int stage, int count, const GfxTextureBinding* bindings) override
    {
        lastStage = stage;
        textures.assign(bindings, bindings + count);
    }
    void SetExtraTextureBindings(int, int count, const SamplerParameter*) override { samplerCount = count; }

    int lastStage = -1;
    int samplerCount = 0;
    std::vector<GfxTextureBinding> textures;
};

TEST_F(GpuProgramParametersTest, SectionReadersHandTheRecordsToTheDevice)
{
    // One texture at unit 4 and one sampler param. The stage argument 1 passed below must reach
    // the device unchanged.
    m_Params.AddTextureParam("_MainTex", 4, -1, 2, nullptr);
    m_Params.AddSamplerParam(0x123, 2);
    m_Params.Finalize();
    m_First.SetTextureById(Name("_MainTex"), 12, 2, 0);
    PrepareGpuProgramParameters(m_Params, &m_First, nullptr, m_Buffer, 0, nullptr, nullptr);

    SectionDevice device;
    const uint8_t* cursor = m_Buffer.data() + 4;   // behind the loose block's terminator
    // ApplyTextureSection reads the count and records and passes them in one SetTextures call for
    // the given stage. It returns a cursor at the 0xFFFFFFFF mark, which the caller steps over
    // itself.
    cursor = ApplyTextureSection(cursor, device, 1);
    ASSERT_EQ(1u, device.textures.size());
    EXPECT_EQ(4, device.textures[0].unit);
    EXPECT_EQ(12u, device.textures[0].textureID);
    EXPECT_EQ(1, device.lastStage);
    uint32_t terminator;
    std::memcpy(&terminator, cursor, 4);
    EXPECT_EQ(0xFFFFFFFFu, terminator);
    cursor = ApplySamplerSection(cursor + 4, device, 1);
    EXPECT_EQ(1, device.samplerCount);
    // The sampler section is the last in the buffer, so its reader must end exactly at the
    // buffer's end.
    EXPECT_EQ(m_Buffer.data() + m_Buffer.size(), cursor);
}

TEST_F(GpuProgramParametersTest, TextureBindingsFallBackThroughSheetsAndDefaults)
{
    // Built-in texture slot 0 with value 2 is what _Unset resolves to at dimension 2 through the
    // default named in its property.
    m_Builtins.textures[0].textureHandle = 500;   // "white"
    m_Builtins.textures[0].value = 2;
    ShaderPropertySheet material(kMemShader);
    material.AddTextureProperty(TexturePropertyName(Name("_Unset")), 2, Name("white"));
    material.SetTextureById(Name("_Flat"), 40, 2, 0);
    m_Second.SetTextureById(Name("_Volume"), 43, 3, 0);
    m_Second.SetTextureById(Name("_Flat"), 44, 2, 0);
    const struct
    {
        const char* name;
        int dimension;
        uint32_t texture;
    } cases[] = {
        { "_Flat", 2, 40 },     // the material wins
        { "_Unset", 2, 500 },   // unset: the built-in default it names
        { "_Unset", 3, 0 },     // nothing 3-D anywhere: the 3-D default (none installed)
        { "_Flat", 3, 0 },      // a 2-D texture where 3-D is wanted: not it
        { "_Volume", 3, 43 },   // only the global sheet has it
        { "_Nowhere", 2, 900 }, // the 2-D default
    };
    for (const auto& c : cases)
    {
        // Unit 4 and sampler 6 pass through unchanged in every case; only the texture id depends
        // on the lookup.
        TextureParameter param = { Name(c.name).index, 4, 6, c.dimension };
        const GfxTextureBinding record = MakeTextureBinding(param, &material, &m_Second);
        EXPECT_EQ(4, record.unit);
        EXPECT_EQ(6, record.samplerUnit);
        EXPECT_EQ(c.texture, record.textureID) << c.name << " " << c.dimension;
    }
}

TEST(ShaderTimeParametersTest, TimeVectorsFollowTheGivenTimeAndClampDeltas)
{
    RecordingGfxDevice device;
    // With t = 8: _Time.x is 8/20 = 0.4 and _Time.w is 8×3 = 24; _SinTime.x is sin(8/8); _PiTime.x
    // is fmod(8, pi).
    SetShaderTimeParameters(device, 8.0f);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    int time = -1, sine = -1, pi = -1, delta = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("_Time", time));
    ASSERT_TRUE(FindBuiltinVectorParam("_SinTime", sine));
    ASSERT_TRUE(FindBuiltinVectorParam("_PiTime", pi));
    ASSERT_TRUE(FindBuiltinVectorParam("mirux_DeltaTime", delta));
    EXPECT_EQ(0.4f, values.vectors[time].x);
    EXPECT_EQ(24.0f, values.vectors[time].w);
    EXPECT_FLOAT_EQ(std::sin(1.0f), values.vectors[sine].x);
    EXPECT_FLOAT_EQ(std::fmod(8.0f, 3.1415927f), values.vectors[pi].x);
    // No time manager here: a zero delta is clamped to 0.005.
    EXPECT_EQ(0.005f, values.vectors[delta].x);
    // The y component is the reciprocal of the clamped delta: 1 / 0.005 = 200.
    EXPECT_FLOAT_EQ(200.0f, values.vectors[delta].y);
    EXPECT_TRUE(values.builtinParamsChanged);
}
}
