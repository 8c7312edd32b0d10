/*
 * Checks GpuProgramMetal and WriteMetalValueBlock together: blob parsing and refusal, one cached
 * function per remap key, entry-point errors, attribute lookup by channel name, and conversion of
 * constant values by data type with writes kept inside their buffer. Each program test builds its
 * own GpuProgramMetal on the MetalResourceTest fixture. The writer tests build a ConstantBuffer
 * and a value block by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalResourceTestFixture.h"
#include "Runtime/GfxDevice/metal/MetalTestScene.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A fragment function that compiles only when the remap tables are defined.
const char kRemapSource[] =
    "#pragma fragment remapped\n"
    "MTL_COLOR(0) out highp vec4 color;\n"
    "void main() { int outputs[8] = XLT_REMAP_O; int inputs[8] = XLT_REMAP_I; color = vec4(float(outputs[7] + inputs[1]) / 8.0); }\n";

class GpuProgramMetalTest : public MetalResourceTest
{
};

// The good blob is a 4-byte source offset, then "frag\0" in bytes 4 to 8, then the source; each
// broken copy alters one of those parts.
TEST_F(GpuProgramMetalTest, BlobsAreParsedOrRefusedWithoutReadingPastThem)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> blob;
        bool supported;
        bool hasSource;
    };
    const dynamic_array<uint8_t> good = MetalTestScene::Blob("frag");
    std::vector<uint8_t> noTerminator(good.begin(), good.end());
    noTerminator[8] = 'x';   // the entry's terminator ("frag\0" ends at byte 8)
    std::vector<uint8_t> offsetInsideName(good.begin(), good.end());
    // An offset of 6 points into "frag", before the entry's terminator, so the source would
    // overlap the name and the blob is refused.
    offsetInsideName[0] = 6;
    std::vector<uint8_t> pastEnd(good.begin(), good.end());
    // An offset equal to the blob size leaves a zero-length source: the layout is still valid, so
    // the program stays supported, but it has nothing to compile.
    const uint32_t beyond = uint32_t(pastEnd.size());
    std::memcpy(pastEnd.data(), &beyond, 4);
    const Case cases[] = {
        { "a whole blob", std::vector<uint8_t>(good.begin(), good.end()), true, true },
        { "three bytes", { 9, 0, 0 }, false, false },
        { "no terminator before the source", noTerminator, false, false },
        { "an offset inside the entry name", offsetInsideName, false, false },
        { "an offset at the end: no source", pastEnd, true, false },
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // A fresh program and log capture for each case, so no case sees another's state.
        GpuProgramMetal program;
        program.CreateFromBlob(kShaderGpuProgramMetalFS, c.blob.data(), c.blob.size());
        EXPECT_EQ(c.supported, program.IsSupported()) << c.what;
        EXPECT_EQ(c.hasSource, !program.GetSource().empty()) << c.what;
        if (c.hasSource)
        {
            EXPECT_EQ("frag", program.GetEntryName());
        }
    }
}

TEST_F(GpuProgramMetalTest, EachRemapKeyCompilesItsOwnFunctionOnce)
{
    GpuProgramMetal program;
    ConsoleCapture console;
    // As stored, the tables are undefined: the compile fails, nothing is cached.
    EXPECT_FALSE(program.CreateFromSource(GpuProgramMetal::kStageFragment, kRemapSource, sizeof(kRemapSource) - 1, "remapped"));
    EXPECT_NE(std::string::npos, console.Text().find("void main() { int outputs[8] = XLT_REMAP_O;")) << "the source follows the error";
    EXPECT_EQ(0u, program.GetFunctionCount());

    // Any key other than kMetalNoRemapKey makes CompileMetalLibrary prefix the XLT_REMAP tables,
    // so this compile succeeds.
    const uint64_t identity = 0x7654321076543210ull;
    MTLFunction* function = program.GetFunction(identity);
    ASSERT_NE(nullptr, function);
    // A second lookup with the same key returns the cached pointer instead of compiling again.
    EXPECT_EQ(function, program.GetFunction(identity));
    EXPECT_NE(nullptr, program.GetFunction(0x0000000100000002ull));
    // Two keys give two entries; the failed as-stored compile left none behind.
    EXPECT_EQ(2u, program.GetFunctionCount());
}

TEST_F(GpuProgramMetalTest, AMissingEntryPointIsReportedAndNotCached)
{
    GpuProgramMetal program;
    ConsoleCapture console;
    // The source compiles, but 'nothere' names no function in it, so the failure comes from the
    // entry lookup and nothing is cached.
    EXPECT_FALSE(program.CreateFromSource(GpuProgramMetal::kStageVertex, MetalTestScene::kSource, sizeof(MetalTestScene::kSource) - 1, "nothere"));
    EXPECT_NE(std::string::npos, console.Text().find("Metal: Failed to get shader entry point 'nothere'\n"));
    EXPECT_EQ(0u, program.GetFunctionCount());
}

TEST_F(GpuProgramMetalTest, VertexAttributesAreFoundByChannelName)
{
    GpuProgramMetal program;
    ASSERT_TRUE(program.CreateFromSource(GpuProgramMetal::kStageVertex, MetalTestScene::kSource, sizeof(MetalTestScene::kSource) - 1, "vert"));
    // The scene's vertex source feeds attribute 0 from position and attribute 1 from the first
    // texture coordinate and declares no normal, so the normal answers -1 and the mask holds just
    // those two channel bits.
    EXPECT_EQ(0, program.GetAttributeForChannel(kShaderChannelVertex));
    EXPECT_EQ(1, program.GetAttributeForChannel(kShaderChannelTexCoord0));
    EXPECT_EQ(-1, program.GetAttributeForChannel(kShaderChannelNormal));
    EXPECT_EQ((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), program.GetChannelMask());
}

// ---- The value writer ----

struct ValueBlock
{
    // Builds a value block in host byte order: a header word with the parameter index in its low
    // 16 bits and 1 (or 3 for the bool array) in its high 16, then the values as raw float bits.
    std::vector<uint8_t> bytes;
    void Word(uint32_t w) { const uint8_t* p = reinterpret_cast<const uint8_t*>(&w); bytes.insert(bytes.end(), p, p + 4); }
    void Floats(std::initializer_list<float> values)
    {
        for (float f : values)
        {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Word(bits);
        }
    }
};

TEST(MetalValueWriterTest, ValuesAreConvertedByDataTypeAndKeptInsideTheirBuffer)
{
    ConstantBuffer cb;
    cb.size = 48;
    // 0: float4 of type 3 (half) at 16; 1: a bool array of three at 0;
    // 2: an int16 scalar at 4; 3: a float4 at 40 (its 16 bytes pass the end).
    cb.valueParams.push_back(ValueParameter{ 0, 16, 0, 3, 1, 4, 0 });
    cb.valueParams.push_back(ValueParameter{ 1, 0, 3, 2, 1, 1, 0 });
    cb.valueParams.push_back(ValueParameter{ 2, 4, 0, 4, 1, 1, 0 });
    cb.valueParams.push_back(ValueParameter{ 3, 40, 0, 0, 1, 4, 0 });
    ValueBlock block;
    block.Word(0 | (1u << 16));
    block.Floats({ 1.0f, -2.0f, 0.5f, 65504.0f });
    block.Word(1 | (3u << 16));
    block.Floats({ 0.0f, 3.0f, -1.0f });
    block.Word(2 | (1u << 16));
    block.Floats({ -7.9f });
    block.Word(3 | (1u << 16));
    block.Floats({ 9.0f, 9.0f, 9.0f, 9.0f });
    block.Word(kGpuParamBlockEnd);

    // 64 bytes of 0xAB but a buffer size of 48, so any write past the buffer would show in bytes
    // 48 to 63.
    std::vector<uint8_t> destination(64, 0xAB);
    LogCapture log;
    const uint8_t* end = WriteMetalValueBlock(destination.data(), 48, cb, block.bytes.data(), block.bytes.data() + block.bytes.size());
    // The cursor ends after the end marker even though the last value was skipped.
    EXPECT_EQ(block.bytes.data() + block.bytes.size(), end);
    // Half conversions: 1.0 gives 0x3c00, -2.0 gives 0xc000, 0.5 gives 0x3800, and 65504, the
    // largest finite half, gives 0x7bff.
    const uint16_t halves[4] = { 0x3c00, 0xc000, 0x3800, 0x7bff };
    EXPECT_EQ(0, std::memcmp(destination.data() + 16, halves, 8)) << "eight bytes of halves at 16";
    EXPECT_EQ(0xAB, destination[24]);
    // Bools take one byte each: 0.0 gives 0, while 3.0 and -1.0 give 1; byte 3 is left alone.
    EXPECT_EQ((std::vector<uint8_t>{ 0, 1, 1 }), std::vector<uint8_t>(destination.begin(), destination.begin() + 3));
    EXPECT_EQ(0xAB, destination[3]);
    int16_t truncated;
    std::memcpy(&truncated, destination.data() + 4, 2);
    // The int16 is -7.9 truncated toward zero.
    EXPECT_EQ(-7, truncated);
    // The float4 at 40 needs bytes 40 to 55, which pass 48. None of it is written, not even the
    // two floats at 40 and 44 that would fit, and a warning is logged.
    for (size_t i = 40; i < 64; ++i)
        EXPECT_EQ(0xAB, destination[i]) << "nothing written past the buffer, byte " << i;
    EXPECT_TRUE(log.HasMessageContaining("lies outside its constant buffer"));
}

TEST(MetalValueWriterTest, ABlockNamingAnUnknownParameterOrCutShortIsRefused)
{
    ConstantBuffer cb;
    cb.size = 16;
    cb.valueParams.push_back(ValueParameter{ 0, 0, 0, 0, 1, 4, 0 });
    uint8_t destination[16] = {};
    ValueBlock unknown;
    // Index 5 is not among the buffer's parameters, so the whole block is refused.
    unknown.Word(5 | (1u << 16));
    unknown.Floats({ 1, 2, 3, 4 });
    unknown.Word(kGpuParamBlockEnd);
    EXPECT_EQ(nullptr, WriteMetalValueBlock(destination, 16, cb, unknown.bytes.data(), unknown.bytes.data() + unknown.bytes.size()));
    ValueBlock cut;
    cut.Word(0 | (1u << 16));
    // Two of four floats and no end marker: the block runs out before it is complete, which also
    // yields null.
    cut.Floats({ 1, 2 });
    EXPECT_EQ(nullptr, WriteMetalValueBlock(destination, 16, cb, cut.bytes.data(), cut.bytes.data() + cut.bytes.size()));
}
}
