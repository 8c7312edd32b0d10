/*
 * Builds and caches one transform-feedback vertex program per key of bones per vertex, channels,
 * method kind and bone capacity, and queues checked jobs by program. At a flush it draws each job
 * as points with rasterization discarded, so blended positions, normals and tangents are captured
 * into the destination buffer. FindOrBuild generates GLSL text, compiles it against one shared
 * fragment shader and records where the bones bind. Run binds the capture buffer, the program, the
 * bone method and the two vertex streams. The destructor deletes the cached programs and the
 * fragment shader.
 */
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinning.h"

#include "Runtime/GfxDevice/opengles/BindVertexAttributesGLES.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinPoseBuffer.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/StringBuilder.h"

namespace
{
const int kVertexFormatFloat = 0;
const int kVertexFormatInteger = 11;   // 32-bit unsigned, read as integers

// Context levels from ES 2.0 through ES 3.1 AEP get GLSL ES 300 text; any other level gets desktop
// GLSL 150.
bool IsESLevel(int level)
{
    return level >= kGLESContextLevelES20 && level <= kGLESContextLevelES31AEP;
}
}

// Uses the device's driver, so the device must outlive this object.
TransformFeedbackSkinning::~TransformFeedbackSkinning()
{
    GLESDriver& driver = m_Device.GetDriver();
    for (auto& entry : m_Programs)
        driver.DeleteProgram(entry.second.program);
    m_Programs.clear();
    if (m_FragmentShader != 0)
        driver.DeleteShader(m_FragmentShader);
}

// Packs the fields into separate bits: channels in the low bits (0, 1 and 7 for the known
// channels), bones per vertex from bit 16, method kind from bit 19 and capacity from bit 25.
// Addition acts as OR only while each value stays below the next field. MakeKey(2, 0x83, 1, 16) =
// 0x20000 + 0x83 + 0x80000 + 0x20000000 = 0x200A0083.
uint64_t TransformFeedbackSkinning::MakeKey(int bonesPerVertex, uint32_t channels, int methodKind, int boneCapacity)
{
    return (uint64_t(uint32_t(bonesPerVertex)) << 16) + uint64_t(channels) + (uint64_t(uint32_t(methodKind)) << 19) + (uint64_t(uint32_t(boneCapacity)) << 25);
}

// Skin data is float weights, then uint32 indices: 4 bones take 16 + 16 = 32 bytes, 2 bones take 8
// + 8 = 16, and one bone takes only its 4-byte index.
int TransformFeedbackSkinning::GetSkinStride(int bonesPerVertex)
{
    return bonesPerVertex == 4 ? 32 : bonesPerVertex == 2 ? 16 : 4;
}

// Position and normal capture 3 floats each and tangent 4, so all three give 12 + 12 + 16 = 40
// bytes; with no known channel the result is 0 and Queue refuses the job.
int TransformFeedbackSkinning::GetCaptureStride(uint32_t channels)
{
    return ((channels & kSkinChannelPosition) ? 12 : 0) + ((channels & kSkinChannelNormal) ? 12 : 0) + ((channels & kSkinChannelTangent) ? 16 : 0);
}

// Needed only so the program links; Flush discards rasterization, so this colour is never seen.
core::string TransformFeedbackSkinning::GenerateFragmentShader(bool es)
{
    StringBuilder text;
    text.Append("#version ").Append(es ? "300 es" : "150").Append("\n").Append("\n");
    if (es)
        text.Append("precision lowp float;\n");
    text.Append("out vec4 outcol;\n").Append("void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n");
    return text.ToString();
}

core::string TransformFeedbackSkinning::GenerateVertexShader(bool es, int methodKind, int boneCapacity, int bonesPerVertex, uint32_t channels)
{
    const bool normal = (channels & kSkinChannelNormal) != 0;
    const bool tangent = (channels & kSkinChannelTangent) != 0;
    StringBuilder text;
    text.Append("#version ").Append(es ? "300 es\n" : "150\n").Append("\n");
    if (!es)
        text.Append("#extension GL_ARB_explicit_attrib_location : enable\n");
    text.Append("const int max_bone_count = ").AppendInt(boneCapacity).Append(";\nconst").Append(es ? " highp " : " ");
    text.Append("float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst").Append(es ? " highp " : " ");
    text.Append("float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=").Append("0").Append(") in vec3 in_vertex;\n");
    // Locations are handed out in order: position 0, normal 1 if present, then indices, weights (2
    // or 4 bones only) and tangent; with every channel and 2 bones that is 0 to 4.
    uint32_t location = 1;
    if (normal)
    {
        text.Append("layout(location=").Append("1").Append(") in vec3 in_normal;\n");
        ++location;
    }
    // The indices arrive through glVertexAttribIPointer as unsigned
    // integers, so they are declared as unsigned integer inputs.
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        text.Append("layout(location=").AppendUInt(location++).Append(") in ").Append(bonesPerVertex == 4 ? "uvec4" : "uvec2").Append(" in_boneIndices;\n");
        text.Append("layout(location=").AppendUInt(location++).Append(bonesPerVertex == 4 ? ") in vec4 in_boneWeights;\n" : ") in vec2 in_boneWeights;\n");
    }
    else
        text.Append("layout(location=").AppendUInt(location++).Append(") in ").Append(es ? "highp uint" : "uint").Append(" in_boneIndices;\n");
    if (tangent)
        text.Append("layout(location=").AppendUInt(location++).Append(") in vec4 in_tangent;\n");
    text.Append("out vec3 out_pos;\n");
    if (normal)
        text.Append("out vec3 out_normal;\n");
    if (tangent)
        text.Append("out vec4 out_tangent;\n");
    text.Append("\n");

    if (methodKind == kTFMethodUniformBuffer)
        text.Append("uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n");
    else if (methodKind == kTFMethodTexture)
        text.Append("uniform sampler2D bones;\n");
    else
        text.Append("uniform vec4 bones[max_bone_count*3];\n");
    text.Append("#define GET_MATRIX(idx) ");
    if (methodKind == kTFMethodUniformBuffer)
        text.Append("mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]");
    else if (methodKind == kTFMethodTexture)
    {
        // Reads three texels across row idx, with v set to the row's centre: bone 3 of 8 samples v
        // = 0.375 + 0.0625 = 0.4375.
        text.Append("mat4(").Append("textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), ");
        text.Append("textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), ");
        text.Append("textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ");
    }
    else
        text.Append("mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]");
    // mat4 takes columns, so the three stored rows become columns and the fourth is (0,0,0,1).
    // Multiplying the row vector inpos by it equals the bone matrix times the position, with an
    // affine last row.
    text.Append(", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n");

    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        // The first weight always applies and later weights only when above zero; a one-bone
        // vertex takes its bone's matrix at full weight, with no weight input.
        text.Append(" mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n");
        text.Append("\tif(in_boneWeights[1] > 0.0)\n").Append("\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ");
        if (bonesPerVertex == 4)
        {
            text.Append("\tif(in_boneWeights[2] > 0.0)\n").Append("\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n ");
            text.Append("\tif(in_boneWeights[3] > 0.0)\n").Append("\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ");
        }
    }
    else
        text.Append(" mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n");

    text.Append("\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n");
    if (normal)
        text.Append("\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n");
    if (tangent)
        text.Append("\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n");
    text.Append("}\n");
    return text.ToString();
}

// Returns the cached program for the job's key, or compiles, links and caches a new one. On a
// compile or link failure it prints an error and returns null without caching, so a later job with
// that key tries again. The pointer refers into m_Programs, whose nodes stay in place across later
// insertions.
const TransformFeedbackSkinning::Program* TransformFeedbackSkinning::FindOrBuild(const TransformFeedbackSkinJob& job)
{
    const TFMethod* method = job.pose->GetMethod();
    const int kind = method->GetKind();
    const int capacity = job.pose->GetBoneCapacity();
    const uint64_t key = MakeKey(job.bonesPerVertex, job.channels, kind, capacity);
    const auto found = m_Programs.find(key);
    if (found != m_Programs.end())
        return &found->second;

    GLESDriver& driver = m_Device.GetDriver();
    const bool es = IsESLevel(m_Device.GetLevel());
    // m_FragmentShader stays 0 until a compile succeeds, so a failed compile is retried by the
    // next build.
    if (m_FragmentShader == 0)
    {
        const core::string fragment = GenerateFragmentShader(es);
        GLuint shader = driver.CreateShader(kGLESShaderStageFragment, fragment.c_str());
        if (!driver.CheckShader(shader))
        {
            ConsolePrint("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            return nullptr;
        }
        m_FragmentShader = shader;
    }
    const core::string vertex = GenerateVertexShader(es, kind, capacity, job.bonesPerVertex, job.channels);
    GLuint vertexShader = driver.CreateShader(kGLESShaderStageVertex, vertex.c_str());
    if (!driver.CheckShader(vertexShader))
    {
        ConsolePrint("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    GLuint program = driver.CreateProgram(vertexShader, m_FragmentShader);
    const char* outputs[3];
    GLsizei outputCount = 0;
    if (job.channels & kSkinChannelPosition)
        outputs[outputCount++] = "out_pos";
    if (job.channels & kSkinChannelNormal)
        outputs[outputCount++] = "out_normal";
    if (job.channels & kSkinChannelTangent)
        outputs[outputCount++] = "out_tangent";
    // Capture names must be set before linking to take effect; their interleaved order (position,
    // normal, tangent) is the layout GetCaptureStride sizes.
    driver.gl.glTransformFeedbackVaryings(program, outputCount, outputs, GL_INTERLEAVED_ATTRIBS);
    driver.LinkProgram(program);
    // Deleted now, the shader goes with the program.
    driver.DeleteShader(vertexShader);
    GLint linked = 0;
    driver.gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        ConsolePrint("ERROR: Unable to link Transform Feedback shader!\n");
        driver.DeleteProgram(program);
        return nullptr;
    }

    Program entry = { program, -1 };
    // The block is tied to binding point 0, the point Flush clears; boneBinding keeps the block
    // index for the method's Bind.
    if (kind == kTFMethodUniformBuffer)
    {
        entry.boneBinding = GLint(driver.gl.glGetUniformBlockIndex(program, "MtxBlock"));
        driver.gl.glUniformBlockBinding(program, GLuint(entry.boneBinding), 0);
    }
    else
    {
        entry.boneBinding = driver.gl.glGetUniformLocation(program, "bones");
        if (kind == kTFMethodTexture)
        {
            // glUniform1i acts on the bound program, so the program is bound first; the sampler
            // reads texture unit 0.
            driver.BindProgram(program);
            driver.gl.glUniform1i(entry.boneBinding, 0);
        }
    }
    return &m_Programs.emplace(key, entry).first->second;
}

void TransformFeedbackSkinning::Queue(const TransformFeedbackSkinJob& job, bool flush)
{
    // A job with a null pointer, an unsupported bone count, no vertices or nothing to capture is
    // dropped without a message, but a requested flush still runs the jobs already queued.
    const bool shapeKnown = job.bonesPerVertex == 1 || job.bonesPerVertex == 2 || job.bonesPerVertex == 4;
    if (job.pose == nullptr || job.pose->GetMethod() == nullptr || job.source == nullptr || job.skinData == nullptr || job.destination == nullptr
        || !shapeKnown || job.vertexCount <= 0 || GetCaptureStride(job.channels) == 0)
    {
        if (flush)
            Flush();
        return;
    }
    // GL would read and write outside buffers too small for the job.
    const uint64_t vertices = uint64_t(job.vertexCount);
    // The products are in 64 bits so large counts cannot wrap. For example, 3 one-bone vertices at
    // stride 12 need 36 source bytes, 12 skin bytes and 36 capture bytes.
    if (job.sourceStride <= 0 || vertices * uint64_t(job.sourceStride) > job.source->GetBufferSize()
        || vertices * uint64_t(GetSkinStride(job.bonesPerVertex)) > job.skinData->GetBufferSize()
        || vertices * uint64_t(GetCaptureStride(job.channels)) > job.destination->GetBufferSize())
    {
        ErrorString(FormatString("GPU skinning: %d vertices do not fit the job's buffers", job.vertexCount).c_str());
        if (flush)
            Flush();
        return;
    }
    const Program* program = FindOrBuild(job);
    // Without a program there is nothing to run the job with.
    if (program != nullptr)
        m_Jobs.emplace(program->program, QueuedJob{ job, *program });
    if (flush)
        Flush();
}

// A null current storage skips the job. Otherwise the job is drawn, after which the method gets
// AfterDraw and the storages of all three buffers are marked used.
void TransformFeedbackSkinning::Run(const QueuedJob& queued)
{
    const TransformFeedbackSkinJob& job = queued.job;
    GLESDriver& driver = m_Device.GetDriver();
    BufferGLES* destination = static_cast<BufferGLES*>(job.destination);
    DataBufferGLES* storage = destination->AcquireCurrentStorage();
    if (storage == nullptr)
        return;
    // Allocates storage with no data so there is room to capture into.
    if (!storage->IsAllocated())
        storage->Allocate(storage->GetSize(), nullptr);
    driver.BindTransformFeedbackBuffer(0, storage->GetName());
    m_Device.GetRenderState().SetProgram(queued.program.program, false, 0, 0);
    TFMethod* method = job.pose->GetMethod();
    method->Bind(queued.program.boneBinding);

    const bool normal = (job.channels & kSkinChannelNormal) != 0;
    VertexChannelLayout layout = {};
    // Stream 0 is the source vertex: position at byte 0, normal at 12, and tangent at 24 after a
    // normal or at 12 without one.
    layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kVertexFormatFloat, 3 };
    if (normal)
        layout.channels[kShaderChannelNormal] = ChannelInfo{ 0, 12, kVertexFormatFloat, 3 };
    if (job.channels & kSkinChannelTangent)
        layout.channels[kShaderChannelTangent] = ChannelInfo{ 0, uint8_t(normal ? 24 : 12), kVertexFormatFloat, 4 };
    // Position and TexCoord1, which carries the indices, are always enabled; job.channels' normal
    // and tangent bits are used as mask bits directly.
    uint32_t mask = (job.channels & (kSkinChannelNormal | kSkinChannelTangent)) | (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord1);
    if (job.bonesPerVertex == 4)
    {
        // Stream 1 holds weights at byte 0 and indices right after them (at 16 for four bones, 8
        // for two); one-bone data has only indices, at 0, and no TexCoord2.
        layout.channels[kShaderChannelTexCoord1] = ChannelInfo{ 1, 16, kVertexFormatInteger, 4 };
        layout.channels[kShaderChannelTexCoord2] = ChannelInfo{ 1, 0, kVertexFormatFloat, 4 };
    }
    else if (job.bonesPerVertex == 2)
    {
        layout.channels[kShaderChannelTexCoord1] = ChannelInfo{ 1, 8, kVertexFormatInteger, 2 };
        layout.channels[kShaderChannelTexCoord2] = ChannelInfo{ 1, 0, kVertexFormatFloat, 2 };
    }
    else
        layout.channels[kShaderChannelTexCoord1] = ChannelInfo{ 1, 0, kVertexFormatInteger, 1 };
    if (job.bonesPerVertex != 1)
        mask |= 1u << kShaderChannelTexCoord2;
    GfxBuffer* streams[2] = { job.source, job.skinData };
    const int strides[2] = { job.sourceStride, GetSkinStride(job.bonesPerVertex) };
    BindVertexAttributesGLES(m_Device, driver, mask, layout, streams, strides, 0, 2, 0);
    driver.DrawCaptured(kPrimitivePoints, GLsizei(job.vertexCount));
    method->AfterDraw();
    storage->MarkUsed();
    if (DataBufferGLES* source = static_cast<BufferGLES*>(job.source)->GetStorage())
        source->MarkUsed();
    if (DataBufferGLES* skin = static_cast<BufferGLES*>(job.skinData)->GetStorage())
        skin->MarkUsed();
}

// Turns on rasterizer discard, runs the queued jobs in program-name order and clears the queue. It
// then unbinds uniform buffer 0 (when supported) and transform-feedback buffer 0. With an empty
// queue nothing is touched.
void TransformFeedbackSkinning::Flush()
{
    if (m_Jobs.empty())
        return;
    GLESDriver& driver = m_Device.GetDriver();
    // GL refuses even a discarded draw without a complete framebuffer.
    m_Device.GetFramebuffers().ProcessPendingSetup();
    driver.Enable(kGLESCapRasterizerDiscard);
    for (const auto& entry : m_Jobs)
        Run(entry.second);
    m_Jobs.clear();
    driver.Disable(kGLESCapRasterizerDiscard);
    if (GetGraphicsCaps().gles.hasUniformBuffers)
        driver.BindUniformBuffer(0, 0);
    driver.BindTransformFeedbackBuffer(0, 0);
}
