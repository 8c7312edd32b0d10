// The shader asset (class 48 "Shader"): its name, its parsed form (the
// shader compiler's description: properties, subshaders, passes, programs),
// the compiled programs of the running platform unpacked from the stored
// blob (programBlob), the shaders it depends on and whether their names
// resolve among those only (isBaked). The stored blob holds one LZ4 slice
// per shader compiler platform; only the running platform's slice is
// decompressed, and only while the runtime shader is built.
//
// programBlob layout (32-bit little-endian): entry count N, then N (offset,
// length) pairs, then the entries' bytes; a sub-program's blob index picks
// its entry.
//
// At awake the parsed form becomes the runtime form (RuntimeShader) and is
// freed with the blob. A shader the device cannot run shares the error
// shader's runtime form, the default runtime shader, and reports itself
// unsupported. Draw-time program failures are scheduled and repaired on the
// main thread by ProcessScheduledErrors.
//
// Threading: reading and AwakeFromLoadThreaded may run on the loading
// thread; everything else on the main thread, without locks.
//
//   Shader* shader = ...;                      // read, then woken
//   shader->AwakeFromLoad(kDefaultAwakeFromLoad);
//   if (!shader->IsSupported()) ...            // drawing uses the error shader's form
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"

struct SerializedShader;
class IDecompressor;
class RuntimeShader;
class ShaderPass;
class ShaderPropertySheet;

class Shader : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(Shader, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 48 };

    Shader(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Shader() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    // The parsed form's name once built; the stored object name plays no part.
    const char* GetName() const override { return m_ShaderName.c_str(); }
    void SetName(const char* name) override { m_ShaderName = name; }
    const core::string& GetShaderName() const { return m_ShaderName; }

    // Builds the runtime form when it is missing or marked for rebuilding.
    void EnsureRuntimeShader();
    bool NeedsRebuild() const { return m_NeedsRebuild; }
    bool IsSupported() const;
    int GetRenderQueue() const;
    int GetActiveSubShaderIndex() const;
    // Null and 0 when the subshader casts no shadows; its own caster pass, or
    // the shader-wide one.
    ShaderPass* GetShadowCasterPass(int subShader, int& passIndex) const;
    int GetSubShaderWithTagValue(int tag, int value) const;
    Shader* GetDependency(const char* name);
    ShaderPropertySheet* CreateDefaultPropertySheet(MemLabelIdentifier label) const;

    static void ScheduleReplaceWithDefault(const Shader* shader);
    static void ScheduleSubShaderRecheck(const Shader* shader);
    static void ProcessScheduledErrors();
    // Graphics shut-down: the error shader's form goes.
    static void ReleaseDefaultRuntimeShader();
    static RuntimeShader* GetDefaultRuntimeShader();

    // Null once the runtime shader has been built from it.
    SerializedShader* GetParsedForm() { return m_ParsedForm; }
    const dynamic_array<uint8_t>& GetProgramBlob() const { return m_ProgramBlob; }
    dynamic_array<uint8_t>& GetProgramBlob() { return m_ProgramBlob; }
    const dynamic_array<PPtr<Shader> >& GetDependencyShaders() const { return m_DependencyShaders; }
    dynamic_array<PPtr<Shader> >& GetDependencyShaders() { return m_DependencyShaders; }
    bool IsBaked() const { return m_IsBaked; }
    RuntimeShader* GetRuntimeShader() const { return m_RuntimeShader; }

    // The shader a fall-back, use pass or dependency names. A baked shader
    // looks among its own dependencies only; any other asks the name
    // registry and lists what it finds among its dependencies.
    static Shader* FindDependencyShader(const char* name, dynamic_array<PPtr<Shader> >& dependencies, bool baked);

private:
    friend Shader* GetErrorShader();

    void BuildRuntimeShader();
    void RefreshRuntimeData();
    void FindShaderWideShadowCaster();
    void DropToDefaultRuntimeShader();
    void DestroyOwnedRuntimeShader();

    SerializedShader* m_ParsedForm;
    dynamic_array<uint8_t> m_ProgramBlob;
    dynamic_array<PPtr<Shader> > m_DependencyShaders;
    RuntimeShader* m_RuntimeShader;
    ShaderPass* m_ShadowCasterPass;
    int m_ShadowCasterPassIndex;
    core::string m_ShaderName;
    bool m_IsBaked;
    bool m_NeedsRebuild;
    bool m_OwnsRuntimeShader;
};

// The built-in error and clear shaders, loaded on first request (a failed
// load is tried again on the next); every load of the error shader makes its
// form the default runtime shader.
Shader* GetErrorShader();
Shader* GetCachedErrorShader();
Shader* GetClearShader();

// The shader of the material last prepared by scripts' SetPass and what the
// preparation returned (-1: failed); immediate drawing refuses after a failure.
struct ShaderSetPassRecord
{
    int32_t shaderInstanceID = 0;
    int32_t result = -1;
};
ShaderSetPassRecord& GetShaderSetPassRecord();

// Filled by the materials room at start-up: moves every material off
// `shader` (null: gives materials without a shader the error shader).
typedef void (*ReplaceShaderInMaterialsCallback)(Shader* shader);
void SetReplaceShaderInMaterialsCallback(ReplaceShaderInMaterialsCallback callback);

// Shader compiler platform of a device renderer id (0-23; 20 outside).
int GetShaderCompilerPlatform(int renderer);
// The renderer of the device in use (4 when none), as the graphics device
// layer reports it; it installs the query when it starts.
typedef int (*ShaderRendererQuery)();
void SetShaderRendererQuery(ShaderRendererQuery query);
int GetShaderRenderer();
// Index of the running platform's slice among `platforms`; 0 with an error
// when it is missing, 0 without one when no device exists.
uint32_t GetPlatformBlobIndex(const dynamic_array<uint32_t>& platforms);
// Decompresses one slice into programBlob. A slice outside the blob, an
// empty one or a length no LZ4 block of that size can produce leaves
// programBlob as it was; a decode that fails or comes out short is reported
// and leaves it empty.
void UnpackPlatformBlob(const IDecompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob, dynamic_array<uint8_t>& programBlob,
    uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset);
