/*
 * Builds render passes from serialized shader data and applies them at draw time. A normal pass
 * holds state values that are either fixed or bound to a property. ResolveRenderState turns these
 * into device blend, depth, raster and stencil objects, cached per key, and the pass also holds up
 * to one reference-counted ShaderProgram per stage slot. ApplyPass picks a variant per stage for
 * the context's keywords through ChooseSubPrograms, which records unsupported keyword sets under
 * m_UnsupportedLock, retries, prunes variants and falls back to the error shader before programs
 * and state are bound. A grab pass only copies a grabbed texture into the context's properties.
 */
#include "Runtime/Shaders/ShaderPass.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderPropertySheetMap.h"

namespace
{
// Ids at or above this are built-in values the engine fills, never state
// bindings a material can drive.
const int32_t kFirstBuiltinPropertyId = 0x40000000;

// Truncates toward zero, then clamps: 12.7 in 0 to 10 becomes 12, then 10; -0.5 becomes 0.
int ClampToRange(float value, int low, int high)
{
    const int truncated = int(value);
    return truncated < low ? low : (truncated > high ? high : truncated);
}

// Matches the record the constructor leaves: a fixed comparison of 8 with fixed pass, fail and
// depth-fail operations of 0.
bool IsDefaultStencilOp(const ShaderStateValue op[4])
{
    return op[kShaderStencilComp].IsFixed() && op[kShaderStencilComp].value == 8.0f && op[kShaderStencilPass].IsFixed()
        && op[kShaderStencilPass].value == 0.0f && op[kShaderStencilFail].IsFixed() && op[kShaderStencilFail].value == 0.0f
        && op[kShaderStencilZFail].IsFixed() && op[kShaderStencilZFail].value == 0.0f;
}

// A default record leaves the face as the caller initialised it and does not touch enabled. Any
// other record fills the face and switches stencil on, so one non-default face is enough to enable
// the state.
void ResolveStencilFace(const ShaderStateValue op[4], const ShaderPropertySheet* material, const ShaderPropertySheet* global,
    GfxStencilFace& face, uint8_t& enabled)
{
    if (IsDefaultStencilOp(op))
        return;
    face.func = uint8_t(ClampToRange(op[kShaderStencilComp].Resolve(material, global), 0, 8));
    face.pass = uint8_t(ClampToRange(op[kShaderStencilPass].Resolve(material, global), 0, 7));
    face.fail = uint8_t(ClampToRange(op[kShaderStencilFail].Resolve(material, global), 0, 7));
    face.zFail = uint8_t(ClampToRange(op[kShaderStencilZFail].Resolve(material, global), 0, 7));
    enabled = 1;
}

// Replaces rather than merges, so the pass ends up with exactly the serialized tags.
void PassCopyTags(const SerializedTagMap& source, ShaderTagList& tags)
{
    tags.clear();
    for (const auto& tag : source.tags)
        tags[tag.first] = tag.second;
}

// Upper-cases the tag's text before the substring search, so "SoftVegetation" matches
// "SOFTVEGETATION".
bool PassTagTextContains(ShaderTag value, const char* word)
{
    core::string text = GetShaderTagMap().GetTagName(value);
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return std::strstr(text.c_str(), word) != nullptr;
}

// Without a shared pass context there are no global properties, and Resolve then falls back to
// fixed values or 0.
const ShaderPropertySheet* PassGlobalSheet()
{
    ShaderPassContext* context = GetSharedPassContextPtr();
    return context != nullptr ? &context->properties : nullptr;
}

// Operations 3 and 4 need min/max blending and 21 to 35 need advanced blending; every other value
// passes.
bool BlendOperationSupported(int op, const GraphicsCaps& caps)
{
    if (op == 3 || op == 4)
        return caps.hasBlendMinMax;
    if (op >= 5 && op <= 20)
        return false;   // logical operations: no back end here offers them
    if (op >= 21 && op <= 35)
        return caps.hasBlendAdvanced;
    return true;
}
}

// Id -1 marks a fixed value. A property-bound value keeps 0 as its value so that Bits depends only
// on the id.
ShaderStateValue ShaderStateValue::FromSerialized(const SerializedShaderFloatValue& source)
{
    ShaderStateValue result;
    result.id = source.name.index;
    result.value = result.id == -1 ? source.val : 0.0f;
    return result;
}

// Material properties shadow global ones; a property found in neither sheet, or a null sheet,
// yields 0.
float ShaderStateValue::Resolve(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const
{
    if (id == -1)
        return value;
    const ShaderPropertySheet* sheets[2] = { material, global };
    for (const ShaderPropertySheet* sheet : sheets)
    {
        const int index = sheet != nullptr ? sheet->FindProperty(FastPropertyName(id), kShaderPropFloat) : -1;
        if (index >= 0)
            return sheet->GetFloatAt(index);
    }
    return 0.0f;
}

// Id in the high 32 bits, the float's bits in the low 32 only for fixed values. Two bindings to
// one property therefore give equal bits whatever their current values.
uint64_t ShaderStateValue::Bits() const
{
    uint32_t low = 0;
    if (id == -1)
        std::memcpy(&low, &value, 4);
    return (uint64_t(uint32_t(id)) << 32) | low;
}

// Tag 0 means the pass has no light-mode tag and runs always; a tag outside the known light modes
// is never executed.
int GetShaderLightModeIndex(ShaderTag value)
{
    if (value == 0)
        return kShaderLightModeAlways;
    for (int i = 0; i < kShaderLightModeCount; ++i)
        if (g_ShaderTags.lightModes[i] == value)
            return i;
    return kShaderLightModeNeverExecuted;
}

int GetShaderLightModeRenderPath(int lightMode)
{
    static const int8_t kPaths[kShaderLightModeCount] = { -1, 0, 1, 1, 2, 2, 3, 3, -1, -1, 4, -1, 5, -1 };
    // Indices outside the table answer -1, as unmapped modes do.
    return lightMode >= 0 && lightMode < kShaderLightModeCount ? kPaths[lightMode] : -1;
}

// Every stencil record starts with comparison 8 and zero operations, so IsDefaultStencilOp holds
// until serialized data replaces it.
ShaderPass::ShaderPass(int kind)
    : m_RenderStates(kMemDynamicArray)
    , m_StatePropertyIds(kMemDynamicArray)
    , m_ReferencedPropertyIds(kMemShader)
    , m_Unsupported(kMemShader)
    , m_Kind(kind)
{
    for (auto& face : stencilOps)
        face[kShaderStencilComp] = ShaderStateValue(8.0f);
    stencilReadMask = ShaderStateValue(255.0f);
    stencilWriteMask = ShaderStateValue(255.0f);
}

ShaderPass::~ShaderPass()
{
    // Drops the references SetStage took; programs shared elsewhere stay alive.
    for (ShaderProgram*& stage : m_Stages)
        if (stage != nullptr)
            stage->Release();
}

void ShaderPass::Release()
{
    // The thread that takes the count from 1 to 0 deletes the pass; acquire-release ordering makes
    // the other threads' earlier writes visible before deletion.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        MIRUX_DELETE(this, kMemShader);
}

ShaderPass* ShaderPass::CreateNormalPass(const SerializedPass& source, const Shader* shader)
{
    const auto lightMode = source.m_State.m_Tags.tags.find(g_ShaderTags.lightMode);
    // A deferred pass is not built at all when the device disallows deferred shading; the caller
    // gets null.
    if (!GetGraphicsCaps().deferredShadingAllowed && lightMode != source.m_State.m_Tags.tags.end()
        && lightMode->second == g_ShaderTags.lightModes[kShaderLightModeDeferred])
        return nullptr;

    ShaderPass* pass = MIRUX_NEW(ShaderPass, kMemShader)(kKindNormal);
    // State and its default render-state entry are set up before the stages, because stage
    // creation appends to the same referenced-id list that the stencil reference may already have
    // entered.
    pass->InitStateFromSerialized(source);
    PassCopyTags(source.m_State.m_Tags, pass->m_Tags);
    // A lit pass without a light-mode tag is treated as a vertex-lit pass.
    if (source.m_State.lighting && pass->m_Tags.find(g_ShaderTags.lightMode) == pass->m_Tags.end())
        pass->m_Tags[g_ShaderTags.lightMode] = g_ShaderTags.vertex;
    pass->m_HasInstancingVariant = source.m_HasInstancingVariant;
    pass->m_Name = source.m_State.m_Name;

    for (int slot = 0; slot < kShaderPassStageCount; ++slot)
    {
        // Bit n of the program mask says whether slot n has a serialized program.
        if ((source.m_ProgramMask & (1u << slot)) == 0)
            continue;
        ShaderProgram* stage = ShaderProgram::CreateForStage(source.m_Programs[slot], slot, pass->m_GpuProgramID,
            &pass->m_ReferencedPropertyIds, shader);
        // SetStage takes its own reference when it keeps the program, so this creation reference
        // is always dropped. A program without variants is thus freed here and the pass is marked
        // empty.
        pass->SetStage(slot, stage);
        stage->Release();
    }
    dynamic_array<int32_t>& used = pass->m_ReferencedPropertyIds;
    // Stages may append ids in any order, so sorting and dropping duplicates restores the sorted
    // set that AddReferencedPropertyId's binary search relies on.
    std::sort(used.begin(), used.end());
    used.resize_uninitialized(size_t(std::unique(used.begin(), used.end()) - used.begin()));
    pass->RemoveUnsupportedVariants();
    return pass;
}

ShaderPass* ShaderPass::CreateGrabPass(const SerializedPass& source)
{
    ShaderPass* pass = MIRUX_NEW(ShaderPass, kMemShader)(kKindGrab);
    pass->m_Name = source.m_Name;
    PassCopyTags(source.m_Tags, pass->m_Tags);
    // With no texture name the id stays as constructed, and ApplyGrabPassFromMap then uses the
    // global grab texture.
    if (!source.m_TextureName.empty())
        pass->m_GrabTextureId = PropertyNameToId(source.m_TextureName.c_str());
    return pass;
}

void ShaderPass::InitStateFromSerialized(const SerializedPass& source)
{
    const SerializedShaderState& state = source.m_State;
    culling = ShaderStateValue::FromSerialized(state.culling);
    offsetUnits = ShaderStateValue::FromSerialized(state.offsetUnits);
    offsetFactor = ShaderStateValue::FromSerialized(state.offsetFactor);
    zClip = ShaderStateValue::FromSerialized(state.zClip);

    // Shadow casters get their own bias from the light; the stock 1/1 offset
    // would push them twice.
    const auto lightMode = state.m_Tags.tags.find(g_ShaderTags.lightMode);
    // Only the fixed 1/1 pair on a shadow-caster pass is zeroed; property-bound offsets and other
    // values are kept.
    if (offsetUnits.IsFixed() && offsetFactor.IsFixed() && offsetUnits.value == 1.0f && offsetFactor.value == 1.0f
        && lightMode != state.m_Tags.tags.end() && lightMode->second == g_ShaderTags.shadowCaster)
    {
        offsetUnits.value = 0.0f;
        offsetFactor.value = 0.0f;
    }

    separateBlend = state.rtSeparateBlend;
    // Without separate blending only the first target's values are read; the other targets keep
    // whatever they held.
    const int targets = separateBlend ? kShaderPassTargetCount : 1;
    for (int t = 0; t < targets; ++t)
    {
        const SerializedShaderRTBlendState& rt = state.rtBlend[t];
        ShaderStateValue* out = blend[t];
        out[kShaderBlendSrc] = ShaderStateValue::FromSerialized(rt.srcBlend);
        out[kShaderBlendDst] = ShaderStateValue::FromSerialized(rt.destBlend);
        out[kShaderBlendSrcAlpha] = ShaderStateValue::FromSerialized(rt.srcBlendAlpha);
        out[kShaderBlendDstAlpha] = ShaderStateValue::FromSerialized(rt.destBlendAlpha);
        out[kShaderBlendOp] = ShaderStateValue::FromSerialized(rt.blendOp);
        out[kShaderBlendOpAlpha] = ShaderStateValue::FromSerialized(rt.blendOpAlpha);
        out[kShaderBlendColorMask] = ShaderStateValue::FromSerialized(rt.colMask);
    }

    alphaToMask = ShaderStateValue::FromSerialized(state.alphaToMask);
    zTest = ShaderStateValue::FromSerialized(state.zTest);
    zWrite = ShaderStateValue::FromSerialized(state.zWrite);
    stencilRef = ShaderStateValue::FromSerialized(state.stencilRef);
    // Fixed values and built-in ids are not properties a material supplies, so only
    // material-drivable ids are recorded.
    if (stencilRef.id != -1 && stencilRef.id < kFirstBuiltinPropertyId)
        AddReferencedPropertyId(stencilRef.id);
    stencilReadMask = ShaderStateValue::FromSerialized(state.stencilReadMask);
    stencilWriteMask = ShaderStateValue::FromSerialized(state.stencilWriteMask);
    const SerializedStencilOp* ops[3] = { &state.stencilOp, &state.stencilOpFront, &state.stencilOpBack };
    for (int i = 0; i < 3; ++i)
    {
        stencilOps[i][kShaderStencilComp] = ShaderStateValue::FromSerialized(ops[i]->comp);
        stencilOps[i][kShaderStencilPass] = ShaderStateValue::FromSerialized(ops[i]->pass);
        stencilOps[i][kShaderStencilFail] = ShaderStateValue::FromSerialized(ops[i]->fail);
        stencilOps[i][kShaderStencilZFail] = ShaderStateValue::FromSerialized(ops[i]->zFail);
    }
    m_GpuProgramID = state.gpuProgramID;

    const ShaderPropertySheet* global = PassGlobalSheet();
    // Key 0 with the global sheet standing in for the material is the entry FindRenderStateEntry
    // returns when no key matches, and it fixes m_FirstBlend for IsStateSupported.
    AddRenderStateEntry(0, global, global);
}

void ShaderPass::AddReferencedPropertyId(int32_t id)
{
    // Sorted insert without duplicates: inserting 5 into [3,7,9] finds index 1, pushes to
    // [3,7,9,5], and the rotate moves 5 into place, giving [3,5,7,9].
    auto at = std::lower_bound(m_ReferencedPropertyIds.begin(), m_ReferencedPropertyIds.end(), id);
    if (at != m_ReferencedPropertyIds.end() && *at == id)
        return;
    const size_t index = size_t(at - m_ReferencedPropertyIds.begin());
    m_ReferencedPropertyIds.push_back(id);
    std::rotate(m_ReferencedPropertyIds.begin() + index, m_ReferencedPropertyIds.end() - 1, m_ReferencedPropertyIds.end());
}

void ShaderPass::SetStage(int slot, ShaderProgram* program)
{
    // A missing or variant-less program marks the whole pass empty and leaves the slot as it was.
    if (program == nullptr || !program->HasVariants())
    {
        m_EmptyStage = true;
        return;
    }
    {
        dynamic_array<ShaderKeywordMask> listed(kMemTempAlloc);
        program->CopyUnsupportedKeywords(listed);
        ReadWriteSpinLock::AutoWriteLock exclusive(m_UnsupportedLock);
        // Keyword sets are merged without duplicates under the exclusive lock, since draw-time
        // readers may hold the shared one.
        for (const ShaderKeywordMask& keywords : listed)
            if (std::find(m_Unsupported.begin(), m_Unsupported.end(), keywords) == m_Unsupported.end())
                m_Unsupported.push_back(keywords);
    }
    // Taking the new reference before dropping the old one keeps a program alive when it is
    // assigned to the slot it already holds.
    program->AddRef();
    if (m_Stages[slot] != nullptr)
        m_Stages[slot]->Release();
    m_Stages[slot] = program;
    program->UpdateShadowVariantFlag();
}

void ShaderPass::MergeUnsupportedKeywords()
{
    dynamic_array<ShaderKeywordMask> listed(kMemTempAlloc);
    for (ShaderProgram* stage : m_Stages)
        if (stage != nullptr)
            stage->CopyUnsupportedKeywords(listed);
    // The stages' lists are gathered before locking, so stage calls run without holding the pass's
    // lock.
    ReadWriteSpinLock::AutoWriteLock exclusive(m_UnsupportedLock);
    for (const ShaderKeywordMask& keywords : listed)
        if (std::find(m_Unsupported.begin(), m_Unsupported.end(), keywords) == m_Unsupported.end())
            m_Unsupported.push_back(keywords);
}

bool ShaderPass::HasUnsupportedVariant() const
{
    // The shared lock is held while the stages are queried, so the list cannot change mid-check.
    ReadWriteSpinLock::AutoReadLock shared(m_UnsupportedLock);
    if (m_Unsupported.empty())
        return false;
    for (ShaderProgram* stage : m_Stages)
        if (stage != nullptr && stage->HasUnsupportedVariant(m_Unsupported))
            return true;
    return false;
}

void ShaderPass::RemoveUnsupportedVariants()
{
    if (!HasUnsupportedVariant())
        return;
    // Works on a copy, so stages prune variants without the lock held.
    const dynamic_array<ShaderKeywordMask> listed = GetUnsupportedKeywords();
    for (ShaderProgram* stage : m_Stages)
    {
        if (stage == nullptr)
            continue;
        stage->RemoveUnsupportedVariants(listed);
        // A stage pruned down to no variants marks the pass empty, which makes IsStateSupported
        // fail and ChooseSubPrograms fall back.
        if (stage->GetVariantCount() == 0)
            m_EmptyStage = true;
    }
}

dynamic_array<ShaderKeywordMask> ShaderPass::GetUnsupportedKeywords() const
{
    ReadWriteSpinLock::AutoReadLock shared(m_UnsupportedLock);
    return m_Unsupported;
}

int ShaderPass::AddRenderStateEntry(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    // Returns 0 when the key already has an entry, 1 when a new one was built.
    for (const ShaderRenderStateEntry& entry : m_RenderStates)
        if (entry.key == key)
            return 0;
    GfxBlendState blendState;
    ShaderRenderStateEntry entry = ResolveRenderState(material, global, &blendState);
    entry.key = key;
    if (m_RenderStates.empty())
        m_FirstBlend = blendState;
    m_RenderStates.push_back(entry);
    return 1;
}

const ShaderRenderStateEntry& ShaderPass::FindRenderStateEntry(uint32_t key) const
{
    for (const ShaderRenderStateEntry& entry : m_RenderStates)
        if (entry.key == key)
            return entry;
    // Unknown keys get the key-0 entry InitStateFromSerialized created.
    return m_RenderStates[0];
}

ShaderRenderStateEntry ShaderPass::ResolveRenderState(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
    GfxBlendState* blendOut) const
{
    GfxBlendState blendState;
    std::memset(&blendState, 0, sizeof(blendState));
    // Targets not driven by the pass keep write mask 15 and source factors 1 with zero destination
    // factors and operations.
    for (GfxBlendTarget& target : blendState.targets)
    {
        target.colorWriteMask = 15;
        target.srcColor = 1;
        target.srcAlpha = 1;
    }
    const int targets = separateBlend ? kShaderPassTargetCount : 1;
    for (int t = 0; t < targets; ++t)
    {
        const ShaderStateValue* in = blend[t];
        GfxBlendTarget& out = blendState.targets[t];
        out.srcColor = uint8_t(ClampToRange(in[kShaderBlendSrc].Resolve(material, global), 0, 10));
        out.dstColor = uint8_t(ClampToRange(in[kShaderBlendDst].Resolve(material, global), 0, 10));
        out.srcAlpha = uint8_t(ClampToRange(in[kShaderBlendSrcAlpha].Resolve(material, global), 0, 10));
        out.dstAlpha = uint8_t(ClampToRange(in[kShaderBlendDstAlpha].Resolve(material, global), 0, 10));
        out.colorOp = uint8_t(ClampToRange(in[kShaderBlendOp].Resolve(material, global), 0, 35));
        out.alphaOp = uint8_t(ClampToRange(in[kShaderBlendOpAlpha].Resolve(material, global), 0, 35));
        out.colorWriteMask = uint8_t(ClampToRange(in[kShaderBlendColorMask].Resolve(material, global), 0, 15));
    }
    blendState.separateMRTBlend = separateBlend ? 1 : 0;
    blendState.alphaToCoverage = alphaToMask.Resolve(material, global) != 0.0f ? 1 : 0;

    GfxDepthState depthState;
    depthState.depthWrite = zWrite.Resolve(material, global) != 0.0f ? 1 : 0;
    depthState.depthFunc = uint8_t(ClampToRange(zTest.Resolve(material, global), 0, 8));

    GfxRasterState rasterState;
    std::memset(&rasterState, 0, sizeof(rasterState));
    // Cull mode, depth function and operation ranges are clamped, but the stencil masks are only
    // truncated to 8 bits, so 256 would become 0.
    rasterState.cullMode = ClampToRange(culling.Resolve(material, global), 0, 2);
    rasterState.depthBias = int32_t(offsetUnits.Resolve(material, global));
    rasterState.slopeScaledDepthBias = offsetFactor.Resolve(material, global);
    rasterState.depthClip = uint8_t(ClampToRange(zClip.Resolve(material, global), 0, 1));

    GfxStencilState stencilState;
    std::memset(&stencilState, 0, sizeof(stencilState));
    stencilState.readMask = uint8_t(int(stencilReadMask.Resolve(material, global)));
    stencilState.writeMask = uint8_t(int(stencilWriteMask.Resolve(material, global)));
    stencilState.front.func = 8;
    stencilState.back.func = 8;
    const ShaderStateValue* front = stencilOps[1];
    const ShaderStateValue* back = stencilOps[2];
    // When the two-sided record is in use it replaces the per-face records except for a face the
    // culling singles out. With cull mode 1 the front uses record 1 and the back the two-sided
    // record; with cull mode 2 the back uses record 2.
    if (!IsDefaultStencilOp(stencilOps[0]))
    {
        // The two-sided record serves whichever face the culling leaves.
        front = rasterState.cullMode == 1 ? stencilOps[1] : stencilOps[0];
        back = rasterState.cullMode == 2 ? stencilOps[2] : stencilOps[0];
    }
    ResolveStencilFace(front, material, global, stencilState.front, stencilState.enabled);
    ResolveStencilFace(back, material, global, stencilState.back, stencilState.enabled);

    if (blendOut != nullptr)
        *blendOut = blendState;
    ShaderRenderStateEntry entry = {};
    GfxDevice* device = GetGfxDevicePtr();
    // Without a device the entry stays zeroed, with no device state objects.
    if (device != nullptr)
    {
        entry.blend = device->CreateBlendState(blendState);
        entry.depth = device->CreateDepthState(depthState);
        entry.raster = device->CreateRasterState(rasterState);
        entry.stencil = device->CreateStencilState(stencilState);
    }
    return entry;
}

void ShaderPass::CollectStatePropertyIds(const ShaderPropertySheet* shaderDefaults, dynamic_array<int32_t>& shaderIds)
{
    m_StatePropertyIds.clear();
    m_UndeclaredProperty = false;
    // Skips fixed values and built-in ids. Any property not declared as a float in the shader's
    // defaults, or any property at all when there are no defaults, sets m_UndeclaredProperty,
    // which makes ApplyNormalPass resolve state on every draw instead of using the cache.
    auto visit = [&](const ShaderStateValue& value)
    {
        if (value.id == -1 || value.id >= kFirstBuiltinPropertyId)
            return;
        if (std::find(m_StatePropertyIds.begin(), m_StatePropertyIds.end(), value.id) == m_StatePropertyIds.end())
            m_StatePropertyIds.push_back(value.id);
        if (shaderDefaults == nullptr || shaderDefaults->FindProperty(FastPropertyName(value.id), kShaderPropFloat) < 0)
            m_UndeclaredProperty = true;
    };
    static const int kVisitOrder[kShaderBlendValueCount] = { kShaderBlendSrc, kShaderBlendDst, kShaderBlendSrcAlpha,
        kShaderBlendDstAlpha, kShaderBlendColorMask, kShaderBlendOp, kShaderBlendOpAlpha };
    const int targets = separateBlend ? kShaderPassTargetCount : 1;
    for (int t = 0; t < targets; ++t)
        for (int v : kVisitOrder)
            visit(blend[t][v]);
    visit(alphaToMask);
    const ShaderStateValue* rest[] = { &zWrite, &zTest, &culling, &offsetUnits, &offsetFactor, &zClip, &stencilReadMask, &stencilWriteMask };
    for (const ShaderStateValue* value : rest)
        visit(*value);
    for (const auto& op : stencilOps)
        for (const ShaderStateValue& value : op)
            visit(value);
    // Appends only ids the shader-wide list lacks, keeping its existing order.
    for (int32_t id : m_StatePropertyIds)
        if (std::find(shaderIds.begin(), shaderIds.end(), id) == shaderIds.end())
            shaderIds.push_back(id);
}

ShaderTag ShaderPass::GetTag(ShaderTag key) const
{
    const auto found = m_Tags.find(key);
    // 0 stands for an absent tag, matching what GetShaderLightModeIndex and
    // UpdateLightModeAndRequirements expect.
    return found != m_Tags.end() ? found->second : 0;
}

void ShaderPass::UpdateLightModeAndRequirements()
{
    m_LightMode = GetShaderLightModeIndex(GetTag(g_ShaderTags.lightMode));
    m_Requirements = 0;
    const ShaderTag options = GetTag(g_ShaderTags.requireOptions);
    if (options != 0 && PassTagTextContains(options, "SOFTVEGETATION"))
        m_Requirements |= kRequireSoftVegetation;
    const ShaderTag flags = GetTag(g_ShaderTags.passFlags);
    if (flags != 0 && PassTagTextContains(flags, "ONLYDIRECTIONAL"))
        m_Requirements |= kRequireOnlyDirectional;
}

bool ShaderPass::IsStateSupported() const
{
    if (m_EmptyStage)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Only the key-0 blend state is checked, so values resolved later from materials are not
    // validated here.
    const GfxBlendState& first = m_FirstBlend;
    if (first.separateMRTBlend && !caps.hasDrawBuffersBlend)
        return false;
    const int targets = first.separateMRTBlend ? kShaderPassTargetCount : 1;
    for (int t = 0; t < targets; ++t)
    {
        const int op = first.targets[t].colorOp;
        const int alphaOp = first.targets[t].alphaOp;
        if (!BlendOperationSupported(op, caps) || !BlendOperationSupported(alphaOp, caps))
            return false;
        // Advanced equations cover colour and alpha at once.
        if ((op >= 21 || alphaOp >= 21) && op != alphaOp)
            return false;
    }
    return true;
}

bool ShaderPass::IsSupported(const char* shaderName) const
{
    if (m_Kind == kKindGrab)
        return GetGraphicsCaps().renderTextureSupport > 0;
    // Slots 1 and 2 hold the vertex and fragment programs; each must exist for the pass to draw.
    if (m_Stages[1] == nullptr)
    {
        ConsolePrint("WARNING: Shader Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName, m_Name.c_str());
        return false;
    }
    if (m_Stages[2] == nullptr)
    {
        ConsolePrint("WARNING: Shader Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName, m_Name.c_str());
        return false;
    }
    return IsStateSupported();
}

namespace
{
const int kShaderPassMaxRetries = 10;

void PassClearVariants(SubProgram* variants[kShaderPassStageCount])
{
    for (int i = 0; i < kShaderPassStageCount; ++i)
        variants[i] = nullptr;
}

// The error shader's programs stand in for a pass that cannot draw. False
// when there are none: the error shader is not loaded or has no pass.
bool PassTakeErrorShaderVariants(SubProgram* variants[kShaderPassStageCount])
{
    PassClearVariants(variants);
    Shader* error = GetCachedErrorShader();
    RuntimeShader* form = error != nullptr ? error->GetRuntimeShader() : nullptr;
    if (form == nullptr || form->GetSubShaderCount() == 0 || form->GetActiveSubShader().GetPassCount() == 0)
        return false;
    ShaderPass* pass = form->GetActiveSubShader().GetPass(0);
    bool any = false;
    for (int slot = 0; slot < kShaderPassStageCount; ++slot)
    {
        ShaderProgram* stage = pass->GetStage(slot);
        if (stage == nullptr || stage->GetVariantCount() == 0)
            continue;
        // Only the first variant of each stage is taken, and its GPU program is created now so it
        // can be bound straight away.
        variants[slot] = stage->GetVariant(0);
        variants[slot]->EnsureGpuProgram();
        any = true;
    }
    return any;
}
}

PreparedShaderArguments::PreparedShaderArguments()
    : values { dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc),
        dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc) }
{
    // Empty stages must read as null so PrepareSetShadersArguments and the device skip them.
    for (int i = 0; i < kShaderPassStageCount; ++i)
    {
        programs[i] = nullptr;
        parameters[i] = nullptr;
        buffers[i] = nullptr;
    }
}

void PrepareSetShadersArguments(SubProgram* const variants[kShaderPassStageCount], const ShaderPropertySheet* material,
    const ShaderPropertySheet* global, PreparedShaderArguments& out)
{
    for (int i = 0; i < kShaderPassStageCount; ++i)
    {
        SubProgram* variant = variants[i];
        out.values[i].clear();
        if (variant == nullptr)
        {
            out.programs[i] = nullptr;
            out.parameters[i] = nullptr;
            out.buffers[i] = nullptr;
            continue;
        }
        // Each buffer points into out.values, so it stays valid only while out lives and the same
        // stage is not prepared again.
        out.programs[i] = variant->GetGpuProgram();
        out.parameters[i] = &variant->GetParameters();
        PrepareGpuProgramParameters(variant->GetParameters(), material, global, out.values[i], 0, nullptr, nullptr);
        out.buffers[i] = out.values[i].data();
    }
}

uint32_t ShaderPass::ApplyPass(uint32_t stateKey, const ShaderPropertySheet* material, ShaderPassContext& context, Shader* shader,
    const ShaderPropertySheetMap* grabMap, SubProgram* outVariants[kShaderPassStageCount])
{
    GfxDevice& device = GetGfxDevice();
    // Every kind counts as a set-pass call, including grabs that bind nothing.
    device.CountSetPassCall();
    if (m_Kind == kKindNormal)
        return ApplyNormalPass(stateKey, material, context, shader, outVariants);
    // Grabs need the current camera's target; with no camera nothing is grabbed.
    if (m_Kind == kKindGrab && grabMap != nullptr)
        ApplyGrabPassFromMap(*grabMap, context);
    if (outVariants != nullptr)
        PassClearVariants(outVariants);
    // All bits set is also what ApplyNormalPass returns when no variant could be used.
    return 0xFFFFFFFFu;
}

void ShaderPass::ApplyGrabPassFromMap(const ShaderPropertySheetMap& grabMap, ShaderPassContext& context) const
{
    const FastPropertyName id = m_GrabTextureId != -1 ? FastPropertyName(m_GrabTextureId) : GetShaderGlobalPropertyIds().grabTexture;
    const ShaderPropertySheet* sheet = grabMap.Find(id);
    if (sheet == nullptr)
        return;
    // Copies only the texture property, into the context's global sheet where later passes read
    // it.
    context.properties.CopyTexturePropertyFrom(TexturePropertyName(id), *sheet);
}

bool ShaderPass::ChooseSubPrograms(ShaderPassContext& context, Shader* shader, SubProgram* variants[kShaderPassStageCount])
{
    ShaderKeywordMask keywords = context.keywords;
    ShaderKeywordMask failedKeywords;
    int retries = 0;
    bool failed = false;
    bool fallBack = false;
    // A stage reporting unsupported keywords has the keywords and the failed subset added to every
    // stage, clears all choices and retries, up to 10 times. After any failure the stages' lists
    // are merged and unsupported variants pruned where allowed, then selection runs again.
    // Example: a first-pass failure gives retries 1; the second pass succeeds, pruning runs on the
    // main thread and a third pass confirms.
    for (bool choose = true; choose;)
    {
        choose = false;
        PassClearVariants(variants);
        for (int slot = 0; slot < kShaderPassStageCount; ++slot)
        {
            if (m_Stages[slot] == nullptr)
                continue;
            int status = ShaderProgram::kStatusFound;
            variants[slot] = m_Stages[slot]->FindSubProgram(keywords, &failedKeywords, status);
            if (status != ShaderProgram::kStatusUnsupported)
                continue;
            for (ShaderProgram* stage : m_Stages)
                if (stage != nullptr)
                {
                    stage->AddUnsupportedKeywords(keywords);
                    stage->AddUnsupportedKeywords(failedKeywords);
                }
            PassClearVariants(variants);
            failed = true;
            if (++retries < kShaderPassMaxRetries)
            {
                choose = true;
                break;
            }
        }
        // The block below runs only once some stage has failed; a clean first pass ends the loop
        // here.
        if (choose || !failed)
            continue;
        MergeUnsupportedKeywords();
        if (HasUnsupportedVariant())
        {
            // Jobified rendering forbids pruning, so the pass either keeps the variants found or
            // falls back.
            if (context.renderingOnJobs)
            {
                WarningString("ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can not be removed.");
                fallBack = m_EmptyStage || retries >= kShaderPassMaxRetries;
            }
            else
            {
                RemoveUnsupportedVariants();
                if (retries < kShaderPassMaxRetries && !m_EmptyStage)
                    choose = true;
                else
                    fallBack = true;
            }
        }
        else
            fallBack = m_EmptyStage || retries >= kShaderPassMaxRetries;
    }

    // A GLSL fragment variant with no vertex variant cannot be bound alone, so it also falls back.
    if (!fallBack && variants[1] == nullptr && variants[2] != nullptr && variants[2]->GetGpuProgram() != nullptr
        && variants[2]->GetGpuProgram()->GetKind() == kGpuProgramKindGLSL)
        fallBack = true;
    if (!fallBack)
        return true;

    const bool drawable = PassTakeErrorShaderVariants(variants);
    // A failure asks for the shader's sub-shader to be rechecked; the GLSL case replaces the
    // shader with the default one.
    if (failed)
        Shader::ScheduleSubShaderRecheck(shader);
    else
        Shader::ScheduleReplaceWithDefault(shader);
    return drawable;
}

uint32_t ShaderPass::ApplyNormalPass(uint32_t stateKey, const ShaderPropertySheet* material, ShaderPassContext& context, Shader* shader,
    SubProgram* outVariants[kShaderPassStageCount])
{
    SubProgram* variants[kShaderPassStageCount];
    const bool drawable = ChooseSubPrograms(context, shader, variants);
    if (outVariants != nullptr)
        for (int i = 0; i < kShaderPassStageCount; ++i)
            outVariants[i] = variants[i];
    if (!drawable)
        return 0xFFFFFFFFu;

    GfxDevice& device = GetGfxDevice();
    const ShaderPropertySheet* global = &context.properties;
    // A threadable device receives parameter values prepared here into temporary buffers;
    // otherwise the device reads the sheets itself on the main thread.
    if (device.IsThreadable())
    {
        PreparedShaderArguments arguments;
        PrepareSetShadersArguments(variants, material, global, arguments);
        static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(arguments.programs, arguments.parameters, arguments.buffers);
    }
    else
    {
        GpuProgram* programs[kShaderPassStageCount];
        const GpuProgramParameters* parameters[kShaderPassStageCount];
        for (int i = 0; i < kShaderPassStageCount; ++i)
        {
            programs[i] = variants[i] != nullptr ? variants[i]->GetGpuProgram() : nullptr;
            parameters[i] = variants[i] != nullptr ? &variants[i]->GetParameters() : nullptr;
        }
        device.SetShadersMainThread(programs, parameters, material, global);
    }
    // The programs have just received the current matrices.
    device.ClearTransformChangedBits();

    // The vertex variant's input channel mask is returned; with no vertex variant all bits are
    // set.
    const uint32_t channels = variants[1] != nullptr ? variants[1]->GetSourceChannelMask() : 0xFFFFFFFFu;

    // Undeclared property bindings bypass the cache, so the device state objects are created from
    // the current material on each draw.
    const ShaderRenderStateEntry entry = m_UndeclaredProperty ? ResolveRenderState(material, global) : FindRenderStateEntry(stateKey);
    const int reference = int(stencilRef.Resolve(material, global));
    device.SetBlendState(entry.blend);
    device.SetDepthState(entry.depth);
    device.SetRasterState(entry.raster);
    // Only a context set to 1 binds the full stencil state; otherwise just the reference changes
    // and the device's stencil state stays.
    if (context.setStencilState == 1)
        device.SetStencilState(entry.stencil, reference);
    else
        device.SetStencilReference(reference);
    return channels;
}
