// The layer between the OpenGL ES device and the GL library: the table of
// entry points every OpenGL ES user calls through (null where the running
// system lacks a function, so callers test the capability or the entry),
// extension tests, error draining with readable texts, debug messages and
// object labels, and shader and program creation with their logs.
//
// Entry points come from eglGetProcAddress only. Mesa answers any "gl" name
// with a stub, so an entry is filled only when the context level or an
// extension says the function exists; a filled entry is meaningful.
//
// Threading: one thread at a time, the one that owns the device's GL
// context. GetGLProcAddress may be called from any thread.
//
//   GLESDriver driver;
//   driver.LoadEntryPoints(kGLESContextLevelES30);
//   if (driver.HasExtension("GL_EXT_debug_label")) ...
//   GLuint shader = driver.CreateShader(kGLESShaderStageFragment, source);
//   if (!driver.CheckShader(shader)) ... shader is now 0xFFFFFFFF
#pragma once

#include <cstdint>
#include <pthread.h>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"

enum GLESEntryKind
{
    kGLESEntryES20,
    kGLESEntryES30,
    kGLESEntryES31,
    kGLESEntryES32,
    kGLESEntryDesktop,
};

// Context levels: 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the Android
// extension pack, 5-12 desktop OpenGL 3.2 to 4.5.
enum GLESContextLevel
{
    kGLESContextLevelES20 = 1,
    kGLESContextLevelES30 = 2,
    kGLESContextLevelES31 = 3,
    kGLESContextLevelES31AEP = 4,
    kGLESContextLevelGL32 = 5,
    kGLESContextLevelGL45 = 12,
};

struct GLESVersionRecord
{
    int major;
    int minor;
    uint32_t featureMask;
};
// The record of a level 1-12; level 1's for any other value.
const GLESVersionRecord& GetGLESVersionRecord(int level);
bool IsDesktopGLESLevel(int level);

enum GLESShaderStage
{
    kGLESShaderStageVertex = 0,
    kGLESShaderStageTessControl = 1,
    kGLESShaderStageTessEvaluation = 2,
    kGLESShaderStageGeometry = 3,
    kGLESShaderStageFragment = 4,
    kGLESShaderStageCompute = 5,
};

enum GLESObjectKind
{
    kGLESObjectBuffer,
    kGLESObjectShader,
    kGLESObjectProgram,
    kGLESObjectVertexArray,
    kGLESObjectQuery,
    kGLESObjectTransformFeedback,
    kGLESObjectSampler,
    kGLESObjectTexture,
    kGLESObjectRenderbuffer,
    kGLESObjectFramebuffer,
    kGLESObjectKindCount,
};

// The handle of an EAGL context (here the Platform/GLES context pointer).
typedef uint64_t GLESContextHandle;
// No context: the tag of context-owned handles made without one.
static const GLESContextHandle kNoContextMarker = 0xdeaddeaddeaddeadull;

// A GL name that means no object besides 0.
static const GLuint kGLESInvalidName = 0xFFFFFFFFu;

// Framebuffers and vertex arrays belong to the context that made them.
struct GLESContextObject
{
    GLuint name;
    GLESContextHandle context;

    bool operator==(const GLESContextObject& other) const { return name == other.name && context == other.context; }
    bool operator!=(const GLESContextObject& other) const { return !(*this == other); }
};
static const GLESContextObject kGLESNoContextObject = { kGLESInvalidName, kNoContextMarker };

// Switches the cache tracks, by index.
enum GLESCapability
{
    kGLESCapBlend,
    kGLESCapCullFace,
    kGLESCapDebugOutput,
    kGLESCapDebugOutputSynchronous,
    kGLESCapDepthTest,
    kGLESCapDither,
    kGLESCapFramebufferSRGB,
    kGLESCapLineSmooth,
    kGLESCapMultisample,
    kGLESCapPolygonOffsetFill,
    kGLESCapPolygonOffsetLine,
    kGLESCapRasterizerDiscard,
    kGLESCapSampleAlphaToCoverage,
    kGLESCapScissorTest,
    kGLESCapStencilTest,
    kGLESCapTextureCubeMapSeamless,
    kGLESCapProgramPointSize,
    kGLESCapDepthClamp,
    kGLESCapabilityCount,
};

// Buffer targets by index; the first six have a cached binding.
enum GLESBufferTarget
{
    kGLESBufferElementArray,
    kGLESBufferArray,
    kGLESBufferCopyWrite,
    kGLESBufferCopyRead,
    kGLESBufferDispatchIndirect,
    kGLESBufferDrawIndirect,
    kGLESBufferUniform,
    kGLESBufferTransformFeedback,
    kGLESBufferShaderStorage,
    kGLESBufferAtomicCounter,
    kGLESBufferTargetCount,
    kGLESCachedBufferTargetCount = 6,
};

enum
{
    kGLESMaxTextureUnits = 32,
    kGLESMaxVertexAttributes = 15,
    kGLESMaxUniformBufferPoints = 64,
    kGLESMaxTransformFeedbackPoints = 4,
    kGLESMaxShaderStoragePoints = 24,
    kGLESMaxAtomicCounterPoints = 8,
};

GLenum GetGLESCapabilityEnum(int capability);
GLenum GetGLESBufferTargetEnum(int target);
// Engine topology to GL mode (quads are not drawn directly).
GLenum GetGLESTopologyMode(uint32_t topology);

struct GLESEntryPointTable
{
#define GLES_DECLARE_CORE_ENTRY(name, type, kind) type name;
#define GLES_DECLARE_EXTRA_ENTRY(name, type) type name;
    GLES_ENTRY_POINTS(GLES_DECLARE_CORE_ENTRY, GLES_DECLARE_EXTRA_ENTRY)
#undef GLES_DECLARE_CORE_ENTRY
#undef GLES_DECLARE_EXTRA_ENTRY
};

class GLESTranslation;

class GLESDriver
{
public:
    GLESDriver();
    ~GLESDriver();

    // With the device's context current: makes this the active driver,
    // stores the level, loads the entry points, probes the capabilities
    // (the level may drop to what the context offers), builds the
    // translation tables and the legacy per-format support flags.
    void Init(int level);
    const GLESTranslation& GetTranslation() const { return *m_Translation; }
    GLESDriver(const GLESDriver&) = delete;
    GLESDriver& operator=(const GLESDriver&) = delete;

    // Fills the table for a context level with the current context: the
    // core names the level has, then the extension fallbacks.
    void LoadEntryPoints(int level);
    int GetLevel() const { return m_Level; }

    // False for every name with the "no-extensions" switch. At level 1 a
    // whole word of the GL_EXTENSIONS string, else an exact indexed name.
    bool HasExtension(const char* name) const;
    // Level 1: the GL_EXTENSIONS string; else " " + name per extension.
    core::string GetExtensionsString() const;

    // kNoContextMarker changes nothing and answers false.
    bool SetCurrentContext(GLESContextHandle context);
    GLESContextHandle GetCurrentContext() const { return m_CurrentContext; }

    // Drains the GL errors, logging each (at most 11); true when none was pending.
    bool CheckErrors(const char* contextText, const char* file, int line);

    void InsertDebugMessage(const char* text);
    void SetObjectLabel(GLESObjectKind kind, GLuint name, const char* text);
    void GetObjectLabel(GLESObjectKind kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* buffer);
    GLenum GetLabelIdentifier(GLESObjectKind kind) const;

    GLuint CreateShader(int stage, const char* source);
    // False, the shader deleted and the handle -1, when it did not compile.
    bool CheckShader(GLuint& shader);
    void DeleteShader(GLuint& shader);
    GLuint CreateProgram(GLuint shader1, GLuint shader2, GLuint shader3 = 0, GLuint shader4 = 0, GLuint shader5 = 0);
    GLuint CreateComputeProgram(GLuint shader);
    void LinkProgram(GLuint program);
    // False, the program deleted and the handle -1, when it did not link.
    bool CheckProgram(GLuint& program);
    void DeleteProgram(GLuint& program);

    // ---- The state cache. Until ResetState has run once every operation
    // issues its GL call; afterwards calls that change nothing are dropped.

    // Forces the context into the known default state and enables the
    // cache. The default framebuffer and vertex array are the current
    // context's (none given: framebuffer 0 and vertex array 0).
    void ResetState(const GLESContextObject* defaultFramebuffer = nullptr, const GLESContextObject* defaultVertexArray = nullptr);
    bool IsCacheEnabled() const { return m_CacheEnabled; }

    void Enable(int capability);
    void Disable(int capability);
    bool IsEnabled(int capability) const { return (m_EnabledCaps & (1u << capability)) != 0; }
    GLint GetInteger(GLenum name);

    void BindProgram(GLuint program, bool hasTessellation = false);
    GLuint GetCurrentProgram() const { return m_CurrentProgram; }

    // 0 draw, 1 read.
    void BindFramebuffer(int which, const GLESContextObject& framebuffer);
    GLESContextObject CreateFramebuffer();
    // {GL_FRAMEBUFFER, object type, object name} of an attachment of the pair.
    void GetAttachment(const GLESContextObject& framebuffer, GLenum attachment, GLint& objectType, GLint& objectName);
    struct FramebufferBits
    {
        GLint red, green, blue, alpha, depth, stencil, samples, sampleBuffers, coverageSamples, coverageBuffers;
    };
    FramebufferBits GetFramebufferBits();
    void DeleteFramebuffer(GLESContextObject& framebuffer, const GLESContextObject& defaultFramebuffer);
    const GLESContextObject& GetBoundFramebuffer(int which) const { return m_Framebuffers[which]; }

    // Returns the GL target the buffer was bound to.
    GLenum BindBuffer(GLuint buffer, int target);
    void UnbindBuffer(int target);
    void BindIndexBuffer(GLuint buffer);
    void BindUniformBuffer(int index, GLuint buffer);
    void BindTransformFeedbackBuffer(int index, GLuint buffer);
    void BindShaderStorageBuffer(int index, GLuint buffer);
    void BindAtomicCounterBuffer(int index, GLuint buffer);
    GLuint CreateBuffer(int target, GLsizeiptr size, const void* data, GLenum usage);
    void DeleteBuffer(GLuint& buffer);
    void BufferData(GLuint buffer, int target, GLsizeiptr size, const void* data, GLenum usage);
    void BufferSubData(GLuint buffer, int target, GLintptr offset, GLsizeiptr size, const void* data);
    void* MapBufferRange(GLuint buffer, int target, GLintptr offset, GLsizeiptr size, GLbitfield access);
    void UnmapBuffer(GLuint buffer, int target);
    void FlushMappedBufferRange(GLuint buffer, int target, GLintptr offset, GLsizeiptr size);
    void CopyBufferSubData(GLuint source, GLuint destination, GLintptr sourceOffset, GLintptr destinationOffset, GLsizeiptr size);
    void ClearBuffer(GLuint buffer, int target, GLintptr offset, GLsizeiptr size);
    // The device's flag: an index buffer or program change since it last looked.
    bool ConsumeBindingsChanged() { const bool changed = m_BindingsChanged; m_BindingsChanged = false; return changed; }

    GLESContextObject CreateVertexArray();
    void BindVertexArray(const GLESContextObject& vertexArray);
    bool IsVertexArray(const GLESContextObject& vertexArray);
    // vertexFormat: the engine's vertex component format 0-12.
    void SetVertexAttribute(int index, GLuint buffer, int vertexFormat, int components, GLsizei stride, uintptr_t offset);
    void DisableVertexAttribute(int index);
    void SetPatchVertices(int count);
    // 0 none, 1 front, 2 back.
    void SetCullMode(int mode);
    void SetWireframe(bool on);
    void SetClipDistances(uint32_t mask);
    // 0 flush, 1 finish.
    void Submit(int kind);
    // 0 vendor, 1 renderer, 2 version, 3 extensions.
    const char* GetString(int which);

    void BindTextureUnit(int unit, GLuint texture, GLenum target);
    void SetActiveTextureUnit(int unit);
    void BindTexture(GLuint texture, GLenum target);
    void DeleteTexture(GLuint& texture);
    void BindSampler(int unit, GLuint sampler);
    int GetActiveTextureUnit() const { return m_ActiveUnit; }
    GLuint GetUnitTexture(int unit) const { return unit >= 0 && unit < kGLESMaxTextureUnits ? m_UnitTextures[unit] : 0; }
    GLenum GetUnitTarget(int unit) const { return unit >= 0 && unit < kGLESMaxTextureUnits ? m_UnitTargets[unit] : GLenum(GL_TEXTURE_2D); }

    // ---- Textures. Each operation binds its texture on the active unit and
    // puts the unit's previous binding back, so draws are not disturbed.
    GLuint CreateTexture(GLenum target, int graphicsFormat, int mipCount, int width, int height, int depth);
    // Returns the level count (levels smaller than one block are dropped).
    int AllocateTexture(GLuint name, GLenum target, int graphicsFormat, int mipCount, int width, int height, int depth);
    // False, nothing uploaded, for a format without a GL row or data
    // shorter than the level (or slice) needs.
    bool UploadTexture(GLuint name, GLenum target, int faceOrSlice, int graphicsFormat, int level, int width, int height, int depth, size_t dataSize, const void* data);
    bool UploadSubTexture(GLuint name, GLenum target, int graphicsFormat, int level, int x, int y, int z, int width, int height, int depth, size_t dataSize, const void* data);
    // Nothing without copyTextureSupport.
    void CopyTexture(GLuint source, GLenum sourceTarget, int sourceLevel, int sourceX, int sourceY, int sourceSlice,
        GLuint destination, GLenum destinationTarget, int destinationLevel, int destinationX, int destinationY, int destinationSlice,
        int width, int height, int depth, int mipCount);
    void GenerateMipmaps(GLuint name, GLenum target);
    // Nothing without a texture-buffer entry.
    void SetTextureBuffer(GLuint name, int graphicsFormat, GLuint buffer);
    // Sampler state of the texture bound to target on the active unit.
    struct SamplerState
    {
        int32_t filter;            // 0 point, 1 bilinear, 2 trilinear
        int32_t wrapU, wrapV, wrapW;
        int32_t anisotropy;
        float mipBias;
        bool hasMips;
        int32_t compareMode;       // 0 shadow comparison, 1 off, else unchanged
    };
    void SetTextureParameters(GLenum target, const SamplerState& state, int colorSpace);
    // Channel swizzle values 0-5: red, green, blue, alpha, zero, one.
    void SetSwizzle(GLenum target, int r, int g, int b, int a);
    GLuint CreateSampler(int filter, int wrapU, int wrapV, int wrapW, int anisotropy);
    void DeleteSampler(GLuint& sampler);
    // The GL target a native texture of a dimension (2-7) uses. The
    // translation tables list no alternative targets on this system, so the
    // standard target of the dimension answers; 0 for other dimensions.
    GLenum ProbeTextureTarget(int dimension, GLuint name) const;

    void DrawArrays(uint32_t topology, GLint first, GLsizei count, GLsizei instances);
    // Indices are 16-bit.
    void DrawElements(uint32_t topology, uintptr_t byteOffset, GLsizei count, GLint baseVertex, GLsizei instances);
    void DrawCaptured(uint32_t topology, GLsizei count);
    void DrawArraysIndirect(uint32_t topology, GLuint buffer, uintptr_t offset);
    void DrawElementsIndirect(uint32_t topology, GLuint buffer, uintptr_t offset);
    void DispatchCompute(GLuint x, GLuint y, GLuint z);
    void DispatchComputeIndirect(GLuint buffer, GLintptr offset);
    void Clear(GLbitfield bits, const float color[4], float depth, GLint stencil, bool alphaOnly);

    GLESEntryPointTable gl;

private:
    struct VertexAttribute
    {
        GLuint buffer;
        uint16_t format;
        uint8_t components;
        GLsizei stride;
        uint64_t offset;
    };

    bool LevelHas(GLESEntryKind kind) const;
    void LoadFallbacks();
    // The bind-buffer workaround's remembered array buffer is no longer bound.
    void ForgetWorkaroundArrayBuffer();
    void SetCapability(int capability, bool on);
    GLuint ContextName(const GLESContextObject& object) const;
    void BindIndexedBuffer(GLenum target, GLuint* points, int count, int index, GLuint buffer);
    GLenum DrawMode(uint32_t topology) const;
    bool Instanced(GLsizei instances) const;

    int m_Level;
    int m_ContextVersion;      // major x 10 + minor of the current context
    GLESTranslation* m_Translation;
    GLESContextHandle m_CurrentContext;
    bool m_CacheEnabled;
    bool m_BindingsChanged;
    GLuint m_CurrentProgram;
    bool m_ProgramHasTessellation;
    GLESContextObject m_Framebuffers[2];
    GLuint m_Buffers[kGLESCachedBufferTargetCount];
    GLuint m_UniformPoints[kGLESMaxUniformBufferPoints];
    GLuint m_TransformFeedbackPoints[kGLESMaxTransformFeedbackPoints];
    GLuint m_ShaderStoragePoints[kGLESMaxShaderStoragePoints];
    GLuint m_AtomicCounterPoints[kGLESMaxAtomicCounterPoints];
    GLESContextObject m_VertexArray;
    GLESContextObject m_DefaultVertexArray;
    VertexAttribute m_Attributes[kGLESMaxVertexAttributes];
    uint32_t m_EnabledAttributes;
    int m_PatchVertices;
    int m_CullMode;
    uint32_t m_EnabledCaps;
    int m_Wireframe;
    uint32_t m_ClipDistances;
    int m_ActiveUnit;
    GLuint m_UnitTextures[kGLESMaxTextureUnits];
    GLenum m_UnitTargets[kGLESMaxTextureUnits];
    GLuint m_UnitSamplers[kGLESMaxTextureUnits];
    pthread_t m_OwnerThread;
};

// The driver of the active OpenGL ES device, or null.
GLESDriver* GetActiveGLESDriver();
void SetActiveGLESDriver(GLESDriver* driver);

// The shell's hooks into the active driver's cache: it binds framebuffers
// (target 0 draw, 1 read) and switches contexts itself. Nothing without an
// active driver.
void BindGLESFramebuffer(int target, GLuint framebuffer);
void SetGLESCurrentContextInCache(GLESContextHandle context);

// A GL function by name, or null.
void* GetGLProcAddress(const char* name);
// The calling thread's current context, kNoContextMarker without one.
GLESContextHandle GetCurrentEAGLContext();

// Text of a GL error code ("Unknown error" for any other value).
const char* GetGLErrorText(GLenum error);
