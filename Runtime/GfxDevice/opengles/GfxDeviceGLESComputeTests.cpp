/*
 * Runs the compute path against a real OpenGL ES device made by the test shell, using GoogleTest.
 * The fixture replaces the driver's glMemoryBarrier with a wrapper that records each call's bits
 * in s_Barriers and forwards to the real function, so tests can count barriers after each bind,
 * dispatch, map or draw. Small GLSL shaders are compiled through Program and buffers are made
 * through Buffer. Both are remembered so TearDown can free them after restoring the real barrier
 * function. The last test runs without the fixture on an ES 3.0 device.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestShell.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Holds the bits of every glMemoryBarrier call since SetUp, in call order.
std::vector<GLbitfield> s_Barriers;
// The driver's own entry point is saved before the swap, so CountBarrier can still issue the
// barrier and TearDown can restore it.
PFNGLMEMORYBARRIERPROC s_RealBarrier = nullptr;

void GL_APIENTRY CountBarrier(GLbitfield bits)
{
    s_Barriers.push_back(bits);
    s_RealBarrier(bits);
}

// Each of four invocations writes 3x+1, giving 1, 4, 7, 10.
const char kWriter[] =
    "#version 310 es\n"
    "layout(local_size_x = 4) in;\n"
    "layout(std430, binding = 0) buffer Data { uint values[]; };\n"
    "void main() { values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * 3u + 1u; }\n";

// Reads binding 0 and writes twice its value to binding 1, so reading a buffer the writer filled
// needs a storage barrier.
const char kDoubler[] =
    "#version 310 es\n"
    "layout(local_size_x = 4) in;\n"
    "layout(std430, binding = 0) readonly buffer Source { uint source[]; };\n"
    "layout(std430, binding = 1) buffer Target { uint target[]; };\n"
    "void main() { target[gl_GlobalInvocationID.x] = source[gl_GlobalInvocationID.x] * 2u; }\n";

// Eight invocations each increment the atomic counter at byte 8 of binding 0, which BindCounter
// maps to shared slot 2.
const char kCounting[] =
    "#version 310 es\n"
    "layout(local_size_x = 8) in;\n"
    "layout(binding = 0, offset = 8) uniform atomic_uint items_counter;\n"
    "void main() { atomicCounterIncrement(items_counter); }\n";

// Copies each component of the vec4 uniform into the buffer, so reading the buffer shows what
// SetComputeUniform set.
const char kScaled[] =
    "#version 310 es\n"
    "layout(local_size_x = 4) in;\n"
    "uniform vec4 factor;\n"
    "layout(std430, binding = 0) buffer Data { float values[]; };\n"
    "void main() { values[gl_GlobalInvocationID.x] = factor[gl_GlobalInvocationID.x]; }\n";

// Writes the four words of a plain indirect draw: one triangle.
const char kArguments[] =
    "#version 310 es\n"
    "layout(local_size_x = 1) in;\n"
    "layout(std430, binding = 0) buffer Args { uint args[]; };\n"
    "void main() { args[0] = 3u; args[1] = 1u; args[2] = 0u; args[3] = 0u; }\n";

// A triangle that covers the target, made from the vertex index alone.
const char kFullScreen[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "void main()\n"
    "{\n"
    "    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out highp vec4 color;\n"
    "void main() { color = vec4(1.0, 0.5, 0.0, 1.0); }\n"
    "#endif\n";

// A device at OpenGL ES 3.1 with the extension pack: the level a shell
// that chose no API gets.
class GfxDeviceGLESComputeTest : public ::testing::Test
{
protected:
    // With api 0 the shell chooses the level, and the caps check is the bit HasCompute tests. The
    // barrier hook goes in before BeginFrame with s_Barriers emptied, so every barrier from the
    // test's own work is counted.
    void SetUp() override
    {
        m_Shell.api = 0;
        m_Device = m_Shell.CreateDevice();
        ASSERT_NE(nullptr, m_Device) << m_Shell.startText;
        ASSERT_GE(m_Device->GetLevel(), int(kGLESContextLevelES31)) << m_Shell.startText;
        ASSERT_NE(0u, GetGraphicsCaps().shaderCaps & 0x4000u);
        s_Barriers.clear();
        s_RealBarrier = m_Device->GetDriver().gl.glMemoryBarrier;
        m_Device->GetDriver().gl.glMemoryBarrier = &CountBarrier;
        m_Device->BeginFrame();
    }

    void TearDown() override
    {
        // If SetUp failed before a device existed, there is nothing to undo.
        if (m_Device == nullptr)
            return;
        m_Device->EndFrame();
        // The real barrier is restored before programs and buffers are destroyed, so teardown work
        // no longer goes through CountBarrier.
        m_Device->GetDriver().gl.glMemoryBarrier = s_RealBarrier;
        for (void*& program : m_Programs)
            m_Device->DestroyComputeProgram(program);
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
    }

    void* Program(const char* source)
    {
        // The length excludes the terminator, and CreateComputeProgram copies exactly that many
        // bytes.
        void* program = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
        EXPECT_NE(nullptr, program) << source;
        // A null program is recorded as well; DestroyComputeProgram returns at once for it.
        m_Programs.push_back(program);
        return program;
    }

    // A compute buffer of the target bits; its id.
    int32_t Buffer(uint32_t target, uint64_t size)
    {
        // The id is taken before creation so the new buffer can be found under it by the compute
        // calls.
        GfxBufferDesc desc = {};
        desc.size = size;
        desc.target = target;
        desc.computeBufferID = m_Device->CreateComputeBufferID();
        m_Buffers.push_back(m_Device->CreateBuffer(desc));
        return desc.computeBufferID;
    }

    // Reads become read-only bindings and writes read-write bindings in one SetComputeResources
    // call. The vectors must outlive the call, since their data is pointed at.
    void Bind(const std::vector<GfxComputeBufferBinding>& reads, const std::vector<GfxComputeBufferBinding>& writes)
    {
        GfxComputeResources resources = {};
        resources.bufferCount = int(reads.size());
        resources.buffers = reads.data();
        resources.randomWriteCount = int(writes.size());
        resources.randomWrites = writes.data();
        m_Device->SetComputeResources(resources);
    }

    template <typename T>
    std::vector<T> Read(int32_t id, size_t count, uint64_t offset = 0)
    {
        std::vector<T> values(count);
        // A failed map fails the test, but the zero-filled vector is still returned.
        EXPECT_TRUE(m_Device->MapComputeBuffer(id, values.data(), count * sizeof(T), offset));
        return values;
    }

    // A 16 by 16 shell, whose back buffer the indirect-draw test reads.
    GfxDeviceGLESTestShell m_Shell{ 16, 16 };
    GfxDeviceGLES* m_Device = nullptr;
    std::vector<void*> m_Programs;
    std::vector<GfxBuffer*> m_Buffers;
};

// Target bits passed to Buffer. The counter tests bind kCounter buffers, which must carry counter
// storage for BindCounter to take a slot.
const uint32_t kStructured = 0x04;
const uint32_t kCounter = 0x10;

TEST_F(GfxDeviceGLESComputeTest, AReadAfterAWriteIssuesOneStorageBarrierAndAnotherReadNone)
{
    void* writer = Program(kWriter);
    void* doubler = Program(kDoubler);
    const int32_t data = Buffer(kStructured, 16);
    const int32_t first = Buffer(kStructured, 16);
    const int32_t second = Buffer(kStructured, 16);

    // The first dispatch only writes data; no write was stamped before it, so nothing is owed and
    // no barrier runs.
    Bind({}, { { data, 0, -1, -1 } });
    m_Device->DispatchComputeProgram(writer, 1, 1, 1);
    EXPECT_TRUE(s_Barriers.empty());

    // Reading data after that write owes one storage barrier, issued at the dispatch.
    Bind({ { data, 0, -1, -1 } }, { { first, 1, -1, -1 } });
    m_Device->DispatchComputeProgram(doubler, 1, 1, 1);
    ASSERT_EQ(1u, s_Barriers.size());
    EXPECT_NE(0u, s_Barriers[0] & GL_SHADER_STORAGE_BARRIER_BIT);

    // The same read again finds that barrier already issued, so the count stays at one.
    Bind({ { data, 0, -1, -1 } }, { { second, 1, -1, -1 } });
    m_Device->DispatchComputeProgram(doubler, 1, 1, 1);
    EXPECT_EQ(1u, s_Barriers.size());

    // Reading back what a shader wrote takes the buffer-update barrier.
    EXPECT_EQ((std::vector<uint32_t>{ 2, 8, 14, 20 }), Read<uint32_t>(second, 4));
    // Doubling 1, 4, 7, 10 gives 2, 8, 14, 20, and the map issues exactly the buffer-update bit.
    ASSERT_EQ(2u, s_Barriers.size());
    EXPECT_EQ(GLbitfield(GL_BUFFER_UPDATE_BARRIER_BIT), s_Barriers[1]);
    EXPECT_EQ((std::vector<uint32_t>{ 1, 4, 7, 10 }), Read<uint32_t>(data, 4));
}

TEST_F(GfxDeviceGLESComputeTest, ACounterAtOffsetEightTakesSharedSlotTwoAndGoesHomeWhenDisplaced)
{
    void* counting = Program(kCounting);
    const int32_t first = Buffer(kCounter, 16);
    const int32_t second = Buffer(kCounter, 16);
    const int32_t readback = Buffer(kStructured, 8);
    // The value is set before binding, so 5 sits in first's own counter storage and the bind
    // copies it into slot 2.
    m_Device->SetComputeBufferCounterValue(first, 5);

    // INT_MAX gives no data binding, only the counter at binding 0 and offset 8.
    Bind({}, { { first, INT_MAX, 0, 8 } });
    EXPECT_EQ(m_Device->FindComputeBuffer(first), m_Device->GetSharedCounterOwner(2));
    EXPECT_EQ(2, m_Device->FindComputeBuffer(first)->sharedSlot);
    m_Device->DispatchComputeProgram(counting, 1, 1, 1);   // eight increments in the shared buffer

    // Binding second at the same offset displaces first: first's count, 5 + 8 = 13, is copied home
    // and its sharedSlot becomes -1.
    Bind({ { second, INT_MAX, 0, 8 } }, {});
    EXPECT_EQ(m_Device->FindComputeBuffer(second), m_Device->GetSharedCounterOwner(2));
    EXPECT_EQ(-1, m_Device->FindComputeBuffer(first)->sharedSlot);
    // Because second now holds slot 2, the value goes to its own storage and to the shared slot.
    m_Device->SetComputeBufferCounterValue(second, 100);

    m_Device->CopyComputeBuffer(first, readback, 0);    // from its own storage now
    m_Device->CopyComputeBuffer(second, readback, 4);   // from the shared slot
    // first yields 13 from its own storage and second yields 100 from the shared slot.
    EXPECT_EQ((std::vector<uint32_t>{ 13, 100 }), Read<uint32_t>(readback, 2));
}

TEST_F(GfxDeviceGLESComputeTest, CounterOffsetsOutsideTheSharedBufferAreRefused)
{
    const int32_t buffer = Buffer(kCounter, 16);
    // 1024 is expected to lie past the shared buffer, and 6 is not a multiple of 4. Each is
    // refused with one log entry and the buffer gets no slot.
    for (int offset : { 1024, 6 })
    {
        LogCapture log;
        Bind({ { buffer, INT_MAX, 0, offset } }, {});
        ASSERT_EQ(1u, log.Entries().size()) << offset;
        EXPECT_EQ(-1, m_Device->FindComputeBuffer(buffer)->sharedSlot);
    }
}

TEST_F(GfxDeviceGLESComputeTest, UpdateAndMapCheckTheirRanges)
{
    const int32_t buffer = Buffer(kStructured, 16);
    const uint32_t values[4] = { 1, 2, 3, 4 };
    // Size 0 with offset 0 covers all 16 bytes.
    m_Device->UpdateComputeBuffer(buffer, values, 0, 0);   // size 0: all of it
    const uint32_t patch[1] = { 9 };
    // Four bytes at offset 8 replace the third word.
    m_Device->UpdateComputeBuffer(buffer, patch, 4, 8);
    EXPECT_EQ((std::vector<uint32_t>{ 1, 2, 9, 4 }), Read<uint32_t>(buffer, 4));
    EXPECT_EQ((std::vector<uint32_t>{ 9, 4 }), Read<uint32_t>(buffer, 2, 8));

    uint32_t out[8] = {};
    // Each case must fail with one log entry. 8 bytes at 12 end at 20, past 16. The huge offset
    // fails offset <= whole before any sum could wrap. 32 bytes exceed the whole buffer. A null
    // destination is refused even though its range fits.
    const struct
    {
        uint64_t size, offset;
        void* destination;
    } badMaps[] = {
        { 8, 12, out },                 // runs past the end
        { 4, 0xFFFFFFFFFFFFFFF0ull, out },   // wraps around
        { 32, 0, out },
        { 4, 0, nullptr },
    };
    for (const auto& c : badMaps)
    {
        LogCapture log;
        EXPECT_FALSE(m_Device->MapComputeBuffer(buffer, c.destination, c.size, c.offset)) << c.size << " at " << c.offset;
        EXPECT_EQ(1u, log.Entries().size());
    }
    {
        LogCapture log;
        // 16 bytes at offset 4 run past the end, and a null source is refused. Each logs once and
        // the contents stay unchanged, as the read after this block shows.
        m_Device->UpdateComputeBuffer(buffer, values, 16, 4);
        m_Device->UpdateComputeBuffer(buffer, nullptr, 4, 0);
        EXPECT_EQ(2u, log.Entries().size());
    }
    EXPECT_EQ((std::vector<uint32_t>{ 1, 2, 9, 4 }), Read<uint32_t>(buffer, 4));
    // Id 0 and an id that was never registered both make the map fail.
    EXPECT_FALSE(m_Device->MapComputeBuffer(0, out, 4, 0));
    EXPECT_FALSE(m_Device->MapComputeBuffer(buffer + 1000, out, 4, 0));
}

TEST_F(GfxDeviceGLESComputeTest, UniformSizesAreCheckedAgainstTheParameter)
{
    void* scaled = Program(kScaled);
    const int32_t buffer = Buffer(kStructured, 16);
    ValueParameter factor = {};
    // The location is queried from the GL program inside the record; type 0 with four rows and one
    // column is a float vec4.
    factor.index = m_Device->GetDriver().gl.glGetUniformLocation(static_cast<ComputeProgramGLES*>(scaled)->program, "factor");
    factor.type = 0;
    factor.rowCount = 4;
    factor.columnCount = 1;
    ASSERT_GE(factor.index, 0);

    const float five[5] = { 1, 2, 3, 4, 5 };
    {
        LogCapture log;
        // 20 bytes are five elements against four, so a warning is logged and the first four
        // floats are still set.
        m_Device->SetComputeUniform(scaled, factor, 20, five);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(kLogTypeWarning, log.Entries()[0].type);
        EXPECT_EQ("ComputeShader: Trying to set uniform with 5 elements whereas only 4 were expected. The excess data is being discarded.", log.Entries()[0].message);
    }
    const float three[3] = { 7, 7, 7 };
    {
        LogCapture log;
        // 12 bytes are three elements, so an error is logged and nothing changes; the factor keeps
        // 1, 2, 3, 4 for the final read.
        m_Device->SetComputeUniform(scaled, factor, 12, three);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("ComputeShader: Trying to set uniform with 3 elements whereas 4 were expected. Could not set uniform.", log.Entries()[0].message);
    }
    Bind({}, { { buffer, 0, -1, -1 } });
    m_Device->DispatchComputeProgram(scaled, 1, 1, 1);
    EXPECT_EQ((std::vector<float>{ 1, 2, 3, 4 }), Read<float>(buffer, 4));
}

TEST_F(GfxDeviceGLESComputeTest, ConstantBuffersUploadWhenDirtyAndBindAtTheirPoint)
{
    const uint32_t sizes[2] = { 16, 32 };
    int32_t ids[2] = {};
    // Two buffers of 16 and 32 bytes, with distinct nonzero ids.
    m_Device->CreateComputeConstantBuffers(2, sizes, ids);
    ASSERT_NE(0, ids[0]);
    ASSERT_NE(ids[0], ids[1]);
    const float data[12] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    const uint32_t offsets[2] = { 0, 16 };
    const int32_t bindings[2] = { 3, -1 };   // the second is unbound this time
    // Mask 1 marks only the first buffer dirty: it uploads 16 bytes from offset 0 and binds at
    // point 3, while the second is skipped for its negative binding.
    m_Device->SetComputeBuffers(2, ids, 1u, reinterpret_cast<const uint8_t*>(data), sizes, offsets, bindings);
    GLint bound = 0;
    // The buffer bound at uniform point 3 is mapped directly through GL and its first 16 bytes
    // compared with data.
    m_Device->GetDriver().gl.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
    ASSERT_NE(0, bound);
    float read[4] = {};
    const GLESEntryPointTable& gl = m_Device->GetDriver().gl;
    gl.glBindBuffer(GL_COPY_READ_BUFFER, GLuint(bound));
    const void* mapped = gl.glMapBufferRange(GL_COPY_READ_BUFFER, 0, 16, GL_MAP_READ_BIT);
    ASSERT_NE(nullptr, mapped);
    std::memcpy(read, mapped, 16);
    gl.glUnmapBuffer(GL_COPY_READ_BUFFER);
    gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
    EXPECT_EQ(0, std::memcmp(read, data, 16));
    {
        LogCapture log;
        const uint32_t tooBig[2] = { 64, 32 };
        const int32_t both[2] = { 3, 4 };
        // The first buffer's 64 bytes exceed its 16, so one error is logged and it is skipped. The
        // second is not dirty and binds at 4 without a log.
        m_Device->SetComputeBuffers(2, ids, 1u, reinterpret_cast<const uint8_t*>(data), tooBig, offsets, both);
        EXPECT_EQ(1u, log.Entries().size());
    }
    m_Device->DestroyComputeConstantBuffers(2, ids);
    EXPECT_EQ(0, ids[0]);
    EXPECT_EQ(0, ids[1]);
}

TEST_F(GfxDeviceGLESComputeTest, AnIndirectDrawWaitsForTheArgumentsAShaderWrote)
{
    void* arguments = Program(kArguments);
    // The indirect-args target bit makes a read of this buffer owe a command barrier as well.
    const int32_t args = Buffer(kStructured | kGfxBufferTargetIndirectArgs, 16);
    Bind({}, { { args, 0, -1, -1 } });
    m_Device->DispatchComputeProgram(arguments, 1, 1, 1);

    CreateGpuProgramOutput output;
    dynamic_array<uint8_t> source(kMemShader);
    source.assign(reinterpret_cast<const uint8_t*>(kFullScreen), reinterpret_cast<const uint8_t*>(kFullScreen) + std::strlen(kFullScreen));
    // kFullScreen builds a graphics program. Vertices 0, 1 and 2 get clip positions (-1,-1),
    // (3,-1) and (-1,3), a triangle covering the whole target.
    GpuProgram* program = m_Device->CreateGpuProgram(4, source, output);
    ASSERT_TRUE(program != nullptr && program->IsSupported());
    dynamic_array<uint8_t> parameters(kMemGfxDevice);
    PrepareGpuProgramParameters(*output.parameters, nullptr, nullptr, parameters, 0, nullptr, nullptr);
    GpuProgram* programs[6] = { nullptr, program, nullptr, nullptr, nullptr, nullptr };
    const GpuProgramParameters* tables[6] = { nullptr, output.parameters, nullptr, nullptr, nullptr, nullptr };
    const uint8_t* buffers[6] = { nullptr, parameters.data(), nullptr, nullptr, nullptr, nullptr };
    GfxRasterState raster = DefaultRasterDescription();
    // Culling is off so the triangle's winding cannot drop it.
    raster.cullMode = 0;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    m_Device->SetDepthState(m_Device->CreateDepthState(GfxDepthState{ 0, 8 }));
    // The target is cleared to black first, so an orange pixel can only come from the draw.
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    m_Device->SetShadersThreadable(programs, tables, buffers);

    {
        LogCapture log;
        m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, args, 4);   // four words do not fit after 4 bytes
        EXPECT_EQ(1u, log.Entries().size());
        m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, args + 1000, 0);   // unknown: nothing
        EXPECT_EQ(1u, log.Entries().size());
    }
    // The refused call and the unknown id issue no barrier, so the command barrier the shader
    // write owes is still pending.
    EXPECT_TRUE(s_Barriers.empty());
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, args, 0);
    ASSERT_EQ(1u, s_Barriers.size());
    // The valid draw issues the command barrier for the arguments the shader wrote, and it counts
    // as one draw call.
    EXPECT_NE(0u, s_Barriers[0] & GL_COMMAND_BARRIER_BIT);
    EXPECT_EQ(1, m_Device->GetFrameStats().GetCounters().drawCalls);
    const std::vector<uint8_t> frame = m_Shell.ReadBackBuffer();
    // Color (1, 0.5, 0) reads back at the first pixel as 255, about 128, and 0.
    EXPECT_EQ(255, frame[0]);
    EXPECT_NEAR(128, frame[1], 1);
    EXPECT_EQ(0, frame[2]);
    m_Device->DestroyGpuProgram(program);
    delete output.parameters;
}

TEST_F(GfxDeviceGLESComputeTest, AnSRGBRandomWriteTextureWithoutTextureViewsIsNotBound)
{
    ASSERT_NE(0u, GetGraphicsCaps().shaderCaps & 0x8000u);
    // Turning texture views off sends sRGB formats down the path where BindImageTexture returns
    // without binding.
    GetGraphicsCaps().gles.hasTextureView = false;
    const GLESEntryPointTable& gl = m_Device->GetDriver().gl;
    for (GLenum format : { GLenum(GL_RGBA8), GLenum(GL_SRGB8_ALPHA8) })
    {
        const uint32_t id = m_Device->CreateTextureID();
        TextureGLES* texture = GetOrCreateTextureGLES(id);
        ASSERT_NE(nullptr, texture);
        gl.glGenTextures(1, &texture->name);
        gl.glBindTexture(GL_TEXTURE_2D, texture->name);
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, format, 4, 4);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        texture->internalFormat = format;
        // BeforeDrawCall binds the random-write target. The test expects RGBA8 bound at image unit
        // 0 with writeTime stamped, and the sRGB texture left unbound and unstamped.
        m_Device->SetRandomWriteTargetTexture(0, id);
        m_Device->BeforeDrawCall();
        GLint bound = -1;
        gl.glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 0, &bound);
        EXPECT_EQ(format == GL_RGBA8 ? GLint(texture->name) : 0, bound) << format;
        EXPECT_EQ(format == GL_RGBA8, texture->writeTime != 0) << format;
        m_Device->ClearRandomWriteTargets();
        // Image unit 0 is cleared directly, so the next format starts with nothing bound.
        gl.glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8);
        m_Device->DeleteTexture(id);
    }
}
}

// Without GL ES 3.1 there is no compute at all.
TEST(GfxDeviceGLESComputeLevels, AnOpenGLES30DeviceHasNoComputeProgramsOrConstantBuffers)
{
    // Without api set, the shell gives an ES 3.0 device here, as the next assertion requires.
    GfxDeviceGLESTestShell shell(8, 8);
    GfxDeviceGLES* device = shell.CreateDevice();
    ASSERT_NE(nullptr, device) << shell.startText;
    ASSERT_EQ(int(kGLESContextLevelES30), device->GetLevel());
    EXPECT_EQ(nullptr, device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(kWriter), std::strlen(kWriter)));
    const uint32_t sizes[1] = { 16 };
    int32_t ids[1] = { 7 };
    // ids[0] starts at 7 so the test can see it overwritten with 0 when compute is missing.
    device->CreateComputeConstantBuffers(1, sizes, ids);
    EXPECT_EQ(0, ids[0]);
}
