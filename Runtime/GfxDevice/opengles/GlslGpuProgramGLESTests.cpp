/*
 * Tests that a GLSL program built through the OpenGL ES test device is split into stages, patched,
 * linked and reflected into its parameter table. They also check that a failed build leaves the
 * program unsupported, that unchanged small values skip their upload, and that the header and trim
 * helpers return the expected offsets. The fixture owns one test device and every program and
 * output it creates, and frees them when each test ends. Upload counting swaps two entry points of
 * the active driver for recorders that forward to a saved copy of the table, and the test puts
 * that copy back at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestShell.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Both stages share one text, each under its own VERTEX or FRAGMENT guard, and the comment after
// the version line ends up in each stage's header. The vertex stage reads two attributes and a
// std140 block. The fragment stage reads a 100-float array, which is above the 64-scalar cache
// limit, plus a vector and a sampler.
const char kProgram[] =
    "#version 300 es\n"
    "// shared by both stages\n"
    "#ifdef VERTEX\n"
    "in highp vec4 _glesVertex;\n"
    "in highp vec3 _glesNormal;\n"
    "uniform highp vec4 hlslcc_mtx4x4mirux_ObjectToWorld[4];\n"
    "layout(std140) uniform PerMaterial { highp vec4 _Tint; highp float _Gloss[3]; };\n"
    "out highp vec4 vColor;\n"
    "void main()\n"
    "{\n"
    "    vColor = _Tint * _Gloss[int(_glesNormal.x)];\n"
    "    gl_Position = hlslcc_mtx4x4mirux_ObjectToWorld[0] * _glesVertex.x + hlslcc_mtx4x4mirux_ObjectToWorld[1] * _glesVertex.y\n"
    "        + hlslcc_mtx4x4mirux_ObjectToWorld[2] * _glesVertex.z + hlslcc_mtx4x4mirux_ObjectToWorld[3];\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform highp float _Values[100];\n"
    "uniform highp vec4 _Color;\n"
    "uniform sampler2D _MainTex;\n"
    "in highp vec4 vColor;\n"
    "out highp vec4 fragColor;\n"
    "void main() { fragColor = vColor * _Color * texture(_MainTex, vColor.xy) * _Values[int(vColor.z * 99.0)]; }\n"
    "#endif\n";

// Tests compare parameters by the index of a name made this way, never by its string.
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Copies the text without its terminating null, as program data under the shader memory label.
dynamic_array<uint8_t> Bytes(const char* text)
{
    dynamic_array<uint8_t> bytes(kMemShader);
    bytes.assign(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + std::strlen(text));
    return bytes;
}

// One recorded call to a hooked uniform entry point: which variant it was, its location and its
// element count.
struct UploadCall
{
    std::string function;
    GLint location;
    GLsizei count;
};
// Filled by the recorders in call order; each test clears it before an apply.
std::vector<UploadCall> s_Uploads;
// The driver's table as it was before hooking. The recorders forward through it so uploads still
// reach GL, and the test copies it back when done.
GLESEntryPointTable s_Gl;

// Records first, then calls the saved entry point, so the program's uniform state ends up as it
// would without the hook.
void GL_APIENTRY Record1fv(GLint location, GLsizei count, const GLfloat* v) { s_Uploads.push_back({ "1fv", location, count }); s_Gl.glUniform1fv(location, count, v); }
void GL_APIENTRY Record4fv(GLint location, GLsizei count, const GLfloat* v) { s_Uploads.push_back({ "4fv", location, count }); s_Gl.glUniform4fv(location, count, v); }

class GlslGpuProgramGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = m_Shell.CreateDevice();
        ASSERT_NE(nullptr, m_Device);
    }

    // Builds through the device with program type 4 and keeps the pointer, so the destructor
    // destroys it even when an assertion ends the test early.
    GlslGpuProgramGLES* Create(const char* text, CreateGpuProgramOutput& output)
    {
        GpuProgram* program = m_Device->CreateGpuProgram(4, Bytes(text), output);
        m_Programs.push_back(program);
        return static_cast<GlslGpuProgramGLES*>(program);
    }

    // Runs before the members are destroyed, so the shell and its device still exist while each
    // program is destroyed.
    ~GlslGpuProgramGLESTest() override
    {
        for (GpuProgram* program : m_Programs)
            if (m_Device != nullptr)
                m_Device->DestroyGpuProgram(program);
        for (CreateGpuProgramOutput* output : m_Outputs)
        {
            // The caller owns the parameters the program made.
            delete output->parameters;
            delete output;
        }
    }

    // Heap-allocated so the returned reference stays valid as the vector grows; the destructor
    // frees it together with its parameters.
    CreateGpuProgramOutput& NewOutput()
    {
        m_Outputs.push_back(new CreateGpuProgramOutput());
        return *m_Outputs.back();
    }

    GfxDeviceGLESTestShell m_Shell{ 16, 16 };
    GfxDeviceGLES* m_Device = nullptr;
    std::vector<GpuProgram*> m_Programs;
    std::vector<CreateGpuProgramOutput*> m_Outputs;
};

TEST_F(GlslGpuProgramGLESTest, BuildsPatchesAndReflectsItsInputs)
{
    CreateGpuProgramOutput& output = NewOutput();
    dynamic_array<int32_t> names(kMemShader);
    output.propertyNames = &names;
    GlslGpuProgramGLES* program = Create(kProgram, output);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_NE(nullptr, output.parameters);
    // Bits 0 and 1 stand for the two attributes the vertex stage reads, _glesVertex and
    // _glesNormal.
    EXPECT_EQ(0b11, output.vertexInputMask);

    // The fragment stage gets its precision after the version line.
    const core::string& fragment = program->GetStageSource(kGlslSlotFragment);
    // The expected header is the version line and the comment, then a blank line and the precision
    // line, then the fragment's first declaration; the stage guards are gone.
    EXPECT_EQ(0u, std::string(fragment.c_str()).find("#version 300 es\n// shared by both stages\n\nprecision highp float;\nuniform")) << fragment.c_str();
    EXPECT_EQ(std::string::npos, std::string(program->GetStageSource(kGlslSlotVertex).c_str()).find("precision"));

    const GpuProgramParameters& params = *output.parameters;
    // A matrix declared as four vectors is the plain built-in matrix.
    const BuiltinMatrixParamBinding& objectToWorld = params.GetBuiltinMatrixBinding(kBuiltinBindingObjectToWorld);
    EXPECT_GE(objectToWorld.index, 0);
    EXPECT_EQ(1, objectToWorld.flag);
    EXPECT_EQ(4, objectToWorld.rowCount);

    ASSERT_EQ(1, params.GetConstantBufferCount());
    const ConstantBuffer& block = params.GetConstantBuffer(0);
    EXPECT_EQ(Name("PerMaterial").index, block.name);
    // Under std140, _Tint takes bytes 0 to 15 and _Gloss has a 16-byte stride from offset 16, so
    // 16 + 3 × 16 = 64.
    EXPECT_EQ(64, block.size);
    ASSERT_EQ(2u, block.valueParams.size());
    // _Gloss is listed before _Tint even though its offset is the larger one.
    EXPECT_EQ(Name("_Gloss").index, block.valueParams[0].name);
    EXPECT_EQ(3, block.valueParams[0].arraySize);
    EXPECT_EQ(16, block.valueParams[0].index);
    EXPECT_EQ(Name("_Tint").index, block.valueParams[1].name);

    // The loose values leave out the block members and the matrix, which became a built-in
    // binding.
    ASSERT_EQ(2u, params.GetValueParams().size());
    EXPECT_EQ(Name("_Values").index, params.GetValueParams()[0].name);
    EXPECT_EQ(100, params.GetValueParams()[0].arraySize);
    EXPECT_EQ(Name("_Color").index, params.GetValueParams()[1].name);
    ASSERT_EQ(1u, params.GetTextureParams().size());
    EXPECT_EQ(Name("_MainTex").index, params.GetTextureParams()[0].name);
    EXPECT_EQ(2, params.GetTextureParams()[0].dimension);

    // Non-built-in names reach the caller's list.
    std::vector<int32_t> listed(names.begin(), names.end());
    for (const char* used : { "_Values", "_Color", "_MainTex", "_Tint", "_Gloss" })
        EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), Name(used).index)) << used;
}

TEST_F(GlslGpuProgramGLESTest, AttributesAreFoundByNameInTableOrder)
{
    CreateGpuProgramOutput& output = NewOutput();
    GlslGpuProgramGLES* program = Create(
        "#version 300 es\n#ifdef VERTEX\nin highp vec4 _glesColor;\nout highp vec4 c;\nvoid main() { c = _glesColor; gl_Position = vec4(0.0); }\n#endif\n"
        "#ifdef FRAGMENT\nin highp vec4 c;\nout highp vec4 o;\nvoid main() { o = c; }\n#endif\n",
        output);
    ASSERT_TRUE(program != nullptr && program->IsSupported());
    // Bit 2 marks the colour channel while GL placed the attribute at location 0, so the mask does
    // not follow GL locations.
    EXPECT_EQ(0b100, output.vertexInputMask);
    EXPECT_EQ(0, m_Device->GetDriver().gl.glGetAttribLocation(program->GetGLProgram(), "_glesColor"));
}

TEST_F(GlslGpuProgramGLESTest, CompileFailuresPrintTheLogAndLeaveTheProgramUnsupported)
{
    CreateGpuProgramOutput& output = NewOutput();
    core::string shaderName("Broken/Shader");
    output.shaderName = &shaderName;
    ConsoleCapture console;
    GlslGpuProgramGLES* program = Create("#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = undefinedThing; }\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n", output);
    ASSERT_NE(nullptr, program);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(nullptr, output.parameters);
    // A failed build reports -1 rather than 0 and hands back no parameters.
    EXPECT_EQ(-1, output.vertexInputMask);
    EXPECT_NE(std::string::npos, console.Text().find("Note: Creation of internal variant of shader 'Broken/Shader' failed.\n"));
    EXPECT_NE(std::string::npos, console.Text().find("-------- Shader compilation failed\n"));   // the driver's log

    // Empty program data counts as supported and does nothing.
    CreateGpuProgramOutput& empty = NewOutput();
    // Empty data builds nothing: the program counts as supported, yet its GL program is 0.
    GlslGpuProgramGLES* nothing = Create("", empty);
    ASSERT_NE(nullptr, nothing);
    EXPECT_TRUE(nothing->IsSupported());
    EXPECT_EQ(0u, nothing->GetGLProgram());
}

TEST_F(GlslGpuProgramGLESTest, UnchangedValuesAreNotUploadedAgain)
{
    CreateGpuProgramOutput& output = NewOutput();
    GlslGpuProgramGLES* program = Create(kProgram, output);
    ASSERT_TRUE(program != nullptr && program->IsSupported());
    const GpuProgramParameters& params = *output.parameters;

    ShaderPropertySheet sheet(kMemShader);
    std::vector<float> values(100, 0.5f);
    sheet.SetArrayProperty(Name("_Values"), kShaderPropFloat, values.data(), 100);
    const float color[4] = { 1, 0.5f, 0.25f, 1 };
    sheet.SetVector(Name("_Color"), color, 0);
    dynamic_array<uint8_t> buffer(kMemGfxDevice);
    // Fills buffer from the sheet in the layout of params, for ApplyGpuProgramParameters to read.
    PrepareGpuProgramParameters(params, &sheet, nullptr, buffer, 0, nullptr, nullptr);

    GLESDriver& driver = *GetActiveGLESDriver();
    s_Gl = driver.gl;
    // The hooks go into the active driver's table only after it is copied, so the program's
    // uploads pass through the recorders.
    driver.gl.glUniform1fv = &Record1fv;
    driver.gl.glUniform4fv = &Record4fv;
    s_Uploads.clear();

    program->ApplyGpuProgramParameters(params, buffer.data());
    // The array is above the cache's 64 scalars: it uploads every time.
    ASSERT_EQ(2u, s_Uploads.size());
    EXPECT_EQ("1fv", s_Uploads[0].function);
    EXPECT_EQ(100, s_Uploads[0].count);
    EXPECT_EQ("4fv", s_Uploads[1].function);

    s_Uploads.clear();
    program->ApplyGpuProgramParameters(params, buffer.data());
    // _Color has 4 scalars and is unchanged, so it is skipped; the 100-float array still uploads.
    ASSERT_EQ(1u, s_Uploads.size());
    EXPECT_EQ(100, s_Uploads[0].count);

    // One changed float uploads its whole array.
    values[42] = 2.0f;
    sheet.SetArrayProperty(Name("_Values"), kShaderPropFloat, values.data(), 100);
    // Cleared before preparing again, so the buffer holds only the new values.
    buffer.clear();
    PrepareGpuProgramParameters(params, &sheet, nullptr, buffer, 0, nullptr, nullptr);
    s_Uploads.clear();
    program->ApplyGpuProgramParameters(params, buffer.data());
    ASSERT_EQ(1u, s_Uploads.size());
    // The count stays 100, because the array goes up whole rather than just element 42.
    EXPECT_EQ(100, s_Uploads[0].count);

    // The device binds it through the second stage's entry.
    GpuProgram* programs[6] = { nullptr, program, nullptr, nullptr, nullptr, nullptr };
    const GpuProgramParameters* tables[6] = { nullptr, &params, nullptr, nullptr, nullptr, nullptr };
    const uint8_t* buffers[6] = { nullptr, buffer.data(), nullptr, nullptr, nullptr, nullptr };
    m_Device->SetShadersThreadable(programs, tables, buffers);
    EXPECT_TRUE(m_Device->IsShaderActive(1));
    EXPECT_EQ(program->GetGLProgram(), driver.GetCurrentProgram());
    // Restores the real entry points so later tests do not record into s_Uploads.
    driver.gl = s_Gl;
}

TEST(GlslSourceTest, HeaderEndsBehindDirectivesAndComments)
{
    const struct
    {
        const char* text;
        size_t end;
    } cases[] = {
        { "#version 300 es\n#extension GL_EXT_x : enable\nvoid main(){}", 45 },
        { "#version 300 es /* a\ncomment */\nuniform x;", 32 },
        { "// note\n\n  int x;", 11 },
        { "#version 300 es", 15 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.end, GlslGpuProgramGLES::FindHeaderEnd(core::string(c.text))) << c.text;
    // Only the outer spaces, line feeds and tabs are removed, and an all-blank text trims to
    // empty.
    EXPECT_STREQ("a b", GlslGpuProgramGLES::TrimSource(core::string("\n\t a b \n")).c_str());
    EXPECT_STREQ("", GlslGpuProgramGLES::TrimSource(core::string(" \n\t")).c_str());
}

// Level 4 (no shell API chosen): storage blocks and atomic counters.
class GlslGpuProgramLevel4Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before CreateDevice so the device is made with this choice.
        m_Shell.api = 0;
        m_Device = m_Shell.CreateDevice();
        ASSERT_NE(nullptr, m_Device);
        // Stops the fixture unless this caps bit is set, before any program is built.
        ASSERT_NE(0u, GetGraphicsCaps().shaderCaps & 0x4000u);
    }

    GfxDeviceGLESTestShell m_Shell{ 16, 16 };
    GfxDeviceGLES* m_Device = nullptr;
};

TEST_F(GlslGpuProgramLevel4Test, StorageBlocksTakeTheirCountersAndFarBindingsAreRefused)
{
    const char text[] =
        "#version 310 es\n"
        "#ifdef VERTEX\nin highp vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
        "#ifdef FRAGMENT\n"
        "layout(std430, binding = 2) buffer Data { highp float values[]; };\n"
        "layout(std430, binding = 30) buffer Far { highp float far[]; };\n"
        "layout(binding = 1, offset = 8) uniform atomic_uint Data_counter;\n"
        "out highp vec4 c;\n"
        "void main() { uint n = atomicCounterIncrement(Data_counter); values[n] = 1.0; far[n] = 2.0; c = vec4(1.0); }\n"
        "#endif\n";
    dynamic_array<uint8_t> source(kMemShader);
    // sizeof(text) - 1 leaves out the array's terminating null.
    source.assign(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + sizeof(text) - 1);
    CreateGpuProgramOutput output;
    LogCapture log;
    ConsoleCapture console;
    GpuProgram* program = m_Device->CreateGpuProgram(4, source, output);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported()) << console.Text();
    const GpuProgramParameters& params = *output.parameters;
    ASSERT_EQ(1u, params.GetAtomicCounterBindings().size());
    // The only counter binding is 1, taken from Data_counter's layout.
    EXPECT_EQ(1, params.GetAtomicCounterBindings()[0]);
    ASSERT_EQ(1u, params.GetBufferParams().size());
    const BufferBinding& data = params.GetBufferParams()[0];
    EXPECT_EQ(Name("Data").index, data.name);
    EXPECT_EQ(2, data.index);
    // The block Data takes the binding 1 and offset 8 declared on Data_counter.
    EXPECT_EQ(1, data.counterBinding);
    EXPECT_EQ(8, data.counterOffset);
    const std::vector<LogCapture::Entry> entries = log.Entries();
    // Far, at binding 30, is left out of the buffer table and produces the only log entry, while
    // the build still succeeds.
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("GLSL: storage block 'Far' uses binding 30; bindings 0 to 23 exist", entries[0].message);
    m_Device->DestroyGpuProgram(program);
    // This fixture has no cleanup of its own, so the program and its parameters are freed by hand.
    delete output.parameters;
}
}
