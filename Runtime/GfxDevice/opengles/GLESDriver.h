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

struct GLESEntryPointTable
{
#define GLES_DECLARE_CORE_ENTRY(name, type, kind) type name;
#define GLES_DECLARE_EXTRA_ENTRY(name, type) type name;
    GLES_ENTRY_POINTS(GLES_DECLARE_CORE_ENTRY, GLES_DECLARE_EXTRA_ENTRY)
#undef GLES_DECLARE_CORE_ENTRY
#undef GLES_DECLARE_EXTRA_ENTRY
};

class GLESDriver
{
public:
    GLESDriver();
    ~GLESDriver();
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

    // The program the driver made current last (the state cache's entry).
    void UseProgram(GLuint program);
    GLuint GetCurrentProgram() const { return m_CurrentProgram; }

    GLESEntryPointTable gl;

private:
    bool LevelHas(GLESEntryKind kind) const;
    void LoadFallbacks();

    int m_Level;
    int m_ContextVersion;      // major x 10 + minor of the current context
    GLESContextHandle m_CurrentContext;
    GLuint m_CurrentProgram;
};

// The driver of the active OpenGL ES device, or null.
GLESDriver* GetActiveGLESDriver();
void SetActiveGLESDriver(GLESDriver* driver);

// A GL function by name, or null.
void* GetGLProcAddress(const char* name);
// The calling thread's current context, kNoContextMarker without one.
GLESContextHandle GetCurrentEAGLContext();

// Text of a GL error code ("Unknown error" for any other value).
const char* GetGLErrorText(GLenum error);
