// The GL state cache of the driver: a shadow of every binding and switch the
// engine changes, so calls that would change nothing never reach GL.
#include "Runtime/GfxDevice/opengles/GLESDriver.h"

#include <cstring>

#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Keeps a shadow copy of GL state for one driver so that redundant GL calls are skipped. Each
// setter compares the request with a cached field and calls GL only when the value differs or when
// m_CacheEnabled is false. Lookup tables turn engine indices for capabilities, buffer targets,
// topologies and vertex formats into GL enums. Framebuffers and vertex arrays are tracked as
// GLESContextObject pairs of name and owning context, and ContextName keeps another context's name
// out of GL. ResetState turns the cache off, pushes defaults for every shadowed setting, then
// turns it on again, so it must run before the cache can be trusted.
const GLenum kCapabilityEnums[kGLESCapabilityCount] = {
    GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_TEST, GL_DITHER,
    0x8DB9 /* GL_FRAMEBUFFER_SRGB */, 0x0B20 /* GL_LINE_SMOOTH */, 0x809D /* GL_MULTISAMPLE */, GL_POLYGON_OFFSET_FILL,
    0x2A02 /* GL_POLYGON_OFFSET_LINE */, GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,
    0x884F /* GL_TEXTURE_CUBE_MAP_SEAMLESS */, 0x8642 /* GL_PROGRAM_POINT_SIZE */, 0x864F /* GL_DEPTH_CLAMP_EXT */,
};

// Indexed by the engine buffer-target number; DeleteBuffer reads it directly and
// GetGLESBufferTargetEnum reads it after a range check.
const GLenum kBufferTargetEnums[kGLESBufferTargetCount] = {
    GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER, GL_DISPATCH_INDIRECT_BUFFER,
    GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER,
};

// Indexed by engine topology 0-5, and both 2 and 5 give GL_POINTS. GetGLESTopologyMode sends any
// index of 6 or more to GL_TRIANGLES.
const GLenum kTopologyModes[] = { GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_POINTS };

// Engine vertex component formats 0-12: GL type and whether the attribute
// is an integer one or a normalised one.
struct VertexFormatGL
{
    GLenum type;
    bool integer;
    bool normalized;
};
// Read by SetVertexAttribute, which rejects format numbers above 12 first. No entry is both
// integer and normalised; integer entries go to glVertexAttribIPointer, where normalisation does
// not apply.
const VertexFormatGL kVertexFormats[13] = {
    { GL_FLOAT, false, false }, { GL_HALF_FLOAT, false, false }, { GL_UNSIGNED_BYTE, false, true }, { GL_UNSIGNED_BYTE, false, true },
    { GL_BYTE, false, true }, { GL_UNSIGNED_SHORT, false, true }, { GL_SHORT, false, true }, { GL_UNSIGNED_BYTE, true, false },
    { GL_BYTE, true, false }, { GL_UNSIGNED_SHORT, true, false }, { GL_SHORT, true, false }, { GL_UNSIGNED_INT, true, false },
    { GL_INT, true, false },
};

// Zero and kGLESInvalidName both mean "no object", so the delete paths return early for either.
bool IsRealName(GLuint name)
{
    return name != 0 && name != kGLESInvalidName;
}
}

GLenum GetGLESCapabilityEnum(int capability)
{
    // Out-of-range indices yield 0 rather than reading past the table. SetCapability does not call
    // this; it indexes the table directly.
    return capability >= 0 && capability < kGLESCapabilityCount ? kCapabilityEnums[capability] : 0;
}

GLenum GetGLESBufferTargetEnum(int target)
{
    // Out-of-range targets fall back to GL_ARRAY_BUFFER. For example, UnbindBuffer(-1) unbinds the
    // array buffer.
    return target >= 0 && target < kGLESBufferTargetCount ? kBufferTargetEnums[target] : GL_ARRAY_BUFFER;
}

GLenum GetGLESTopologyMode(uint32_t topology)
{
    return topology < sizeof(kTopologyModes) / sizeof(kTopologyModes[0]) ? kTopologyModes[topology] : GL_TRIANGLES;
}

// Name 0 passes through from any context, because the default binding exists in every context. A
// non-zero name from another context becomes kGLESInvalidName, so GL rejects the bind instead of
// binding an unrelated object that has the same number.
GLuint GLESDriver::ContextName(const GLESContextObject& object) const
{
    // Another context's object is never bound by its name.
    if (object.name != 0 && object.context != m_CurrentContext)
        return kGLESInvalidName;
    return object.name;
}

void GLESDriver::SetCapability(int capability, bool on)
{
    // The capability number is a bit position in m_EnabledCaps; capability 4 uses bit 0x10. The
    // number is not range-checked here.
    const uint32_t bit = 1u << capability;
    // Returns only when the cache is on and the cached bit already equals the request. With the
    // cache off, every call reaches GL and rewrites the bit.
    if (m_CacheEnabled && ((m_EnabledCaps & bit) != 0) == on)
        return;
    if (on)
    {
        gl.glEnable(kCapabilityEnums[capability]);
        m_EnabledCaps |= bit;
    }
    else
    {
        gl.glDisable(kCapabilityEnums[capability]);
        m_EnabledCaps &= ~bit;
    }
}

void GLESDriver::Enable(int capability)
{
    SetCapability(capability, true);
}

void GLESDriver::Disable(int capability)
{
    SetCapability(capability, false);
}

GLint GLESDriver::GetInteger(GLenum name)
{
    GLint value = 0;
    gl.glGetIntegerv(name, &value);
    return value;
}

void GLESDriver::BindProgram(GLuint program, bool hasTessellation)
{
    // Recorded even when the program bind is skipped, because DrawMode reads this flag on every
    // draw.
    m_ProgramHasTessellation = hasTessellation;
    if (m_CacheEnabled && m_CurrentProgram == program)
        return;
    gl.glUseProgram(program);
    m_CurrentProgram = program;
    // Raised for each real program change; it is not cleared in this file.
    m_BindingsChanged = true;
}

void GLESDriver::BindFramebuffer(int which, const GLESContextObject& framebuffer)
{
    // Separate draw and read slots are kept only when the device can bind them separately.
    // Otherwise slot 0 alone decides whether the bind is skipped.
    const bool separate = GetGraphicsCaps().gles.hasMSAAResolve;
    GLESContextObject& cached = m_Framebuffers[separate ? which : 0];
    // Two objects named 0 count as equal even across contexts, because the default framebuffer
    // needs no rebind. This check ignores m_CacheEnabled.
    if (cached == framebuffer || (framebuffer.name == 0 && cached.name == 0))
        return;
    const GLenum target = separate ? (which == 0 ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER) : GL_FRAMEBUFFER;
    gl.glBindFramebuffer(target, ContextName(framebuffer));
    // A GL_FRAMEBUFFER bind sets both the draw and the read binding, so without separate slots
    // both cached entries take the new object. For example, which = 1 on such a device binds
    // GL_FRAMEBUFFER and overwrites slots 0 and 1.
    if (separate)
        cached = framebuffer;
    else
        m_Framebuffers[0] = m_Framebuffers[1] = framebuffer;
}

GLESContextObject GLESDriver::CreateFramebuffer()
{
    GLuint name = 0;
    gl.glGenFramebuffers(1, &name);
    return GLESContextObject{ name, m_CurrentContext };
}

void GLESDriver::GetAttachment(const GLESContextObject& framebuffer, GLenum attachment, GLint& objectType, GLint& objectName)
{
    // Saved so the caller's binding can be restored after the query. When slot 0 is
    // kGLESNoContextObject, nothing is rebound and the queried framebuffer stays bound.
    const GLESContextObject previous = m_Framebuffers[0];
    BindFramebuffer(0, framebuffer);
    objectType = objectName = 0;
    gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &objectType);
    // The object name is queried only when something is attached; otherwise it stays 0.
    if (objectType != GL_NONE)
        gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &objectName);
    if (previous != kGLESNoContextObject)
        BindFramebuffer(0, previous);
}

GLESDriver::FramebufferBits GLESDriver::GetFramebufferBits()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Zero-initialised, so the sample and coverage counts stay 0 when their caps are absent.
    FramebufferBits bits = {};
    bits.red = GetInteger(GL_RED_BITS);
    bits.green = GetInteger(GL_GREEN_BITS);
    bits.blue = GetInteger(GL_BLUE_BITS);
    bits.alpha = GetInteger(GL_ALPHA_BITS);
    bits.depth = GetInteger(GL_DEPTH_BITS);
    bits.stencil = GetInteger(GL_STENCIL_BITS);
    if (caps.hasMultisampleRenderbuffers)
    {
        bits.samples = GetInteger(GL_SAMPLES);
        bits.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (caps.gles.hasNVCoverageSample)
    {
        bits.coverageSamples = GetInteger(0x8ED4 /* GL_COVERAGE_SAMPLES_NV */);
        bits.coverageBuffers = GetInteger(0x8ED3 /* GL_COVERAGE_BUFFERS_NV */);
    }
    return bits;
}

void BindGLESFramebuffer(int target, GLuint framebuffer)
{
    // Does nothing when no GLES driver is active. A raw name is assumed to belong to the driver's
    // current context.
    if (GLESDriver* driver = GetActiveGLESDriver())
        driver->BindFramebuffer(target, GLESContextObject{ framebuffer, driver->GetCurrentContext() });
}

void SetGLESCurrentContextInCache(GLESContextHandle context)
{
    if (GLESDriver* driver = GetActiveGLESDriver())
        driver->SetCurrentContext(context);
}

void GLESDriver::DeleteFramebuffer(GLESContextObject& framebuffer, const GLESContextObject& defaultFramebuffer)
{
    // Name 0, meaning the default framebuffer, and an already-cleared object are never deleted.
    if (framebuffer.name == 0 || framebuffer == kGLESNoContextObject)
        return;
    // When the deleted object is the default framebuffer itself, name 0 in the current context is
    // bound in its place; otherwise the default framebuffer is bound in its place.
    const GLESContextObject replacement = framebuffer == defaultFramebuffer ? GLESContextObject{ 0, m_CurrentContext } : defaultFramebuffer;
    for (int which = 0; which < 2; ++which)
    {
        if (m_Framebuffers[which] == framebuffer)
            BindFramebuffer(which, replacement);
    }
    // Resolved through ContextName, so an object from another context reaches glDeleteFramebuffers
    // as kGLESInvalidName.
    const GLuint name = ContextName(framebuffer);
    gl.glDeleteFramebuffers(1, &name);
    framebuffer = kGLESNoContextObject;
}

GLenum GLESDriver::BindBuffer(GLuint buffer, int target)
{
    const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    // Unless the workaround flag is set, the caller's target is replaced by caps.bufferCopyMode.
    // The returned GL target tells callers which target the buffer actually landed on.
    if (!caps.needsMaliBufferWorkaround)
        target = caps.bufferCopyMode;
    const GLenum glTarget = GetGLESBufferTargetEnum(target);
    // Only targets below kGLESCachedBufferTargetCount are shadowed; binds to higher targets always
    // reach GL and leave m_Buffers untouched.
    if (target < kGLESCachedBufferTargetCount)
    {
        if (m_CacheEnabled && m_Buffers[target] == buffer)
            return glTarget;
        m_Buffers[target] = buffer;
    }
    gl.glBindBuffer(glTarget, buffer);
    return glTarget;
}

void GLESDriver::UnbindBuffer(int target)
{
    // Clears the cache slot so that the next bind of any buffer to this target reaches GL. GL is
    // called even when the slot already held 0.
    if (target >= 0 && target < kGLESCachedBufferTargetCount)
        m_Buffers[target] = 0;
    gl.glBindBuffer(GetGLESBufferTargetEnum(target), 0);
}

void GLESDriver::BindIndexBuffer(GLuint buffer)
{
    // Uses the element-array slot directly, without the target substitution that BindBuffer
    // applies.
    if (m_CacheEnabled && m_Buffers[kGLESBufferElementArray] == buffer)
        return;
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    m_Buffers[kGLESBufferElementArray] = buffer;
    m_BindingsChanged = true;
}

void GLESDriver::BindIndexedBuffer(GLenum target, GLuint* points, int count, int index, GLuint buffer)
{
    // An out-of-range binding point is ignored silently, so callers get no GL error for it.
    if (index < 0 || index >= count)
        return;
    if (m_CacheEnabled && points[index] == buffer)
        return;
    gl.glBindBufferBase(target, GLuint(index), buffer);
    points[index] = buffer;
}

void GLESDriver::BindUniformBuffer(int index, GLuint buffer)
{
    BindIndexedBuffer(GL_UNIFORM_BUFFER, m_UniformPoints, kGLESMaxUniformBufferPoints, index, buffer);
}

void GLESDriver::BindTransformFeedbackBuffer(int index, GLuint buffer)
{
    BindIndexedBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, m_TransformFeedbackPoints, kGLESMaxTransformFeedbackPoints, index, buffer);
}

void GLESDriver::BindShaderStorageBuffer(int index, GLuint buffer)
{
    BindIndexedBuffer(GL_SHADER_STORAGE_BUFFER, m_ShaderStoragePoints, kGLESMaxShaderStoragePoints, index, buffer);
}

void GLESDriver::BindAtomicCounterBuffer(int index, GLuint buffer)
{
    BindIndexedBuffer(GL_ATOMIC_COUNTER_BUFFER, m_AtomicCounterPoints, kGLESMaxAtomicCounterPoints, index, buffer);
}

GLuint GLESDriver::CreateBuffer(int target, GLsizeiptr size, const void* data, GLenum usage)
{
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    // Binding first is required because glBufferData acts on whatever is bound to the target.
    // BindBuffer may pick another target, so its return value is used.
    const GLenum glTarget = BindBuffer(buffer, target);
    gl.glBufferData(glTarget, size, data, usage);
    return buffer;
}

void GLESDriver::DeleteBuffer(GLuint& buffer)
{
    if (!IsRealName(buffer))
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Each slot is cleared in GL only when it holds this buffer, so other bindings stay untouched.
    auto unbind = [&](int target) {
        if (m_Buffers[target] == buffer)
        {
            m_Buffers[target] = 0;
            gl.glBindBuffer(kBufferTargetEnums[target], 0);
        }
    };
    unbind(kGLESBufferArray);
    unbind(kGLESBufferElementArray);
    // Targets the device lacks are skipped, so GL is never asked to unbind a target it does not
    // know.
    if (caps.gles.hasCopyBuffer)
    {
        unbind(kGLESBufferCopyRead);
        unbind(kGLESBufferCopyWrite);
    }
    // The dispatch-indirect slot is checked only when this shaderCaps bit is set, the same bit
    // ResetState uses to gate the compute bindings.
    if ((caps.shaderCaps & 0x4000) != 0)
        unbind(kGLESBufferDispatchIndirect);
    if (caps.gles.hasDrawIndirect)
        unbind(kGLESBufferDrawIndirect);
    auto unbindPoints = [&](GLenum target, GLuint* points, int count) {
        for (int i = 0; i < count; ++i)
        {
            if (points[i] == buffer)
            {
                points[i] = 0;
                gl.glBindBufferBase(target, GLuint(i), 0);
            }
        }
    };
    unbindPoints(GL_UNIFORM_BUFFER, m_UniformPoints, kGLESMaxUniformBufferPoints);
    unbindPoints(GL_TRANSFORM_FEEDBACK_BUFFER, m_TransformFeedbackPoints, kGLESMaxTransformFeedbackPoints);
    unbindPoints(GL_SHADER_STORAGE_BUFFER, m_ShaderStoragePoints, kGLESMaxShaderStoragePoints);
    unbindPoints(GL_ATOMIC_COUNTER_BUFFER, m_AtomicCounterPoints, kGLESMaxAtomicCounterPoints);
    // Attributes that pointed at this buffer get kGLESInvalidName, so the next SetVertexAttribute
    // for them cannot match the cached record and re-issues its pointer call.
    for (VertexAttribute& attribute : m_Attributes)
    {
        if (attribute.buffer == buffer)
            attribute.buffer = kGLESInvalidName;
    }
    gl.glDeleteBuffers(1, &buffer);
    // Marked invalid so that a second DeleteBuffer on the same variable returns early.
    buffer = kGLESInvalidName;
}

void GLESDriver::BufferData(GLuint buffer, int target, GLsizeiptr size, const void* data, GLenum usage)
{
    const GLenum glTarget = BindBuffer(buffer, target);
    gl.glBufferData(glTarget, size, data, usage);
    // On devices that need it, the target is unbound after use, which also clears its cache slot
    // so the next bind reaches GL.
    if (GetGraphicsCaps().gles.unbindBuffersAfterUse)
        UnbindBuffer(target);
}

void GLESDriver::BufferSubData(GLuint buffer, int target, GLintptr offset, GLsizeiptr size, const void* data)
{
    const GLenum glTarget = BindBuffer(buffer, target);
    gl.glBufferSubData(glTarget, offset, size, data);
    if (GetGraphicsCaps().gles.unbindBuffersAfterUse)
        UnbindBuffer(target);
}

void* GLESDriver::MapBufferRange(GLuint buffer, int target, GLintptr offset, GLsizeiptr size, GLbitfield access)
{
    const GLenum glTarget = BindBuffer(buffer, target);
    // May return null; ClearBuffer relies on that to skip its write.
    void* mapped = gl.glMapBufferRange(glTarget, offset, size, access);
    if (GetGraphicsCaps().gles.unbindBuffersAfterUse)
        UnbindBuffer(target);
    return mapped;
}

void GLESDriver::UnmapBuffer(GLuint buffer, int target)
{
    // Rebinds first, because MapBufferRange may have unbound the target after mapping.
    const GLenum glTarget = BindBuffer(buffer, target);
    gl.glUnmapBuffer(glTarget);
    if (GetGraphicsCaps().gles.unbindBuffersAfterUse)
        UnbindBuffer(target);
}

void GLESDriver::FlushMappedBufferRange(GLuint buffer, int target, GLintptr offset, GLsizeiptr size)
{
    const GLenum glTarget = BindBuffer(buffer, target);
    gl.glFlushMappedBufferRange(glTarget, offset, size);
    if (GetGraphicsCaps().gles.unbindBuffersAfterUse)
        UnbindBuffer(target);
}

void GLESDriver::CopyBufferSubData(GLuint source, GLuint destination, GLintptr sourceOffset, GLintptr destinationOffset, GLsizeiptr size)
{
    // The write side goes through BindBuffer, which may substitute the target. The read side is
    // bound directly to GL_COPY_READ_BUFFER and cached by hand.
    BindBuffer(destination, kGLESBufferCopyWrite);
    if (!m_CacheEnabled || m_Buffers[kGLESBufferCopyRead] != source)
    {
        gl.glBindBuffer(GL_COPY_READ_BUFFER, source);
        m_Buffers[kGLESBufferCopyRead] = source;
    }
    gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, sourceOffset, destinationOffset, size);
}

void GLESDriver::ClearBuffer(GLuint buffer, int target, GLintptr offset, GLsizeiptr size)
{
    // The invalidate bit lets GL discard the old contents of the range, since every byte is
    // overwritten with zero afterwards.
    void* mapped = MapBufferRange(buffer, target, offset, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (mapped == nullptr)
        return;
    std::memset(mapped, 0, size_t(size));
    UnmapBuffer(buffer, target);
}

GLESContextObject GLESDriver::CreateVertexArray()
{
    GLuint name = 0;
    gl.glGenVertexArrays(1, &name);
    return GLESContextObject{ name, m_CurrentContext };
}

void GLESDriver::BindVertexArray(const GLESContextObject& vertexArray)
{
    // As with framebuffers, name 0 in any context counts as the same default vertex array.
    if (m_CacheEnabled && (m_VertexArray == vertexArray || (vertexArray.name == 0 && m_VertexArray.name == 0)))
        return;
    gl.glBindVertexArray(ContextName(vertexArray));
    m_VertexArray = vertexArray;
}

bool GLESDriver::IsVertexArray(const GLESContextObject& vertexArray)
{
    // Returns false when the entry point is not loaded, rather than calling through null.
    return gl.glIsVertexArray != nullptr && gl.glIsVertexArray(ContextName(vertexArray)) == GL_TRUE;
}

void GLESDriver::SetVertexAttribute(int index, GLuint buffer, int vertexFormat, int components, GLsizei stride, uintptr_t offset)
{
    if (index < 0 || index >= kGLESMaxVertexAttributes || vertexFormat < 0 || vertexFormat > 12)
        return;
    const uint32_t bit = 1u << index;
    // The attribute array is enabled before the record compare, so an attribute disabled since its
    // last setup is switched on again even when its pointer matches.
    if (!m_CacheEnabled || (m_EnabledAttributes & bit) == 0)
    {
        gl.glEnableVertexAttribArray(GLuint(index));
        m_EnabledAttributes |= bit;
    }
    VertexAttribute& record = m_Attributes[index];
    if (m_CacheEnabled && record.buffer == buffer && record.format == vertexFormat && record.components == components
        && record.stride == stride && record.offset == offset)
        return;
    // glVertexAttribPointer captures whatever is bound to GL_ARRAY_BUFFER, so the buffer must be
    // bound first.
    if (!m_CacheEnabled || m_Buffers[kGLESBufferArray] != buffer)
    {
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        m_Buffers[kGLESBufferArray] = buffer;
    }
    VertexFormatGL format = kVertexFormats[vertexFormat];
    // On an ES 2.0 context the half-float format must use the OES enum; the other formats are
    // unchanged.
    if (vertexFormat == 1 && m_Level == kGLESContextLevelES20)
        format.type = GL_HALF_FLOAT_OES;
    // With a buffer bound, the pointer argument is a byte offset into that buffer and is not
    // dereferenced on the CPU.
    const void* pointer = reinterpret_cast<const void*>(offset);
    if (format.integer)
        gl.glVertexAttribIPointer(GLuint(index), components, format.type, stride, pointer);
    else
        gl.glVertexAttribPointer(GLuint(index), components, format.type, format.normalized ? GL_TRUE : GL_FALSE, stride, pointer);
    // The record is written only after the GL call, so the next identical request is skipped. The
    // casts narrow format and components to the record's field widths.
    record = VertexAttribute{ buffer, uint16_t(vertexFormat), uint8_t(components), stride, offset };
}

void GLESDriver::DisableVertexAttribute(int index)
{
    if (index < 0 || index >= kGLESMaxVertexAttributes)
        return;
    const uint32_t bit = 1u << index;
    if (m_CacheEnabled && (m_EnabledAttributes & bit) == 0)
        return;
    gl.glDisableVertexAttribArray(GLuint(index));
    m_EnabledAttributes &= ~bit;
}

void GLESDriver::SetPatchVertices(int count)
{
    if (m_CacheEnabled && m_PatchVertices == count)
        return;
    // The value is cached even when the entry point is missing, so repeated calls with the same
    // count stay silent.
    if (gl.glPatchParameteri != nullptr)
        gl.glPatchParameteri(GL_PATCH_VERTICES, count);
    m_PatchVertices = count;
}

void GLESDriver::SetCullMode(int mode)
{
    if (m_CacheEnabled && m_CullMode == mode)
        return;
    m_CullMode = mode;
    // Mode 0 turns culling off, 1 culls front faces, and any other value culls back faces.
    // m_CullMode is stored before branching, so a repeat of either case is skipped.
    if (mode == 0)
    {
        Disable(kGLESCapCullFace);
        return;
    }
    gl.glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
    Enable(kGLESCapCullFace);
}

void GLESDriver::SetWireframe(bool on)
{
    // Does nothing, and caches nothing, when polygon mode is unsupported or not loaded.
    if (!GetGraphicsCaps().gles.hasPolygonMode || gl.glPolygonMode == nullptr)
        return;
    if (m_CacheEnabled && (m_Wireframe != 0) == on)
        return;
    // The kGLESCapPolygonOffsetLine switch is turned on and off together with line mode.
    if (on)
        Enable(kGLESCapPolygonOffsetLine);
    else
        Disable(kGLESCapPolygonOffsetLine);
    gl.glPolygonMode(GL_FRONT_AND_BACK, on ? 0x1B01 /* GL_LINE */ : 0x1B02 /* GL_FILL */);
    m_Wireframe = on ? 1 : 0;
}

void GLESDriver::SetClipDistances(uint32_t mask)
{
    if (!GetGraphicsCaps().gles.hasClipDistance)
        return;
    // Only planes whose bit differs from the cache are touched; with the cache off all eight are
    // written. For example, mask 0b101 after 0b001 gives changed = 0b100, so only plane 2 is
    // enabled.
    const uint32_t changed = m_CacheEnabled ? (mask ^ m_ClipDistances) : 0xFFu;
    for (int i = 0; i < 8; ++i)
    {
        if ((changed & (1u << i)) == 0)
            continue;
        const GLenum plane = GLenum(0x3000 /* GL_CLIP_DISTANCE0 */ + i);
        if ((mask & (1u << i)) != 0)
            gl.glEnable(plane);
        else
            gl.glDisable(plane);
    }
    m_ClipDistances = mask;
}

void GLESDriver::Submit(int kind)
{
    // Kind 0 flushes without waiting; any other kind waits for the GPU with glFinish.
    if (kind == 0)
        gl.glFlush();
    else
        gl.glFinish();
}

const char* GLESDriver::GetString(int which)
{
    // Offsets from GL_VENDOR: 0 gives the vendor, 1 the renderer, 2 the version and 3 the
    // extensions string.
    return reinterpret_cast<const char*>(gl.glGetString(GLenum(GL_VENDOR + which)));
}

void GLESDriver::SetActiveTextureUnit(int unit)
{
    if (m_CacheEnabled && m_ActiveUnit == unit)
        return;
    // Not range-checked here; BindTextureUnit checks the range before calling this.
    gl.glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    m_ActiveUnit = unit;
}

void GLESDriver::BindTextureUnit(int unit, GLuint texture, GLenum target)
{
    if (unit < 0 || unit >= kGLESMaxTextureUnits)
        return;
    // Activated before the bind compare, so the unit ends active even when the texture bind is
    // skipped.
    SetActiveTextureUnit(unit);
    if (m_CacheEnabled && m_UnitTextures[unit] == texture && m_UnitTargets[unit] == target)
        return;
    gl.glBindTexture(target, texture);
    m_UnitTextures[unit] = texture;
    m_UnitTargets[unit] = target;
}

void GLESDriver::BindTexture(GLuint texture, GLenum target)
{
    // After ResetState starts with m_ActiveUnit = -1, unit 0 is assumed active, which matches GL's
    // default active unit.
    const int unit = m_ActiveUnit < 0 ? 0 : m_ActiveUnit;
    if (m_CacheEnabled && m_UnitTextures[unit] == texture && m_UnitTargets[unit] == target)
        return;
    gl.glBindTexture(target, texture);
    m_UnitTextures[unit] = texture;
    m_UnitTargets[unit] = target;
}

void GLESDriver::DeleteTexture(GLuint& texture)
{
    if (!IsRealName(texture))
        return;
    const int previous = m_ActiveUnit;
    // Scans only units that exist on the device and fit in the cache arrays.
    int units = GetGraphicsCaps().maxTexUnits;
    if (units > kGLESMaxTextureUnits)
        units = kGLESMaxTextureUnits;
    for (int unit = 0; unit < units; ++unit)
    {
        if (m_UnitTextures[unit] != texture)
            continue;
        SetActiveTextureUnit(unit);
        // Unbinds with the target the unit was cached with. The cached target itself is kept.
        gl.glBindTexture(m_UnitTargets[unit], 0);
        m_UnitTextures[unit] = 0;
    }
    // Restores the caller's active unit unless it was unknown (-1).
    if (previous >= 0)
        SetActiveTextureUnit(previous);
    gl.glDeleteTextures(1, &texture);
    texture = kGLESInvalidName;
}

void GLESDriver::BindSampler(int unit, GLuint sampler)
{
    // Returns early when sampler objects are not loaded, so the sampler cache stays as ResetState
    // left it.
    if (unit < 0 || unit >= kGLESMaxTextureUnits || gl.glBindSampler == nullptr)
        return;
    if (m_CacheEnabled && m_UnitSamplers[unit] == sampler)
        return;
    gl.glBindSampler(GLuint(unit), sampler);
    m_UnitSamplers[unit] = sampler;
}

GLenum GLESDriver::DrawMode(uint32_t topology) const
{
    // A program with tessellation stages must be drawn with GL_PATCHES, whatever topology the mesh
    // asked for.
    return m_ProgramHasTessellation ? GL_PATCHES : GetGLESTopologyMode(topology);
}

bool GLESDriver::Instanced(GLsizei instances) const
{
    // The instanced path is taken only for more than one instance and when this shaderCaps bit is
    // set. Otherwise the draw is issued once, without instancing.
    return instances > 1 && (GetGraphicsCaps().shaderCaps & 0x800) != 0;
}

void GLESDriver::DrawArrays(uint32_t topology, GLint first, GLsizei count, GLsizei instances)
{
    if (Instanced(instances))
        gl.glDrawArraysInstanced(DrawMode(topology), first, count, instances);
    else
        gl.glDrawArrays(DrawMode(topology), first, count);
}

void GLESDriver::DrawElements(uint32_t topology, uintptr_t byteOffset, GLsizei count, GLint baseVertex, GLsizei instances)
{
    const GLenum mode = DrawMode(topology);
    const void* indices = reinterpret_cast<const void*>(byteOffset);
    // A non-zero baseVertex uses the base-vertex calls when the device has them. Without them, the
    // draw falls through to the plain calls below, which take no base vertex.
    if (baseVertex != 0 && GetGraphicsCaps().gles.hasBaseVertex)
    {
        if (Instanced(instances))
            gl.glDrawElementsInstancedBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, instances, baseVertex);
        else
            gl.glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, baseVertex);
        return;
    }
    if (Instanced(instances))
        gl.glDrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, indices, instances);
    else
        gl.glDrawElements(mode, count, GL_UNSIGNED_SHORT, indices);
}

void GLESDriver::DrawCaptured(uint32_t topology, GLsizei count)
{
    // Uses the plain topology mapping rather than DrawMode, so tessellation state does not change
    // the capture primitive.
    const GLenum mode = GetGLESTopologyMode(topology);
    gl.glBeginTransformFeedback(mode);
    gl.glDrawArrays(mode, 0, count);
    gl.glEndTransformFeedback();
}

void GLESDriver::DrawArraysIndirect(uint32_t topology, GLuint buffer, uintptr_t offset)
{
    // Indirect draws read their arguments from GL_DRAW_INDIRECT_BUFFER, so that target is bound
    // and cached first; offset is a byte offset into it.
    if (!m_CacheEnabled || m_Buffers[kGLESBufferDrawIndirect] != buffer)
    {
        gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffer);
        m_Buffers[kGLESBufferDrawIndirect] = buffer;
    }
    gl.glDrawArraysIndirect(DrawMode(topology), reinterpret_cast<const void*>(offset));
}

void GLESDriver::DrawElementsIndirect(uint32_t topology, GLuint buffer, uintptr_t offset)
{
    if (!m_CacheEnabled || m_Buffers[kGLESBufferDrawIndirect] != buffer)
    {
        gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffer);
        m_Buffers[kGLESBufferDrawIndirect] = buffer;
    }
    gl.glDrawElementsIndirect(DrawMode(topology), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset));
}

void GLESDriver::DispatchCompute(GLuint x, GLuint y, GLuint z)
{
    gl.glDispatchCompute(x, y, z);
}

void GLESDriver::DispatchComputeIndirect(GLuint buffer, GLintptr offset)
{
    if (!m_CacheEnabled || m_Buffers[kGLESBufferDispatchIndirect] != buffer)
    {
        gl.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, buffer);
        m_Buffers[kGLESBufferDispatchIndirect] = buffer;
    }
    gl.glDispatchComputeIndirect(offset);
}

void GLESDriver::Clear(GLbitfield bits, const float color[4], float depth, GLint stencil, bool alphaOnly)
{
    if (bits == 0)
        return;
    // An alpha-only clear masks out the RGB channels. Afterwards all four channels are switched
    // back on, not restored to any earlier mask.
    if (alphaOnly)
        gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if ((bits & GL_COLOR_BUFFER_BIT) != 0)
        gl.glClearColor(color[0], color[1], color[2], color[3]);
    if ((bits & GL_DEPTH_BUFFER_BIT) != 0)
    {
        // glClearDepthf is used when the caps report it or when glClearDepth is not loaded;
        // otherwise glClearDepth is used.
        if (GetGraphicsCaps().gles.hasClearDepthf || gl.glClearDepth == nullptr)
            gl.glClearDepthf(depth);
        else
            gl.glClearDepth(depth);
    }
    if ((bits & GL_STENCIL_BUFFER_BIT) != 0)
        gl.glClearStencil(stencil);
    gl.glClear(bits);
    if (alphaOnly)
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void GLESDriver::ResetState(const GLESContextObject* defaultFramebuffer, const GLESContextObject* defaultVertexArray)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = caps.gles;
    SetCurrentContext(GetCurrentEAGLContext());
    m_OwnerThread = pthread_self();
    // With the cache off, every helper below issues its GL call unconditionally while still
    // writing its cache field.
    m_CacheEnabled = false;
    m_EnabledCaps = 0;

    // 1. Switches.
    Disable(kGLESCapDepthTest);
    Disable(kGLESCapBlend);
    Disable(kGLESCapSampleAlphaToCoverage);
    Disable(kGLESCapStencilTest);
    Disable(kGLESCapPolygonOffsetFill);
    Disable(kGLESCapScissorTest);
    if (gles.hasFramebufferSRGBControl)
        Disable(kGLESCapFramebufferSRGB);
    Enable(kGLESCapDither);
    if (IsDesktopGLESLevel(m_Level) && caps.hasMultisampleRenderbuffers)
        Enable(kGLESCapMultisample);
    if (gles.isDesktopContext && IsDesktopGLESLevel(m_Level))
        Enable(kGLESCapTextureCubeMapSeamless);

    // 2, 3. Depth, colour, blend and stencil defaults.
    gl.glDepthMask(GL_FALSE);
    // Depth testing ends up enabled with depth writes off and an always-pass test, so fragments
    // pass while the depth buffer stays unchanged.
    Enable(kGLESCapDepthTest);
    gl.glDepthFunc(GL_ALWAYS);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : { GLenum(GL_FRONT), GLenum(GL_BACK) })
    {
        gl.glStencilFuncSeparate(face, GL_ALWAYS, 0, 0xFF);
        gl.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    gl.glStencilMask(0xFF);

    // 4. Rasterisation.
    m_CullMode = -1;
    SetCullMode(2);
    gl.glFrontFace(GL_CW);
    if (gles.hasPolygonMode)
        SetWireframe(false);
    SetClipDistances(0);

    // 5. Samplers.
    const int units = caps.maxTexUnits < kGLESMaxTextureUnits ? caps.maxTexUnits : int(kGLESMaxTextureUnits);
    // Every sampler slot starts as kGLESInvalidName, so slots that are not bound below never match
    // a later sampler bind.
    for (int unit = 0; unit < kGLESMaxTextureUnits; ++unit)
        m_UnitSamplers[unit] = kGLESInvalidName;
    if (gles.hasSamplerObjects)
    {
        for (int unit = 0; unit < units; ++unit)
        {
            m_UnitSamplers[unit] = 0;
            gl.glBindSampler(GLuint(unit), 0);
        }
    }

    // 6, 7. Buffers.
    ForgetWorkaroundArrayBuffer();
    // These slots are set to kGLESInvalidName rather than 0, so the first bind after reset reaches
    // GL even for buffer 0.
    m_Buffers[kGLESBufferElementArray] = m_Buffers[kGLESBufferArray] = m_Buffers[kGLESBufferCopyWrite] = kGLESInvalidName;
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (gles.hasDrawIndirect)
    {
        gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
        m_Buffers[kGLESBufferDrawIndirect] = 0;
    }
    if (gles.hasCopyBuffer)
    {
        gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        m_Buffers[kGLESBufferCopyRead] = 0;
    }
    if (gles.hasUniformBuffers)
    {
        // Loops are capped by both the device limit and the cache array size, so no cache write
        // goes out of bounds.
        for (int i = 0; i < gles.maxUniformBufferBindings && i < kGLESMaxUniformBufferPoints; ++i)
        {
            m_UniformPoints[i] = 0;
            gl.glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(i), 0);
        }
    }
    // -1 never matches a real count, so the first SetPatchVertices call reaches GL.
    m_PatchVertices = -1;
    if (caps.hasGPUSkinningPoseBuffers)
    {
        for (int i = 0; i < gles.maxTransformFeedbackBuffers && i < kGLESMaxTransformFeedbackPoints; ++i)
        {
            m_TransformFeedbackPoints[i] = 0;
            gl.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, GLuint(i), 0);
        }
    }
    if ((caps.shaderCaps & 0x4000) != 0)
    {
        for (int i = 0; i < gles.maxComputeBufferInputsCompute && i < kGLESMaxShaderStoragePoints; ++i)
        {
            m_ShaderStoragePoints[i] = 0;
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(i), 0);
        }
        for (int i = 0; i < gles.maxAtomicCounterBindings && i < kGLESMaxAtomicCounterPoints; ++i)
        {
            m_AtomicCounterPoints[i] = 0;
            gl.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 0);
        }
        gl.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
        m_Buffers[kGLESBufferDispatchIndirect] = 0;
    }

    // 8. Program.
    m_CurrentProgram = 0;
    gl.glUseProgram(0);

    // 9. Texture units, highest first so that unit 0 ends active. The
    // highest unit is maxTexUnits - 1.
    m_ActiveUnit = -1;
    for (int unit = units - 1; unit >= 0; --unit)
    {
        m_UnitTextures[unit] = 0;
        BindTextureUnit(unit, 0, GL_TEXTURE_2D);
    }

    // 10. Pixel transfer.
    if (m_Level >= kGLESContextLevelES30)
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // 11. Framebuffers.
    m_Framebuffers[0] = m_Framebuffers[1] = kGLESNoContextObject;
    const GLESContextObject screen = defaultFramebuffer != nullptr ? *defaultFramebuffer : GLESContextObject{ 0, m_CurrentContext };
    gl.glBindFramebuffer(gles.hasMSAAResolve ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER, ContextName(screen));
    m_Framebuffers[0] = screen;
    if (gles.hasMSAAResolve)
    {
        // On devices with separate targets, reading starts from name 0 in the current context
        // while drawing goes to the given default framebuffer.
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        m_Framebuffers[1] = GLESContextObject{ 0, m_CurrentContext };
    }
    else
        m_Framebuffers[1] = screen;

    // 12. Vertex array.
    m_DefaultVertexArray = defaultVertexArray != nullptr ? *defaultVertexArray : GLESContextObject{ 0, m_CurrentContext };
    if (gles.usesDefaultVertexArray && gl.glBindVertexArray != nullptr)
    {
        // Cleared first so that the cache never names the old vertex array while the default one
        // is being bound.
        m_VertexArray = kGLESNoContextObject;
        gl.glBindVertexArray(ContextName(m_DefaultVertexArray));
        m_VertexArray = m_DefaultVertexArray;
    }

    // 13. Vertex attributes.
    const int attributes = gles.maxVertexAttributes < kGLESMaxVertexAttributes ? gles.maxVertexAttributes : int(kGLESMaxVertexAttributes);
    // Attributes are disabled up to the device limit, capped by the cache size, and the
    // enabled-attribute mask is zeroed to match.
    for (int i = 0; i < attributes; ++i)
        gl.glDisableVertexAttribArray(GLuint(i));
    m_EnabledAttributes = 0;
    // Zeroing the records means a later SetVertexAttribute matches one only when every field is
    // zero; any other request re-issues its pointer call.
    std::memset(m_Attributes, 0, sizeof(m_Attributes));

    // 14.
    m_CacheEnabled = true;
}
