/*
 * Tests how a Shader reads its stored form. The fixture swaps in a renderer query so that each
 * case picks the running renderer. Read then turns a ShaderTestStoredForm into bytes and reads
 * them into a new Shader. The tests cover the renderer-to-compiler-platform table, picking the
 * running platform's slice out of the compressed program blob, damaged slices, and the stored
 * bytes of a shader that has no programs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/SerializedShaderTestSupport.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStoredFormTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
::testing::Environment* const s_ShaderTestClasses =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<EditorExtension, NamedObject, Shader>);

// Renderer 4 maps to compiler platform 20 in the table below. Under it, the first slice is taken
// and nothing is logged, and TearDown sets it back for the next test.
int g_ShaderTestRenderer = 4;
int ShaderTestRenderer()
{
    return g_ShaderTestRenderer;
}

class ShaderTest : public ::testing::Test
{
protected:
    // TearDown clears the query before restoring the default, so later tests in the executable see
    // the engine's own renderer.
    void SetUp() override { SetShaderRendererQuery(&ShaderTestRenderer); }
    void TearDown() override
    {
        SetShaderRendererQuery(nullptr);
        g_ShaderTestRenderer = 4;
        for (Shader* shader : m_Made)
            DestroySingleObject(shader);
    }

    // Records where the reader stopped and how many bytes there were, so a test can check that the
    // whole record was read even when a slice is rejected or missing.
    Shader& Read(ShaderTestStoredForm& stored)
    {
        dynamic_array<uint8_t> bytes = WriteShaderRecord(stored);
        m_Made.push_back(NewObject<Shader>());
        MemoryCacheReader memory(bytes);
        StreamReader reader(kNoTransferInstructionFlags, kMemShader);
        reader.GetCachedReader().Open(&memory, 0, bytes.size());
        m_Made.back()->VirtualTransfer(reader);
        m_ReadEnd = size_t(reader.GetCachedReader().Close());
        m_ReadSize = bytes.size();
        return *m_Made.back();
    }

    // Copied into a std::string so that EXPECT_EQ can compare the unpacked bytes with the slice's
    // text.
    static std::string Blob(const Shader& shader)
    {
        return std::string(shader.GetProgramBlob().begin(), shader.GetProgramBlob().end());
    }

    std::vector<Shader*> m_Made;
    size_t m_ReadEnd = 0;
    size_t m_ReadSize = 0;
};

TEST(ShaderPlatformTest, RenderersMapToCompilerPlatforms)
{
    // Indexed by renderer. Renderers 2 and 18 share platform 4, and out-of-range renderers (24,
    // -1) get 20, the same as the unmapped entries.
    const int expected[24] = { 20, 1, 4, 20, 20, 20, 20, 20, 5, 20, 20, 9, 10, 11, 12, 20, 14, 15, 4, 16, 17, 18, 19, 0 };
    for (int renderer = 0; renderer < 24; ++renderer)
        EXPECT_EQ(expected[renderer], GetShaderCompilerPlatform(renderer)) << renderer;
    EXPECT_EQ(20, GetShaderCompilerPlatform(24));
    EXPECT_EQ(20, GetShaderCompilerPlatform(-1));
}

// Renderer 16 maps to platform 14. With slices {5, 14}, slice 1 is taken. With {5, 9}, the error
// is logged and slice 0 is used. With {14, 14}, the first match (slice 0) wins. Renderer 11 maps
// to platform 9, so it takes slice 1 of {5, 9}, and no slices gives an empty blob.
TEST_F(ShaderTest, TheRunningPlatformsSliceIsUnpacked)
{
    const struct
    {
        int renderer;
        std::vector<uint32_t> platforms;
        const char* blob;
        const char* error;
    } cases[] = {
        { 16, { 5, 14 }, "platform-1", nullptr },
        { 16, { 5, 9 }, "platform-0", "Desired shader compiler platform 14 is not available in shader blob" },
        { 16, { 14, 14 }, "platform-0", nullptr },
        { 11, { 5, 9 }, "platform-1", nullptr },
        { 4, { 5, 9 }, "platform-0", nullptr },   // no device: the first, quietly
        { 16, {}, "", nullptr },
    };
    for (const auto& c : cases)
    {
        g_ShaderTestRenderer = c.renderer;
        ShaderTestStoredForm stored;
        // Naming slice i "platform-i" makes the unpacked blob show which slice was chosen.
        for (size_t i = 0; i < c.platforms.size(); ++i)
            ASSERT_TRUE(stored.AddPlatform(c.platforms[i], "platform-" + std::to_string(i)));
        LogCapture log;
        Shader& shader = Read(stored);
        EXPECT_EQ(c.blob, Blob(shader)) << c.renderer;
        // Holds in every case, including fallbacks and empty lists, so the fields after the blob
        // are read from the right place.
        EXPECT_EQ(m_ReadSize, m_ReadEnd);
        if (c.error != nullptr)
            EXPECT_TRUE(log.HasMessageContaining(c.error));
        else
            EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
    }
}

// Renderer 11 selects platform 9, the only slice. The first four kinds of damage leave the blob
// empty without a log entry, and the last three are logged.
TEST_F(ShaderTest, BadSlicesLeaveTheProgramBlobEmpty)
{
    g_ShaderTestRenderer = 11;
    // 300 equal bytes compress to far fewer, so the compressed length stays well below the
    // decompressed length that the damage cases change.
    const std::string program(300, 'p');
    const struct
    {
        const char* what;
        void (*damage)(ShaderTestStoredForm&);
        bool reported;
    } cases[] = {
        { "offset at the end", [](ShaderTestStoredForm& s) { s.offsets[0] = uint32_t(s.compressedBlob.size()); }, false },
        { "zero compressed length", [](ShaderTestStoredForm& s) { s.compressedLengths[0] = 0; }, false },
        { "zero decompressed length", [](ShaderTestStoredForm& s) { s.decompressedLengths[0] = 0; }, false },
        { "an index array too short", [](ShaderTestStoredForm& s) { s.offsets.clear(); }, false },
        { "more than LZ4 can make", [](ShaderTestStoredForm& s) { s.decompressedLengths[0] = 255u * s.compressedLengths[0] + 17u; }, true },
        { "longer than the data", [](ShaderTestStoredForm& s) { s.decompressedLengths[0] += 10; }, true },
        { "corrupt data", [](ShaderTestStoredForm& s) { for (uint8_t& b : s.compressedBlob) b = 0xFF; }, true },
    };
    for (const auto& c : cases)
    {
        ShaderTestStoredForm stored;
        ASSERT_TRUE(stored.AddPlatform(9, program));
        c.damage(stored);
        LogCapture log;
        Shader& shader = Read(stored);
        EXPECT_TRUE(shader.GetProgramBlob().empty()) << c.what;
        // Compares whether any entry was logged at all, not what it said.
        EXPECT_EQ(c.reported, !log.Entries().empty()) << c.what;
    }
}

TEST_F(ShaderTest, AWrittenShaderCarriesNoProgramsAndReadsAsBaked)
{
    m_Made.push_back(NewObject<Shader>());
    Shader& shader = *m_Made.back();
    // The dependency reference is the only content, and instance ID 1234 must survive the write
    // and the read.
    shader.GetDependencyShaders().push_back(PPtr<Shader>::FromInstanceID(1234));
    dynamic_array<uint8_t> bytes(kMemSerialization);
    {
        MemoryCacheWriter memory(bytes);
        StreamWriter writer(kNoTransferInstructionFlags);
        writer.GetCachedWriter().Open(&memory);
        shader.VirtualTransfer(writer);
        writer.GetCachedWriter().Finish();
    }
    // Name (4) + empty parsed form (28) + five empty arrays (20) + one
    // reference (4 + 12) + the flag with padding (4).
    EXPECT_EQ(72u, bytes.size());

    ShaderTestStoredForm empty;
    EXPECT_EQ(4u + 28u + 28u, WriteShaderRecord(empty).size());

    m_Made.push_back(NewObject<Shader>());
    Shader& read = *m_Made.back();
    MemoryCacheReader memory(bytes);
    StreamReader reader(kNoTransferInstructionFlags, kMemShader);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    read.VirtualTransfer(reader);
    // All 72 written bytes are consumed.
    EXPECT_EQ(int64_t(bytes.size()), int64_t(reader.GetCachedReader().Close()));
    // Baked with an empty blob: the written form carries dependencies but no programs.
    EXPECT_TRUE(read.IsBaked());
    ASSERT_EQ(1u, read.GetDependencyShaders().size());
    EXPECT_EQ(1234, read.GetDependencyShaders()[0].GetInstanceID());
    EXPECT_TRUE(read.GetProgramBlob().empty());
}
}
