// State objects, pipelines, programs and their constants, texture binding
// and the draws of the Metal device.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>
#include <cstring>

#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantRing.h"
#include "Runtime/GfxDevice/metal/MetalStateCache.h"
#include "Runtime/GfxDevice/metal/MetalTextureBinder.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationCacheMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Stage index 0 is never stored here: every stage loop in this file runs 1..5, while BindBufferAt
// uses 0 for the compute encoder. IsShaderActive still accepts 0..5.
const int kStageCount = 6;

// The engine's per-draw matrices in binding order, as the device holds them.
enum { kTransformViewChanged = 1, kTransformProjectionChanged = 2 };

// Derives the primitive count for statistics from an index or vertex count. A strip of 5 vertices
// gives 3 triangles and 8 quad vertices give 8/4*2 = 4 triangles. Strips shorter than their first
// primitive return 0 rather than wrapping the unsigned subtraction. Any other topology returns the
// count unchanged.
uint32_t PrimitiveCount(uint32_t topology, uint32_t count)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return count / 3;
        case kPrimitiveTriangleStrip: return count > 2 ? count - 2 : 0;
        case kPrimitiveQuads: return count / 4 * 2;
        case kPrimitiveLines: return count / 2;
        case kPrimitiveLineStrip: return count > 1 ? count - 1 : 0;
        default: return count;
    }
}

// The text is turned into a property index on every call and compared with nameIndex, so each test
// costs a name lookup.
bool NameIs(int32_t nameIndex, const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name.index == nameIndex;
}
}

// ---- State objects ----

DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& description)
{
    // The handle is the state cache's pointer to the interned description, cast to the opaque
    // type. The Set*State methods cast it back and detect changes by comparing pointers, not
    // contents.
    return reinterpret_cast<DeviceBlendState*>(const_cast<GfxBlendState*>(m_StateCache->InternBlend(description)));
}

// Same scheme as CreateBlendState: the returned handle is the interned description pointer.
DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& description)
{
    return reinterpret_cast<DeviceDepthState*>(const_cast<GfxDepthState*>(m_StateCache->InternDepth(description)));
}

// Same scheme as CreateBlendState: the returned handle is the interned description pointer.
DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& description)
{
    return reinterpret_cast<DeviceStencilState*>(const_cast<GfxStencilState*>(m_StateCache->InternStencil(description)));
}

// Same scheme as CreateBlendState: the returned handle is the interned description pointer.
DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& description)
{
    return reinterpret_cast<DeviceRasterState*>(const_cast<GfxRasterState*>(m_StateCache->InternRaster(description)));
}

void GfxDeviceMetal::SetBlendState(const DeviceBlendState* state)
{
    // No dirty flag is needed, because the blend pointer goes into the pipeline key that
    // PrepareMetalDraw builds for every draw.
    m_BlendState = reinterpret_cast<const GfxBlendState*>(state);
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    const GfxRasterState* raster = reinterpret_cast<const GfxRasterState*>(state);
    // The raster state is re-sent to the encoder only on the next PrepareMetalDraw, and only when
    // the pointer differs.
    if (raster != m_RasterState)
        m_RasterDirty = true;
    m_RasterState = raster;
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    const GfxDepthState* depth = reinterpret_cast<const GfxDepthState*>(state);
    // Depth and stencil share one dirty flag because PrepareMetalDraw looks up a single
    // depth-stencil object from both of them.
    if (depth != m_DepthState)
        m_DepthStencilDirty = true;
    m_DepthState = depth;
}

void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const GfxStencilState* stencil = reinterpret_cast<const GfxStencilState*>(state);
    // A change of reference value alone also dirties the state, since the reference is sent in the
    // same block as the depth-stencil object.
    if (stencil != m_StencilState || stencilRef != m_StencilRef)
        m_DepthStencilDirty = true;
    m_StencilState = stencil;
    m_StencilRef = stencilRef;
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return m_VertexDeclarations->GetVertexDeclaration(layout);
}

// ---- Programs ----

void GfxDeviceMetal::DestroyGpuProgram(GpuProgram* program)
{
    // A null program is ignored.
    if (program == nullptr)
        return;
    // Only vertex and fragment kinds are treated as GpuProgramMetal. Every other kind goes
    // straight to the base class.
    if (program->GetKind() == GpuProgramMetal::kStageVertex || program->GetKind() == GpuProgramMetal::kStageFragment)
    {
        GpuProgramMetal* metal = static_cast<GpuProgramMetal*>(program);
        // The state cache and every stage slot drop this pointer before the base class destroys
        // the program. This keeps a later draw from building a key or binding constants through
        // m_Stages with a freed program.
        m_StateCache->ForgetProgram(metal);
        for (StageState& stage : m_Stages)
        {
            if (stage.program == metal)
                stage = StageState{ nullptr, nullptr };
        }
    }
    // Runs for every non-null program, including kinds this device does not track.
    GfxDevice::DestroyGpuProgram(program);
}

void GfxDeviceMetal::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // Programs of other kinds are silently left unnamed.
    if (program != nullptr && (program->GetKind() == GpuProgramMetal::kStageVertex || program->GetKind() == GpuProgramMetal::kStageFragment))
        static_cast<GpuProgramMetal*>(program)->SetName(name);
}

bool GfxDeviceMetal::IsShaderActive(int shaderStage) const
{
    // Out-of-range stage numbers report inactive instead of indexing past m_Stages.
    return shaderStage >= 0 && shaderStage < kStageCount && m_Stages[shaderStage].program != nullptr;
}

uint32_t GfxDeviceMetal::GetFirstVertexBufferSlot() const
{
    // Vertex buffers are bound after the vertex program's buffer parameters and constant buffers.
    // With no vertex parameters they start at slot 0.
    const GpuProgramParameters* params = m_Stages[GpuProgramMetal::kStageVertex].parameters;
    if (params == nullptr)
        return 0;
    // For example, 2 buffer parameters and 3 constant buffers put the first stream at slot 5. The
    // % 32 keeps the value within the 5-bit field PrepareMetalDraw packs into key.packed, bits 1
    // to 5.
    return uint32_t(params->GetBufferParams().size() + size_t(params->GetConstantBufferCount())) % 32;
}

void GfxDeviceMetal::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const uint8_t* const* buffers)
{
    // Installs programs for stages 1..5 in two passes. The first pass records each stage and
    // reserves constant-ring space for every valid bind point. After CloseReservation, the second
    // pass fills those reservations from the per-stage parameter buffers. The order matters
    // because ApplyStageParameters writes through m_Constants->Destination(stage), which the
    // reservation defines.
    EnsureRenderPass();
    m_Constants->Advance();
    for (int stage = 1; stage < kStageCount; ++stage)
    {
        GpuProgram* program = programs != nullptr ? programs[stage] : nullptr;
        const GpuProgramParameters* params = parameters != nullptr ? parameters[stage] : nullptr;
        // Only this device's programs run here.
        if (program != nullptr && program->GetKind() != GpuProgramMetal::kStageVertex && program->GetKind() != GpuProgramMetal::kStageFragment)
            program = nullptr;
        // The stage is written even when program or params is null, so a stage left out of this
        // call loses its previous program.
        m_Stages[stage] = StageState{ static_cast<GpuProgramMetal*>(program), params };
        if (program == nullptr || params == nullptr)
            continue;
        for (int c = 0; c < params->GetConstantBufferCount(); ++c)
        {
            const ConstantBuffer& cb = params->GetConstantBuffer(c);
            // Negative bind points are skipped silently; bind points past the ring's slot count
            // are also skipped, but reported.
            if (cb.bindPoint < 0 || cb.bindPoint >= MetalConstantRing::kSlotCount)
            {
                if (cb.bindPoint >= MetalConstantRing::kSlotCount)
                    ErrorString(FormatString("Metal: constant buffer bind point %d is outside 0..30", cb.bindPoint).c_str());
                continue;
            }
            // A negative buffer size is clamped to 0 before it is reserved.
            m_Constants->Reserve(stage, uint32_t(std::max(0, cb.size)), cb.bindPoint);
        }
    }
    m_Constants->CloseReservation();
    for (int stage = 1; stage < kStageCount; ++stage)
    {
        // A buffer is applied only for a stage that has a program, parameters and a non-null
        // buffer entry. Size 0 is passed, so no end bound is given.
        if (m_Stages[stage].program != nullptr && m_Stages[stage].parameters != nullptr && buffers != nullptr && buffers[stage] != nullptr)
            ApplyStageParameters(stage, buffers[stage], 0);
    }
}

void GfxDeviceMetal::ApplyStageParameters(int stage, const uint8_t* buffer, size_t size)
{
    // Reads a stage's packed parameter buffer in three sections. The program writes the constants
    // into the stage's ring destination and returns a cursor past them. Textures follow, then
    // (position, handle) buffer pairs up to a -1 terminator. A size of 0 yields a null end
    // pointer.
    const StageState& state = m_Stages[stage];
    const uint8_t* end = size != 0 ? buffer + size : nullptr;
    const uint8_t* cursor = state.program->WriteConstantBuffers(*state.parameters, buffer, end, m_Constants->Destination(stage));
    // A null cursor means the constant section could not be read. Textures and buffers are then
    // left untouched as well.
    if (cursor == nullptr)
    {
        ErrorString("Metal: malformed shader parameter buffer; the draw keeps its previous values");
        return;
    }
    // The texture section returns the cursor advanced past its own entries, which is where the
    // buffer pairs begin.
    cursor = ApplyTextureSection(cursor, *this, stage);
    // Buffers: (parameter position, handle) pairs until -1.
    const dynamic_array<BufferBinding>& bindings = state.parameters->GetBufferParams();
    for (;;)
    {
        int32_t position, handle;
        // memcpy reads the 32-bit fields without assuming the cursor is 4-byte aligned.
        std::memcpy(&position, cursor, 4);
        if (position == -1)
            break;
        std::memcpy(&handle, cursor + 4, 4);
        cursor += 8;
        // A skipped pair has already advanced the cursor by 8, so the pairs after it still stay in
        // step.
        if (handle == 0 || position < 0 || size_t(position) >= bindings.size())
            continue;
        BufferMetal* buffer = FindComputeBuffer(handle);
        if (buffer == nullptr || buffer->GetSlice().buffer == nullptr)
            continue;
        // Stamping and recording this command buffer as the counter's last user happen before
        // binding, for every buffer that is bound.
        buffer->StampFrame();
        if (buffer->HasCounter())
            buffer->SetLastCounterUser(m_CommandBuffer);
        // Only the low 16 bits of the parameter's index give the slot.
        const int slot = bindings[size_t(position)].index & 0xffff;
        // Stage codes for BindBufferAt: 1 for the vertex stage, and 2 (fragment) for every other
        // stage. The bound offset includes the buffer's counter offset.
        BindBufferAt(stage == GpuProgramMetal::kStageVertex ? 1 : 2, buffer->GetSlice().buffer,
            buffer->GetSlice().offset + size_t(buffer->GetCounterOffset()), size_t(slot));
    }
}

void GfxDeviceMetal::SetShaderProperties(const ShaderPropertySheet& sheet)
{
    // An empty sheet returns before a render pass is started.
    if (sheet.GetPropertyCount() == 0)
        return;
    EnsureRenderPass();
    // The temporary buffer is cleared and refilled per stage. Each stage gets only the properties
    // its parameters ask for, and a stage that wants none is skipped.
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    for (int stage = 1; stage < kStageCount; ++stage)
    {
        if (m_Stages[stage].program == nullptr || m_Stages[stage].parameters == nullptr)
            continue;
        buffer.clear();
        SetShaderPropertiesShared(*m_Stages[stage].parameters, sheet, buffer);
        if (!buffer.empty())
            ApplyStageParameters(stage, buffer.data(), buffer.size());
    }
}

void GfxDeviceMetal::SetTextures(int shaderStage, int count, const GfxTextureBinding* bindings)
{
    // Both encoders are handed over; the binder decides per stage which one receives the texture.
    for (int i = 0; i < count; ++i)
        m_TextureBinder->SetTexture(shaderStage, bindings[i].unit, bindings[i].samplerUnit, bindings[i].textureID, m_RenderEncoder, m_ComputeEncoder);
}

void GfxDeviceMetal::BindBufferAt(int stage, MTLBuffer* buffer, size_t offset, size_t slot)
{
    // Stage code 0 targets the compute encoder, 1 the vertex stage and any other value the
    // fragment stage. A missing encoder makes the call a no-op.
    if (stage == 0)
    {
        if (m_ComputeEncoder != nullptr)
            m_ComputeEncoder->setBuffer(buffer, offset, slot);
    }
    else if (m_RenderEncoder != nullptr)
    {
        if (stage == 1)
            m_RenderEncoder->setVertexBuffer(buffer, offset, slot);
        else
            m_RenderEncoder->setFragmentBuffer(buffer, offset, slot);
    }
}

BufferMetal* GfxDeviceMetal::FindComputeBuffer(int32_t id)
{
    // Returns null for an unknown id. Callers treat that as "skip this binding".
    auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

// ---- Per-draw constants ----

void GfxDeviceMetal::WriteBuiltinMatrix(int binding, const Matrix4x4f& matrix)
{
    // Copies one 4x4 float matrix (64 bytes) into every active stage that uses the built-in
    // binding. The constant buffer is found by rebuilding its key from the low 16 bits of its name
    // and its size shifted left by 16; name 0x0012 with size 256 gives 0x01000012. The write is
    // skipped unless it fits: offset 192 in a 256-byte slot just fits (192 + 64 = 256). Only the
    // first matching buffer is written.
    for (int stage = 1; stage < kStageCount; ++stage)
    {
        const GpuProgramParameters* params = m_Stages[stage].parameters;
        if (m_Stages[stage].program == nullptr || params == nullptr)
            continue;
        const BuiltinMatrixParamBinding& where = params->GetBuiltinMatrixBinding(binding);
        if (where.index < 0)
            continue;
        for (int c = 0; c < params->GetConstantBufferCount(); ++c)
        {
            const ConstantBuffer& cb = params->GetConstantBuffer(c);
            const int32_t key = int32_t((uint32_t(cb.name) & 0xFFFFu) | (uint32_t(cb.size) << 16));
            if (key != where.constantBufferKey)
                continue;
            uint8_t* destination = m_Constants->Pointer(stage, cb.bindPoint);
            if (destination != nullptr && uint32_t(where.index) + 64 <= m_Constants->SlotSize(stage, cb.bindPoint))
                std::memcpy(destination + where.index, matrix.GetPtr(), 64);
            break;
        }
    }
}

void GfxDeviceMetal::BindStageConstantBuffers(bool deviceFilled)
{
    // Eye index 2 is written as 0, so the eye-index constant only ever holds 0 or 1 from this
    // path.
    const int eye = m_BuiltinParams.stereoEyeIndex == 2 ? 0 : m_BuiltinParams.stereoEyeIndex;
    for (int stage = 1; stage < kStageCount; ++stage)
    {
        const GpuProgramParameters* params = m_Stages[stage].parameters;
        if (m_Stages[stage].program == nullptr || params == nullptr)
            continue;
        for (int c = 0; c < params->GetConstantBufferCount(); ++c)
        {
            const ConstantBuffer& cb = params->GetConstantBuffer(c);
            // Out-of-range bind points are skipped quietly here; SetShadersThreadable already
            // reported them.
            if (cb.bindPoint < 0 || cb.bindPoint >= MetalConstantRing::kSlotCount)
                continue;
            uint8_t* destination = m_Constants->Pointer(stage, cb.bindPoint);
            const uint32_t size = m_Constants->SlotSize(stage, cb.bindPoint);
            if (destination == nullptr)
                continue;
            // The named stereo block holds 8 left/right pairs at 128 bytes per pair, which is 1024
            // bytes written. The size test asks for at least 1088 bytes before writing.
            if (deviceFilled && cb.kind == kConstantBufferDeviceFilled)
            {
                if (NameIs(cb.name, "MiruxStereoGlobals") && size >= 1088)
                {
                    for (int pair = 0; pair < 8; ++pair)
                    {
                        Matrix4x4f left, right;
                        GetStereoMatrix(0, pair, left);
                        GetStereoMatrix(1, pair, right);
                        std::memcpy(destination + pair * 128, left.GetPtr(), 64);
                        std::memcpy(destination + pair * 128 + 64, right.GetPtr(), 64);
                    }
                }
                else if (NameIs(cb.name, "MiruxStereoEyeIndex") && size >= 4)
                {
                    const int32_t value = eye;
                    std::memcpy(destination, &value, 4);
                }
            }
            // Every in-range constant buffer is rebound at its ring offset, device-filled or not,
            // so the encoder points at the current ring data.
            BindBufferAt(stage == GpuProgramMetal::kStageVertex ? 1 : 2, m_Constants->GetBuffer(), m_Constants->BufferOffset(stage, cb.bindPoint),
                size_t(cb.bindPoint));
        }
    }
}

void GfxDeviceMetal::SetDrawCallInfo(uint32_t baseInstance, uint32_t instanceCount)
{
    for (int stage = 1; stage < kStageCount; ++stage)
    {
        const GpuProgramParameters* params = m_Stages[stage].parameters;
        if (m_Stages[stage].program == nullptr || params == nullptr)
            continue;
        for (int c = 0; c < params->GetConstantBufferCount(); ++c)
        {
            const ConstantBuffer& cb = params->GetConstantBuffer(c);
            if (cb.bindPoint < 0 || cb.bindPoint >= MetalConstantRing::kSlotCount || !NameIs(cb.name, "MiruxDrawCallInfo"))
                continue;
            uint8_t* destination = m_Constants->Pointer(stage, cb.bindPoint);
            if (destination == nullptr || m_Constants->SlotSize(stage, cb.bindPoint) < 8)
                continue;
            const uint32_t values[2] = { baseInstance, std::max(1u, instanceCount) };
            std::memcpy(destination, values, 8);
            BindBufferAt(stage == GpuProgramMetal::kStageVertex ? 1 : 2, m_Constants->GetBuffer(), m_Constants->BufferOffset(stage, cb.bindPoint),
                size_t(cb.bindPoint));
        }
    }
}

void GfxDeviceMetal::BindRandomWriteTargets()
{
    // Walks slots 0 to the highest one set, capped at 8. A texture takes precedence over a buffer
    // in the same slot. Textures go to the fragment stage with sampler -1 and no compute encoder.
    for (int k = 0; k <= m_RandomWriteHighest && k < 8; ++k)
    {
        if (m_RandomWriteTextures[k] != 0)
            m_TextureBinder->SetTexture(MetalTextureBinder::kStageFragment, k, -1, m_RandomWriteTextures[k], m_RenderEncoder, nullptr);
        else if (m_RandomWriteBuffers[k] != 0)
        {
            BufferMetal* buffer = FindComputeBuffer(m_RandomWriteBuffers[k]);
            if (buffer == nullptr || buffer->GetSlice().buffer == nullptr)
                continue;
            buffer->StampFrame();
            // The buffer is marked as written by this command buffer, in addition to being stamped
            // and, if it has a counter, recorded as the counter's user.
            buffer->SetLastWriter(m_CommandBuffer);
            if (buffer->HasCounter())
                buffer->SetLastCounterUser(m_CommandBuffer);
            // Random-write buffers are bound on the fragment stage at slot k, offset by their
            // counter offset.
            BindBufferAt(2, buffer->GetSlice().buffer, buffer->GetSlice().offset + size_t(buffer->GetCounterOffset()), size_t(k));
        }
    }
}

void GfxDeviceMetal::BeforeDrawCall()
{
    // Writes the per-draw constants in a fixed order. The world-view product is brought up to date
    // first and the render pass is ensured before any ring write. The object-to-world matrix is
    // then written on every draw.
    BuiltinShaderParamValues& p = m_BuiltinParams;
    GetWorldViewMatrix();   // brings the cached product up to date
    EnsureRenderPass();
    WriteBuiltinMatrix(kBuiltinBindingObjectToWorld, p.worldMatrix);
    bool worldToObjectUsed = false;
    // The inverse is computed only when some active stage binds world-to-object. The scan stops at
    // the first stage that does.
    for (int stage = 1; stage < kStageCount && !worldToObjectUsed; ++stage)
        worldToObjectUsed = m_Stages[stage].parameters != nullptr && m_Stages[stage].parameters->GetBuiltinMatrixBinding(kBuiltinBindingWorldToObject).index >= 0;
    if (worldToObjectUsed)
    {
        Matrix4x4f inverse;
        p.worldMatrix.InvertGeneral3D(inverse);
        WriteBuiltinMatrix(kBuiltinBindingWorldToObject, inverse);
    }
    const uint32_t changed = GetTransformChangedBits();
    // View and inverse view follow the view bit, and projection follows the projection bit.
    // View-projection is rewritten whenever either bit is set.
    if (changed != 0)
    {
        if (changed & kTransformViewChanged)
        {
            WriteBuiltinMatrix(kBuiltinBindingMatrixV, p.matrices[kBuiltinMatrixView]);
            WriteBuiltinMatrix(kBuiltinBindingMatrixInvV, p.matrices[kBuiltinMatrixInvView]);
        }
        if (changed & kTransformProjectionChanged)
            WriteBuiltinMatrix(kBuiltinBindingProjection, p.matrices[kBuiltinMatrixProjection]);
        WriteBuiltinMatrix(kBuiltinBindingMatrixVP, p.matrices[kBuiltinMatrixViewProj]);
        // Clearing the bits means the next draw skips these writes unless a transform changes
        // again.
        ClearTransformChangedBits();
    }
    // Binding runs after all matrix writes, so the device-filled blocks and bindings reflect this
    // draw. Duplicate and the random-write bindings follow.
    BindStageConstantBuffers(true);
    m_Constants->Duplicate();
    BindRandomWriteTargets();
}

// ---- Pipelines and dynamic state ----

bool GfxDeviceMetal::PrepareMetalDraw(VertexDeclaration* declaration, const int* strides, int streamCount, uint32_t channelMask, MetalPipelineKey& key)
{
    // Builds the pipeline key from both programs, the declaration, blend state, fragment remap, up
    // to 4 stride entries, the attachment format set and the packed bits. Returns false when there
    // is no render encoder or no pipeline, and every draw then returns without drawing. Per-draw
    // constants are written only after a pipeline is found.
    EnsureRenderPass();
    if (m_RenderEncoder == nullptr)
        return false;
    const MTLRenderPassDescriptor& pass = m_PassDescriptor;
    MTLTexture* depthTexture = pass.depthAttachment.texture.get();
    MTLTexture* stencilTexture = pass.stencilAttachment.texture.get();
    const bool hasDepth = depthTexture != nullptr;
    const bool hasStencil = stencilTexture != nullptr;

    // Zeroing the whole key leaves unused stride entries and any padding at zero rather than stack
    // leftovers.
    std::memset(&key, 0, sizeof(key));
    key.vertexProgram = m_Stages[GpuProgramMetal::kStageVertex].program;
    key.fragmentProgram = m_Stages[GpuProgramMetal::kStageFragment].program;
    key.declaration = static_cast<const VertexDeclarationMetal*>(declaration);
    key.blend = m_BlendState;
    key.fragmentRemap = m_FragmentRemap;
    for (int i = 0; i < streamCount && i < 4; ++i)
        key.strides[i] = strides != nullptr ? uint32_t(std::max(0, strides[i])) : 0;

    // The attachment format set is looked up only while m_FormatSetIndex is negative; otherwise
    // the stored index is reused.
    if (m_FormatSetIndex < 0)
    {
        MetalAttachmentFormatSet set;
        std::memset(&set, 0, sizeof(set));
        int count = 0;
        for (int i = 0; i < MTLRenderPassDescriptor::kMaxColorAttachments; ++i)
        {
            MTLTexture* texture = pass.colorAttachments[i].texture.get();
            if (texture != nullptr)
            {
                set.colorFormats[i] = uint16_t(texture->pixelFormat());
                // colorCount is one past the highest bound attachment. With attachments 0 and 2
                // bound it is 3, and slot 1 keeps format 0.
                count = i + 1;
            }
        }
        set.colorCount = uint8_t(count);
        set.depthFormat = hasDepth ? uint16_t(depthTexture->pixelFormat()) : 0;
        set.stencilFormat = hasStencil ? uint16_t(stencilTexture->pixelFormat()) : 0;
        MTLTexture* first = pass.colorAttachments[0].texture.get();
        // The sample count comes from color attachment 0, else from the depth texture, else it is
        // 1.
        set.sampleCount = uint8_t(first != nullptr ? first->sampleCount() : (hasDepth ? depthTexture->sampleCount() : 1));
        m_FormatSetIndex = int32_t(m_StateCache->FindFormatSet(set));
    }
    key.formatSetIndex = uint32_t(m_FormatSetIndex);

    bool defaultStream = false;
    const VertexChannelLayout* layout = key.declaration != nullptr ? &key.declaration->GetLayout() : nullptr;
    for (int channel = 0; channel < 8; ++channel)
    {
        // A default stream is needed when the vertex program reads a channel the declaration
        // lacks, or reads any channel with no declaration at all.
        if ((channelMask & (1u << channel)) != 0 && (layout == nullptr || layout->channels[channel].dimension == 0))
            defaultStream = true;
    }
    const uint32_t firstSlot = GetFirstVertexBufferSlot();
    // Bit 0 is the default stream, bits 1-5 the first vertex slot and bits 6-13 the channel mask.
    // For example, default stream on, slot 3 and mask 0x05 give 1 | 0x6 | 0x140 = 0x147.
    key.packed = (defaultStream ? 1u : 0u) | (firstSlot << 1) | ((channelMask & 0xff) << 6);

    MTLRenderPipelineState* pipeline = m_StateCache->GetRenderPipelineState(key);
    if (pipeline == nullptr)
        return false;
    BeforeDrawCall();
    // The pipeline is sent to the encoder only when it differs from the last one set.
    if (pipeline != m_LastPipeline)
    {
        m_RenderEncoder->setRenderPipelineState(pipeline);
        m_LastPipeline = pipeline;
    }
    const BuiltinShaderParamValues& p = m_BuiltinParams;
    if (m_DepthStencilDirty)
    {
        m_DepthStencilDirty = false;
        // The key also carries the projection-inversion flag and whether depth and stencil
        // attachments exist. A change in these alone does not set the dirty flag.
        const MetalDepthStencilKey dsKey = { m_DepthState, m_StencilState, uint8_t(p.invertProjectionMatrix ? 1 : 0), uint8_t(hasDepth ? 1 : 0),
            uint8_t(hasStencil ? 1 : 0) };
        MTLDepthStencilState* state = m_StateCache->GetDepthStencilState(dsKey);
        // The depth-stencil object is set only with a depth attachment and a found state, but the
        // stencil reference is always sent, clamped to at least 0.
        if (hasDepth && state != nullptr)
            m_RenderEncoder->setDepthStencilState(state);
        m_RenderEncoder->setStencilReferenceValue(uint32_t(std::max(0, m_StencilRef)));
    }
    // With no raster state the dirty flag stays set, so the block runs once a state arrives.
    if (m_RasterDirty && m_RasterState != nullptr)
    {
        m_RasterDirty = false;
        // A forced cull mode (anything but -1) overrides the raster state's own mode.
        const int cull = p.forcedCullMode != -1 ? p.forcedCullMode : m_RasterState->cullMode;
        m_RenderEncoder->setCullMode(MetalCullMode(cull));
        // With all three flags false, the XOR gives true, which differs from
        // invertProjectionMatrix (false), so the winding is clockwise. Turning on projection
        // inversion alone makes it counter-clockwise. A cull value of 0 always gives clockwise.
        const bool ccw = cull != 0 && ((m_InvertFrontFace ^ p.userFrontFaceInverted ^ true) == p.invertProjectionMatrix);
        m_RenderEncoder->setFrontFacingWinding(ccw ? MTLWindingCounterClockwise : MTLWindingClockwise);
        // The encoder receives the negated sum of the state's bias and the per-draw bias, for both
        // constant and slope terms, with a clamp of 0.
        m_RenderEncoder->setDepthBias(-(float(m_RasterState->depthBias) + p.depthBias), -(m_RasterState->slopeScaledDepthBias + p.slopeDepthBias), 0.0f);
        m_RenderEncoder->setTriangleFillMode(m_Wireframe ? MTLTriangleFillModeLines : MTLTriangleFillModeFill);
    }
    return true;
}

// ---- Draws ----

void GfxDeviceMetal::DrawRanges(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int streamCount,
    const DrawBuffersRange* ranges, int rangeCount, const MetalPipelineKey& key, int instanceMultiplier)
{
    // Draws each range with the key's vertex slot layout decoded back out of key.packed. The
    // indexed draw call takes no base vertex, so each range's baseVertex is applied by offsetting
    // the vertex buffers. Streams are rebound only for the first range or when baseVertex changes:
    // baseVertex 100 with stride 32 shifts a stream by 3200 bytes.
    const uint32_t firstSlot = (key.packed >> 1) & 31;
    BufferMetal* index = static_cast<BufferMetal*>(indexBuffer);
    GfxDeviceStats::Counters& stats = m_Stats.GetCounters();
    uint32_t previousBase = 0;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        // Zero instances count as one, then the multiplier applies: 0 instances with multiplier 2
        // gives 2.
        const uint32_t instances = std::max(1u, range.instanceCount) * uint32_t(instanceMultiplier);
        SetDrawCallInfo(range.baseInstance, range.instanceCount);
        if (r == 0 || range.baseVertex != previousBase)
        {
            for (int j = 0; j < streamCount && j < 4; ++j)
            {
                BufferMetal* stream = static_cast<BufferMetal*>(vertexBuffers[j]);
                if (stream == nullptr || stream->GetSlice().buffer == nullptr)
                    continue;
                stream->StampFrame();
                m_RenderEncoder->setVertexBuffer(stream->GetSlice().buffer, stream->GetSlice().offset + size_t(range.baseVertex) * size_t(strides[j]),
                    firstSlot + size_t(j));
            }
            if ((key.packed & 1u) != 0)
                m_RenderEncoder->setVertexBuffer(m_DefaultStream, 0, firstSlot + 4);
            previousBase = range.baseVertex;
        }
        const MTLPrimitiveType type = MetalPrimitiveType(int(range.topology));
        uint32_t count;
        if (index != nullptr)
        {
            count = range.indexCount;
            index->StampFrame();
            // Indices are always read as 16-bit, starting at the range's byte offset.
            m_RenderEncoder->drawIndexedPrimitives(type, range.indexCount, MTLIndexTypeUInt16, index->GetSlice().buffer,
                index->GetSlice().offset + range.firstIndexByte, instances);
        }
        else
        {
            count = range.vertexCount;
            m_RenderEncoder->drawPrimitives(type, range.firstVertex, range.vertexCount, instances);
        }
        stats.drawCalls++;
        stats.primitives += int(instances * PrimitiveCount(range.topology, count));
        // The vertex statistic uses range.vertexCount even for indexed draws.
        stats.vertices += int(instances * range.vertexCount);
    }
}

void GfxDeviceMetal::DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int streamCount,
    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration)
{
    // A missing declaration or an empty range list draws nothing and counts no batch.
    if (declaration == nullptr || rangeCount <= 0)
        return;
    GpuProgramMetal* vertex = m_Stages[GpuProgramMetal::kStageVertex].program;
    const uint32_t channelMask = vertex != nullptr ? vertex->GetChannelMask() : 0;
    MetalPipelineKey key;
    if (!PrepareMetalDraw(declaration, strides, streamCount, channelMask, key))
        return;
    const int target = m_BuiltinParams.stereoTarget;
    // Target 1 draws once per eye enabled in singlePassStereo, current eye first. With current eye
    // 1 and mask 3 the order is eye 1, then eye 0. Switching eyes rebinds the device-filled
    // buffers so the eye-index constant matches. The last eye drawn stays set afterwards.
    if (target == 1)
    {
        // Each enabled eye in turn, the current one first.
        const int mask = m_BuiltinParams.singlePassStereo;
        const int current = m_BuiltinParams.stereoEyeIndex == 1 ? 1 : 0;
        for (int pass = 0; pass < 2; ++pass)
        {
            const int eye = pass == 0 ? current : 1 - current;
            if ((mask & (1 << eye)) == 0)
                continue;
            if (eye != m_BuiltinParams.stereoEyeIndex)
            {
                SetStereoEyeIndex(eye);
                BindStageConstantBuffers(true);
            }
            DrawRanges(indexBuffer, vertexBuffers, strides, streamCount, ranges, rangeCount, key, 1);
        }
    }
    else
        DrawRanges(indexBuffer, vertexBuffers, strides, streamCount, ranges, rangeCount, key, target == 2 ? 2 : 1);
    // One batch is counted per call, however many eyes or ranges were drawn.
    m_Stats.GetCounters().batches++;
}

void GfxDeviceMetal::DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int streamCount,
    VertexDeclaration* declaration, uint32_t topology, int32_t argumentBufferID, uint32_t argumentOffset)
{
    BufferMetal* arguments = FindComputeBuffer(argumentBufferID);
    if (arguments == nullptr || arguments->GetSlice().buffer == nullptr)
        return;
    const bool indexed = indexBuffer != nullptr;
    // Indexed arguments take five uint32 values (20 bytes), non-indexed ones four (16 bytes). The
    // sum is formed in 64 bits so a large offset cannot wrap past the check.
    const uint64_t argumentBytes = indexed ? 20 : 16;
    if (uint64_t(argumentOffset) + argumentBytes > arguments->GetBufferSize())
    {
        ErrorString("Metal: indirect arguments lie outside their buffer");
        return;
    }
    GpuProgramMetal* vertex = m_Stages[GpuProgramMetal::kStageVertex].program;
    MetalPipelineKey key;
    if (!PrepareMetalDraw(declaration, strides, streamCount, vertex != nullptr ? vertex->GetChannelMask() : 0, key))
        return;
    const uint32_t firstSlot = (key.packed >> 1) & 31;
    // Streams are bound at their plain slice offset, with no base-vertex shift, unlike DrawRanges.
    for (int j = 0; j < streamCount && j < 4; ++j)
    {
        BufferMetal* stream = static_cast<BufferMetal*>(vertexBuffers[j]);
        if (stream != nullptr && stream->GetSlice().buffer != nullptr)
        {
            stream->StampFrame();
            m_RenderEncoder->setVertexBuffer(stream->GetSlice().buffer, stream->GetSlice().offset, firstSlot + size_t(j));
        }
    }
    if ((key.packed & 1u) != 0)
        m_RenderEncoder->setVertexBuffer(m_DefaultStream, 0, firstSlot + 4);
    arguments->StampFrame();
    const MetalBufferSlice& slice = arguments->GetSlice();
    const size_t offset = slice.offset + size_t(arguments->GetCounterOffset()) + argumentOffset;
    BufferMetal* index = static_cast<BufferMetal*>(indexBuffer);
    const MTLPrimitiveType type = MetalPrimitiveType(int(topology));
    // When the device supports indirect arguments, the GPU reads them and the call ends here. No
    // statistics are recorded on either path.
    if (GetGraphicsCaps().metal.hasIndirectArguments)
    {
        if (indexed)
            m_RenderEncoder->drawIndexedPrimitivesIndirect(type, MTLIndexTypeUInt16, index->GetSlice().buffer, index->GetSlice().offset, slice.buffer, offset);
        else
            m_RenderEncoder->drawPrimitivesIndirect(type, slice.buffer, offset);
        return;
    }
    // Without that support, the first three values are read on the CPU. values[0] is the count and
    // values[1] the instance count (at least 1). For non-indexed draws values[2] is the start
    // vertex. The remaining fields are ignored.
    uint32_t values[3];
    std::memcpy(values, slice.contents + offset, sizeof(values));
    if (indexed)
        m_RenderEncoder->drawIndexedPrimitives(type, values[0], MTLIndexTypeUInt16, index->GetSlice().buffer, index->GetSlice().offset,
            std::max(1u, values[1]));
    else
        m_RenderEncoder->drawPrimitives(type, values[2], values[0], std::max(1u, values[1]));
}

void GfxDeviceMetal::DrawNullGeometry(uint32_t topology, int vertexCount, int instanceCount)
{
    MetalPipelineKey key;
    // A non-positive vertex count returns before a pipeline is prepared. No declaration or stream
    // is bound, so the key has no default stream and a zero channel mask.
    if (vertexCount <= 0 || !PrepareMetalDraw(nullptr, nullptr, 0, 0, key))
        return;
    const uint32_t instances = uint32_t(std::max(1, instanceCount));
    // Vertices start at 0; instance counts below 1 are raised to 1.
    m_RenderEncoder->drawPrimitives(MetalPrimitiveType(int(topology)), 0, size_t(vertexCount), instances);
    GfxDeviceStats::Counters& stats = m_Stats.GetCounters();
    stats.drawCalls++;
    stats.batches++;
    stats.primitives += int(instances * PrimitiveCount(topology, uint32_t(vertexCount)));
    stats.vertices += int(instances * uint32_t(vertexCount));
}

void GfxDeviceMetal::DrawNullGeometryIndirect(uint32_t topology, int32_t argumentBufferID, uint32_t offset)
{
    BufferMetal* arguments = FindComputeBuffer(argumentBufferID);
    // The 16-byte bound is checked before PrepareMetalDraw runs. There is no CPU fallback here,
    // unlike DrawBuffersIndirect.
    if (arguments == nullptr || arguments->GetSlice().buffer == nullptr || uint64_t(offset) + 16 > arguments->GetBufferSize())
        return;
    MetalPipelineKey key;
    if (!PrepareMetalDraw(nullptr, nullptr, 0, 0, key))
        return;
    arguments->StampFrame();
    m_RenderEncoder->drawPrimitivesIndirect(MetalPrimitiveType(int(topology)), arguments->GetSlice().buffer,
        arguments->GetSlice().offset + size_t(arguments->GetCounterOffset()) + offset);
}

void GfxDeviceMetal::DrawProcedural(uint32_t topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex)
{
    BufferMetal* index = static_cast<BufferMetal*>(indexBuffer);
    // Indices are 2 bytes each: first index 10 with 30 indices needs 80 bytes of buffer. Both
    // values are widened to 64 bits before the multiply.
    if (index == nullptr || index->GetSlice().buffer == nullptr || indexCount <= 0 || firstIndex < 0
        || (uint64_t(firstIndex) + uint64_t(indexCount)) * 2 > index->GetBufferSize())
        return;
    MetalPipelineKey key;
    if (!PrepareMetalDraw(nullptr, nullptr, 0, 0, key))
        return;
    const uint32_t instances = uint32_t(std::max(1, instanceCount));
    index->StampFrame();
    m_RenderEncoder->drawIndexedPrimitives(MetalPrimitiveType(int(topology)), size_t(indexCount), MTLIndexTypeUInt16, index->GetSlice().buffer,
        index->GetSlice().offset + 2 * size_t(firstIndex), instances);
    GfxDeviceStats::Counters& stats = m_Stats.GetCounters();
    stats.drawCalls++;
    stats.batches++;
    // Only draws, batches and primitives are counted here; the vertex statistic is left unchanged.
    stats.primitives += int(instances * PrimitiveCount(topology, uint32_t(indexCount)));
}

void GfxDeviceMetal::DrawProceduralIndirect(uint32_t topology, GfxBuffer* indexBuffer, int32_t argumentBufferID, uint32_t offset)
{
    BufferMetal* index = static_cast<BufferMetal*>(indexBuffer);
    BufferMetal* arguments = FindComputeBuffer(argumentBufferID);
    // Indexed arguments need 20 bytes past the offset, checked before any state is prepared.
    if (index == nullptr || index->GetSlice().buffer == nullptr || arguments == nullptr || arguments->GetSlice().buffer == nullptr
        || uint64_t(offset) + 20 > arguments->GetBufferSize())
        return;
    MetalPipelineKey key;
    if (!PrepareMetalDraw(nullptr, nullptr, 0, 0, key))
        return;
    arguments->StampFrame();
    index->StampFrame();
    m_RenderEncoder->drawIndexedPrimitivesIndirect(MetalPrimitiveType(int(topology)), MTLIndexTypeUInt16, index->GetSlice().buffer,
        index->GetSlice().offset, arguments->GetSlice().buffer, arguments->GetSlice().offset + size_t(arguments->GetCounterOffset()) + offset);
}

// ---- Random-write targets ----

void GfxDeviceMetal::SetRandomWriteTargetTexture(int index, uint32_t textureID)
{
    // Passing 0 for the buffer makes the texture the slot's only target.
    SetRandomWriteTarget(index, textureID, 0);
}

void GfxDeviceMetal::SetRandomWriteTargetBuffer(int index, int32_t bufferID)
{
    // Passing 0 for the texture makes the buffer the slot's only target.
    SetRandomWriteTarget(index, 0, bufferID);
}

// A slot holds a texture or a buffer, never both: setting one clears the other.
void GfxDeviceMetal::SetRandomWriteTarget(int index, uint32_t textureID, int32_t bufferID)
{
    // A negative index would pass a test for "above 7" alone.
    if (index < 0 || index > 7)
    {
        // An out-of-range index only logs; no slot changes.
        ErrorString("Random write target index out of bounds");
        return;
    }
    m_RandomWriteTextures[index] = textureID;
    m_RandomWriteBuffers[index] = bufferID;
    // The highest index only grows here. Emptied slots below it are skipped by
    // BindRandomWriteTargets, and only ClearRandomWriteTargets lowers it.
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, int32_t(index));
}

void GfxDeviceMetal::ClearRandomWriteTargets()
{
    std::memset(m_RandomWriteTextures, 0, sizeof(m_RandomWriteTextures));
    std::memset(m_RandomWriteBuffers, 0, sizeof(m_RandomWriteBuffers));
    // With -1, BindRandomWriteTargets binds nothing until a slot is set again.
    m_RandomWriteHighest = -1;
}
