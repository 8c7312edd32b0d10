/*
 * Checks how a device turns a program type and a byte source into a GpuProgram, and how shader
 * source text is split into stage blocks. The fixture resets the graphics caps so that GLES lists
 * only type 4 as supported. It also clears any installed Metal factory for each test and restores
 * it afterwards, so results depend only on each case's renderer and type. Creation is checked for
 * the returned program, the unsupported flag and any logged warning. Extraction is checked for the
 * stage text and the remainder left for the next stage.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The exact warning logged for types 0 and 26 in the table below; it is compared as a whole
// string.
const char kUnknownType[] = "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Mirux version.";

class GpuProgramCreationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGraphicsCaps().Reset();
        // The caps list a single supported GLES type, 4, so type 5 on GLES is reported as
        // unsupported.
        GetGraphicsCaps().gles.supportedShaderPrograms[0] = 4;
        GetGraphicsCaps().gles.supportedShaderProgramCount = 1;
        // 13 bytes: the length of the text without its terminating zero.
        m_Source.assign(reinterpret_cast<const uint8_t*>("void main(){}"), reinterpret_cast<const uint8_t*>("void main(){}") + 13);
        // A Metal device made earlier in the process leaves its program maker installed.
        m_MetalFactory = GetMetalGpuProgramFactory();
        SetMetalGpuProgramFactory(nullptr);
    }
    void TearDown() override
    {
        SetMetalGpuProgramFactory(m_MetalFactory);
        GetGraphicsCaps().Reset();
    }

    // Switches the shared device to the case's renderer before each creation; the creation output
    // is not inspected.
    GpuProgram* Create(int renderer, int type)
    {
        m_Device.SetRenderer(renderer);
        CreateGpuProgramOutput output;
        return m_Device.CreateGpuProgram(type, m_Source, output);
    }

    RecordingGfxDevice m_Device;
    dynamic_array<uint8_t> m_Source;
    GpuProgramFactory m_MetalFactory = nullptr;
};

TEST_F(GpuProgramCreationTest, TypesChooseTheirBackEndOrNothing)
{
    const struct
    {
        int renderer;
        int type;
        bool program;
        // Compared against IsGpuProgramTypeUnsupported, which yields 1 or 0 in these cases.
        int unsupported;
        bool warns;
    } cases[] = {
        { kGfxRendererOpenGLES3x, 1, false, 1, false },
        { kGfxRendererOpenGLES3x, 4, true, 0, false },
        { kGfxRendererOpenGLCore, 4, true, 0, false },
        { kGfxRendererOpenGLES3x, 5, false, 1, false },   // not listed by the capabilities
        { kGfxRendererMetal, 4, false, 1, false },
        { kGfxRendererOpenGLES3x, 12, false, 1, false },
        { kGfxRendererOpenGLES3x, 23, false, 1, false },
        { kGfxRendererMetal, 24, false, 0, false },        // no Metal program maker installed
        { kGfxRendererOpenGLES3x, 25, false, 1, false },
        { kGfxRendererOpenGLES3x, 0, false, 0, true },
        { kGfxRendererOpenGLES3x, 26, false, 0, true },
        { kGfxRendererNone, 1, false, 0, false },
        { kGfxRendererNone, 4, false, 0, false },
        { kGfxRendererNone, 23, false, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "renderer " << c.renderer << " type " << c.type);
        // A capture per case lets each case assert the exact number of log entries it caused.
        LogCapture log;
        GpuProgram* program = Create(c.renderer, c.type);
        EXPECT_EQ(c.program, program != nullptr);
        EXPECT_EQ(c.unsupported, IsGpuProgramTypeUnsupported(c.renderer, GetGraphicsCaps(), c.type));
        const std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(c.warns ? 1u : 0u, entries.size());
        if (c.warns)
        {
            EXPECT_EQ(kUnknownType, entries[0].message);
            EXPECT_EQ(kLogTypeWarning, entries[0].type);
        }
        // Only programs that were actually created are destroyed, through the same device.
        if (program != nullptr)
        {
            EXPECT_EQ(kGpuProgramKindGLSL, program->GetKind());
            m_Device.DestroyGpuProgram(program);
        }
    }
}

TEST_F(GpuProgramCreationTest, MetalProgramsTakeTheRecordsSets)
{
    // The factory ignores its inputs, so the set words checked below can only come from the device
    // copying output.sets into the program.
    SetMetalGpuProgramFactory([](int, const dynamic_array<uint8_t>&, CreateGpuProgramOutput&) -> GpuProgram* { return MIRUX_NEW(GpuProgram, kMemGfxDevice)(); });
    m_Device.SetRenderer(kGfxRendererMetal);
    CreateGpuProgramOutput output;
    output.sets[0] = GpuProgramBitSet128{ { 1, 2, 3, 4 } };
    output.sets[1] = GpuProgramBitSet128{ { 5, 6, 7, 8 } };
    GpuProgram* program = m_Device.CreateGpuProgram(23, m_Source, output);
    // Cleared before the assertions so a failure does not leave this lambda installed; TearDown
    // then restores the saved factory.
    SetMetalGpuProgramFactory(nullptr);
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(3, program->GetSet(0).words[2]);
    EXPECT_EQ(8, program->GetSet(1).words[3]);
    EXPECT_TRUE(program->IsSupported());
    m_Device.DestroyGpuProgram(program);
}

TEST(GpuProgramTest, ConstructsUnboundWithAllSetBits)
{
    // A default GpuProgram has kind -1 and level 1, is supported, and has every word of both sets
    // equal to -1.
    GpuProgram program;
    EXPECT_EQ(-1, program.GetKind());
    EXPECT_EQ(1, program.GetLevel());
    EXPECT_TRUE(program.IsSupported());
    for (int s = 0; s < 2; ++s)
        for (int w = 0; w < 4; ++w)
            EXPECT_EQ(-1, program.GetSet(s).words[w]);
    CreateGpuProgramOutput output;
    EXPECT_EQ(-1, output.vertexInputMask);
    EXPECT_STREQ("<unknown>", output.GetShaderName());
}

struct StageCase
{
    const char* source;
    const char* stage;
    const char* text;
    const char* remainder;
};

TEST(ExtractShaderStageSourceTest, CutsStageBlocksAndKeepsTheRest)
{
    const StageCase cases[] = {
        // A marker continuing with letters opens nothing.
        { "#ifdef VERTEXLIGHT\nx\n#endif\n", "VERTEX", "", "#ifdef VERTEXLIGHT\nx\n#endif\n" },
        { "common\n#ifdef VERTEX\nv\n#endif\ntail\n", "VERTEX", "\nv\n", "common\ntail\n" },
        // A nested conditional stays whole.
        { "#ifdef FRAGMENT\na\n#if B\nb\n#endif\nc\n#endif\n", "FRAGMENT", "\na\n#if B\nb\n#endif\nc\n", "" },
        // Two blocks are joined; the text between them is remainder.
        { "#ifdef VERTEX\n1\n#endif\nmid\n#ifdef VERTEX\t2\n#endif\n", "VERTEX", "\n1\n\t2\n", "mid\n" },
        // An unclosed block ends the cut; earlier blocks stay.
        { "#ifdef VERTEX\n1\n#endif\n#ifdef VERTEX\nopen\n", "VERTEX", "\n1\n", "#ifdef VERTEX\nopen\n" },
        { "no stages here", "HULL", "", "no stages here" },
    };
    for (const StageCase& c : cases)
    {
        SCOPED_TRACE(c.source);
        // Seeded with "stale" so the test proves the remainder is overwritten, including with an
        // empty string.
        core::string remainder("stale");
        const core::string text = ExtractShaderStageSource(c.stage, core::string(c.source), &remainder);
        EXPECT_STREQ(c.text, text.c_str());
        EXPECT_STREQ(c.remainder, remainder.c_str());
        // Passing nullptr for the remainder must give the same stage text.
        EXPECT_STREQ(c.text, ExtractShaderStageSource(c.stage, core::string(c.source), nullptr).c_str());
    }
}

TEST(ExtractShaderStageSourceTest, StagesSplitInTurnLeaveTheSharedText)
{
    core::string source("#version 300 es\n#ifdef VERTEX\nvoid main(){gl_Position=vec4(0);}\n#endif\n#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main(){c=vec4(1);}\n#endif\n");
    core::string afterVertex, afterFragment;
    const core::string vertex = ExtractShaderStageSource("VERTEX", source, &afterVertex);
    // The fragment stage is cut from the vertex remainder, so after both cuts only the text
    // outside every stage block is left.
    const core::string fragment = ExtractShaderStageSource("FRAGMENT", afterVertex, &afterFragment);
    EXPECT_STREQ("\nvoid main(){gl_Position=vec4(0);}\n", vertex.c_str());
    EXPECT_STREQ("\nout lowp vec4 c;\nvoid main(){c=vec4(1);}\n", fragment.c_str());
    EXPECT_STREQ("#version 300 es\n", afterFragment.c_str());
}
}
