/*
 * Runs transform-feedback skinning on a GLES device from the test shell. The tests check captured
 * positions for each bone method, normals and tangents, program sharing and queue order, and
 * refusal of jobs that cannot run. They also check the pose-buffer capability, capacity rounding
 * with method choice, and the exact generated shader text. Fixture tests begin a frame, create
 * buffers through Buffer so TearDown deletes them, and read results by mapping the destination's
 * storage. Method choice follows the global graphics caps, which several tests set before creating
 * a pose.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestShell.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinPoseBuffer.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinning.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Elements 12 to 14 hold the translation in this column-major layout, and Update writes them as
// the fourth float of each row.
Matrix4x4f SkinningTranslation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.GetPtr()[12] = x;
    m.GetPtr()[13] = y;
    m.GetPtr()[14] = z;
    return m;
}

Matrix4x4f Scale(float s)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.GetPtr()[0] = m.GetPtr()[5] = m.GetPtr()[10] = s;
    return m;
}

// 90 degrees about z: x goes to y.
Matrix4x4f QuarterTurn()
{
    Matrix4x4f m;
    m.SetIdentity();
    float* p = m.GetPtr();
    p[0] = 0; p[1] = 1; p[4] = -1; p[5] = 0;
    return m;
}

// Matches the 4-bone skin layout: 16 bytes of weights, then 16 bytes of indices, 32 bytes per
// vertex.
struct SkinVertex4
{
    float weights[4];
    uint32_t indices[4];
};

class TransformFeedbackSkinningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = m_Shell.CreateDevice();
        ASSERT_NE(nullptr, m_Device) << m_Shell.startText;
        m_Device->BeginFrame();
    }

    // Skips cleanup when SetUp created no device; otherwise ends the frame before deleting the
    // buffers.
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        m_Device->EndFrame();
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
    }

    GfxBuffer* Buffer(const void* data, size_t size)
    {
        GfxBufferDesc desc = {};
        desc.size = size;
        desc.target = kGfxBufferTargetVertex;
        GfxBuffer* buffer = m_Device->CreateBufferWithData(desc, data);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    // Maps the buffer's current storage for reading and copies count floats; if mapping fails, the
    // vector stays zero-filled.
    std::vector<float> ReadFloats(GfxBuffer* buffer, size_t count)
    {
        std::vector<float> values(count);
        const GLESEntryPointTable& gl = m_Device->GetDriver().gl;
        gl.glBindBuffer(GL_COPY_READ_BUFFER, static_cast<BufferGLES*>(buffer)->GetStorage()->GetName());
        const void* mapped = gl.glMapBufferRange(GL_COPY_READ_BUFFER, 0, GLsizeiptr(count * 4), GL_MAP_READ_BIT);
        if (mapped != nullptr)
            std::memcpy(values.data(), mapped, count * 4);
        gl.glUnmapBuffer(GL_COPY_READ_BUFFER);
        gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return values;
    }

    GfxDeviceGLESTestShell m_Shell{ 8, 8 };
    GfxDeviceGLES* m_Device = nullptr;
    std::vector<GfxBuffer*> m_Buffers;
};

TEST_F(TransformFeedbackSkinningTest, FourBoneVerticesCaptureTheBlendedPositionsWithEveryMethod)
{
    const float positions[3][3] = { { 1, 0, 0 }, { 0, 2, 0 }, { 1, 1, 1 } };
    const SkinVertex4 skin[3] = {
        { { 1, 0, 0, 0 }, { 0, 0, 0, 0 } },                // moved by (1, 2, 3)
        { { 0.5f, 0.5f, 0, 0 }, { 1, 2, 0, 0 } },          // half scaled by 2, half turned
        { { 0.25f, 0.25f, 0.25f, 0.25f }, { 3, 2, 1, 0 } },
    };
    const Matrix4x4f bones[4] = { SkinningTranslation(1, 2, 3), Scale(2), QuarterTurn(), SkinningTranslation(0, 0, -4) };
    // Vertex 0 follows bone 0 alone: (1,0,0) + (1,2,3) = (2,2,3). Vertex 1 takes half of bone 1,
    // (0,2,0) scaled to (0,4,0), and half of bone 2, turned to (-2,0,0), giving (-1,2,0).
    const float expected[3][3] = {
        { 2, 2, 3 },
        { 0.5f * 0 + 0.5f * -2, 0.5f * 4 + 0.5f * 0, 0 },
        // (1,1,-3) + (-1,1,1) + (2,2,2) + (2,3,4), a quarter each
        { 1.0f, 1.75f, 1.0f },
    };

    // With 1024 uniform components, four bones fit as plain uniforms; with only 16, the pose takes
    // a uniform buffer when one exists and otherwise a texture.
    const struct
    {
        int components;
        bool uniformBuffers;
        int kind;
    } cases[] = {
        { 1024, true, kTFMethodUniform },
        { 16, true, kTFMethodUniformBuffer },
        { 16, false, kTFMethodTexture },
    };
    GfxBuffer* source = Buffer(positions, sizeof(positions));
    GfxBuffer* skinData = Buffer(skin, sizeof(skin));
    for (const auto& c : cases)
    {
        GetGraphicsCaps().gles.maxVertexUniformComponents = c.components;
        GetGraphicsCaps().gles.hasUniformBuffers = c.uniformBuffers;
        GfxBuffer* destination = Buffer(nullptr, sizeof(positions));
        // A new pose in each case, so its method is chosen under that case's caps.
        TransformFeedbackSkinPoseBuffer pose;
        m_Device->UpdateSkinPoseBuffer(&pose, bones, 4);
        ASSERT_NE(nullptr, pose.GetMethod());
        EXPECT_EQ(c.kind, pose.GetMethod()->GetKind());
        // Stride 12 is bare positions; flush true runs the job at once, leaving nothing queued.
        m_Device->SkinOnGPU(source, 12, skinData, &pose, destination, 3, 4, kSkinChannelPosition, true);
        EXPECT_EQ(0u, m_Device->GetSkinning().GetQueuedCount());
        const std::vector<float> captured = ReadFloats(destination, 9);
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(expected[v][i], captured[size_t(v * 3 + i)], 1e-5f) << "method " << c.kind << " vertex " << v << " component " << i;
    }
    // Method kind is part of the program key, so the three cases build three programs.
    EXPECT_EQ(3u, m_Device->GetSkinning().GetProgramCount());
    EXPECT_EQ(GLenum(GL_NO_ERROR), m_Device->GetDriver().gl.glGetError());
}

TEST_F(TransformFeedbackSkinningTest, NormalsAndTangentsAreTurnedAndOneBoneVerticesFollowTheirBone)
{
    // position, normal, tangent
    const float vertices[2][10] = { { 1, 0, 0, 1, 0, 0, 0, 1, 0, -1 }, { 0, 1, 0, 0, 0, 1, 1, 0, 0, 1 } };
    // One-bone skin data is only an index per vertex: vertex 0 uses the quarter turn and vertex 1
    // the translation.
    const uint32_t indices[2] = { 1, 0 };
    const Matrix4x4f bones[2] = { SkinningTranslation(5, 0, 0), QuarterTurn() };
    GfxBuffer* source = Buffer(vertices, sizeof(vertices));
    GfxBuffer* skinData = Buffer(indices, sizeof(indices));
    GfxBuffer* destination = Buffer(nullptr, sizeof(vertices));
    TransformFeedbackSkinPoseBuffer pose;
    pose.Update(bones, 2);
    const uint32_t channels = kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent;
    // A 40-byte stride holds 3 + 3 + 4 floats, and the 80-byte destination fits exactly two
    // 40-byte captures.
    m_Device->SkinOnGPU(source, 40, skinData, &pose, destination, 2, 1, channels, true);
    const std::vector<float> captured = ReadFloats(destination, 20);
    // Vertex 0: position and normal (1,0,0) turn to (0,1,0), and tangent (0,1,0) turns to (-1,0,0)
    // with w -1 kept. Vertex 1: (0,1,0) + (5,0,0) = (5,1,0), and w = 0 keeps the normal and
    // tangent as they were.
    const float expected[20] = {
        0, 1, 0, 0, 1, 0, -1, 0, 0, -1,   // turned: the tangent keeps its sign
        5, 1, 0, 0, 0, 1, 1, 0, 0, 1,     // moved: directions stay
    };
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(expected[i], captured[size_t(i)], 1e-5f) << i;
}

TEST_F(TransformFeedbackSkinningTest, JobsOfOneKeyShareAProgramAndRunTogetherAtTheFlush)
{
    const float positions[2][3] = { { 1, 0, 0 }, { 0, 1, 0 } };
    // Each 16-byte row is two weights, then two indices; a float 0 has all bits clear, so it reads
    // as integer index 0.
    const float twoBones[2][4] = { { 1, 0, 0, 0 }, { 1, 0, 0, 0 } };   // weights, then indices 0 and 0
    const uint32_t oneBone[2] = { 0, 0 };
    const Matrix4x4f bones[1] = { SkinningTranslation(0, 0, 7) };
    GfxBuffer* source = Buffer(positions, sizeof(positions));
    GfxBuffer* skin2 = Buffer(twoBones, sizeof(twoBones));
    GfxBuffer* skin1 = Buffer(oneBone, sizeof(oneBone));
    GfxBuffer* first = Buffer(nullptr, sizeof(positions));
    GfxBuffer* second = Buffer(nullptr, sizeof(positions));
    GfxBuffer* third = Buffer(nullptr, sizeof(positions));
    TransformFeedbackSkinPoseBuffer pose;
    pose.Update(bones, 1);

    TransformFeedbackSkinning& skinning = m_Device->GetSkinning();
    // Same bones per vertex, channels and pose give the same key, so the second job reuses the
    // program and both wait unflushed.
    m_Device->SkinOnGPU(source, 12, skin2, &pose, first, 2, 2, kSkinChannelPosition, false);
    m_Device->SkinOnGPU(source, 12, skin2, &pose, second, 2, 2, kSkinChannelPosition, false);
    EXPECT_EQ(1u, skinning.GetProgramCount());
    EXPECT_EQ(2u, skinning.GetQueuedCount());
    // One bone per vertex is a new key; this flush runs all three jobs, each moving positions by
    // (0,0,7).
    m_Device->SkinOnGPU(source, 12, skin1, &pose, third, 2, 1, kSkinChannelPosition, true);
    EXPECT_EQ(2u, skinning.GetProgramCount());
    EXPECT_EQ(0u, skinning.GetQueuedCount());
    for (GfxBuffer* destination : { first, second, third })
    {
        const std::vector<float> captured = ReadFloats(destination, 6);
        EXPECT_EQ((std::vector<float>{ 1, 0, 7, 0, 1, 7 }), captured);
    }
}

TEST_F(TransformFeedbackSkinningTest, AJobWithoutAProgramOrWithShortBuffersIsDropped)
{
    const float positions[2][3] = { { 1, 0, 0 }, { 0, 1, 0 } };
    const uint32_t indices[2] = { 0, 0 };
    GfxBuffer* source = Buffer(positions, sizeof(positions));
    GfxBuffer* skinData = Buffer(indices, sizeof(indices));
    GfxBuffer* destination = Buffer(positions, sizeof(positions));
    TransformFeedbackSkinning& skinning = m_Device->GetSkinning();

    // More uniform vectors than any GL allows: the program cannot be built.
    std::vector<Matrix4x4f> many(20000, SkinningTranslation(0, 0, 1));
    // Raises the caps enough for the uniform method to claim 20000 bones; the capacity stays
    // 20000, already a multiple of 8.
    GetGraphicsCaps().gles.maxVertexUniformComponents = 1 << 22;
    TransformFeedbackSkinPoseBuffer huge;
    huge.Update(many.data(), int(many.size()));
    ASSERT_EQ(kTFMethodUniform, huge.GetMethod()->GetKind());
    {
        ConsoleCapture console;
        m_Device->SkinOnGPU(source, 12, skinData, &huge, destination, 2, 1, kSkinChannelPosition, true);
        EXPECT_NE(std::string::npos, console.Text().find("ERROR: Unable to")) << console.Text();
    }
    EXPECT_EQ(0u, skinning.GetProgramCount());
    EXPECT_EQ(0u, skinning.GetQueuedCount());
    // No job ran, so the destination still holds the positions it was created with.
    EXPECT_EQ((std::vector<float>{ 1, 0, 0, 0, 1, 0 }), ReadFloats(destination, 6));

    TransformFeedbackSkinPoseBuffer pose;
    const Matrix4x4f bone = SkinningTranslation(0, 0, 1);
    pose.Update(&bone, 1);
    LogCapture log;
    // Three vertices need 36 source, 12 skin and 36 capture bytes, but the buffers hold 24, 8 and
    // 24, so the job is refused with one logged error.
    m_Device->SkinOnGPU(source, 12, skinData, &pose, destination, 3, 1, kSkinChannelPosition, true);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("GPU skinning: 3 vertices do not fit the job's buffers", log.Entries()[0].message);
    EXPECT_EQ((std::vector<float>{ 1, 0, 0, 0, 1, 0 }), ReadFloats(destination, 6));
}

TEST_F(TransformFeedbackSkinningTest, PoseBuffersExistOnlyWithTheCapability)
{
    // With the capability off, the device creates no pose buffer.
    EXPECT_EQ(nullptr, m_Device->CreateGPUSkinPoseBuffer());
    GetGraphicsCaps().hasGPUSkinningPoseBuffers = true;
    GPUSkinPoseBuffer* pose = m_Device->CreateGPUSkinPoseBuffer();
    ASSERT_NE(nullptr, pose);
    EXPECT_EQ(0, pose->GetBoneCapacity());
    m_Device->DeleteGPUSkinPoseBuffer(pose);
    // The caps are global, so the flag is set back for later tests.
    GetGraphicsCaps().hasGPUSkinningPoseBuffers = false;
}

TEST_F(TransformFeedbackSkinningTest, CapacitiesRoundToEightAndTheMethodFollowsTheLimits)
{
    GetGraphicsCaps().gles.maxVertexUniformComponents = 1024;   // uniform method below (256 - 10) / 3 = 82 bones
    GetGraphicsCaps().gles.hasUniformBuffers = true;
    GetGraphicsCaps().gles.maxUniformBlockSize = 16384;
    std::vector<Matrix4x4f> bones(200, Matrix4x4f::identity);
    TransformFeedbackSkinPoseBuffer pose;
    const struct
    {
        int bones, capacity, kind;
        bool sameMethod;
    } steps[] = {
        { 7, 8, kTFMethodUniform, false },
        { 9, 16, kTFMethodUniform, true },   // still handled: kept
        { 80, 80, kTFMethodUniform, true },
        { 81, 88, kTFMethodUniformBuffer, false },
        { 8, 8, kTFMethodUniformBuffer, true },   // a smaller count keeps what handles it
    };
    // The same method pointer as the previous step means Update kept the method.
    const TFMethod* previous = nullptr;
    for (const auto& s : steps)
    {
        // 80 bones stay within the 82-bone uniform limit. 81 rounds to 88, past it, so a uniform
        // buffer replaces the method. 8 then keeps that buffer, because Update replaces only a
        // method that cannot handle the new capacity.
        pose.Update(bones.data(), s.bones);
        EXPECT_EQ(s.capacity, pose.GetBoneCapacity()) << s.bones;
        ASSERT_NE(nullptr, pose.GetMethod());
        EXPECT_EQ(s.kind, pose.GetMethod()->GetKind()) << s.bones;
        if (previous != nullptr)
        {
            EXPECT_EQ(s.sameMethod, pose.GetMethod() == previous) << s.bones;
        }
        previous = pose.GetMethod();
    }
}

TEST(TransformFeedbackSkinningText, TheVertexProgramDeclaresUnsignedIndexInputsAtTheLayoutsLocations)
{
    // ES text for the uniform method, capacity 16, 2 bones and every channel: locations run 0 to
    // 4, and the indices are uvec2.
    const core::string text = TransformFeedbackSkinning::GenerateVertexShader(true, kTFMethodUniform, 16, 2, kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent);
    const std::string expected =
        "#version 300 es\n\n"
        "const int max_bone_count = 16;\n"
        "const highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
        "const highp float half_texel = 0.5 * max_bone_count_inv; \n"
        "layout(location=0) in vec3 in_vertex;\n"
        "layout(location=1) in vec3 in_normal;\n"
        "layout(location=2) in uvec2 in_boneIndices;\n"
        "layout(location=3) in vec2 in_boneWeights;\n"
        "layout(location=4) in vec4 in_tangent;\n"
        "out vec3 out_pos;\nout vec3 out_normal;\nout vec4 out_tangent;\n\n"
        "uniform vec4 bones[max_bone_count*3];\n"
        "#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2], vec4(0.0, 0.0, 0.0, 1.0))\n\n"
        "void main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
        " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
        "\tif(in_boneWeights[1] > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n "
        "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n"
        "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n"
        "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n"
        "}\n";
    EXPECT_EQ(expected, std::string(text.c_str()));

    // Desktop text adds the explicit-location extension and no precision qualifiers; with no
    // normal, one-bone indices are a plain uint at location 1.
    const std::string desktop(TransformFeedbackSkinning::GenerateVertexShader(false, kTFMethodTexture, 8, 1, kSkinChannelPosition).c_str());
    EXPECT_EQ(0u, desktop.find("#version 150\n\n#extension GL_ARB_explicit_attrib_location : enable\nconst int max_bone_count = 8;\nconst float"));
    EXPECT_NE(std::string::npos, desktop.find("layout(location=1) in uint in_boneIndices;\n"));
    EXPECT_NE(std::string::npos, desktop.find("uniform sampler2D bones;\n"));
    EXPECT_EQ(std::string("#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n"),
        std::string(TransformFeedbackSkinning::GenerateFragmentShader(true).c_str()));
    // 0x20000 + 0x83 + 0x80000 + 0x20000000 = 0x200A0083.
    EXPECT_EQ((uint64_t(2) << 16) + 0x83u + (uint64_t(1) << 19) + (uint64_t(16) << 25), TransformFeedbackSkinning::MakeKey(2, 0x83u, 1, 16));
}
}
