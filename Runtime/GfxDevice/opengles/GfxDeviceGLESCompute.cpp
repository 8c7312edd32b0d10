// The OpenGL ES device's compute path: compute programs with their uniforms
// and constant buffers, dispatches, compute buffers with their counters in
// the shared counter buffer, buffer textures and images, and the barriers
// that order GPU writes before the reads that follow.
//
// Contents: compute buffers (registry, update, map, counters, copy);
// binding buffers, counters and images; programs, uniforms and constant
// buffers; resources and dispatch.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <climits>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GLESTranslation.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// The format index handed to SetTextureBuffer when a buffer texture is made, and looked up again
// in the translation table for the image binding, so both views of the buffer use one format.
const int kBufferTextureFormat = 49;

// The range lies inside a buffer of size bytes.
bool RangeInside(uint64_t offset, uint64_t size, uint64_t whole)
{
    // Two comparisons are used instead of offset + size <= whole, so a huge offset cannot wrap the
    // sum: offset 2^64-2 with size 4 sums to 2 and would pass, but fails offset <= whole here. An
    // offset equal to whole with size 0 counts as inside.
    return offset <= whole && size <= whole - offset;
}
}

bool GfxDeviceGLES::HasCompute() const
{
    // Compute is available exactly when bit 0x4000 of shaderCaps is set; program and
    // constant-buffer creation produce nothing without it.
    return (GetGraphicsCaps().shaderCaps & 0x4000) != 0;
}

// ---- Compute buffers ----

ComputeBufferGLES* GfxDeviceGLES::FindComputeRecord(int32_t id) const
{
    // Id 0 never names a buffer, so it is refused before the map lookup.
    if (id == 0)
        return nullptr;
    const auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

const ComputeBufferGLES* GfxDeviceGLES::FindComputeBuffer(int32_t id) const
{
    return FindComputeRecord(id);
}

GLuint GfxDeviceGLES::GetComputeBufferName(int32_t id) const
{
    const ComputeBufferGLES* record = FindComputeRecord(id);
    // A registered buffer may have no storage yet; that returns name 0, as an unknown id does.
    if (record == nullptr || record->buffer->GetStorage() == nullptr)
        return 0;
    return record->buffer->GetStorage()->GetName();
}

GLuint GfxDeviceGLES::GetSharedCounterBufferName() const
{
    // BindCounter creates the shared counter buffer on first use, so 0 means no counter has been
    // bound yet.
    return m_SharedCounters != nullptr ? m_SharedCounters->GetName() : 0;
}

void GfxDeviceGLES::ReleaseComputeRecord(ComputeBufferGLES* record)
{
    // The search goes by value because only the record pointer is known here, not its id; at most
    // one entry is erased.
    for (auto it = m_ComputeBuffers.begin(); it != m_ComputeBuffers.end(); ++it)
    {
        if (it->second == record)
        {
            m_ComputeBuffers.erase(it);
            break;
        }
    }
    // The slot is cleared only while this record still owns it; a displaced record's slot already
    // belongs to another buffer, whose entry must stay.
    if (record->sharedSlot >= 0 && m_CounterOwners[record->sharedSlot] == record)
        m_CounterOwners[record->sharedSlot] = nullptr;
    record->sharedSlot = -1;
    // The render state forgets the buffer texture before deletion so no cached texture unit keeps
    // a deleted name.
    if (record->bufferTexture != 0)
    {
        m_RenderState.ForgetTexture(record->bufferTexture);
        m_Driver.DeleteTexture(record->bufferTexture);
    }
}

void GfxDeviceGLES::UpdateComputeBuffer(int32_t id, const void* data, uint64_t size, uint64_t offset)
{
    ComputeBufferGLES* record = FindComputeRecord(id);
    if (record == nullptr || record->buffer->GetStorage() == nullptr)
        return;
    const uint64_t whole = record->buffer->GetBufferSize();
    // Size 0 means from offset to the end: a 16-byte buffer with offset 8 gets size 8. With offset
    // past the end size stays 0, and RangeInside rejects the offset.
    if (size == 0 && offset <= whole)
        size = whole - offset;
    if (data == nullptr || !RangeInside(offset, size, whole))
    {
        ErrorString(FormatString("UpdateComputeBuffer: %llu bytes at offset %llu do not fit a buffer of %llu bytes", (unsigned long long)size,
            (unsigned long long)offset, (unsigned long long)whole).c_str());
        return;
    }
    // A shader write stamped in writeTime must be visible before the CPU update touches the same
    // storage, so an owed buffer-update barrier is issued right now rather than at the next
    // dispatch.
    m_Barriers.IssueNowIfOwed(m_Driver, kBarrierBufferUpdate, record->writeTime);
    record->buffer->Update(data, offset, size);
    // The update is stamped with the current time and passed to OweIfNewer, so a later reader of
    // this buffer treats it as a fresh write.
    record->writeTime = m_Barriers.GetTime();
    m_Barriers.OweIfNewer(kBarrierBufferUpdate, record->writeTime);
}

bool GfxDeviceGLES::MapComputeBuffer(int32_t id, void* destination, uint64_t size, uint64_t offset)
{
    ComputeBufferGLES* record = FindComputeRecord(id);
    if (record == nullptr || record->buffer->GetStorage() == nullptr)
        return false;
    const uint64_t whole = record->buffer->GetBufferSize();
    if (destination == nullptr || !RangeInside(offset, size, whole))
    {
        ErrorString(FormatString("MapComputeBuffer: %llu bytes at offset %llu do not fit a buffer of %llu bytes", (unsigned long long)size,
            (unsigned long long)offset, (unsigned long long)whole).c_str());
        return false;
    }
    // An empty range passes the checks and succeeds without mapping anything.
    if (size == 0)
        return true;
    // Shader writes stamped in writeTime reach the mapping only after the buffer-update barrier;
    // the tests expect exactly this barrier here.
    m_Barriers.IssueNowIfOwed(m_Driver, kBarrierBufferUpdate, record->writeTime);
    DataBufferGLES* storage = record->buffer->GetStorage();
    const void* mapped = storage->Map(offset, size, GL_MAP_READ_BIT);
    if (mapped == nullptr)
    {
        // Copying from a failed mapping would read through a null pointer.
        ErrorString("MapComputeBuffer: the buffer could not be mapped for reading");
        return false;
    }
    // The data is copied out and the buffer unmapped at once, so the mapping never outlives this
    // call.
    std::memcpy(destination, mapped, size_t(size));
    storage->Unmap();
    return true;
}

void GfxDeviceGLES::SetComputeBufferCounterValue(int32_t id, uint32_t value)
{
    ComputeBufferGLES* record = FindComputeRecord(id);
    if (record == nullptr || record->buffer->GetCounterStorage() == nullptr)
        return;
    // The value always goes into the buffer's own 4-byte counter storage; while the buffer holds a
    // shared slot, shaders count in the shared buffer, so the value is also written there at byte
    // slot*4 (slot 2 is byte 8).
    record->buffer->GetCounterStorage()->Upload(0, 4, &value);
    if (record->sharedSlot >= 0 && m_SharedCounters != nullptr)
        m_SharedCounters->Upload(uint64_t(record->sharedSlot) * 4u, 4, &value);
}

void GfxDeviceGLES::CopyComputeBuffer(int32_t sourceID, int32_t destinationID, uint64_t destinationOffset)
{
    ComputeBufferGLES* source = FindComputeRecord(sourceID);
    ComputeBufferGLES* destination = FindComputeRecord(destinationID);
    // Only a source that BindCounter has bound with a counter, on a device that already has a
    // shared counter buffer, can be copied from; otherwise the call returns without a log.
    if (source == nullptr || destination == nullptr || source->counterBinding == -1 || m_SharedCounters == nullptr)
        return;
    DataBufferGLES* target = destination->buffer->GetStorage();
    // The counter is 4 bytes, so the destination needs 4 bytes at destinationOffset: a 16-byte
    // destination accepts offsets up to 12.
    if (target == nullptr || !RangeInside(destinationOffset, 4, destination->buffer->GetBufferSize()))
    {
        ErrorString("CopyComputeBuffer: the counter does not fit the destination buffer at that offset");
        return;
    }
    // Three waits come before the copy: for writes to the source's data, for atomic increments of
    // its counter, and for writes to the destination. Each is issued now only if still owed.
    m_Barriers.IssueNowIfOwed(m_Driver, kBarrierBufferUpdate, source->writeTime);
    m_Barriers.IssueNowIfOwed(m_Driver, kBarrierAtomicCounter, source->counterUseTime);
    m_Barriers.IssueNowIfOwed(m_Driver, kBarrierBufferUpdate, destination->writeTime);
    // A source that still holds a shared slot has its live count there. A displaced source had its
    // count copied home by BindCounter, so it is read from its own counter storage.
    if (source->sharedSlot >= 0)
        target->CopyFrom(*m_SharedCounters, uint64_t(source->sharedSlot) * 4u, destinationOffset, 4);
    else if (source->buffer->GetCounterStorage() != nullptr)
        target->CopyFrom(*source->buffer->GetCounterStorage(), 0, destinationOffset, 4);
}

// ---- Binding buffers, counters and images ----

void GfxDeviceGLES::BindBufferTexture(ComputeBufferGLES& record, int32_t binding)
{
    // The buffer texture is made once per compute buffer over its storage and kept until
    // ReleaseComputeRecord deletes it.
    if (record.bufferTexture == 0)
    {
        m_Driver.gl.glGenTextures(1, &record.bufferTexture);
        m_Driver.SetTextureBuffer(record.bufferTexture, kBufferTextureFormat, record.buffer->GetStorage()->GetName());
    }
    // The high bit selects a sampled binding whose low 16 bits are the texture unit (0x80000003
    // binds unit 3); reading it owes only a texture-fetch barrier against earlier writes.
    if ((uint32_t(binding) & 0x80000000u) != 0)
    {
        m_RenderState.SetTextureUnit(binding & 0xffff, record.bufferTexture, GL_TEXTURE_BUFFER, -1);
        m_Barriers.OweIfNewer(kBarrierTextureFetch, record.writeTime);
        return;
    }
    // Any other texture binding is a read-write image at the low 30 bits, so writeTime moves one
    // past now to mark the coming dispatch as a writer.
    m_Barriers.OweIfNewer(kBarrierShaderImageAccess, record.writeTime);
    record.writeTime = m_Barriers.GetTime() + 1;
    const GLenum format = m_Driver.GetTranslation().GetFormat(kBufferTextureFormat).internalFormat;
    // The image format comes from the same translation entry as the buffer texture, so the image
    // matches the texture buffer's layout.
    m_Driver.gl.glBindImageTexture(GLuint(binding & 0x3fffffff), record.bufferTexture, 0, GL_TRUE, 0, GL_READ_WRITE, format);
}

void GfxDeviceGLES::BindCounter(ComputeBufferGLES& record, int32_t counterBinding, int32_t counterOffset)
{
    // A buffer with no counter storage of its own has nothing to bind and is skipped without an
    // error.
    DataBufferGLES* own = record.buffer->GetCounterStorage();
    if (own == nullptr)
        return;
    // The offset must be a whole 4-byte slot inside the shared buffer. An offset of 6 fails
    // alignment, an offset at or past kSharedCounterBufferSize fails range, and both leave
    // sharedSlot unchanged.
    if (counterOffset % 4 != 0 || counterOffset >= kSharedCounterBufferSize)
    {
        ErrorString(FormatString("Compute buffer counter offset %d lies outside the shared counter buffer", counterOffset).c_str());
        return;
    }
    if (counterBinding < 0 || counterBinding >= kGLESMaxAtomicCounterPoints)
    {
        ErrorString(FormatString("Compute buffer counter binding %d is not an atomic counter binding point", counterBinding).c_str());
        return;
    }
    // The shared buffer is acquired the first time any counter is bound, and every later counter
    // reuses it.
    if (m_SharedCounters == nullptr)
        m_SharedCounters = GetDataBufferPool().Acquire(kSharedCounterBufferSize, kDataBufferUsageCompute, true);
    // Each 4-byte word of the shared buffer is one slot: offset 8 gives slot 2.
    const int slot = counterOffset / 4;
    ComputeBufferGLES* other = m_CounterOwners[slot];
    // When another buffer holds this slot, its atomic increments are made visible with a barrier
    // if one is still owed. Its word is then copied back into its own counter storage and it gives
    // up the slot, so its count survives the reuse.
    if (other != nullptr && other != &record)
    {
        // The other buffer's counter goes home before its slot is reused.
        if (m_Barriers.OweIfNewer(kBarrierAtomicCounter, other->counterUseTime))
            m_Barriers.IssueOwed(m_Driver);
        if (other->buffer->GetCounterStorage() != nullptr)
            other->buffer->GetCounterStorage()->CopyFrom(*m_SharedCounters, uint64_t(slot) * 4u, 0, 4);
        other->sharedSlot = -1;
        m_CounterOwners[slot] = nullptr;
    }
    // A record not yet in this slot loads its value into it. A record moving from another slot
    // copies from that slot, where its latest count lives; otherwise it copies from its own
    // storage. A barrier first makes earlier increments visible to the copy.
    if (m_CounterOwners[slot] != &record)
    {
        if (m_Barriers.OweIfNewer(kBarrierAtomicCounter, record.counterUseTime))
            m_Barriers.IssueOwed(m_Driver);
        if (record.sharedSlot >= 0)
            m_SharedCounters->CopyFrom(*m_SharedCounters, uint64_t(record.sharedSlot) * 4u, uint64_t(counterOffset), 4);
        else
            m_SharedCounters->CopyFrom(*own, 0, uint64_t(counterOffset), 4);
    }
    else
        m_Barriers.OweIfNewer(kBarrierAtomicCounter, record.counterUseTime);
    // The stamp lets later copies and rebinds wait for the increments this binding will make.
    record.counterUseTime = m_Barriers.GetTime();
    // A record moving from another slot clears its old owner entry, but only while it still owns
    // that entry.
    if (record.sharedSlot >= 0 && record.sharedSlot != slot && m_CounterOwners[record.sharedSlot] == &record)
        m_CounterOwners[record.sharedSlot] = nullptr;
    record.sharedSlot = slot;
    m_CounterOwners[slot] = &record;
    record.counterBinding = counterBinding;
    record.counterOffset = counterOffset;
    // The whole shared buffer is bound at the counter binding, and the shader picks its word by
    // its own layout offset. That offset is why counterOffset decides the slot.
    m_Driver.BindAtomicCounterBuffer(counterBinding, m_SharedCounters->GetName());
}

void GfxDeviceGLES::BindComputeBuffer(int32_t id, int32_t binding, int32_t counterBinding, int32_t counterOffset, bool read, bool write)
{
    ComputeBufferGLES* record = FindComputeRecord(id);
    if (record == nullptr || record->buffer->GetStorage() == nullptr)
        return;
    DataBufferGLES* storage = record->buffer->GetStorage();
    // INT_MAX means no data binding, only a counter. A binding with either of its top two bits set
    // is a texture binding; anything else is a storage-buffer index.
    const bool textureBinding = binding != INT_MAX && (uint32_t(binding) & 0xC0000000u) != 0;
    // Without texture-buffer support a texture binding binds nothing, yet the read, write and
    // counter steps below still run.
    if (textureBinding && GetGraphicsCaps().gles.hasTextureBuffer)
        BindBufferTexture(*record, binding);
    else if (!textureBinding && binding != INT_MAX)
    {
        // An out-of-range storage index is logged and not bound, but the barrier bookkeeping below
        // still happens.
        if (binding < 0 || binding >= kGLESMaxShaderStoragePoints)
            ErrorString(FormatString("Compute buffer binding %d is beyond the %d storage bindings", binding, int(kGLESMaxShaderStoragePoints)).c_str());
        else
            m_Driver.BindShaderStorageBuffer(binding, storage->GetName());
    }

    // A read owes a storage barrier against the last write. A buffer targeted as indirect
    // arguments also owes a command barrier, since an indirect call reads it as commands.
    if (read)
    {
        storage->MarkUsed();
        m_Barriers.OweIfNewer(kBarrierShaderStorage, record->writeTime);
        if ((record->buffer->GetTarget() & kGfxBufferTargetIndirectArgs) != 0)
            m_Barriers.OweIfNewer(kBarrierCommand, record->writeTime);
    }
    // A write stamps writeTime one past now, so the next reader sees a write newer than the last
    // barrier.
    if (write)
        record->writeTime = m_Barriers.GetTime() + 1;
    // A negative counterOffset means this binding has no counter.
    if (counterOffset >= 0)
        BindCounter(*record, counterBinding, counterOffset);
}

void GfxDeviceGLES::BindImageTexture(int binding, uint32_t textureID)
{
    // Unknown textures and textures without a GL name are ignored without an error.
    TextureGLES* texture = FindTextureGLES(textureID);
    if (texture == nullptr || texture->name == 0)
        return;
    GLuint name = texture->name;
    GLenum format = texture->internalFormat;
    if (format == GL_SRGB8 || format == GL_SRGB8_ALPHA8)
    {
        // sRGB formats are not image formats; a linear view of the same
        // storage is.
        if (!GetGraphicsCaps().gles.hasTextureView || m_Driver.gl.glTextureView == nullptr)
            return;
        const GLenum linear = format == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
        // The view is made once, covering every mip (at least one) and one layer, and is kept on
        // the texture for later bindings.
        if (texture->imageView == 0)
        {
            m_Driver.gl.glGenTextures(1, &texture->imageView);
            m_Driver.gl.glTextureView(texture->imageView, texture->target, texture->name, linear, 0, GLuint(texture->mipCount > 0 ? texture->mipCount : 1), 0, 1);
        }
        name = texture->imageView;
        format = linear;
    }
    // Image bindings are read-write, so earlier writes owe an image-access barrier and this
    // binding counts as a new write.
    m_Barriers.OweIfNewer(kBarrierShaderImageAccess, texture->writeTime);
    texture->writeTime = m_Barriers.GetTime() + 1;
    m_Driver.gl.glBindImageTexture(GLuint(binding), name, 0, GL_TRUE, 0, GL_READ_WRITE, format);
}

// ---- Programs, uniforms and constant buffers ----

void* GfxDeviceGLES::CreateComputeProgram(const uint8_t* source, size_t size)
{
    // Without compute, or with empty source, no program is made and callers get null.
    if (!HasCompute() || source == nullptr || size == 0)
        return nullptr;
    // The source is not null-terminated, so it is copied into a string that gives the driver
    // exactly size bytes plus a terminator.
    const std::string text(reinterpret_cast<const char*>(source), size);
    GLuint shader = m_Driver.CreateShader(kGLESShaderStageCompute, text.c_str());
    if (!m_Driver.CheckShader(shader))
        return nullptr;
    GLuint program = m_Driver.CreateComputeProgram(shader);
    // GL defers deleting a shader while it is attached to a program, so the shader can be released
    // as soon as the program exists.
    m_Driver.DeleteShader(shader);
    GLint linked = 0;
    m_Driver.gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // On a failed link the program is deleted and null returned, so no record exists for a program
    // that did not link.
    if (linked != GL_TRUE)
    {
        ErrorString("ERROR: Unable to link compute shader!");
        m_Driver.DeleteProgram(program);
        return nullptr;
    }
    // DestroyComputeProgram frees this record and deletes its GL program.
    ComputeProgramGLES* record = MIRUX_NEW(ComputeProgramGLES, kMemGfxDevice)();
    record->program = program;
    return record;
}

void GfxDeviceGLES::DestroyComputeProgram(void*& handle)
{
    ComputeProgramGLES* record = static_cast<ComputeProgramGLES*>(handle);
    if (record == nullptr)
        return;
    m_Driver.DeleteProgram(record->program);
    MIRUX_DELETE(record, kMemGfxDevice);
    // The caller's handle is set to null, so destroying it a second time does nothing.
    handle = nullptr;
}

void GfxDeviceGLES::SetComputeUniform(void* handle, const ValueParameter& param, int byteSize, const void* data)
{
    const ComputeProgramGLES* record = static_cast<const ComputeProgramGLES*>(handle);
    if (record == nullptr || data == nullptr || byteSize < 0)
        return;
    // Elements are 4-byte values, so a vec4 parameter expects 4*1*1 = 4. With 20 bytes, given is 5
    // and only a warning is logged, because the calls below read just arraySize vectors. With 12
    // bytes, given is 3 and nothing is set.
    const int arraySize = param.arraySize > 0 ? param.arraySize : 1;
    const int expected = int(param.rowCount) * int(param.columnCount) * arraySize;
    const int given = byteSize / 4;
    if (given > expected)
        WarningString(FormatString("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess data is being discarded.", given,
            expected).c_str());
    else if (given < expected)
    {
        ErrorString(FormatString("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.", given, expected).c_str());
        return;
    }
    const GLESEntryPointTable& gl = m_Driver.gl;
    const GLuint program = record->program;
    const GLint location = param.index;
    const int rows = param.rowCount;
    const int columns = param.columnCount;
    const float* floats = static_cast<const float*>(data);
    const GLint* ints = static_cast<const GLint*>(data);
    const GLuint* uints = static_cast<const GLuint*>(data);
    // Type 0 goes to the float entry points, 5 to the unsigned ones, and every other type to the
    // signed ones. A single column means a vector of rows components.
    if (param.type == 0 && columns == 1)
    {
        switch (rows)
        {
        case 1: gl.glProgramUniform1fv(program, location, arraySize, floats); break;
        case 2: gl.glProgramUniform2fv(program, location, arraySize, floats); break;
        case 3: gl.glProgramUniform3fv(program, location, arraySize, floats); break;
        case 4: gl.glProgramUniform4fv(program, location, arraySize, floats); break;
        default: break;
        }
    }
    else if (param.type == 0)
    {
        // glProgramUniformMatrixCxRfv: C columns, R rows.
        const int shape = columns * 10 + rows;
        // Columns 3 with rows 2 gives 32 and the 3x2 call. Any shape not listed, such as a matrix
        // with one row, is skipped without a log.
        switch (shape)
        {
        case 22: gl.glProgramUniformMatrix2fv(program, location, arraySize, GL_FALSE, floats); break;
        case 33: gl.glProgramUniformMatrix3fv(program, location, arraySize, GL_FALSE, floats); break;
        case 44: gl.glProgramUniformMatrix4fv(program, location, arraySize, GL_FALSE, floats); break;
        case 23: gl.glProgramUniformMatrix2x3fv(program, location, arraySize, GL_FALSE, floats); break;
        case 32: gl.glProgramUniformMatrix3x2fv(program, location, arraySize, GL_FALSE, floats); break;
        case 24: gl.glProgramUniformMatrix2x4fv(program, location, arraySize, GL_FALSE, floats); break;
        case 42: gl.glProgramUniformMatrix4x2fv(program, location, arraySize, GL_FALSE, floats); break;
        case 34: gl.glProgramUniformMatrix3x4fv(program, location, arraySize, GL_FALSE, floats); break;
        case 43: gl.glProgramUniformMatrix4x3fv(program, location, arraySize, GL_FALSE, floats); break;
        default: break;
        }
    }
    else if (param.type == 5)
    {
        switch (rows)
        {
        case 1: gl.glProgramUniform1uiv(program, location, arraySize, uints); break;
        case 2: gl.glProgramUniform2uiv(program, location, arraySize, uints); break;
        case 3: gl.glProgramUniform3uiv(program, location, arraySize, uints); break;
        case 4: gl.glProgramUniform4uiv(program, location, arraySize, uints); break;
        default: break;
        }
    }
    else
    {
        switch (rows)
        {
        case 1: gl.glProgramUniform1iv(program, location, arraySize, ints); break;
        case 2: gl.glProgramUniform2iv(program, location, arraySize, ints); break;
        case 3: gl.glProgramUniform3iv(program, location, arraySize, ints); break;
        case 4: gl.glProgramUniform4iv(program, location, arraySize, ints); break;
        default: break;
        }
    }
}

void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, int32_t* ids)
{
    for (int i = 0; i < count; ++i)
    {
        // Each id starts at 0, so a device without compute leaves every entry 0, which
        // DestroyComputeConstantBuffers then skips.
        ids[i] = 0;
        if (!HasCompute())
            continue;
        ids[i] = CreateComputeBufferID();
        // The requested size is kept beside the buffer because SetComputeBuffers may later replace
        // the pool buffer and sizes the new one from it.
        m_ComputeConstantBuffers[ids[i]] = ComputeConstantBuffer{ GetDataBufferPool().Acquire(sizes[i], kDataBufferUsageUniform, false), sizes[i] };
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, int32_t* ids)
{
    for (int i = 0; i < count; ++i)
    {
        if (ids[i] == 0)
            continue;
        const auto found = m_ComputeConstantBuffers.find(ids[i]);
        if (found != m_ComputeConstantBuffers.end())
        {
            // Buffers go back to the pool rather than being deleted, and ids are zeroed even when
            // unknown.
            GetDataBufferPool().Release(found->second.buffer);
            m_ComputeConstantBuffers.erase(found);
        }
        ids[i] = 0;
    }
}

void GfxDeviceGLES::SetComputeBuffers(int count, const int32_t* ids, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
    const int32_t* bindings)
{
    DataBufferPool& pool = GetDataBufferPool();
    for (int i = 0; i < count; ++i)
    {
        // A negative binding leaves that buffer untouched for this call, dirty data included.
        if (bindings[i] < 0)
            continue;
        const auto found = m_ComputeConstantBuffers.find(ids[i]);
        if (found == m_ComputeConstantBuffers.end())
            continue;
        DataBufferGLES*& buffer = found->second.buffer;
        // The 32-bit dirty mask can mark only the first 32 buffers. sizes[i] bytes at
        // data+offsets[i] are uploaded only for a marked buffer.
        if (i < 32 && (dirtyMask & (1u << i)) != 0 && data != nullptr)
        {
            // Oversized data is refused, and the buffer is not bound either; the loop moves to the
            // next one.
            if (sizes[i] > found->second.size)
            {
                ErrorString(FormatString("SetComputeBuffers: %u bytes do not fit a constant buffer of %u bytes", sizes[i], found->second.size).c_str());
                continue;
            }
            // A buffer still in flight is swapped for a fresh one of the recorded size instead of
            // being overwritten; the pointer in the map is replaced through the reference.
            if (buffer->IsInFlight())
            {
                pool.Release(buffer);
                buffer = pool.Acquire(found->second.size, kDataBufferUsageUniform, false);
            }
            buffer->Upload(0, sizes[i], data + offsets[i]);
        }
        // A buffer never uploaded gets storage of its size with no contents, so the binding always
        // has storage behind it.
        if (!buffer->IsAllocated())
            buffer->Allocate(buffer->GetSize(), nullptr);
        buffer->MarkUsed();
        m_Driver.BindUniformBuffer(bindings[i], buffer->GetName());
    }
}

// ---- Resources and dispatch ----

void GfxDeviceGLES::SetComputeResources(const GfxComputeResources& resources)
{
    // Each texture is bound to its unit and owes a texture-fetch barrier against earlier shader
    // writes; unknown ids are skipped.
    for (int i = 0; i < resources.textureCount; ++i)
    {
        const GfxTextureBinding& binding = resources.textures[i];
        TextureGLES* texture = FindTextureGLES(binding.textureID);
        if (texture == nullptr)
            continue;
        m_RenderState.SetTextureUnit(binding.unit, texture->name, texture->target, -1);
        m_Barriers.OweIfNewer(kBarrierTextureFetch, texture->writeTime);
    }
    for (int i = 0; i < resources.bufferCount; ++i)
    {
        const GfxComputeBufferBinding& buffer = resources.buffers[i];
        // Plain resource buffers are bound for reading only.
        BindComputeBuffer(buffer.id, buffer.binding, buffer.counterBinding, buffer.counterOffset, true, false);
    }
    for (int i = 0; i < resources.randomWriteCount; ++i)
    {
        const GfxComputeBufferBinding& target = resources.randomWrites[i];
        // A negative binding marks a texture: the top bit is cleared to get the image unit, and
        // the id is a texture id. Any other binding is a buffer bound for both reading and
        // writing.
        if (target.binding < 0)
            BindImageTexture(target.binding & 0x7fffffff, uint32_t(target.id));
        else
            BindComputeBuffer(target.id, target.binding, target.counterBinding, target.counterOffset, true, true);
    }
}

void GfxDeviceGLES::DispatchComputeProgram(void* handle, int x, int y, int z)
{
    const ComputeProgramGLES* record = static_cast<const ComputeProgramGLES*>(handle);
    if (record == nullptr)
        return;
    m_Driver.BindProgram(record->program);
    // The binding calls only record owed barriers. They are issued here, after the dispatch watch
    // is set and before DispatchCompute.
    m_Barriers.SetWatch(kBarrierWatchDispatch);
    m_Barriers.IssueOwed(m_Driver);
    m_Driver.DispatchCompute(GLuint(x), GLuint(y), GLuint(z));
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(void* handle, int32_t argumentBufferID, uint32_t offset)
{
    const ComputeProgramGLES* record = static_cast<const ComputeProgramGLES*>(handle);
    const ComputeBufferGLES* arguments = FindComputeRecord(argumentBufferID);
    if (record == nullptr || arguments == nullptr || arguments->buffer->GetStorage() == nullptr)
        return;
    // Indirect dispatch reads three 4-byte group counts, so 12 bytes must fit at offset: offset 8
    // in a 16-byte buffer is refused.
    if (!RangeInside(offset, 12, arguments->buffer->GetBufferSize()))
    {
        ErrorString("DispatchComputeProgramIndirect: the arguments lie outside the argument buffer");
        return;
    }
    m_Driver.BindProgram(record->program);
    // Arguments a shader wrote reach the command stream only after a
    // command barrier, which the plain dispatch does not watch for.
    m_Barriers.SetWatch(kBarrierWatchDispatch | MemoryBarrierStateGLES::GetKindBit(kBarrierCommand));
    m_Barriers.OweIfNewer(kBarrierCommand, arguments->writeTime);
    m_Barriers.IssueOwed(m_Driver);
    // The argument storage is marked used because the dispatch reads it on the GPU.
    arguments->buffer->GetStorage()->MarkUsed();
    m_Driver.DispatchComputeIndirect(arguments->buffer->GetStorage()->GetName(), GLintptr(offset));
}
