// Compute programs, dispatches, compute buffers and texture copies of the
// Metal device.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>
#include <cstring>

#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantRing.h"
#include "Runtime/GfxDevice/metal/MetalStateCache.h"
#include "Runtime/GfxDevice/metal/MetalTextureBinder.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Format.h"

// Each compute program handle passed around as void* points at one of these, made in
// CreateComputeProgram and freed in DestroyComputeProgram; state holds a retain of its own on top
// of the state cache's.
struct MetalComputeProgram
{
    MTLComputePipelineState* state;   // strong
    // The threads per threadgroup, read from the last 12 bytes of the program data and passed as
    // the group size to every dispatch of this program.
    uint32_t x, y, z;
};

namespace
{
enum { kMetalShaderCapsCompute = 0x4000 };

// The range [offset, offset + size) of a buffer's data, clipped; false when
// the offset lies past the end.
bool ClipRange(uint64_t bufferSize, uint64_t offset, uint64_t& size)
{
    // An offset equal to bufferSize passes with size clipped to 0. Example: bufferSize 64, offset
    // 48, size 32 leaves size 16; offset 80 returns false.
    if (offset > bufferSize)
        return false;
    size = std::min(size, bufferSize - offset);
    return true;
}
}

// ---- Programs and dispatch ----

void* GfxDeviceMetal::CreateComputeProgram(const uint8_t* blob, size_t size)
{
    // Without this caps bit no program is made, and no error is logged.
    if ((GetGraphicsCaps().shaderCaps & kMetalShaderCapsCompute) == 0)
        return nullptr;
    // The source, then the thread-group size as three 32-bit integers.
    if (blob == nullptr || size < 12)
    {
        ErrorString("Metal: compute program data is shorter than its thread-group size");
        return nullptr;
    }
    // Example: size 112 gives 100 bytes of source, and the group size is copied from bytes 100 to
    // 111.
    const size_t sourceLength = size - 12;
    uint32_t group[3];
    std::memcpy(group, blob + sourceLength, 12);
    MTLLibrary* library = CompileMetalLibrary(reinterpret_cast<const char*>(blob), sourceLength, true, kMetalNoRemapKey);
    if (library == nullptr)
    {
        ConsolePrint("Metal: Failed to create compute library\n");
        return nullptr;
    }
    // The entry point must be named computeMain; the library reference is dropped whether or not
    // the function was found.
    MTLFunction* function = library->newFunction("computeMain");
    library->release();
    if (function == nullptr)
    {
        ConsolePrint("Metal: Failed to get shader entry point\n");
        return nullptr;
    }
    // The program takes its own retain at the next step, so DestroyComputeProgram can release it
    // independently of the cache.
    MTLComputePipelineState* state = m_StateCache->GetComputePipelineState(function);
    function->release();
    MetalComputeProgram* program = MIRUX_NEW(MetalComputeProgram, kMemGfxDevice)();
    program->state = MTLRetain(state);
    program->x = group[0];
    program->y = group[1];
    program->z = group[2];
    // The product is taken in 64 bits so large group sizes cannot wrap. Example: 32 x 32 x 2 =
    // 2048 threads exceeds a limit of 1024, and the program is discarded.
    const uint64_t threads = uint64_t(group[0]) * group[1] * group[2];
    const size_t limit = state != nullptr ? state->maxTotalThreadsPerThreadgroup() : 0;
    if (state == nullptr || threads > limit)
    {
        if (state != nullptr)
            ConsolePrint("Metal: Compute shader has %d threads in a threadgroup which is more than the supported max of %d in this device\n",
                int(threads), int(limit));
        // DestroyComputeProgram takes the handle by reference and nulls it, so a local copy is
        // passed. This way a failed program is released through the same cache-forget and release
        // path as a live one.
        void* doomed = program;
        DestroyComputeProgram(doomed);
        return nullptr;
    }
    return program;
}

// Besides freeing the program, this clears m_ComputeProgram and m_LastComputePipeline when they
// refer to it. Otherwise later resource binds and dispatches would use freed state, and a new
// pipeline at the same address would be skipped as already set.
void GfxDeviceMetal::DestroyComputeProgram(void*& handle)
{
    MetalComputeProgram* program = static_cast<MetalComputeProgram*>(handle);
    if (program == nullptr)
        return;
    m_StateCache->ForgetComputePipelineState(program->state);
    if (m_ComputeProgram == program)
        m_ComputeProgram = nullptr;
    if (m_LastComputePipeline == program->state)
        m_LastComputePipeline = nullptr;
    MTLRelease(program->state);
    MIRUX_DELETE(program, kMemGfxDevice);
    handle = nullptr;
}

// Must run before SetComputeResources and the dispatch. It ends any render pass (keeping targets)
// and any earlier compute encoder, then opens a fresh compute encoder on the current command
// buffer.
void GfxDeviceMetal::PrepareComputeDispatch(void* handle)
{
    if (handle == nullptr)
        return;
    EndCurrentRenderPass(true);
    EndComputeEncoder();
    EnsureCommandBuffer();
    // With no command buffer nothing is opened and m_ComputeProgram is left unchanged.
    if (m_CommandBuffer == nullptr)
        return;
    {
        // The encoder comes back autoreleased, so it is retained inside a scoped pool to outlive
        // it.
        MTLAutoreleasePool pool;
        m_ComputeEncoder = MTLRetain(m_CommandBuffer->computeCommandEncoder());
    }
    // A new encoder starts with no bindings, so the binder's compute-stage cache and the last
    // pipeline are reset. Without this, matching textures or the same pipeline would be skipped
    // and never set on this encoder.
    m_TextureBinder->ForgetStage(MetalTextureBinder::kStageCompute);
    InvalidateState();
    m_ComputeProgram = static_cast<MetalComputeProgram*>(handle);
    m_LastComputePipeline = nullptr;
}

// Each buffer with a valid slot gets a fresh reservation in the constant ring, is filled from data
// at its offset, and is bound at that slot. The ids and dirty mask are ignored, and negative
// bindings are skipped silently.
void GfxDeviceMetal::SetComputeBuffers(int count, const int32_t*, uint32_t, const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
    const int32_t* bindings)
{
    bool advanced = false;
    for (int i = 0; i < count; ++i)
    {
        if (bindings[i] < 0)
            continue;
        if (bindings[i] >= MetalConstantRing::kSlotCount)
        {
            ErrorString(FormatString("Metal: compute constant buffer bind point %d is outside 0..30", bindings[i]).c_str());
            continue;
        }
        // The ring advances at most once per call, and only if at least one buffer is bound.
        if (!advanced)
        {
            m_Constants->Advance();
            advanced = true;
        }
        m_Constants->Reserve(0, sizes[i], bindings[i]);
        m_Constants->CloseReservation();
        // When data is null, the reservation is still bound but its bytes are left unwritten.
        if (uint8_t* destination = m_Constants->Pointer(0, bindings[i]))
        {
            if (data != nullptr)
                std::memcpy(destination, data + offsets[i], sizes[i]);
        }
        BindBufferAt(0, m_Constants->GetBuffer(), m_Constants->BufferOffset(0, bindings[i]), size_t(bindings[i]));
    }
}

// Does nothing until PrepareComputeDispatch has set a program and opened an encoder. It sets the
// pipeline only when it differs from the last one, then binds textures, read buffers and
// random-write targets.
void GfxDeviceMetal::SetComputeResources(const GfxComputeResources& resources)
{
    if (m_ComputeProgram == nullptr)
        return;
    EnsureCommandBuffer();
    if (m_ComputeEncoder == nullptr)
        return;
    if (m_ComputeProgram->state != m_LastComputePipeline)
    {
        m_ComputeEncoder->setComputePipelineState(m_ComputeProgram->state);
        m_LastComputePipeline = m_ComputeProgram->state;
    }
    for (int i = 0; i < resources.textureCount; ++i)
    {
        const GfxTextureBinding& t = resources.textures[i];
        m_TextureBinder->SetTexture(MetalTextureBinder::kStageCompute, t.unit, t.samplerUnit, t.textureID, nullptr, m_ComputeEncoder);
    }
    for (int i = 0; i < resources.bufferCount; ++i)
    {
        const GfxComputeBufferBinding& b = resources.buffers[i];
        BufferMetal* buffer = FindComputeBuffer(b.id);
        // Unknown buffers, buffers without storage and out-of-range slots are skipped without
        // error.
        if (buffer == nullptr || buffer->GetSlice().buffer == nullptr || b.binding < 0 || b.binding >= MetalConstantRing::kSlotCount)
            continue;
        buffer->StampFrame();
        // The bound offset skips the counter, which sits at the slice start (see
        // SetComputeBufferCounterValue), so shaders see the data that follows it.
        m_ComputeEncoder->setBuffer(buffer->GetSlice().buffer, buffer->GetSlice().offset + size_t(buffer->GetCounterOffset()), size_t(b.binding));
    }
    for (int i = 0; i < resources.randomWriteCount; ++i)
    {
        const GfxComputeBufferBinding& w = resources.randomWrites[i];
        // A negative binding marks a texture target; its slot is the low 31 bits. Example:
        // 0x80000003 binds texture slot 3.
        if (w.binding < 0)
        {
            // A texture: the slot with the top bit cleared, no sampler.
            m_TextureBinder->SetTexture(MetalTextureBinder::kStageCompute, int(uint32_t(w.binding) & 0x7fffffffu), -1, uint32_t(w.id), nullptr,
                m_ComputeEncoder);
            continue;
        }
        BufferMetal* buffer = FindComputeBuffer(w.id);
        if (buffer == nullptr || buffer->GetSlice().buffer == nullptr || w.binding >= MetalConstantRing::kSlotCount)
            continue;
        buffer->StampFrame();
        // Recording this command buffer lets UpdateComputeBuffer and MapComputeBuffer wait for it
        // before touching the memory on the CPU.
        buffer->SetLastWriter(m_CommandBuffer);
        if (buffer->HasCounter())
            buffer->SetLastCounterUser(m_CommandBuffer);
        m_ComputeEncoder->setBuffer(buffer->GetSlice().buffer, buffer->GetSlice().offset + size_t(buffer->GetCounterOffset()), size_t(w.binding));
    }
}

// Negative group counts are clamped to 0. The encoder is ended after the single dispatch, so every
// dispatch needs its own PrepareComputeDispatch.
void GfxDeviceMetal::DispatchComputeProgram(void* handle, int x, int y, int z)
{
    MetalComputeProgram* program = static_cast<MetalComputeProgram*>(handle);
    if (program == nullptr || m_ComputeEncoder == nullptr)
        return;
    if (program->state != m_LastComputePipeline)
    {
        m_ComputeEncoder->setComputePipelineState(program->state);
        m_LastComputePipeline = program->state;
    }
    m_ComputeEncoder->dispatchThreadgroups(MTLSizeMake(size_t(std::max(0, x)), size_t(std::max(0, y)), size_t(std::max(0, z))),
        MTLSizeMake(program->x, program->y, program->z));
    EndComputeEncoder();
}

// The arguments are three 32-bit group counts after the buffer's counter. Example: with a 64-byte
// buffer, offset 56 needs bytes up to 68 and is rejected. On rejection the encoder is still ended.
void GfxDeviceMetal::DispatchComputeProgramIndirect(void* handle, int32_t argumentBufferID, uint32_t offset)
{
    MetalComputeProgram* program = static_cast<MetalComputeProgram*>(handle);
    BufferMetal* arguments = FindComputeBuffer(argumentBufferID);
    if (program == nullptr || m_ComputeEncoder == nullptr || arguments == nullptr || arguments->GetSlice().buffer == nullptr
        || uint64_t(offset) + 12 > arguments->GetBufferSize())
    {
        EndComputeEncoder();
        return;
    }
    if (program->state != m_LastComputePipeline)
    {
        m_ComputeEncoder->setComputePipelineState(program->state);
        m_LastComputePipeline = program->state;
    }
    const MetalBufferSlice& slice = arguments->GetSlice();
    const size_t at = slice.offset + size_t(arguments->GetCounterOffset()) + offset;
    arguments->StampFrame();
    // Without indirect support, the counts are read on the CPU when the dispatch is encoded, so
    // they are whatever the memory holds at that moment.
    if (GetGraphicsCaps().metal.hasIndirectArguments)
        m_ComputeEncoder->dispatchThreadgroupsIndirect(slice.buffer, at, MTLSizeMake(program->x, program->y, program->z));
    else
    {
        uint32_t groups[3];
        std::memcpy(groups, slice.contents + at, 12);
        m_ComputeEncoder->dispatchThreadgroups(MTLSizeMake(groups[0], groups[1], groups[2]), MTLSizeMake(program->x, program->y, program->z));
    }
    EndComputeEncoder();
}

// ---- Compute buffers ----

void GfxDeviceMetal::UpdateComputeBuffer(int32_t id, const void* data, uint64_t size, uint64_t offset)
{
    BufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || data == nullptr)
        return;
    // The check is written as a subtraction so that offset + size cannot overflow. Example: a
    // 64-byte buffer with offset 60 and size 8 is refused.
    if (offset > buffer->GetBufferSize() || size > buffer->GetBufferSize() - offset)
    {
        ErrorString("Metal: compute buffer update outside the buffer");
        return;
    }
    // Both waits must finish before the CPU overwrites memory the GPU may still read or write.
    buffer->WaitForLastWriter();
    buffer->WaitForLastCounterUser();
    void* destination = buffer->BeginWrite(offset, size);
    if (destination == nullptr)
        return;
    std::memcpy(destination, data, size_t(size));
    buffer->EndWrite(size);
}

bool GfxDeviceMetal::MapComputeBuffer(int32_t id, void* destination, uint64_t size, uint64_t offset)
{
    BufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || destination == nullptr || buffer->GetSlice().contents == nullptr)
        return false;
    // Unlike UpdateComputeBuffer, an overlong read is clipped to the buffer end rather than
    // refused; only an offset past the end fails.
    if (!ClipRange(buffer->GetBufferSize(), offset, size))
    {
        ErrorString("Metal: compute buffer read past the end of the buffer");
        return false;
    }
    // Only the last writer is awaited, so the copy sees its results. The read starts after the
    // counter, like the bound range.
    buffer->WaitForLastWriter();
    const MetalBufferSlice& slice = buffer->GetSlice();
    std::memcpy(destination, slice.contents + slice.offset + buffer->GetCounterOffset() + offset, size_t(size));
    return true;
}

void GfxDeviceMetal::SetComputeBufferCounterValue(int32_t id, uint32_t value)
{
    BufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || !buffer->HasCounter() || buffer->GetSlice().contents == nullptr)
        return;
    buffer->WaitForLastCounterUser();
    // The counter is the first 4 bytes of the slice. The CPU writes it directly after the last
    // command buffer using it has finished.
    std::memcpy(buffer->GetSlice().contents + buffer->GetSlice().offset, &value, 4);
}

// Copies 4 bytes from the start of the source slice, which is its counter, into the destination's
// data at destinationOffset. The destination must have 4 bytes from that offset.
void GfxDeviceMetal::CopyComputeBuffer(int32_t sourceID, int32_t destinationID, uint64_t destinationOffset)
{
    BufferMetal* source = FindComputeBuffer(sourceID);
    BufferMetal* destination = FindComputeBuffer(destinationID);
    if (source == nullptr || destination == nullptr || source->GetSlice().buffer == nullptr || destination->GetSlice().buffer == nullptr)
        return;
    if (destinationOffset > destination->GetBufferSize() || destination->GetBufferSize() - destinationOffset < 4)
    {
        ErrorString("Metal: counter copy outside the destination buffer");
        return;
    }
    EndCurrentRenderPass(true);
    // NewBlitEncoder returns an autoreleased encoder, so a pool brackets its use.
    MTLAutoreleasePool pool;
    MTLBlitCommandEncoder* blit = NewBlitEncoder();
    if (blit == nullptr)
        return;
    blit->copyFromBuffer(source->GetSlice().buffer, source->GetSlice().offset, destination->GetSlice().buffer,
        destination->GetSlice().offset + size_t(destination->GetCounterOffset()) + size_t(destinationOffset), 4);
    blit->endEncoding();
    destination->SetLastWriter(m_CommandBuffer);
}

// ---- Textures ----

void GfxDeviceMetal::GenerateMips(RenderSurfaceHandle surface)
{
    RenderSurfaceMetal* record = static_cast<RenderSurfaceMetal*>(surface);
    // Surfaces without a texture or with a single mip level are left alone.
    if (record == nullptr || record->texture == nullptr || record->texture->mipmapLevelCount() < 2)
        return;
    EndCurrentRenderPass(true);
    MTLAutoreleasePool pool;
    if (MTLBlitCommandEncoder* blit = NewBlitEncoder())
    {
        blit->generateMipmapsForTexture(record->texture);
        blit->endEncoding();
    }
}
