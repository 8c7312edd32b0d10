/*
 * Loads OpenGL ES or desktop GL functions through EGL into the driver's `gl` table. The context
 * level, plus the version read from the context, decides which core names load; vendor and KHR
 * extension names then fill the gaps. The same table answers extension queries, either by scanning
 * the space-separated GL_EXTENSIONS string or by walking the indexed names, and logs pending GL
 * errors. It routes debug messages and object labels to core/KHR or EXT entries by capability, and
 * creates, checks and deletes shaders and programs. A file-scope pointer names the active driver.
 * Init needs the context current, because it reads strings and probes capabilities through the
 * freshly loaded entries.
 */
#include "Runtime/GfxDevice/opengles/GLESDriver.h"

#include <cstdio>
#include <cstring>

#include <EGL/egl.h>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/opengles/GLESTranslation.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Set by Init; the destructor clears it only when it still points at the driver being destroyed.
GLESDriver* s_ActiveGLESDriver = nullptr;

// Logging stops once the count passes this, so one CheckErrors call logs at most this many plus
// one.
const int kMaxReportedGLErrors = 10;

// First name wins: the entry is written only while still null. A core entry loaded earlier is
// kept, and when several extensions offer the same function, the first one checked supplies it.
template<class T>
void FillEntry(T& entry, const char* name)
{
    if (entry == nullptr)
        entry = reinterpret_cast<T>(GetGLProcAddress(name));
}

// Overwrites even a loaded core entry, but a failed lookup leaves the existing entry as it was.
template<class T>
void ReplaceEntry(T& entry, const char* name)
{
    if (T found = reinterpret_cast<T>(GetGLProcAddress(name)))
        entry = found;
}

// Maps the GL_SHADER_TYPE value read back from a failed shader to the label printed in the compile
// log.
const char* ShaderStageName(GLint type)
{
    switch (type)
    {
        case GL_VERTEX_SHADER: return "vertex shader";
        case GL_TESS_CONTROL_SHADER: return "tessellation control shader";
        case GL_TESS_EVALUATION_SHADER: return "tessellation evaluation shader";
        case GL_GEOMETRY_SHADER: return "geometry evaluation shader";
        case GL_FRAGMENT_SHADER: return "fragment evaluation shader";
        case GL_COMPUTE_SHADER: return "compute evaluation shader";
        default: return "unknown shader";
    }
}

// The table order must match GLESShaderStage (vertex 0 through compute 5). For example, stage 4
// gives GL_FRAGMENT_SHADER, while stage 7 or -1 falls back to GL_VERTEX_SHADER.
GLenum ShaderStageType(int stage)
{
    static const GLenum kTypes[] = { GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER };
    return stage >= 0 && stage <= kGLESShaderStageCompute ? kTypes[stage] : GL_VERTEX_SHADER;
}

// Both 0 and kGLESInvalidName mean no object, so the delete helpers skip either one and may be
// called repeatedly on the same handle.
bool IsValidName(GLuint name)
{
    return name != 0 && name != kGLESInvalidName;
}
}

// Indexed by level minus one. For example, level 4 (ES 3.1 with the extension pack) gets the same
// {3, 1} record as level 3, and level 0 or 13 gets level 1's {2, 0} record.
const GLESVersionRecord& GetGLESVersionRecord(int level)
{
    static const GLESVersionRecord kRecords[12] = {
        { 2, 0, 0xE3 }, { 3, 0, 0xFF7 }, { 3, 1, 0xCFF7 }, { 3, 1, 0xCFF7 },
        { 3, 2, 0x201FFF }, { 3, 3, 0x201FFF }, { 4, 0, 0x201FFF }, { 4, 1, 0x233FFF },
        { 4, 2, 0x233FFF }, { 4, 3, 0x23FFFF }, { 4, 4, 0x23FFFF }, { 4, 5, 0x23FFFF },
    };
    // Any out-of-range level falls back to the first record.
    if (level < 1 || level > 12)
        return kRecords[0];
    return kRecords[level - 1];
}

// Levels 5 to 12 are desktop GL; LevelHas and LoadFallbacks treat them as having every core entry.
bool IsDesktopGLESLevel(int level)
{
    return level >= kGLESContextLevelGL32 && level <= kGLESContextLevelGL45;
}

void* GetGLProcAddress(const char* name)
{
    // EGL returns a generic function pointer; callers cast this back to the typed PFN for the
    // entry.
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

GLESContextHandle GetCurrentEAGLContext()
{
    GlesContext* context = GetCurrentGlesContext();
    // The GlesContext address serves as the handle, so each live context gets a distinct value.
    // Without a current context the marker is returned, and SetCurrentContext ignores it.
    return context != nullptr ? GLESContextHandle(reinterpret_cast<uintptr_t>(context)) : kNoContextMarker;
}

GLESDriver* GetActiveGLESDriver()
{
    return s_ActiveGLESDriver;
}

void SetActiveGLESDriver(GLESDriver* driver)
{
    s_ActiveGLESDriver = driver;
}

const char* GetGLErrorText(GLenum error)
{
    switch (error)
    {
        case 0x0500: return "GL_INVALID_ENUM: enum argument out of range";
        case 0x0501: return "GL_INVALID_VALUE: Numeric argument out of range";
        case 0x0502: return "GL_INVALID_OPERATION: Operation illegal in current state";
        case 0x0503: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
        case 0x0504: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
        case 0x0505: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
        case 0x0506: return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
        default: return "Unknown error";
    }
}

// The table is zeroed below, so every entry reads null until LoadEntryPoints runs. The cache
// starts disabled.
GLESDriver::GLESDriver()
    : m_Level(0), m_ContextVersion(0), m_Translation(MIRUX_NEW(GLESTranslation, kMemGfxDevice)()), m_CurrentContext(kNoContextMarker), m_CacheEnabled(false), m_BindingsChanged(false)
    , m_CurrentProgram(0), m_ProgramHasTessellation(false), m_VertexArray(kGLESNoContextObject), m_DefaultVertexArray{ 0, kNoContextMarker }
    , m_EnabledAttributes(0), m_PatchVertices(-1), m_CullMode(-1), m_EnabledCaps(0), m_Wireframe(0), m_ClipDistances(0), m_ActiveUnit(-1)
    , m_OwnerThread(pthread_self())
{
    std::memset(&gl, 0, sizeof(gl));
    // Both framebuffer slots start as no object of no context.
    m_Framebuffers[0] = m_Framebuffers[1] = kGLESNoContextObject;
    std::memset(m_Buffers, 0, sizeof(m_Buffers));
    std::memset(m_UniformPoints, 0, sizeof(m_UniformPoints));
    std::memset(m_TransformFeedbackPoints, 0, sizeof(m_TransformFeedbackPoints));
    std::memset(m_ShaderStoragePoints, 0, sizeof(m_ShaderStoragePoints));
    std::memset(m_AtomicCounterPoints, 0, sizeof(m_AtomicCounterPoints));
    std::memset(m_Attributes, 0, sizeof(m_Attributes));
    std::memset(m_UnitTextures, 0, sizeof(m_UnitTextures));
    // Each unit's target starts as GL_TEXTURE_2D, the same value GetUnitTarget returns for an
    // out-of-range unit; samplers start as the invalid name.
    for (int unit = 0; unit < kGLESMaxTextureUnits; ++unit)
    {
        m_UnitTargets[unit] = GL_TEXTURE_2D;
        m_UnitSamplers[unit] = kGLESInvalidName;
    }
}

GLESDriver::~GLESDriver()
{
    // Only the registered driver clears the global, so destroying some other driver leaves the
    // active one registered.
    if (s_ActiveGLESDriver == this)
        s_ActiveGLESDriver = nullptr;
    // The translation object is owned, allocated in the constructor under the same memory label.
    MIRUX_DELETE(m_Translation, kMemGfxDevice);
}

namespace
{
// Drivers that lose the array binding when an element array is bound get it
// back after every element-array bind.
PFNGLBINDBUFFERPROC s_RealBindBuffer = nullptr;
// A single file-scope value shared by every driver, because the wrapper is a plain function and
// can't reach an instance.
GLuint s_RememberedArrayBuffer = 0;

// Forwards the bind, then restores the array binding after an element-array bind. Example: binding
// array 7 and then element 3 issues ARRAY 7, ELEMENT 3, ARRAY 7.
void GL_APIENTRY BindBufferWorkaround(GLenum target, GLuint buffer)
{
    s_RealBindBuffer(target, buffer);
    if (target == GL_ARRAY_BUFFER)
        s_RememberedArrayBuffer = buffer;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        s_RealBindBuffer(GL_ARRAY_BUFFER, s_RememberedArrayBuffer);
}
}

void GLESDriver::ForgetWorkaroundArrayBuffer()
{
    // Acts only while the wrapper is installed. Resetting to 0 makes the next element-array bind
    // restore 0 rather than a buffer that is no longer bound.
    if (gl.glBindBuffer == &BindBufferWorkaround)
        s_RememberedArrayBuffer = 0;
}

void GLESDriver::Init(int level)
{
    // The current context is recorded before anything else, so the cache's context starts as the
    // one the entries are loaded from.
    SetCurrentContext(GetCurrentEAGLContext());
    SetActiveGLESDriver(this);
    GraphicsCaps& caps = GetGraphicsCaps();
    // The requested level goes into the caps before loading and probing read them.
    caps.gles.glLevel = level;
    LoadEntryPoints(level);
    FillGraphicsCapsGLES(*this, caps, level);
    m_Level = level;
    // The translation tables are built from the probed capabilities, so this must follow
    // FillGraphicsCapsGLES.
    m_Translation->Build(caps, level);
    // Unit targets are reset, since a previous Init may have left other targets cached.
    for (int unit = 0; unit < kGLESMaxTextureUnits; ++unit)
        m_UnitTargets[unit] = GL_TEXTURE_2D;
    // The identity test keeps the wrapper from being installed twice. Otherwise s_RealBindBuffer
    // would point at the wrapper itself and every bind would recurse. LoadEntryPoints clears the
    // table, so after a reload the real entry gets wrapped again.
    if (caps.gles.indexBindingLosesArrayBinding && gl.glBindBuffer != &BindBufferWorkaround)
    {
        s_RealBindBuffer = gl.glBindBuffer;
        gl.glBindBuffer = &BindBufferWorkaround;
        s_RememberedArrayBuffer = 0;
    }
    // The legacy per-format flags come last, after the capabilities and the translation tables are
    // in place.
    for (int format = 0; format < kTextureFormatCount; ++format)
        caps.supportsTextureFormat[format] = IsTextureFormatSupported(GraphicsFormatForLegacyTextureFormat(format));
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        caps.supportsRenderTextureFormat[format] = IsRenderTextureFormatSupported(GraphicsFormatForLegacyRenderTextureFormat(format));
}

bool GLESDriver::LevelHas(GLESEntryKind kind) const
{
    // Desktop levels report every kind, including the extension-pack and desktop kinds.
    if (IsDesktopGLESLevel(m_Level))
        return true;
    switch (kind)
    {
        case kGLESEntryES20: return true;
        case kGLESEntryES30: return m_Level >= kGLESContextLevelES30;
        case kGLESEntryES31: return m_Level >= kGLESContextLevelES31;
        // The extension pack's functions are core names only in an ES 3.2 context.
        case kGLESEntryES32: return m_Level == kGLESContextLevelES31AEP && m_ContextVersion >= 32;
        case kGLESEntryDesktop: return false;
    }
    // Reached only for a value outside the enum.
    return false;
}

void GLESDriver::LoadEntryPoints(int level)
{
    m_Level = level;
    // Clearing the table stops entries loaded for an earlier level or context from lingering.
    std::memset(&gl, 0, sizeof(gl));
    // The version decides the extension pack's names, so read it first.
    gl.glGetString = reinterpret_cast<PFNGLGETSTRINGPROC>(GetGLProcAddress("glGetString"));
    // Stays 0 when the string can't be read or parsed, which makes LevelHas(kGLESEntryES32) false.
    m_ContextVersion = 0;
    if (gl.glGetString != nullptr)
    {
        const char* version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
        int major = 0, minor = 0;
        // ES strings match the first pattern ("OpenGL ES 3.2 ..." gives 32). Desktop strings fail
        // it, match the second ("4.5.0 ..." gives 45), and are stored as major × 10 + minor.
        if (version != nullptr && (std::sscanf(version, "OpenGL ES %d.%d", &major, &minor) == 2 || std::sscanf(version, "%d.%d", &major, &minor) == 2))
            m_ContextVersion = major * 10 + minor;
    }

// Expanded once per core entry: an entry loads only when LevelHas accepts its kind, so entries the
// level lacks stay null. Extra entries are left for LoadFallbacks.
#define GLES_LOAD_CORE_ENTRY(name, type, kind) \
    if (LevelHas(kind)) \
        gl.name = reinterpret_cast<type>(GetGLProcAddress(#name));
#define GLES_SKIP_EXTRA_ENTRY(name, type)
    GLES_ENTRY_POINTS(GLES_LOAD_CORE_ENTRY, GLES_SKIP_EXTRA_ENTRY)
#undef GLES_LOAD_CORE_ENTRY
#undef GLES_SKIP_EXTRA_ENTRY

    LoadFallbacks();
}

void GLESDriver::LoadFallbacks()
{
    // Order matters throughout: FillEntry keeps whatever an earlier step loaded, so core names and
    // earlier extensions win over later aliases.
    const bool es = !IsDesktopGLESLevel(m_Level);

    if (HasExtension("GL_ARB_draw_buffers_blend"))
    {
        FillEntry(gl.glBlendFuncSeparatei, "glBlendFuncSeparateiARB");
        FillEntry(gl.glBlendEquationi, "glBlendEquationiARB");
        FillEntry(gl.glBlendEquationSeparatei, "glBlendEquationSeparateiARB");
    }
    // Multisampled renderbuffers and render-to-texture, by vendor extension.
    if (HasExtension("GL_EXT_multisampled_render_to_texture"))
    {
        // The EXT renderbuffer function overrides even a loaded core entry, so it pairs with the
        // EXT render-to-texture function filled next.
        ReplaceEntry(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT");
        FillEntry(gl.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT");
    }
    // The IMG, APPLE and NV variants only fill what is still empty after the EXT check.
    if (HasExtension("GL_IMG_multisampled_render_to_texture"))
    {
        FillEntry(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
        FillEntry(gl.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG");
    }
    if (HasExtension("GL_APPLE_framebuffer_multisample"))
    {
        FillEntry(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
        FillEntry(gl.glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    }
    if (HasExtension("GL_NV_framebuffer_multisample"))
        FillEntry(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");

    if (es)
    {
        // On ES, the core debug names exist only with a 3.2 context; otherwise the KHR aliases
        // below fill them.
        if (LevelHas(kGLESEntryES32))
        {
            FillEntry(gl.glDebugMessageControl, "glDebugMessageControl");
            FillEntry(gl.glDebugMessageCallback, "glDebugMessageCallback");
            FillEntry(gl.glDebugMessageInsert, "glDebugMessageInsert");
            FillEntry(gl.glObjectLabel, "glObjectLabel");
            FillEntry(gl.glGetObjectLabel, "glGetObjectLabel");
            FillEntry(gl.glPushDebugGroup, "glPushDebugGroup");
            FillEntry(gl.glPopDebugGroup, "glPopDebugGroup");
        }
        if (HasExtension("GL_KHR_debug"))
        {
            FillEntry(gl.glDebugMessageControl, "glDebugMessageControlKHR");
            FillEntry(gl.glDebugMessageCallback, "glDebugMessageCallbackKHR");
            FillEntry(gl.glDebugMessageInsert, "glDebugMessageInsertKHR");
            FillEntry(gl.glObjectLabel, "glObjectLabelKHR");
            FillEntry(gl.glGetObjectLabel, "glGetObjectLabelKHR");
            FillEntry(gl.glPushDebugGroup, "glPushDebugGroupKHR");
            FillEntry(gl.glPopDebugGroup, "glPopDebugGroupKHR");
        }
    }
    else
    {
        // Desktop levels take the core debug names, with no KHR fallback.
        FillEntry(gl.glDebugMessageControl, "glDebugMessageControl");
        FillEntry(gl.glDebugMessageCallback, "glDebugMessageCallback");
        FillEntry(gl.glDebugMessageInsert, "glDebugMessageInsert");
        FillEntry(gl.glObjectLabel, "glObjectLabel");
        FillEntry(gl.glGetObjectLabel, "glGetObjectLabel");
        FillEntry(gl.glPushDebugGroup, "glPushDebugGroup");
        FillEntry(gl.glPopDebugGroup, "glPopDebugGroup");
    }
    if (HasExtension("GL_EXT_debug_marker"))
    {
        FillEntry(gl.glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
        FillEntry(gl.glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
    }
    if (HasExtension("GL_EXT_debug_label"))
    {
        FillEntry(gl.glLabelObjectEXT, "glLabelObjectEXT");
        FillEntry(gl.glGetObjectLabelEXT, "glGetObjectLabelEXT");
    }
    // Either extension supplies the EXT query object functions; the 64-bit result query then comes
    // from the timer extensions, EXT before NV.
    if (HasExtension("GL_EXT_occlusion_query_boolean") || HasExtension("GL_EXT_disjoint_timer_query"))
    {
        FillEntry(gl.glGenQueries, "glGenQueriesEXT");
        FillEntry(gl.glDeleteQueries, "glDeleteQueriesEXT");
        FillEntry(gl.glBeginQuery, "glBeginQueryEXT");
        FillEntry(gl.glEndQuery, "glEndQueryEXT");
    }
    if (HasExtension("GL_EXT_disjoint_timer_query"))
        FillEntry(gl.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    if (HasExtension("GL_NV_timer_query"))
        FillEntry(gl.glGetQueryObjectui64v, "glGetQueryObjectui64vNV");

    if (LevelHas(kGLESEntryES32))
        FillEntry(gl.glTexBuffer, "glTexBuffer");
    // ES 3.1 levels use the EXT texture-buffer name when listed; levels 10 to 12 (GL 4.3 to 4.5 in
    // the version records) load the core name.
    if ((m_Level == kGLESContextLevelES31 || m_Level == kGLESContextLevelES31AEP) && HasExtension("GL_EXT_texture_buffer"))
        FillEntry(gl.glTexBuffer, "glTexBufferEXT");
    if (m_Level >= 10 && m_Level <= 12)
        FillEntry(gl.glTexBuffer, "glTexBuffer");

    // The core name is used on levels 10 to 12 or with the ARB extension; otherwise OES is
    // preferred over EXT.
    if ((m_Level >= 10 && m_Level <= 12) || HasExtension("GL_ARB_texture_view"))
        FillEntry(gl.glTextureView, "glTextureView");
    else if (HasExtension("GL_OES_texture_view"))
        FillEntry(gl.glTextureView, "glTextureViewOES");
    else if (HasExtension("GL_EXT_texture_view"))
        FillEntry(gl.glTextureView, "glTextureViewEXT");

    if (HasExtension("GL_OES_texture_3D"))
    {
        FillEntry(gl.glTexImage3D, "glTexImage3DOES");
        FillEntry(gl.glTexSubImage3D, "glTexSubImage3DOES");
        FillEntry(gl.glFramebufferTexture3D, "glFramebufferTexture3DOES");
    }
    if (HasExtension("GL_OES_vertex_array_object"))
    {
        FillEntry(gl.glBindVertexArray, "glBindVertexArrayOES");
        FillEntry(gl.glDeleteVertexArrays, "glDeleteVertexArraysOES");
        FillEntry(gl.glGenVertexArrays, "glGenVertexArraysOES");
        FillEntry(gl.glIsVertexArray, "glIsVertexArrayOES");
    }
    if (HasExtension("GL_EXT_draw_buffers"))
        FillEntry(gl.glDrawBuffers, "glDrawBuffersEXT");
    else if (HasExtension("GL_NV_draw_buffers"))
        FillEntry(gl.glDrawBuffers, "glDrawBuffersNV");
    if (HasExtension("GL_NV_read_buffer"))
        FillEntry(gl.glReadBuffer, "glReadBufferNV");
    if (HasExtension("GL_NV_framebuffer_blit"))
        FillEntry(gl.glBlitFramebuffer, "glBlitFramebufferNV");
    // The discard function fills the invalidate slot, so callers use a single entry for either.
    if (HasExtension("GL_EXT_discard_framebuffer"))
        FillEntry(gl.glInvalidateFramebuffer, "glDiscardFramebufferEXT");
    if (HasExtension("GL_EXT_map_buffer_range"))
    {
        FillEntry(gl.glMapBufferRange, "glMapBufferRangeEXT");
        FillEntry(gl.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
    }
    if (HasExtension("GL_OES_mapbuffer"))
    {
        FillEntry(gl.glMapBuffer, "glMapBufferOES");
        FillEntry(gl.glUnmapBuffer, "glUnmapBufferOES");
    }
    if (HasExtension("GL_OES_get_program_binary"))
    {
        FillEntry(gl.glGetProgramBinary, "glGetProgramBinaryOES");
        FillEntry(gl.glProgramBinary, "glProgramBinaryOES");
    }
    if (HasExtension("GL_OES_copy_image"))
        FillEntry(gl.glCopyImageSubData, "glCopyImageSubDataOES");
    else if (HasExtension("GL_EXT_copy_image"))
        FillEntry(gl.glCopyImageSubData, "glCopyImageSubDataEXT");
    if (HasExtension("GL_OES_tessellation_shader"))
        FillEntry(gl.glPatchParameteri, "glPatchParameteriOES");
    else if (HasExtension("GL_EXT_tessellation_shader"))
        FillEntry(gl.glPatchParameteri, "glPatchParameteriEXT");
    if (HasExtension("GL_OES_draw_elements_base_vertex"))
    {
        FillEntry(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        FillEntry(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (HasExtension("GL_EXT_draw_elements_base_vertex"))
    {
        FillEntry(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        FillEntry(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }
    if (HasExtension("GL_ARB_sparse_texture"))
        FillEntry(gl.glTexPageCommitment, "glTexPageCommitmentARB");
    else if (HasExtension("GL_EXT_sparse_texture"))
        FillEntry(gl.glTexPageCommitment, "glTexPageCommitmentEXT");
    if (HasExtension("GL_EXT_texture_storage"))
    {
        FillEntry(gl.glTexStorage2D, "glTexStorage2DEXT");
        FillEntry(gl.glTexStorage3D, "glTexStorage3DEXT");
    }
    // A core blend barrier (ES 3.2 context or desktop) comes first, then the KHR alias, then the
    // NV one.
    if (LevelHas(kGLESEntryES32))
        FillEntry(gl.glBlendBarrier, "glBlendBarrier");
    if (HasExtension("GL_KHR_blend_equation_advanced"))
        FillEntry(gl.glBlendBarrier, "glBlendBarrierKHR");
    else if (HasExtension("GL_NV_blend_equation_advanced"))
        FillEntry(gl.glBlendBarrier, "glBlendBarrierNV");
    // Multiview is tried only on ES levels 2 to 4, and its multisampled form only under the same
    // test.
    if (m_Level >= kGLESContextLevelES30 && m_Level <= kGLESContextLevelES31AEP && HasExtension("GL_OVR_multiview"))
    {
        FillEntry(gl.glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR");
        if (HasExtension("GL_OVR_multiview_multisampled_render_to_texture"))
            FillEntry(gl.glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR");
    }
    if (HasExtension("GL_ARB_direct_state_access"))
        FillEntry(gl.glGetTextureParameteriv, "glGetTextureParameteriv");
}

bool GLESDriver::HasExtension(const char* name) const
{
    // The switch is checked on every call, so it overrides any extension the context lists.
    if (HasCommandLineArgument("no-extensions"))
        return false;
    // The legacy string is used at level 1, or whenever the indexed query is missing.
    if (m_Level == kGLESContextLevelES20 || gl.glGetStringi == nullptr)
    {
        if (gl.glGetString == nullptr)
            return false;
        const char* list = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
        if (list == nullptr)
            return false;
        const size_t length = std::strlen(name);
        // An empty name answers false, since a search for it would match at every position.
        if (length == 0)
            return false;
        // Only a whole word counts. Example: searching "GL_EXT_debug_label" in
        // "GL_EXT_debug_label_x GL_EXT_debug_label" rejects the first hit (next char '_') and
        // accepts the second. Resuming at at + 1 finds later hits.
        for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name))
        {
            const bool startsWord = at == list || at[-1] == ' ';
            const bool endsWord = at[length] == ' ' || at[length] == '\0';
            if (startsWord && endsWord)
                return true;
        }
        return false;
    }
    // Without the count query the indexed path can't enumerate, so it answers false.
    if (gl.glGetIntegerv == nullptr)
        return false;
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, GLuint(i)));
        // Indexed names are compared exactly; no word-boundary check is needed.
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

core::string GLESDriver::GetExtensionsString() const
{
    core::string result;
    // Same path choice as HasExtension; the legacy string is returned unchanged.
    if (m_Level == kGLESContextLevelES20 || gl.glGetStringi == nullptr)
    {
        if (gl.glGetString != nullptr)
            if (const char* list = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS)))
                result = list;
        return result;
    }
    GLint count = 0;
    if (gl.glGetIntegerv != nullptr)
        gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        if (const char* extension = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, GLuint(i))))
        {
            // Each name gets a leading space, so two extensions A and B give " A B".
            result += " ";
            result += extension;
        }
    }
    return result;
}

bool GLESDriver::SetCurrentContext(GLESContextHandle context)
{
    // The marker is refused, so a call made without a current context keeps the previously
    // recorded one.
    if (context == kNoContextMarker)
        return false;
    m_CurrentContext = context;
    return true;
}

bool GLESDriver::CheckErrors(const char* contextText, const char* file, int line)
{
    // Without glGetError nothing can be checked, so the answer is true.
    if (gl.glGetError == nullptr)
        return true;
    bool none = true;
    int logged = 0;
    // Each glGetError call returns and clears one flag, so the loop drains them. Example: with 15
    // pending, logged reaches 11 (11 > 10), the notice prints, and the remaining 4 stay for the
    // next call.
    for (GLenum error = gl.glGetError(); error != GL_NO_ERROR; error = gl.glGetError())
    {
        none = false;
        const char* text = GetGLErrorText(error);
        const core::string message = contextText != nullptr ? FormatString("%s: %s", contextText, text) : core::string(text);
        // Each error goes to the log as an assert-level entry, with an empty file name when none
        // is given.
        LogEntry(message.c_str(), 0, file != nullptr ? file : "", line, kLogModeAssert);
        if (++logged > kMaxReportedGLErrors)
        {
            ConsolePrint("GLES: error count exceeds %i, stop reporting errors\n", kMaxReportedGLErrors);
            break;
        }
    }
    return none;
}

void GLESDriver::InsertDebugMessage(const char* text)
{
    // Both the capability and the entry are required; otherwise the call does nothing.
    if (!GetGraphicsCaps().gles.hasDebugOutput || gl.glDebugMessageInsert == nullptr)
        return;
    // Length -1 tells GL the text is null-terminated.
    gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1, text);
}

GLenum GLESDriver::GetLabelIdentifier(GLESObjectKind kind) const
{
    static const GLenum kKHR[5] = { GL_BUFFER_KHR, GL_SHADER_KHR, GL_PROGRAM_KHR, GL_VERTEX_ARRAY_KHR, GL_QUERY_KHR };
    static const GLenum kEXT[5] = { GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT };
    static const GLenum kShared[5] = { GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER };
    // An out-of-range kind gives 0.
    if (kind < 0 || kind >= kGLESObjectKindCount)
        return 0;
    // The first five kinds have different enums under KHR and EXT, so the capability picks the
    // table. The rest share one table; e.g. kGLESObjectTexture (7) gives kShared[2], GL_TEXTURE.
    // Both rely on the GLESObjectKind order.
    if (kind < kGLESObjectTransformFeedback)
        return GetGraphicsCaps().gles.hasDebugOutput ? kKHR[kind] : kEXT[kind];
    return kShared[kind - kGLESObjectTransformFeedback];
}

void GLESDriver::SetObjectLabel(GLESObjectKind kind, GLuint name, const char* text)
{
    const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    if (!caps.hasDebugLabel)
        return;
    const GLenum identifier = GetLabelIdentifier(kind);
    // The hasDebugOutput capability picks the core/KHR entry, else the EXT entry; a missing entry
    // makes the call do nothing.
    if (caps.hasDebugOutput)
    {
        if (gl.glObjectLabel != nullptr)
            gl.glObjectLabel(identifier, name, -1, text);
    }
    else if (gl.glLabelObjectEXT != nullptr)
        gl.glLabelObjectEXT(identifier, name, 0, text);
}

void GLESDriver::GetObjectLabel(GLESObjectKind kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* buffer)
{
    const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    // On any early return, length and buffer are left untouched, so callers must give them defined
    // contents first.
    if (!caps.hasDebugLabel)
        return;
    const GLenum identifier = GetLabelIdentifier(kind);
    if (caps.hasDebugOutput)
    {
        if (gl.glGetObjectLabel != nullptr)
            gl.glGetObjectLabel(identifier, name, bufferSize, length, buffer);
    }
    else if (gl.glGetObjectLabelEXT != nullptr)
        gl.glGetObjectLabelEXT(identifier, name, bufferSize, length, buffer);
}

GLuint GLESDriver::CreateShader(int stage, const char* source)
{
    // Nothing is checked here; the name may be 0 on failure, and the caller must pass the shader
    // to CheckShader.
    const GLuint shader = gl.glCreateShader(ShaderStageType(stage));
    // One null-terminated source string: a null length array means GL reads up to the terminator.
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

bool GLESDriver::CheckShader(GLuint& shader)
{
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // GL reports success as 1 (GL_TRUE).
    if (status == 1)
        return true;

    GLint logLength = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength != 0)
    {
        dynamic_array<char> log(kMemTempAlloc);
        // One extra zeroed byte keeps the text terminated even if the driver writes fewer
        // characters than it reported.
        log.resize_initialized(size_t(logLength) + 1, '\0');
        gl.glGetShaderInfoLog(shader, logLength, nullptr, log.data());
        GLint sourceLength = 0;
        gl.glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        // The source and stage print only when the driver returns the source; the info log prints
        // either way.
        if (sourceLength > 0)
        {
            dynamic_array<char> source(kMemTempAlloc);
            source.resize_initialized(size_t(sourceLength) + 1, '\0');
            gl.glGetShaderSource(shader, sourceLength, nullptr, source.data());
            GLint type = 0;
            gl.glGetShaderiv(shader, GL_SHADER_TYPE, &type);
            ConsolePrint("-------- Shader compilation failed\n");
            ConsolePrintLongText(source.data());
            ConsolePrint("-------- failed compiling:\n");
            ConsolePrint("%s\n", ShaderStageName(type));
        }
        ConsolePrint("%s\n", log.data());
    }
    else
        ErrorString("GLSL compilation failed, no infolog provided");

    // On failure the shader is always deleted and the handle set to the invalid name, so a later
    // DeleteShader does nothing.
    gl.glDeleteShader(shader);
    shader = kGLESInvalidName;
    return false;
}

void GLESDriver::DeleteShader(GLuint& shader)
{
    if (!IsValidName(shader))
        return;
    // After deleting, the handle is set to the invalid name so a second call does nothing.
    gl.glDeleteShader(shader);
    shader = kGLESInvalidName;
}

GLuint GLESDriver::CreateProgram(GLuint shader1, GLuint shader2, GLuint shader3, GLuint shader4, GLuint shader5)
{
    const GLuint program = gl.glCreateProgram();
    // The retrievable hint is set before any link, since GL applies it when the program links.
    if (GetGraphicsCaps().gles.programBinaryRetrievable && gl.glProgramParameteri != nullptr)
        gl.glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1);
    const GLuint shaders[5] = { shader1, shader2, shader3, shader4, shader5 };
    for (GLuint shader : shaders)
    {
        // Zero arguments are skipped, so CreateProgram(vs, fs) attaches two shaders. The program
        // is not linked: callers call LinkProgram, then CheckProgram.
        if (shader != 0)
            gl.glAttachShader(program, shader);
    }
    return program;
}

GLuint GLESDriver::CreateComputeProgram(GLuint shader)
{
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, shader);
    // Unlike CreateProgram, this links at once, so CheckProgram can follow directly.
    gl.glLinkProgram(program);
    return program;
}

void GLESDriver::LinkProgram(GLuint program)
{
    gl.glLinkProgram(program);
}

bool GLESDriver::CheckProgram(GLuint& program)
{
    GLint status = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;

    GLint logLength = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength != 0)
    {
        dynamic_array<char> log(kMemTempAlloc);
        log.resize_initialized(size_t(logLength) + 1, '\0');
        gl.glGetProgramInfoLog(program, logLength, nullptr, log.data());
        // The link log goes to the error log rather than the console.
        ErrorString(FormatString("-------- GLSL link error: %s\n\n", log.data()).c_str());
    }
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    // DeleteProgram also clears the cached current program when it matches.
    DeleteProgram(program);
    // DeleteProgram leaves a handle of 0 untouched, so this line makes the handle read invalid in
    // every failure case.
    program = kGLESInvalidName;
    return false;
}

void GLESDriver::DeleteProgram(GLuint& program)
{
    if (!IsValidName(program))
        return;
    // Unbinding first keeps the cache from naming a deleted program, and keeps GL and the cache
    // agreeing that no program is in use.
    if (m_CurrentProgram == program)
    {
        m_CurrentProgram = 0;
        gl.glUseProgram(0);
    }
    gl.glDeleteProgram(program);
    program = kGLESInvalidName;
}
