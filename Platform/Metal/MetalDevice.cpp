/*
 * Builds the device on its own OpenGL ES 3.2 context and creates buffers, textures, samplers and
 * other objects through it. Each creating call opens a MetalCreationScope. On the owner thread
 * that scope makes the device's executing context current. On any other thread it uses a
 * per-thread resource context that shares objects with the executing context, and it leaves a
 * fence behind that waitForCreationFences turns into GPU-side waits. Buffers, textures, samplers
 * and command queues retain the device; buffers and samplers release it only after deleting their
 * GL names. Device and texture serials come from process-wide atomic counters.
 */
#include "Platform/Metal/MetalDevice.h"

#include <cstring>

#include "Platform/GLES/GlesContext.h"
#include "Platform/Metal/MetalBuffer.h"
#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalExecutor.h"
#include "Platform/Metal/MetalLibrary.h"
#include "Platform/Metal/MetalPipeline.h"
#include "Platform/Metal/MetalStates.h"
#include "Platform/Metal/MetalTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// One resource context per thread and device, in the device's share group.
struct ThreadResourceContexts
{
    // Keyed by the device's serial: a later device may reuse a dead one's address.
    std::vector<std::pair<uint64_t, GlesContext*>> contexts;
    // Runs at thread exit and destroys every resource context this thread still holds, whether its
    // device is alive or gone.
    ~ThreadResourceContexts()
    {
        for (auto& entry : contexts)
            DestroyGlesContext(entry.second);
    }
    // Linear search over one entry per device this thread has created objects for.
    GlesContext* find(const MTLDevice* device)
    {
        for (auto& entry : contexts)
            if (entry.first == device->serial())
                return entry.second;
        return nullptr;
    }
    // Destroys and drops only the calling thread's entry for this device; other threads' entries
    // stay until those threads exit, and the serial key keeps a later device from matching them.
    void forget(const MTLDevice* device)
    {
        for (size_t i = 0; i < contexts.size(); ++i)
            if (contexts[i].first == device->serial())
            {
                DestroyGlesContext(contexts[i].second);
                contexts.erase(contexts.begin() + i);
                return;
            }
    }
};
// Each thread has its own list, so it is used without a lock.
thread_local ThreadResourceContexts t_ResourceContexts;

// setUp refuses the device when the driver lacks any of these; buffer storage backs persistent
// mapping and clip control sets the depth range and origin.
const char* const kRequiredExtensions[] = {
    "GL_EXT_buffer_storage",
    "GL_EXT_clip_control",
};

// Clamp-to-zero uses the border mode, whose default border color in GL is transparent black; any
// mode not listed clamps to the edge.
GLenum GLAddress(MTLSamplerAddressMode mode)
{
    switch (mode)
    {
        case MTLSamplerAddressModeRepeat: return GL_REPEAT;
        case MTLSamplerAddressModeMirrorRepeat: return GL_MIRRORED_REPEAT;
        case MTLSamplerAddressModeClampToZero: return GL_CLAMP_TO_BORDER_EXT;
        default: return GL_CLAMP_TO_EDGE;
    }
}

// Folds the min and mip filters into one GL mode, e.g. linear with a nearest mip filter gives
// GL_LINEAR_MIPMAP_NEAREST; a mip filter other than the two listed gives a mode without mipmaps.
GLenum GLMinFilter(MTLSamplerMinMagFilter filter, MTLSamplerMipFilter mip)
{
    const bool linear = filter == MTLSamplerMinMagFilterLinear;
    switch (mip)
    {
        case MTLSamplerMipFilterNearest: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        case MTLSamplerMipFilterLinear: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        default: return linear ? GL_LINEAR : GL_NEAREST;
    }
}

// Returns 0 for types with no GL target, which newTexture refuses.
GLenum TextureTarget(MTLTextureType type)
{
    switch (type)
    {
        case MTLTextureType2D: return GL_TEXTURE_2D;
        case MTLTextureType2DArray: return GL_TEXTURE_2D_ARRAY;
        case MTLTextureType2DMultisample: return GL_TEXTURE_2D_MULTISAMPLE;
        case MTLTextureTypeCube: return GL_TEXTURE_CUBE_MAP;
        case MTLTextureTypeCubeArray: return GL_TEXTURE_CUBE_MAP_ARRAY;
        case MTLTextureType3D: return GL_TEXTURE_3D;
        default: return 0;
    }
}

// Starts at 1 and is shared by all devices, so each texture serial is unique within the process.
std::atomic<uint64_t> g_TextureSerial { 1 };
}

// Reads errors until GL reports none, because GL can hold several flags at once, and reports only
// the first; the error state is left empty for the next check.
bool MetalCheckGLError(const char* what)
{
    const MetalGL& gl = GetMetalGL();
    GLenum first = GL_NO_ERROR;
    for (GLenum error = gl.GetError(); error != GL_NO_ERROR; error = gl.GetError())
        if (first == GL_NO_ERROR)
            first = error;
    if (first == GL_NO_ERROR)
        return true;
    ErrorString(FormatString("Metal layer: %s failed with GL error 0x%04x", what, first).c_str());
    return false;
}

// The table is indexed by the compare function's value, so it relies on the enumeration running
// from never to always as 0 to 7; larger values become GL_ALWAYS.
GLenum MetalGLCompare(MTLCompareFunction function)
{
    static const GLenum table[] = { GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS };
    return function <= MTLCompareFunctionAlways ? table[function] : GL_ALWAYS;
}

// ---------------------------------------------------------------- scope

MetalCreationScope::MetalCreationScope(MTLDevice* device)
    : m_Device(device)
    , m_Previous(GetCurrentGlesContext())
{
    // The owner thread works directly in the executing context; other threads use a context of
    // their own that shares its objects.
    m_Owner = device->isOwnerThread();
    GlesContext* wanted = device->executingContext();
    if (!m_Owner)
    {
        // Looked up by device serial; when absent it is created in the executing context's share
        // group and cached for this thread's later scopes.
        wanted = t_ResourceContexts.find(device);
        if (wanted == nullptr)
        {
            wanted = CreateGlesContext(kGlesAPI3, device->executingContext());
            // On failure m_Ok stays false and nothing has changed, so ok() answers false and the
            // destructor does nothing.
            if (wanted == nullptr)
                return;
            t_ResourceContexts.contexts.emplace_back(device->serial(), wanted);
        }
    }
    // Switches only when needed and records that it did, so the destructor restores the previous
    // context only in that case.
    if (m_Previous != wanted)
    {
        if (!MakeGlesContextCurrent(wanted))
            return;
        m_Changed = true;
    }
    m_Ok = true;
}

MetalCreationScope::~MetalCreationScope()
{
    // A non-owner thread fences its work and flushes so the fence is actually submitted; the
    // device collects it so the executing context can wait for these objects before using them.
    if (m_Ok && !m_Owner)
    {
        const MetalGL& gl = GetMetalGL();
        GLsync fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        gl.Flush();
        m_Device->addCreationFence(fence);
    }
    // Restores whatever was current before, which may be no context at all.
    if (m_Changed)
        MakeGlesContextCurrent(m_Previous);
}

// ---------------------------------------------------------------- device

MTLDevice* MTLCreateSystemDefaultDevice()
{
    return MTLDevice::create();
}

MTLDevice* MTLDevice::create()
{
    // On failure the half-built device goes through release, its destructor being private; the
    // destructor checks which parts exist before deleting them.
    MTLDevice* device = new MTLDevice();
    if (!device->setUp())
    {
        device->release();
        return nullptr;
    }
    return device;
}

bool MTLDevice::setUp()
{
    // Starts at 1, so 0 is never a device serial.
    static std::atomic<uint64_t> serials { 1 };
    m_Serial = serials.fetch_add(1);
    // The creating thread is the first owner of the executing context.
    m_Owner = std::this_thread::get_id();
    m_Context = CreateGlesContext(kGlesAPI3, nullptr);
    if (m_Context == nullptr)
    {
        ErrorString("Metal layer: no OpenGL ES context for the device");
        return false;
    }
    // Keeps the new context current for the rest of set-up.
    GlesContextScope scope(m_Context);
    if (GetCurrentGlesContext() != m_Context || !LoadMetalGL())
        return false;
    const MetalGL& gl = GetMetalGL();
    GLint major = 0, minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    // The version is compared as one number: 3.1 gives 31 and is refused, 3.2 gives 32 and passes.
    if (major * 10 + minor < 32)
    {
        ErrorString(FormatString("Metal layer: OpenGL ES 3.2 needed, the driver gives %d.%d", major, minor).c_str());
        return false;
    }
    GLint count = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    // Each name is followed by a space, which hasExtension uses as the word boundary.
    for (GLint i = 0; i < count; ++i)
    {
        m_Extensions += reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, i));
        m_Extensions += ' ';
    }
    for (const char* name : kRequiredExtensions)
        if (!hasExtension(name))
        {
            ErrorString(FormatString("Metal layer: the driver lacks %s", name).c_str());
            return false;
        }
    const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
    m_Name = renderer != nullptr ? renderer : "OpenGL ES";

    GLint value = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    m_MaxTextureSize = value;
    GLint sizes[3] = {};
    for (GLuint i = 0; i < 3; ++i)
        gl.GetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_SIZE, i, &sizes[i]);
    m_MaxThreadsPerThreadgroup = { size_t(sizes[0]), size_t(sizes[1]), size_t(sizes[2]) };
    gl.GetIntegerv(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS, &value);
    m_MaxThreadsTotal = value;
    // Kept twice: the first can be lowered by setMaxThreadsPerThreadgroupTotalForTests, and the
    // second keeps the GL value that a limit of 0 restores.
    m_GLMaxThreadsTotal = value;
    gl.GetIntegerv(GL_MAX_SAMPLES, &m_MaxSamples);
    GLint fragmentUniformBlocks = 0, fragmentStorageBlocks = 0;
    gl.GetIntegerv(GL_MAX_FRAGMENT_UNIFORM_BLOCKS, &fragmentUniformBlocks);
    gl.GetIntegerv(GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS, &fragmentStorageBlocks);
    // True when the fragment stage allows at least as many storage blocks as uniform blocks.
    m_FragmentStorageBlocks = fragmentStorageBlocks >= fragmentUniformBlocks;

    // Four fixed samplers chosen by index: nearest or linear filtering, crossed with clamp-to-edge
    // or repeat on all three axes.
    gl.GenSamplers(4, m_BuiltinSamplers);
    for (int i = 0; i < 4; ++i)
    {
        const bool linear = i == kMetalSamplerLinearClamp || i == kMetalSamplerLinearRepeat;
        const bool repeat = i >= kMetalSamplerLinearRepeat;
        gl.SamplerParameteri(m_BuiltinSamplers[i], GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        gl.SamplerParameteri(m_BuiltinSamplers[i], GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        gl.SamplerParameteri(m_BuiltinSamplers[i], GL_TEXTURE_WRAP_S, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        gl.SamplerParameteri(m_BuiltinSamplers[i], GL_TEXTURE_WRAP_T, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        gl.SamplerParameteri(m_BuiltinSamplers[i], GL_TEXTURE_WRAP_R, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    }
    // The platform's conventions: depth 0..1 and a top-left origin.
    gl.ClipControlEXT(GL_UPPER_LEFT_EXT, GL_ZERO_TO_ONE_EXT);
    // Made last, so a device whose set-up stopped earlier has no executor; the destructor relies
    // on this to know the built-in samplers exist.
    m_Executor = new MetalExecutor(this);
    // Any GL error raised during set-up fails the device.
    return MetalCheckGLError("device set-up");
}

MTLDevice::~MTLDevice()
{
    // Deletes the executor, the samplers and any undrained fences with the context current, then
    // this thread's resource context for the device, and the context itself last.
    if (m_Context != nullptr)
    {
        {
            GlesContextScope scope(m_Context);
            if (m_Executor != nullptr)
            {
                delete m_Executor;
                GetMetalGL().DeleteSamplers(4, m_BuiltinSamplers);
            }
            for (GLsync fence : m_CreationFences)
                GetMetalGL().DeleteSync(fence);
        }
        t_ResourceContexts.forget(this);
        DestroyGlesContext(m_Context);
    }
}

bool MTLDevice::hasExtension(const char* name) const
{
    const size_t length = std::strlen(name);
    // Matches whole names only: in "GL_EXT_foo_bar GL_EXT_foo ", a search for GL_EXT_foo rejects
    // the hit at 0 (followed by '_') and accepts the one at 15 (followed by a space).
    for (size_t at = m_Extensions.find(name); at != std::string::npos; at = m_Extensions.find(name, at + 1))
        if ((at == 0 || m_Extensions[at - 1] == ' ') && (at + length == m_Extensions.size() || m_Extensions[at + length] == ' '))
            return true;
    return false;
}

bool MTLDevice::supportsFeatureSet(MTLFeatureSet set) const
{
    // Family 3 second version is the one answer "no": it would promise the
    // extended-range formats.
    return set <= MTLFeatureSet_iOS_GPUFamily2_v3;
}

bool MTLDevice::supportsTextureSampleCount(size_t count) const
{
    // Only 1, 2, 4 and 8 are accepted, each within GL_MAX_SAMPLES; with a maximum of 4, counts of
    // 3 and 8 are refused.
    return count == 1 || (count == 2 && m_MaxSamples >= 2) || (count == 4 && m_MaxSamples >= 4) || (count == 8 && m_MaxSamples >= 8);
}

void MTLDevice::takeOwnership()
{
    m_Owner = std::this_thread::get_id();
}

bool MTLDevice::acquireContext()
{
    // Ownership moves to this thread before the context is made current, and it stays moved when
    // that fails.
    takeOwnership();
    if (GetCurrentGlesContext() == m_Context)
        return true;
    if (!MakeGlesContextCurrent(m_Context))
    {
        ErrorString("Metal layer: the device's context cannot be made current on this thread");
        return false;
    }
    return true;
}

void MTLDevice::releaseContext()
{
    // Does nothing unless the device's context is current here; the flush submits queued commands
    // before the context is detached.
    if (GetCurrentGlesContext() != m_Context)
        return;
    GetMetalGL().Flush();
    MakeGlesContextCurrent(nullptr);
}

void MTLDevice::addCreationFence(GLsync fence)
{
    std::lock_guard<std::mutex> lock(m_FenceMutex);
    m_CreationFences.push_back(fence);
}

void MTLDevice::waitForCreationFences()
{
    // The list is swapped out under the lock so the waits run without holding it; WaitSync queues
    // a GPU-side wait in the current context without blocking this thread, and each sync can be
    // deleted once its wait is queued.
    std::vector<GLsync> fences;
    {
        std::lock_guard<std::mutex> lock(m_FenceMutex);
        fences.swap(m_CreationFences);
    }
    const MetalGL& gl = GetMetalGL();
    for (GLsync fence : fences)
    {
        gl.WaitSync(fence, 0, GL_TIMEOUT_IGNORED);
        gl.DeleteSync(fence);
    }
}

void MTLDevice::textureDestroyed(uint64_t serial)
{
    // No executor exists when set-up failed before creating it.
    if (m_Executor != nullptr)
        m_Executor->textureDestroyed(serial);
}

MTLCommandQueue* MTLDevice::newCommandQueue()
{
    MTLCommandQueue* queue = new MTLCommandQueue();
    queue->m_Device = this;
    // The queue holds a reference to the device.
    retain();
    return queue;
}

// ---------------------------------------------------------------- buffers

MTLBuffer* MTLDevice::newBuffer(size_t length, uint32_t options)
{
    return newBuffer(nullptr, length, options);
}

MTLBuffer* MTLDevice::newBuffer(const void* bytes, size_t length, uint32_t options)
{
    // Accepts lengths from 1 byte to kMaxBufferLength (256 MiB); any other length is refused
    // before GL work begins.
    if (length == 0 || length > kMaxBufferLength)
    {
        ErrorString(FormatString("Metal layer: a buffer of %zu bytes is refused (1 to %zu)", length, kMaxBufferLength).c_str());
        return nullptr;
    }
    MetalCreationScope scope(this);
    if (!scope.ok())
        return nullptr;
    const MetalGL& gl = GetMetalGL();
    // The storage mode is read from bits 4 to 7 of the options; only private storage skips
    // mapping.
    const bool isPrivate = (options & 0xF0) == MTLResourceStorageModePrivate;
    GLuint name = 0;
    gl.GenBuffers(1, &name);
    // The copy-write target serves only as a binding point here and is reset to 0 afterwards.
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, name);
    const GLbitfield mapFlags = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT_EXT | GL_MAP_COHERENT_BIT_EXT;
    // Mappable buffers get persistent coherent storage and stay mapped for their whole life, so
    // m_Contents stays valid without an unmap; private buffers are updated only through GL calls.
    gl.BufferStorageEXT(GL_COPY_WRITE_BUFFER, length, bytes, isPrivate ? GL_DYNAMIC_STORAGE_BIT_EXT : (mapFlags | GL_DYNAMIC_STORAGE_BIT_EXT));
    void* contents = nullptr;
    if (!isPrivate)
        contents = gl.MapBufferRange(GL_COPY_WRITE_BUFFER, 0, length, mapFlags);
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
    // A failed mapping of a non-private buffer fails creation just as a GL error would.
    if (!MetalCheckGLError("buffer creation") || (!isPrivate && contents == nullptr))
    {
        gl.DeleteBuffers(1, &name);
        return nullptr;
    }
    // With no initial bytes, a mappable buffer is zero-filled through its mapping, while a private
    // one is left as GL allocated it.
    if (!isPrivate && bytes == nullptr)
        std::memset(contents, 0, length);
    MTLBuffer* buffer = new MTLBuffer();
    buffer->m_Device = this;
    buffer->m_Name = name;
    buffer->m_Contents = contents;
    buffer->m_Length = length;
    buffer->m_Options = options;
    retain();
    return buffer;
}

MTLBuffer::~MTLBuffer()
{
    {
        // Deleting through a creation scope works from any thread; the device is released only
        // afterwards, so its contexts still exist for the deletion.
        MetalCreationScope scope(m_Device);
        if (scope.ok())
            GetMetalGL().DeleteBuffers(1, &m_Name);   // unmaps too
    }
    m_Device->release();
}

// ---------------------------------------------------------------- textures

MTLTexture* MTLDevice::newTexture(const MTLTextureDescriptor& d)
{
    // Pixel formats with no GL form are refused first.
    const MetalPixelFormatInfo* info = GetMetalPixelFormatInfo(d.pixelFormat);
    if (info == nullptr)
    {
        ErrorString(FormatString("Metal layer: pixel format %u has no texture form here", unsigned(d.pixelFormat)).c_str());
        return nullptr;
    }
    const GLenum target = TextureTarget(d.textureType);
    // The slice count is the depth for 3D textures and the array length for every other type.
    const size_t slices = d.textureType == MTLTextureType3D ? d.depth : d.arrayLength;
    const bool multisample = d.textureType == MTLTextureType2DMultisample;
    const char* refusal = nullptr;
    // Checks run in order and the first failure names the reason. The mip test refuses a level
    // count whose last level is 0 in both width and height, e.g. 256x1 allows 9 levels (256>>8 is
    // 1) but not 10. A multisample texture needs a count above 1 that the device supports, and
    // exactly one level.
    if (target == 0)
        refusal = "texture type";
    else if (d.width == 0 || d.height == 0 || d.depth == 0 || d.arrayLength == 0 || d.mipmapLevelCount == 0)
        refusal = "zero size";
    else if (d.width > m_MaxTextureSize || d.height > m_MaxTextureSize || slices > 2048)
        refusal = "size above the limit";
    else if ((d.width >> (d.mipmapLevelCount - 1)) == 0 && (d.height >> (d.mipmapLevelCount - 1)) == 0)
        refusal = "mipmap level count";
    else if (multisample != (d.sampleCount > 1) || !supportsTextureSampleCount(d.sampleCount) || (multisample && d.mipmapLevelCount != 1))
        refusal = "sample count";
    else if (d.textureType == MTLTextureTypeCube && d.width != d.height)
        refusal = "cube faces not square";
    else if ((info->flags & kMetalPixelCompressed) && multisample)
        refusal = "compressed multisample";
    if (refusal != nullptr)
    {
        ErrorString(FormatString("Metal layer: texture descriptor refused (%s): %zux%zux%zu, %zu levels, %zu samples, format %u",
            refusal, d.width, d.height, slices, d.mipmapLevelCount, d.sampleCount, unsigned(d.pixelFormat)).c_str());
        return nullptr;
    }

    MetalCreationScope scope(this);
    if (!scope.ok())
        return nullptr;
    const MetalGL& gl = GetMetalGL();
    // Drains errors left by earlier calls so that the check after creation reports only this
    // texture's errors.
    MetalCheckGLError("earlier work");
    GLuint name = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(target, name);
    // 2D and cube textures take 2D storage, which for a cube covers all six faces; 2D arrays and
    // 3D textures fall to the default branch with their slice count.
    switch (d.textureType)
    {
        case MTLTextureType2D:
        case MTLTextureTypeCube:
            gl.TexStorage2D(target, GLsizei(d.mipmapLevelCount), info->internalFormat, GLsizei(d.width), GLsizei(d.height));
            break;
        case MTLTextureType2DMultisample:
            gl.TexStorage2DMultisample(target, GLsizei(d.sampleCount), info->internalFormat, GLsizei(d.width), GLsizei(d.height), GL_TRUE);
            break;
        case MTLTextureTypeCubeArray:
            // A cube array stores six layers per cube, so an array length of 2 gives 12 layers.
            gl.TexStorage3D(target, GLsizei(d.mipmapLevelCount), info->internalFormat, GLsizei(d.width), GLsizei(d.height), GLsizei(d.arrayLength * 6));
            break;
        default:
            gl.TexStorage3D(target, GLsizei(d.mipmapLevelCount), info->internalFormat, GLsizei(d.width), GLsizei(d.height), GLsizei(slices));
            break;
    }
    if (!multisample)
    {
        // Caps sampling at the last allocated level.
        gl.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(d.mipmapLevelCount - 1));
        // An alpha-only format is stored in the red channel and swizzled so that it reads as (0,
        // 0, 0, red).
        if (info->flags & kMetalPixelAlphaOnly)
        {
            gl.TexParameteri(target, GL_TEXTURE_SWIZZLE_R, GL_ZERO);
            gl.TexParameteri(target, GL_TEXTURE_SWIZZLE_G, GL_ZERO);
            gl.TexParameteri(target, GL_TEXTURE_SWIZZLE_B, GL_ZERO);
            gl.TexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_RED);
        }
    }
    gl.BindTexture(target, 0);
    if (!MetalCheckGLError("texture creation"))
    {
        gl.DeleteTextures(1, &name);
        return nullptr;
    }
    MTLTexture* texture = new MTLTexture();
    texture->m_Device = this;
    texture->m_Info = info;
    texture->m_Name = name;
    texture->m_Target = target;
    texture->m_Type = d.textureType;
    texture->m_Format = d.pixelFormat;
    texture->m_Width = d.width;
    texture->m_Height = d.height;
    // Depth is 1 for every type except 3D; the array length is kept separately.
    texture->m_Depth = d.textureType == MTLTextureType3D ? d.depth : 1;
    texture->m_Levels = d.mipmapLevelCount;
    texture->m_Samples = d.sampleCount;
    texture->m_ArrayLength = d.arrayLength;
    texture->m_Usage = d.usage;
    // This serial is the value textureDestroyed passes on to the executor.
    texture->m_Serial = g_TextureSerial.fetch_add(1);
    retain();
    return texture;
}

// ---------------------------------------------------------------- states

MTLSamplerState* MTLDevice::newSamplerState(const MTLSamplerDescriptor& d)
{
    MetalCreationScope scope(this);
    if (!scope.ok())
        return nullptr;
    const MetalGL& gl = GetMetalGL();
    GLuint name = 0;
    gl.GenSamplers(1, &name);
    // Filters, wrap modes and LOD clamps come from the descriptor through the helpers above.
    gl.SamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GLMinFilter(d.minFilter, d.mipFilter));
    gl.SamplerParameteri(name, GL_TEXTURE_MAG_FILTER, d.magFilter == MTLSamplerMinMagFilterLinear ? GL_LINEAR : GL_NEAREST);
    gl.SamplerParameteri(name, GL_TEXTURE_WRAP_S, GLAddress(d.sAddressMode));
    gl.SamplerParameteri(name, GL_TEXTURE_WRAP_T, GLAddress(d.tAddressMode));
    gl.SamplerParameteri(name, GL_TEXTURE_WRAP_R, GLAddress(d.rAddressMode));
    gl.SamplerParameterf(name, GL_TEXTURE_MIN_LOD, d.lodMinClamp);
    gl.SamplerParameterf(name, GL_TEXTURE_MAX_LOD, d.lodMaxClamp);
    // Anisotropy is set only above 1 and only when the driver has the extension.
    if (d.maxAnisotropy > 1 && hasExtension("GL_EXT_texture_filter_anisotropic"))
        gl.SamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(d.maxAnisotropy));
    // A compare function of never leaves compare mode off; any other function turns on depth
    // comparison with the mapped GL function.
    if (d.compareFunction != MTLCompareFunctionNever)
    {
        gl.SamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl.SamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, MetalGLCompare(d.compareFunction));
    }
    if (!MetalCheckGLError("sampler creation"))
    {
        gl.DeleteSamplers(1, &name);
        return nullptr;
    }
    MTLSamplerState* state = new MTLSamplerState();
    state->m_Device = this;
    state->m_Name = name;
    state->setLabel(d.label);
    retain();
    return state;
}

MTLSamplerState::~MTLSamplerState()
{
    {
        // Same order as the buffer's destructor: the GL name is deleted under a creation scope,
        // and the device is released last.
        MetalCreationScope scope(m_Device);
        if (scope.ok())
            GetMetalGL().DeleteSamplers(1, &m_Name);
    }
    m_Device->release();
}

MTLDepthStencilState* MTLDevice::newDepthStencilState(const MTLDepthStencilDescriptor& d)
{
    // Compare functions past always are refused here rather than being turned into GL_ALWAYS by
    // MetalGLCompare later.
    if (d.depthCompareFunction > MTLCompareFunctionAlways || d.frontFaceStencil.stencilCompareFunction > MTLCompareFunctionAlways
        || d.backFaceStencil.stencilCompareFunction > MTLCompareFunctionAlways)
    {
        ErrorString("Metal layer: depth-stencil descriptor with an unknown compare function refused");
        return nullptr;
    }
    // Only a copy of the descriptor is kept: no GL object is made and the device is not retained.
    MTLDepthStencilState* state = new MTLDepthStencilState();
    state->m_Descriptor = d;
    state->setLabel(d.label);
    return state;
}

MTLLibrary* MTLDevice::newLibrary(const std::string& source, const MTLCompileOptions* options, MTLError* error)
{
    // MTLLibrary::compile does the compilation and reports any error through error.
    return MTLLibrary::compile(this, source, options, error);
}
