/*
 * Builds render and compute pipeline states from descriptors: it validates the descriptor, links
 * the functions' GL shaders into one program, and records the buffer bindings with their block
 * sizes. Each state retains its device, and its destructor deletes the program and releases the
 * device, so every failure after creation only has to release the half-built state. Descriptor
 * problems are reported through Fail with error code 2 and link failures through LinkProgram with
 * code 1; in both cases the creator returns null.
 */
#include "Platform/Metal/MetalPipeline.h"

#include <cstring>

#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalPixelFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Links the program and returns whether GL reports success. On failure the program's info log
// becomes the error description; a null error only skips filling it in.
bool LinkProgram(const MetalGL& gl, GLuint program, MTLError* error)
{
    gl.LinkProgram(program);
    GLint linked = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return true;
    GLint length = 0;
    gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // The buffer is at least one byte, so &log[0] is valid even for an empty log, and the resize
    // trims at the first NUL, dropping the terminator GL writes.
    std::string log(size_t(length > 1 ? length : 1), '\0');
    gl.GetProgramInfoLog(program, GLsizei(log.size()), nullptr, &log[0]);
    log.resize(std::strlen(log.c_str()));
    if (error != nullptr)
    {
        error->code = 1;
        error->localizedDescription = log;
        error->localizedFailureReason = "Linking failed.";
    }
    return false;
}

// Binding only the block's own bytes keeps the driver from staging the
// rest of a large buffer at every draw.
void FillBlockSizes(const MetalGL& gl, GLuint program, std::vector<MetalBinding>& bindings)
{
    GLint blocks = 0;
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    // For each active uniform block, its binding point and data size are copied into every
    // uniform-buffer binding declared at that point; bindings with no matching block keep the size
    // they had.
    for (GLint i = 0; i < blocks; ++i)
    {
        GLint binding = 0, size = 0;
        gl.GetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_BINDING, &binding);
        gl.GetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        for (MetalBinding& b : bindings)
            if (b.kind == MetalBinding::kUniformBuffer && !b.storageBlock && b.glBinding == binding)
                b.size = uint32_t(size);
    }
    // Uniform blocks declared as storage blocks: their size lets the
    // executor tell an unchanged block at a new offset from a changed one.
    gl.GetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
    for (GLint i = 0; i < blocks; ++i)
    {
        const GLenum properties[2] = { GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE };
        GLint values[2] = {};
        // Both properties come back in one query: values[0] is the binding point and values[1] is
        // the data size.
        gl.GetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 2, properties, 2, nullptr, values);
        for (MetalBinding& b : bindings)
            if (b.kind == MetalBinding::kUniformBuffer && b.storageBlock && b.glBinding == values[0])
                b.size = uint32_t(values[1]);
    }
}

void Fail(MTLError* error, const std::string& text)
{
    ErrorString(("Metal layer: " + text).c_str());
    if (error != nullptr)
    {
        error->code = 2;
        error->localizedDescription = text;
        error->localizedFailureReason = "The descriptor is invalid.";
    }
}
}

// Validation runs before anything is created, so a refused descriptor leaves nothing to release. A
// vertex function is required, a fragment function is optional but must be a fragment function,
// and the sample count must be one this device supports.
MTLRenderPipelineState* MTLDevice::newRenderPipelineState(const MTLRenderPipelineDescriptor& d, MTLError* error)
{
    if (d.vertexFunction == nullptr || d.vertexFunction->functionType() != MTLFunctionTypeVertex)
    {
        Fail(error, "a render pipeline needs a vertex function");
        return nullptr;
    }
    if (d.fragmentFunction != nullptr && d.fragmentFunction->functionType() != MTLFunctionTypeFragment)
    {
        Fail(error, "the fragment function of a render pipeline is not a fragment function");
        return nullptr;
    }
    if (!supportsTextureSampleCount(d.sampleCount))
    {
        Fail(error, FormatString("sample count %zu is not supported", d.sampleCount).c_str());
        return nullptr;
    }
    for (const MTLRenderPipelineColorAttachmentDescriptor& c : d.colorAttachments)
    {
        // Unused attachment slots stay Invalid and are skipped; a format with no table entry
        // counts as not renderable.
        if (c.pixelFormat == MTLPixelFormatInvalid)
            continue;
        const MetalPixelFormatInfo* info = GetMetalPixelFormatInfo(c.pixelFormat);
        if (info == nullptr || !(info->flags & kMetalPixelRenderable))
        {
            Fail(error, FormatString("pixel format %u cannot be a colour attachment", unsigned(c.pixelFormat)).c_str());
            return nullptr;
        }
        if (c.blendingEnabled && !(info->flags & kMetalPixelBlendable))
        {
            Fail(error, FormatString("pixel format %u cannot blend", unsigned(c.pixelFormat)).c_str());
            return nullptr;
        }
    }
    MTLRenderPipelineState* state = new MTLRenderPipelineState();
    state->m_Device = this;
    // The device is retained before any failure path, so the destructor's release of the device
    // always has a matching retain.
    retain();
    state->m_Descriptor = d;
    // The copy keeps formats, blending and flags, but the borrowed function and vertex-descriptor
    // pointers are cleared because the state does not own them; the vertex descriptor's contents
    // are copied separately below.
    state->m_Descriptor.vertexFunction = nullptr;
    state->m_Descriptor.fragmentFunction = nullptr;
    state->m_Descriptor.vertexDescriptor = nullptr;
    state->setLabel(d.label);
    if (d.vertexDescriptor != nullptr)
    {
        state->m_VertexDescriptor = *d.vertexDescriptor;
        // Marks which of the 31 buffer indices any valid attribute reads, so that only those
        // indices get a layout.
        bool used[MTLVertexDescriptor::kMaxLayouts] = {};
        for (int i = 0; i < MTLVertexDescriptor::kMaxAttributes; ++i)
        {
            const MTLVertexAttributeDescriptor& a = d.vertexDescriptor->attributes[i];
            if (a.format == MTLVertexFormatInvalid)
                continue;
            if (a.bufferIndex >= size_t(MTLVertexDescriptor::kMaxLayouts))
            {
                Fail(error, FormatString("attribute %d reads buffer %zu, above 30", i, a.bufferIndex).c_str());
                state->release();
                return nullptr;
            }
            used[a.bufferIndex] = true;
            // One bit is set per valid attribute; for example, attributes 0 and 2 give 0b101.
            state->m_AttributeMask |= 1u << i;
        }
        // Used buffer indices are packed into consecutive GL bindings in index order: buffers 0
        // and 5 become bindings 0 and 1, and a seventeenth used buffer is refused.
        uint8_t glBinding = 0;
        for (int b = 0; b < MTLVertexDescriptor::kMaxLayouts; ++b)
        {
            if (!used[b])
                continue;
            const MTLVertexBufferLayoutDescriptor& l = d.vertexDescriptor->layouts[b];
            if (glBinding >= 16)
            {
                Fail(error, "more than 16 vertex buffers in one layout");
                state->release();
                return nullptr;
            }
            // Only a per-instance step passes stepRate to the GL divisor; per-vertex and constant
            // steps use 0.
            const GLuint divisor = l.stepFunction == MTLVertexStepFunctionPerInstance ? GLuint(l.stepRate) : 0;
            if (l.stepFunction == MTLVertexStepFunctionConstant)
                ErrorString("Metal layer: a constant vertex step reads the first element for every vertex only with stride 0");
            state->m_Layouts.push_back({ uint8_t(b), glBinding++, GLsizei(l.stepFunction == MTLVertexStepFunctionConstant ? 0 : l.stride), divisor });
        }
    }

    MetalCreationScope scope(this);
    if (!scope.ok())
    {
        state->release();
        return nullptr;
    }
    const MetalGL& gl = GetMetalGL();
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, d.vertexFunction->glShader());
    if (d.fragmentFunction != nullptr)
        gl.AttachShader(program, d.fragmentFunction->glShader());
    // The program is stored before linking, so the release on link failure deletes it through the
    // destructor.
    state->m_Program = program;
    if (!LinkProgram(gl, program, error))
    {
        ErrorString(FormatString("Metal layer: pipeline \"%s\" does not link", d.label.c_str()).c_str());
        state->release();
        return nullptr;
    }
    state->m_VertexBindings = d.vertexFunction->bindings();
    if (d.fragmentFunction != nullptr)
        state->m_FragmentBindings = d.fragmentFunction->bindings();
    FillBlockSizes(gl, program, state->m_VertexBindings);
    FillBlockSizes(gl, program, state->m_FragmentBindings);
    return state;
}

// A program of 0 means none was created. The device reference is released in every case, matching
// the retain taken in the creator.
MTLRenderPipelineState::~MTLRenderPipelineState()
{
    if (m_Program != 0)
    {
        MetalCreationScope scope(m_Device);
        if (scope.ok())
            GetMetalGL().DeleteProgram(m_Program);
    }
    m_Device->release();
}

// Wraps the function in a descriptor with an empty label.
MTLComputePipelineState* MTLDevice::newComputePipelineState(MTLFunction* function, MTLError* error)
{
    MTLComputePipelineDescriptor d;
    d.computeFunction = function;
    return newComputePipelineState(d, error);
}

MTLComputePipelineState* MTLDevice::newComputePipelineState(const MTLComputePipelineDescriptor& d, MTLError* error)
{
    if (d.computeFunction == nullptr || d.computeFunction->functionType() != MTLFunctionTypeKernel)
    {
        Fail(error, "a compute pipeline needs a kernel function");
        return nullptr;
    }
    const MTLSize size = d.computeFunction->threadgroupSize();
    // The product of the three dimensions must not exceed the total limit, and each dimension must
    // not exceed its own limit; for example, 32x32x1 counts as 1024 threads against the total.
    if (size.width * size.height * size.depth > m_GLMaxThreadsTotal || size.width > m_MaxThreadsPerThreadgroup.width
        || size.height > m_MaxThreadsPerThreadgroup.height || size.depth > m_MaxThreadsPerThreadgroup.depth)
    {
        Fail(error, FormatString("thread group %zux%zux%zu above the limit", size.width, size.height, size.depth).c_str());
        return nullptr;
    }
    MetalCreationScope scope(this);
    if (!scope.ok())
        return nullptr;
    const MetalGL& gl = GetMetalGL();
    // Unlike the render path, the state is created only after the scope check, so a failing scope
    // leaves nothing to release.
    MTLComputePipelineState* state = new MTLComputePipelineState();
    state->m_Device = this;
    retain();
    state->m_Program = gl.CreateProgram();
    gl.AttachShader(state->m_Program, d.computeFunction->glShader());
    if (!LinkProgram(gl, state->m_Program, error))
    {
        state->release();
        return nullptr;
    }
    state->m_Bindings = d.computeFunction->bindings();
    FillBlockSizes(gl, state->m_Program, state->m_Bindings);
    state->m_ThreadgroupSize = size;
    state->m_MaxThreads = m_MaxThreadsTotal;
    state->setLabel(d.label);
    return state;
}

MTLComputePipelineState::~MTLComputePipelineState()
{
    if (m_Program != 0)
    {
        MetalCreationScope scope(m_Device);
        if (scope.ok())
            GetMetalGL().DeleteProgram(m_Program);
    }
    m_Device->release();
}
