// One pass of a subshader as rendering uses it: its render-state values
// (each a constant or bound to a property), the six program stages, the
// device state objects made from the values per state key, the keyword sets
// found unsupported, its tags, light mode and requirements. A pass is
// reference counted: use passes and fall-back copies share it between
// subshaders of several shaders.
//
// Threading: built, given state entries and stripped on the main thread.
// The unsupported list has its own lock, since render jobs may read it.
//
//   ShaderPass* pass = ShaderPass::CreateNormalPass(serializedPass, shader);
//   pass->AddRenderStateEntry(materialKey, &materialSheet, &GetSharedPassContext().properties);
//   pass->Release();
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderKeywordMask.h"
#include "Runtime/Shaders/ShaderTagMap.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

class GpuProgram;
class GpuProgramParameters;
class Shader;
class ShaderProgram;
class ShaderPropertySheet;
class ShaderPropertySheetMap;
class SubProgram;
struct ShaderPassContext;
struct SerializedPass;
struct SerializedShaderFloatValue;

typedef std::map<ShaderTag, ShaderTag> ShaderTagList;

// A render-state value: a constant, or bound to a property by id (-1: the
// constant is used). As 64 bits: the id in the high half, the constant's bits
// in the low half when fixed, 0 there when bound. A bound value reads the
// material sheet first, then the global one, then falls back to 0.
struct ShaderStateValue
{
    ShaderStateValue() {}
    explicit ShaderStateValue(float constant) : value(constant) {}
    static ShaderStateValue FromSerialized(const SerializedShaderFloatValue& source);

    bool IsFixed() const { return id == -1; }
    float Resolve(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
    uint64_t Bits() const;

    float value = 0.0f;
    int32_t id = -1;
};

enum
{
    kShaderBlendSrc = 0, kShaderBlendDst, kShaderBlendSrcAlpha, kShaderBlendDstAlpha, kShaderBlendOp, kShaderBlendOpAlpha,
    kShaderBlendColorMask, kShaderBlendValueCount
};
enum { kShaderStencilComp = 0, kShaderStencilPass, kShaderStencilFail, kShaderStencilZFail };
enum { kShaderPassStageCount = 6, kShaderPassTargetCount = 8 };

struct ShaderRenderStateEntry
{
    uint32_t key;
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceRasterState* raster;
    const DeviceStencilState* stencil;
};

// What a threaded device takes for one draw: per stage the program, its
// table and the parameter values gathered from the two sheets.
struct PreparedShaderArguments
{
    PreparedShaderArguments();
    GpuProgram* programs[kShaderPassStageCount];
    const GpuProgramParameters* parameters[kShaderPassStageCount];
    const uint8_t* buffers[kShaderPassStageCount];
    dynamic_array<uint8_t> values[kShaderPassStageCount];
};
void PrepareSetShadersArguments(SubProgram* const variants[kShaderPassStageCount], const ShaderPropertySheet* material,
    const ShaderPropertySheet* global, PreparedShaderArguments& out);

class ShaderPass
{
public:
    enum Kind { kKindNormal = 0, kKindGrab = 2 };
    enum { kRequireSoftVegetation = 1, kRequireOnlyDirectional = 2 };

    ShaderPass(int kind);
    ~ShaderPass();
    ShaderPass(const ShaderPass&) = delete;
    ShaderPass& operator=(const ShaderPass&) = delete;

    // None for a DEFERRED pass on a device that cannot shade deferred.
    static ShaderPass* CreateNormalPass(const SerializedPass& source, const Shader* shader);
    static ShaderPass* CreateGrabPass(const SerializedPass& source);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    void InitStateFromSerialized(const SerializedPass& source);
    // The stage takes a reference; a stage without variants only marks the
    // pass as having an empty stage.
    void SetStage(int slot, ShaderProgram* program);
    void MergeUnsupportedKeywords();
    bool HasUnsupportedVariant() const;
    void RemoveUnsupportedVariants();

    // 1 when added, 0 when the key has an entry already.
    int AddRenderStateEntry(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    // Device state objects from the values' current readings.
    // blendOut, when given, receives the blend description (support checks
    // read the first entry's).
    ShaderRenderStateEntry ResolveRenderState(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
        GfxBlendState* blendOut = nullptr) const;
    // The entry of the key, the first (key 0) when none has it.
    const ShaderRenderStateEntry& FindRenderStateEntry(uint32_t key) const;
    // Ids the render state is bound to, added to shaderIds when missing
    // there; marks ids the shader's defaults do not declare as floats.
    void CollectStatePropertyIds(const ShaderPropertySheet* shaderDefaults, dynamic_array<int32_t>& shaderIds);

    // Sets up the device for a draw with this pass: variants of the context's
    // keywords, their parameters, the render state of `stateKey`. The vertex
    // variant's channel mask, -1 without one (and for grab passes).
    uint32_t ApplyPass(uint32_t stateKey, const ShaderPropertySheet* material, ShaderPassContext& context, Shader* shader,
        const ShaderPropertySheetMap* grabMap, SubProgram* outVariants[kShaderPassStageCount]);
    // False when nothing can draw: every stage failed and the error shader
    // has no programs to stand in.
    bool ChooseSubPrograms(ShaderPassContext& context, Shader* shader, SubProgram* variants[kShaderPassStageCount]);

    void UpdateLightModeAndRequirements();
    bool IsStateSupported() const;
    bool IsSupported(const char* shaderName) const;

    int GetKind() const { return m_Kind; }
    int GetLightMode() const { return m_LightMode; }
    int GetRequirements() const { return m_Requirements; }
    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name) { m_Name = name; }
    ShaderTagList& GetTags() { return m_Tags; }
    const ShaderTagList& GetTags() const { return m_Tags; }
    ShaderTag GetTag(ShaderTag key) const;
    int GetGrabTextureId() const { return m_GrabTextureId; }
    bool HasInstancingVariant() const { return m_HasInstancingVariant; }
    ShaderProgram* GetStage(int slot) const { return m_Stages[slot]; }
    bool HasEmptyStage() const { return m_EmptyStage; }
    bool HasUndeclaredStateProperty() const { return m_UndeclaredProperty; }
    const dynamic_array<int32_t>& GetStatePropertyIds() const { return m_StatePropertyIds; }
    const dynamic_array<int32_t>& GetReferencedPropertyIds() const { return m_ReferencedPropertyIds; }
    const dynamic_array<ShaderRenderStateEntry>& GetRenderStateEntries() const { return m_RenderStates; }
    int GetGpuProgramID() const { return m_GpuProgramID; }
    dynamic_array<ShaderKeywordMask> GetUnsupportedKeywords() const;

    // Render-state values, open to the pass's builders and tests.
    ShaderStateValue blend[kShaderPassTargetCount][kShaderBlendValueCount];
    ShaderStateValue alphaToMask;
    bool separateBlend = false;
    ShaderStateValue zWrite, zTest, culling, offsetUnits, offsetFactor, zClip { 1.0f };
    ShaderStateValue stencilReadMask, stencilWriteMask;
    ShaderStateValue stencilOps[3][4];   // both faces, front, back; comparison, pass, fail, depth-fail
    ShaderStateValue stencilRef;

private:
    void AddReferencedPropertyId(int32_t id);
    uint32_t ApplyNormalPass(uint32_t stateKey, const ShaderPropertySheet* material, ShaderPassContext& context, Shader* shader,
        SubProgram* outVariants[kShaderPassStageCount]);
    void ApplyGrabPassFromMap(const ShaderPropertySheetMap& grabMap, ShaderPassContext& context) const;

    dynamic_array<ShaderRenderStateEntry> m_RenderStates;
    GfxBlendState m_FirstBlend {};
    ShaderProgram* m_Stages[kShaderPassStageCount] = {};
    dynamic_array<int32_t> m_StatePropertyIds;
    dynamic_array<int32_t> m_ReferencedPropertyIds;
    dynamic_array<ShaderKeywordMask> m_Unsupported;
    mutable ReadWriteSpinLock m_UnsupportedLock;
    ShaderTagList m_Tags;
    core::string m_Name;
    std::atomic<int32_t> m_RefCount { 1 };
    int32_t m_Kind;
    int32_t m_LightMode = 0;
    int32_t m_Requirements = 0;
    int32_t m_GrabTextureId = -1;
    int32_t m_GpuProgramID = -1;
    bool m_EmptyStage = false;
    bool m_UndeclaredProperty = false;
    bool m_HasInstancingVariant = false;
};

// Index 0-13 of a LIGHTMODE value id; 13 for one outside the table, 0 for none.
int GetShaderLightModeIndex(ShaderTag value);
// Render path 0-5 served by a light mode, -1 none.
int GetShaderLightModeRenderPath(int lightMode);
