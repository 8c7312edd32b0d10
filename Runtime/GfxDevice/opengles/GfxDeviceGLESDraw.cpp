// The OpenGL ES device's draws: the preparation before each draw (pending
// framebuffer set-up, built-in matrices, constant-buffer upload) and the
// vertex-buffer draw with its range checks and statistics.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <algorithm>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/BindVertexAttributesGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationCacheGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Counts the primitives a draw of n vertices or indices makes with the given topology, dropping
// any incomplete remainder. For example, 7 triangle indices give 2, a strip of 5 gives 3, and 8
// quad vertices give 4 triangles (8 / 4 * 2). Unknown topologies count 0.
int64_t DrawPrimitiveCount(uint32_t topology, int64_t n)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return n / 3;
    case kPrimitiveTriangleStrip: return n > 2 ? n - 2 : 0;
    case kPrimitiveQuads: return n / 4 * 2;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return n > 1 ? n - 1 : 0;
    case kPrimitivePoints: return n;
    default: return 0;
    }
}

// Returns the GL name of the buffer's storage, or 0 when the buffer or its storage is null. The
// static_cast assumes every buffer passed here is a BufferGLES.
GLuint DrawStorageName(const GfxBuffer* buffer)
{
    const BufferGLES* gles = static_cast<const BufferGLES*>(buffer);
    return gles != nullptr && gles->GetStorage() != nullptr ? gles->GetStorage()->GetName() : 0;
}
}

// Rebuilds the per-program table that says where each built-in matrix goes. Every slot is first
// reset to unbound (-1, -1, false), so with no bound parameters no matrix is written. For each
// binding the program uses, it records the location and whether the matrix is sent as four
// vectors. If the binding names a constant buffer, that buffer is registered and its index is
// kept.
void GfxDeviceGLES::ResolveBuiltinMatrixSlots()
{
    for (BuiltinMatrixSlot& slot : m_BuiltinSlots)
        slot = BuiltinMatrixSlot{ -1, -1, false };
    if (m_BoundParameters == nullptr)
        return;
    for (int i = 0; i < kBuiltinBindingCount; ++i)
    {
        const BuiltinMatrixParamBinding& binding = m_BoundParameters->GetBuiltinMatrixBinding(i);
        if (binding.index < 0)
            continue;
        BuiltinMatrixSlot& slot = m_BuiltinSlots[i];
        slot.location = binding.index;
        slot.asVectors = binding.flag != 0;
        if (binding.constantBufferKey == 0)
            continue;
        for (int c = 0; c < m_BoundParameters->GetConstantBufferCount(); ++c)
        {
            const ConstantBuffer& cb = m_BoundParameters->GetConstantBuffer(c);
            // Packs the low 16 bits of the name with the size shifted up 16 bits. For example,
            // name 0x12345 with size 64 gives 0x402345. This must equal binding.constantBufferKey
            // for the buffer to match.
            const int32_t key = int32_t((uint32_t(cb.name) & 0xFFFFu) | (uint32_t(cb.size) << 16));
            if (key == binding.constantBufferKey)
            {
                // If no constant buffer matches, bufferIndex stays -1 and WriteBuiltinMatrix falls
                // back to plain uniform calls.
                slot.bufferIndex = m_UniformBuffers.SetBindingPoint(cb.name, cb.bindPoint, cb.size);
                break;
            }
        }
    }
}

// Picks one of three routes. A negative location means the program does not read this matrix, so
// nothing is written. A bound constant buffer gets the 64 bytes (16 floats) at the slot's
// location. Otherwise the matrix goes out as four vec4 uniforms, or as one untransposed mat4.
void GfxDeviceGLES::WriteBuiltinMatrix(int slotIndex, const Matrix4x4f& matrix)
{
    const BuiltinMatrixSlot& slot = m_BuiltinSlots[slotIndex];
    if (slot.location < 0)
        return;
    if (slot.bufferIndex >= 0)
        m_UniformBuffers.SetData(slot.bufferIndex, slot.location, matrix.GetPtr(), 64);
    else if (slot.asVectors)
        m_Driver.gl.glUniform4fv(slot.location, 4, matrix.GetPtr());
    else
        m_Driver.gl.glUniformMatrix4fv(slot.location, 1, GL_FALSE, matrix.GetPtr());
}

// Runs before every draw, and the order matters. Pending framebuffer set-up comes first. Matrix
// writes then fill the uniform-buffer shadows, so Upload must follow them or the draw would see
// stale values. Barriers owed by PrepareArgumentBuffer go out last, just before the GL draw call.
void GfxDeviceGLES::BeforeDrawCall()
{
    GetFramebuffers().ProcessPendingSetup();
    BuiltinShaderParamValues& builtins = m_BuiltinParams;
    // Called for its side effect: it recomputes the world-view matrix when it is stale.
    if (builtins.worldViewDirty)
        GetWorldViewMatrix();
    if (m_MatricesDirty)
    {
        WriteBuiltinMatrix(kBuiltinBindingObjectToWorld, builtins.worldMatrix);
        // The general inverse is computed only when the program actually reads world-to-object.
        if (m_BuiltinSlots[kBuiltinBindingWorldToObject].location >= 0)
        {
            Matrix4x4f inverse;
            builtins.worldMatrix.InvertGeneral3D(inverse);
            WriteBuiltinMatrix(kBuiltinBindingWorldToObject, inverse);
        }
    }
    // Bit 1 rewrites view and inverse view, and bit 2 rewrites projection. View-projection is
    // rewritten on any change. For example, changed == 2 writes only projection and
    // view-projection.
    const uint32_t changed = GetTransformChangedBits();
    if (changed != 0)
    {
        if (changed & 1u)
        {
            WriteBuiltinMatrix(kBuiltinBindingMatrixV, builtins.matrices[kBuiltinMatrixView]);
            WriteBuiltinMatrix(kBuiltinBindingMatrixInvV, builtins.matrices[kBuiltinMatrixInvView]);
        }
        if (changed & 2u)
            WriteBuiltinMatrix(kBuiltinBindingProjection, builtins.matrices[kBuiltinMatrixProjection]);
        WriteBuiltinMatrix(kBuiltinBindingMatrixVP, builtins.matrices[kBuiltinMatrixViewProj]);
        ClearTransformChangedBits();
    }
    m_MatricesDirty = false;
    m_UniformBuffers.Upload(m_CurrentEye, false);

    // Random-write targets are bound only when the caps flag tested here is set.
    if ((GetGraphicsCaps().shaderCaps & 0x8000) != 0)
        BindRandomWriteTargets();
    // Also without random-write targets: an indirect draw still waits for
    // arguments a dispatch wrote.
    m_Barriers.IssueOwed(m_Driver);
}

// Walks slots 0 through m_HighestRandomWrite. Each setter stores either a texture or a buffer, and
// a texture is bound as an image. A buffer is bound only when the bound program declares a buffer
// parameter at that slot, using that parameter's counter binding. The counter offset is -1 when
// the parameter has no counter.
void GfxDeviceGLES::BindRandomWriteTargets()
{
    const int bufferParams = m_BoundParameters != nullptr ? int(m_BoundParameters->GetBufferParams().size()) : 0;
    for (int slot = 0; slot <= m_HighestRandomWrite; ++slot)
    {
        const RandomWriteSlot& target = m_RandomWrite[slot];
        if (target.textureID != 0)
            BindImageTexture(slot, target.textureID);
        else if (target.bufferID != 0 && slot < bufferParams)
        {
            const BufferBinding& param = m_BoundParameters->GetBufferParams()[slot];
            BindComputeBuffer(target.bufferID, slot, param.counterBinding, param.counterBinding >= 0 ? param.counterOffset : -1, false, true);
        }
    }
}

// Marks the index, vertex and uniform storage used by this draw, skipping null buffers and null
// storage, then sets up the stereo draw constants. Every draw path ends here.
void GfxDeviceGLES::AfterDraw(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, int vertexStreamCount)
{
    if (indexBuffer != nullptr && static_cast<BufferGLES*>(indexBuffer)->GetStorage() != nullptr)
        static_cast<BufferGLES*>(indexBuffer)->GetStorage()->MarkUsed();
    for (int s = 0; s < vertexStreamCount; ++s)
        if (vertexBuffers[s] != nullptr && static_cast<BufferGLES*>(vertexBuffers[s])->GetStorage() != nullptr)
            static_cast<BufferGLES*>(vertexBuffers[s])->GetStorage()->MarkUsed();
    m_UniformBuffers.MarkUsed();
    SetupStereoDrawConstants();
}

// Every range is checked before any GL state changes, so one bad range cancels the whole call with
// a single error. A null declaration, null ranges or a non-positive count return silently.
void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexStreamCount,
    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration)
{
    if (declaration == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    const VertexChannelLayout& layout = static_cast<VertexDeclarationGLES*>(declaration)->layout;
    // With no program bound, the mask is 0 and no vertex inputs are enabled.
    const uint32_t channels = m_BoundProgram != nullptr ? uint32_t(m_BoundProgram->GetVertexInputMask()) : 0u;

    // Ranges the buffers cannot hold would make GL read outside them.
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        if (range.indexCount != 0)
        {
            // Indices are 2 bytes each. For example, firstIndexByte 2 with 3 indices ends at byte
            // 8, which is past a 6-byte buffer, so the error reports indices 1 to 4. The 64-bit
            // sum cannot overflow.
            const uint64_t end = uint64_t(range.firstIndexByte) + uint64_t(range.indexCount) * 2u;
            if (indexBuffer == nullptr || end > indexBuffer->GetBufferSize())
            {
                ErrorString(FormatString("DrawBuffers: indices %u to %u lie outside the index buffer", range.firstIndexByte / 2u, range.firstIndexByte / 2u + range.indexCount).c_str());
                return;
            }
        }
        else
        {
            // The end vertex times each stream's stride must fit that stream. For example,
            // firstVertex 1 with vertexCount 3 needs 4 strides in a 3-vertex buffer and is
            // refused. Null streams and non-positive strides are not checked.
            const uint64_t lastVertex = uint64_t(range.firstVertex) + range.vertexCount;
            for (int s = 0; s < vertexStreamCount; ++s)
                if (vertexBuffers[s] != nullptr && strides[s] > 0 && lastVertex * uint64_t(strides[s]) > vertexBuffers[s]->GetBufferSize())
                {
                    ErrorString(FormatString("DrawBuffers: vertices %u to %u lie outside vertex stream %d", range.firstVertex, uint32_t(lastVertex), s).c_str());
                    return;
                }
        }
    }

    // The largest vertexCount across all ranges is passed to the attribute binder for every range.
    int maxVertexCount = 0;
    for (int r = 0; r < rangeCount; ++r)
        maxVertexCount = std::max(maxVertexCount, int(ranges[r].vertexCount));
    const bool baseVertex = GetGraphicsCaps().gles.hasBaseVertex;
    // With base-vertex support, attributes are bound once at offset 0 and each DrawElements adds
    // the base vertex. Without it, the loop below rebinds the attributes with the base vertex
    // built into their offsets.
    if (baseVertex)
        BindVertexAttributesGLES(*this, m_Driver, channels, layout, vertexBuffers, strides, 0, vertexStreamCount, maxVertexCount);
    // Comes after the attribute binding and before the first draw of the call.
    BeforeDrawCall();

    // Starts at -1, so the first range rebinds unless its baseVertex casts to -1.
    int boundBase = -1;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        if (!baseVertex && int(range.baseVertex) != boundBase)
        {
            BindVertexAttributesGLES(*this, m_Driver, channels, layout, vertexBuffers, strides, int(range.baseVertex), vertexStreamCount, maxVertexCount);
            boundBase = int(range.baseVertex);
        }
        const GLsizei instances = GLsizei(range.instanceCount);
        if (range.indexCount != 0)
        {
            m_Driver.BindIndexBuffer(DrawStorageName(indexBuffer));
            // The base vertex is passed only with driver support. Otherwise the offset already
            // lives in the attribute pointers, so 0 is passed.
            m_Driver.DrawElements(range.topology, range.firstIndexByte, GLsizei(range.indexCount), baseVertex ? GLint(range.baseVertex) : 0, instances);
        }
        else
            m_Driver.DrawArrays(range.topology, GLint(range.firstVertex), GLsizei(range.vertexCount), instances);

        GfxDeviceStats::Counters& counters = m_Stats.GetCounters();
        // An instance count of 0 or 1 counts as one. Primitives come from indexCount for indexed
        // ranges, but vertices always come from vertexCount. The first range counts one batch for
        // the whole call.
        const int64_t drawn = instances > 1 ? instances : 1;
        counters.drawCalls++;
        counters.primitives += drawn * DrawPrimitiveCount(range.topology, range.indexCount != 0 ? range.indexCount : range.vertexCount);
        counters.vertices += drawn * int64_t(range.vertexCount);
        if (r == 0)
            counters.batches++;
    }

    AfterDraw(indexBuffer, vertexBuffers, vertexStreamCount);
}

// Draws vertexCount vertices with no vertex buffers or index buffer bound by this call. A
// non-positive count does nothing, and each call counts one batch.
void GfxDeviceGLES::DrawNullGeometry(uint32_t topology, int vertexCount, int instanceCount)
{
    if (vertexCount <= 0)
        return;
    BeforeDrawCall();
    m_Driver.DrawArrays(topology, 0, GLsizei(vertexCount), GLsizei(instanceCount));
    GfxDeviceStats::Counters& counters = m_Stats.GetCounters();
    const int64_t drawn = instanceCount > 1 ? instanceCount : 1;
    counters.drawCalls++;
    counters.batches++;
    counters.primitives += drawn * DrawPrimitiveCount(topology, vertexCount);
    counters.vertices += drawn * vertexCount;
    AfterDraw(nullptr, nullptr, 0);
}

// Returns 0, and does nothing else, when the record or its storage is missing. It sets the
// indirect-draw watch and records a command barrier owed according to the buffer's writeTime.
// Callers run it before BeforeDrawCall, whose IssueOwed sends that barrier before the draw.
GLuint GfxDeviceGLES::PrepareArgumentBuffer(int32_t id)
{
    ComputeBufferGLES* record = FindComputeRecord(id);
    if (record == nullptr || record->buffer->GetStorage() == nullptr)
        return 0;
    m_Barriers.SetWatch(kBarrierWatchIndirectDraw);
    m_Barriers.OweIfNewer(kBarrierCommand, record->writeTime);
    record->buffer->GetStorage()->MarkUsed();
    return record->buffer->GetStorage()->GetName();
}

namespace
{
// The five words of an indexed indirect draw, four of a plain one.
bool IndirectArgumentsFit(const GfxDeviceGLES& device, int32_t id, uint32_t offset, bool indexed)
{
    // The offset must be a multiple of 4, and the 20 or 16 argument bytes must end inside the
    // buffer. For example, offset 8 for an indexed draw needs a buffer of at least 28 bytes.
    const ComputeBufferGLES* record = device.FindComputeBuffer(id);
    const uint64_t need = indexed ? 20u : 16u;
    if (offset % 4 != 0 || uint64_t(offset) + need > record->buffer->GetBufferSize())
    {
        ErrorString(FormatString("Indirect draw: the arguments at offset %u lie outside the argument buffer", offset).c_str());
        return false;
    }
    return true;
}

// Points size themselves through gl_PointSize only with this switch where
// the driver needs it.
struct ProgramPointSizeScope
{
    // Enables program point size only for point draws on drivers that need it. The destructor
    // disables it again, so the switch lasts exactly as long as the scope.
    ProgramPointSizeScope(GLESDriver& driver, uint32_t topology)
        : m_Driver(driver), m_On(topology == kPrimitivePoints && GetGraphicsCaps().gles.needsProgramPointSize)
    {
        if (m_On)
            m_Driver.Enable(kGLESCapProgramPointSize);
    }
    ~ProgramPointSizeScope()
    {
        if (m_On)
            m_Driver.Disable(kGLESCapProgramPointSize);
    }
    GLESDriver& m_Driver;
    bool m_On;
};
}

// The draw is indexed when indexBuffer is non-null, which also picks 20 argument bytes instead of
// 16. Only drawCalls is counted, because the counts live in the GPU buffer. Attributes are bound
// here only with base-vertex support, and with a vertex count of 0.
void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexStreamCount,
    VertexDeclaration* declaration, uint32_t topology, int32_t argumentBufferID, uint32_t argumentOffset)
{
    if (declaration == nullptr || FindComputeRecord(argumentBufferID) == nullptr)
        return;
    if (!IndirectArgumentsFit(*this, argumentBufferID, argumentOffset, indexBuffer != nullptr))
        return;
    const GLuint arguments = PrepareArgumentBuffer(argumentBufferID);
    if (arguments == 0)
        return;
    const VertexChannelLayout& layout = static_cast<VertexDeclarationGLES*>(declaration)->layout;
    const uint32_t channels = m_BoundProgram != nullptr ? uint32_t(m_BoundProgram->GetVertexInputMask()) : 0u;
    if (GetGraphicsCaps().gles.hasBaseVertex)
        BindVertexAttributesGLES(*this, m_Driver, channels, layout, vertexBuffers, strides, 0, vertexStreamCount, 0);
    BeforeDrawCall();
    {
        // The inner block ends the point-size switch right after the draw, before AfterDraw.
        ProgramPointSizeScope pointSize(m_Driver, topology);
        if (indexBuffer != nullptr)
        {
            m_Driver.BindIndexBuffer(DrawStorageName(indexBuffer));
            m_Driver.DrawElementsIndirect(topology, arguments, argumentOffset);
        }
        else
            m_Driver.DrawArraysIndirect(topology, arguments, argumentOffset);
    }
    m_Stats.GetCounters().drawCalls++;
    AfterDraw(indexBuffer, vertexBuffers, vertexStreamCount);
}

// Draws non-indexed with no vertex buffers. The 16 argument bytes at offset must fit the argument
// buffer.
void GfxDeviceGLES::DrawNullGeometryIndirect(uint32_t topology, int32_t argumentBufferID, uint32_t offset)
{
    if (FindComputeRecord(argumentBufferID) == nullptr || !IndirectArgumentsFit(*this, argumentBufferID, offset, false))
        return;
    const GLuint arguments = PrepareArgumentBuffer(argumentBufferID);
    if (arguments == 0)
        return;
    BeforeDrawCall();
    m_Driver.DrawArraysIndirect(topology, arguments, offset);
    m_Stats.GetCounters().drawCalls++;
    AfterDraw(nullptr, nullptr, 0);
}

// Draws indices from indexBuffer starting at firstIndex, without binding any vertex attributes. A
// negative firstIndex, or indices past the buffer end, log an error. For example, firstIndex 2
// with 3 indices needs 10 bytes. Vertices are not counted.
void GfxDeviceGLES::DrawProcedural(uint32_t topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex)
{
    if (indexBuffer == nullptr || indexCount <= 0)
        return;
    if (firstIndex < 0 || uint64_t(firstIndex) * 2u + uint64_t(indexCount) * 2u > indexBuffer->GetBufferSize())
    {
        ErrorString(FormatString("DrawProcedural: indices %d to %d lie outside the index buffer", firstIndex, firstIndex + indexCount).c_str());
        return;
    }
    BeforeDrawCall();
    m_Driver.BindIndexBuffer(DrawStorageName(indexBuffer));
    m_Driver.DrawElements(topology, uintptr_t(firstIndex) * 2u, GLsizei(indexCount), 0, GLsizei(instanceCount));
    GfxDeviceStats::Counters& counters = m_Stats.GetCounters();
    const int64_t drawn = instanceCount > 1 ? instanceCount : 1;
    counters.drawCalls++;
    counters.batches++;
    counters.primitives += drawn * DrawPrimitiveCount(topology, indexCount);
    AfterDraw(indexBuffer, nullptr, 0);
}

// Reads 20 argument bytes at offset and draws from the given index buffer, counting only the draw
// call.
void GfxDeviceGLES::DrawProceduralIndirect(uint32_t topology, GfxBuffer* indexBuffer, int32_t argumentBufferID, uint32_t offset)
{
    if (indexBuffer == nullptr || FindComputeRecord(argumentBufferID) == nullptr || !IndirectArgumentsFit(*this, argumentBufferID, offset, true))
        return;
    const GLuint arguments = PrepareArgumentBuffer(argumentBufferID);
    if (arguments == 0)
        return;
    BeforeDrawCall();
    m_Driver.BindIndexBuffer(DrawStorageName(indexBuffer));
    m_Driver.DrawElementsIndirect(topology, arguments, offset);
    m_Stats.GetCounters().drawCalls++;
    AfterDraw(indexBuffer, nullptr, 0);
}

// Rebuilds the parameter buffer from the sheet and applies it to the bound program right away. It
// is a no-op without a bound program or parameters, or with an empty sheet.
void GfxDeviceGLES::SetShaderProperties(const ShaderPropertySheet& sheet)
{
    if (m_BoundProgram == nullptr || m_BoundParameters == nullptr || sheet.GetPropertyCount() == 0)
        return;
    m_PropertyBuffer.clear();
    SetShaderPropertiesShared(*m_BoundParameters, sheet, m_PropertyBuffer);
    m_BoundProgram->ApplyGpuProgramParameters(*m_BoundParameters, m_PropertyBuffer.data());
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, uint32_t textureID)
{
    // A negative index would pass a test for "above 7" alone.
    if (index < 0 || index > 7)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    // m_HighestRandomWrite only grows here. It bounds the loops in BindRandomWriteTargets and
    // ClearRandomWriteTargets.
    m_HighestRandomWrite = std::max(m_HighestRandomWrite, index);
    // A texture replaces any buffer stored in this slot.
    m_RandomWrite[index] = RandomWriteSlot{ textureID, 0 };
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, int32_t bufferID)
{
    if (index < 0 || index > 7)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_HighestRandomWrite = std::max(m_HighestRandomWrite, index);
    // A buffer replaces any texture stored in this slot.
    m_RandomWrite[index] = RandomWriteSlot{ 0, bufferID };
}

// Empties each slot up to the highest one set, then resets the mark to -1, so the bind loop visits
// nothing.
void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int i = 0; i <= m_HighestRandomWrite; ++i)
        m_RandomWrite[i] = RandomWriteSlot{ 0, 0 };
    m_HighestRandomWrite = -1;
}
