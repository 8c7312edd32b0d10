/*
 * Turns a serialized shader into its runtime form: subshaders holding reference-counted passes, a
 * default property sheet and a dependency list. Build creates the shader's own subshaders and
 * appends clones of the fallback shader's subshaders after them. It then drops unsupported passes
 * and subshaders and collects the state property ids of the passes that remain. UpdateSelection
 * later recomputes each subshader's flags and picks the active subshader, the subshader for each
 * render path, and the queue, projector and batching values. Passes are shared through Retain and
 * Release and are never deleted directly here.
 */
#include "Runtime/Shaders/RuntimeShader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// A UsePass whose shader-name part is longer than this finds no pass, so its subshader is dropped.
const size_t kMaxUsePassShaderName = 255;

bool RuntimeTagIs(const ShaderTagList& tags, ShaderTag key, ShaderTag value)
{
    // True only when the key is present and maps to exactly `value`; a missing key is false.
    const auto found = tags.find(key);
    return found != tags.end() && found->second == value;
}

// A queue value of a subshader's tags; logs an undefined one and keeps `queue`.
void RuntimeParseQueueTag(const ShaderTagList& tags, const Shader* shader, int& queue)
{
    const auto found = tags.find(g_ShaderTags.queue);
    if (found == tags.end())
        return;
    const core::string text = GetShaderTagMap().GetTagName(found->second);
    int parsed = 0;
    if (ParseQueueName(text, parsed))
    {
        queue = parsed;
        return;
    }
    // Without a shader the message names "Unknown" and uses instance id 0.
    ErrorStringObject(FormatString("Shader %s uses undefined Queue: '%s'", shader != nullptr ? shader->GetName() : "Unknown", text.c_str()).c_str(),
        shader != nullptr ? shader->GetInstanceID() : 0);
}

void RuntimeDestroySubShaders(dynamic_array<SubShader*>& list)
{
    for (SubShader* subShader : list)
        MIRUX_DELETE(subShader, kMemShader);
    // Clearing matters because the same list may be destroyed again, as with removedSubShaders in
    // the destructor; it holds no freed pointers afterwards.
    list.clear();
}
}

bool ParseQueueName(const core::string& text, int& queue)
{
    static const struct { const char* name; int queue; } kQueues[] = {
        { "BACKGROUND", 1000 }, { "GEOMETRY", 2000 }, { "ALPHATEST", 2450 }, { "TRANSPARENT", 3000 }, { "OVERLAY", 4000 },
    };
    // Matching ignores ASCII case, so "geometry" and "Geometry" both give 2000.
    core::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    for (const auto& entry : kQueues)
    {
        const size_t length = std::strlen(entry.name);
        // Entries match by prefix, in table order. For "Transparent-100", the rest "-100" parses
        // to -100 and the result is 2900; for "Geometry+1" it is 2001.
        if (std::strncmp(upper.c_str(), entry.name, length) != 0)
            continue;
        if (upper.size() == length)
        {
            queue = entry.queue;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        errno = 0;
        const long offset = std::strtol(rest, &end, 10);
        // A rest that is not a number, such as in "GEOMETRYX", matches no entry, so the name is
        // refused.
        if (end == rest)
            continue;
        // A sum past the 32-bit range (or an offset strtol itself clamped)
        // is no queue at all.
        const long long sum = (long long)entry.queue + (long long)offset;
        // An overflowing offset refuses the name outright instead of trying the later entries.
        if (errno == ERANGE || sum < INT_MIN || sum > INT_MAX)
            return false;
        queue = int(sum);
        return true;
    }
    return false;
}

SubShader::SubShader() : passes(kMemShader) {}

SubShader::~SubShader()
{
    // Each pass is only released, because clones and UsePass subshaders may hold the same pass.
    for (ShaderPass* pass : passes)
        pass->Release();
}

void SubShader::AddPass(ShaderPass* pass)
{
    passes.push_back(pass);
}

ShaderTag SubShader::GetTag(ShaderTag key) const
{
    const auto found = tags.find(key);
    // 0 stands for no tag, the same value GetTag uses elsewhere to mean absent.
    return found != tags.end() ? found->second : 0;
}

SubShader* SubShader::Create(const SerializedSubShader& source, ShaderDependencyList& dependencies, bool baked, const Shader* shader)
{
    SubShader* result = MIRUX_NEW(SubShader, kMemShader)();
    for (const SerializedPass& serialized : source.m_Passes)
    {
        if (serialized.m_Type == SerializedPass::kTypeNormal)
        {
            // A normal pass that fails to build is skipped; the subshader keeps its other passes.
            if (ShaderPass* pass = ShaderPass::CreateNormalPass(serialized, shader))
                result->AddPass(pass);
        }
        else if (serialized.m_Type == SerializedPass::kTypeUse)
        {
            const core::string& useName = serialized.m_UseName;
            // "Shader/Name/PASS" splits at the last slash, into shader "Shader/Name" and pass
            // "PASS". A missing slash or a leading one (an empty shader name) leaves added at 0.
            const size_t slash = useName.rfind('/');
            int added = 0;
            if (slash != core::string::npos && slash != 0 && slash <= kMaxUsePassShaderName)
            {
                const core::string shaderName = useName.substr(0, slash);
                const core::string passName = useName.substr(slash + 1);
                Shader* used = Shader::FindDependencyShader(shaderName.c_str(), dependencies, baked);
                RuntimeShader* form = used != nullptr ? used->GetRuntimeShader() : nullptr;
                if (form != nullptr && form->GetSubShaderCount() > 0)
                {
                    // Only the first subshader of the used shader is searched. Every pass whose
                    // name matches is added and retained, since both shaders now hold it.
                    for (ShaderPass* pass : form->GetSubShader(0).passes)
                    {
                        if (pass->GetName() != passName)
                            continue;
                        pass->Retain();
                        result->AddPass(pass);
                        ++added;
                    }
                }
            }
            if (added == 0)
            {
                // A UsePass that added nothing discards the whole subshader; deleting it releases
                // the passes already added.
                MIRUX_DELETE(result, kMemShader);
                return nullptr;
            }
        }
        else if (serialized.m_Type == SerializedPass::kTypeGrab)
        {
            result->AddPass(ShaderPass::CreateGrabPass(serialized));
        }
    }
    for (const auto& tag : source.m_Tags.tags)
        result->tags[tag.first] = tag.second;
    result->lod = source.m_LOD;
    return result;
}

// Passes are shared by retaining, not copied. renderPathMask and the other UpdateFlags results are
// not copied, so UpdateFlags must run on the clone before selection uses them.
SubShader* SubShader::Clone() const
{
    SubShader* copy = MIRUX_NEW(SubShader, kMemShader)();
    for (ShaderPass* pass : passes)
    {
        pass->Retain();
        copy->passes.push_back(pass);
    }
    copy->tags = tags;
    copy->lod = lod;
    copy->castsShadows = castsShadows;
    copy->shadowCasterPass = shadowCasterPass;
    return copy;
}

int SubShader::FindShadowCasterPass() const
{
    // Returns the first pass tagged LightMode=ShadowCaster, or -1 when there is none.
    for (int i = 0; i < GetPassCount(); ++i)
        if (passes[i]->GetTag(g_ShaderTags.lightMode) == g_ShaderTags.shadowCaster)
            return i;
    return -1;
}

void SubShader::UpdateFlags(const Shader* shader)
{
    renderPathMask = 0;
    forwardAddShadows = false;
    hasLitPathPass = false;
    bool unlitPass = false;
    // Bits 0, 2 and 3 are the lit render paths. hasLitPathPass reads the mask accumulated so far,
    // so any earlier pass on a lit path is enough.
    const int litPaths = (1 << 0) | (1 << 2) | (1 << 3);
    for (ShaderPass* pass : passes)
    {
        const int lightMode = pass->GetLightMode();
        const int path = GetShaderLightModeRenderPath(lightMode);
        if (path >= 0)
            renderPathMask |= 1 << path;
        if ((renderPathMask & litPaths) != 0)
            hasLitPathPass = true;
        if (lightMode == kShaderLightModeAlways)
            unlitPass = true;
        else if (lightMode == kShaderLightModeForwardBase && (pass->GetRequirements() & ShaderPass::kRequireOnlyDirectional) != 0)
            forwardBaseOnlyDirectional = true;
        else if (lightMode == kShaderLightModeForwardAdd)
        {
            hasForwardAddPass = true;
            // A forward-add pass counts as shadowed when it has a shadow-support tag or when any
            // stage has shadow variants.
            bool shadowVariants = pass->GetTags().find(g_ShaderTags.shadowSupport) != pass->GetTags().end();
            for (int slot = 0; slot < kShaderPassStageCount && !shadowVariants; ++slot)
                shadowVariants = pass->GetStage(slot) != nullptr && pass->GetStage(slot)->HasShadowVariants();
            if (shadowVariants)
                forwardAddShadows = true;
        }
    }
    // An unlit pass draws in the vertex-lit and forward paths.
    if (renderPathMask == 0 && unlitPass)
        renderPathMask = (1 << 0) | (1 << 2);
    shadowCasterPass = FindShadowCasterPass();
    if (RuntimeTagIs(tags, g_ShaderTags.forceNoShadowCasting, g_ShaderTags.trueValue))
        castsShadows = false;
    // -1 means the subshader has no queue of its own, and GetSubShaderQueue then falls back to the
    // shader's queue.
    queue = -1;
    RuntimeParseQueueTag(tags, shader, queue);
}

void SubShader::RemovePassAt(int index)
{
    // Release comes before erase so the pointer is still at hand. Later indices shift down by one.
    passes[index]->Release();
    passes.erase(passes.begin() + index);
}

bool SubShader::RemoveUnsupportedPasses(const char* shaderName)
{
    if (!passes.empty())
    {
        uint32_t removedModes = 0;
        uint32_t removedPaths = 0;
        bool removed = false;
        // i advances only when a pass is kept, because RemovePassAt shifts the next pass into slot
        // i.
        for (int i = 0; i < GetPassCount();)
        {
            ShaderPass* pass = passes[i];
            pass->UpdateLightModeAndRequirements();
            if (pass->IsSupported(shaderName))
            {
                ++i;
                continue;
            }
            const int lightMode = pass->GetLightMode();
            // Vertex-lit and untagged passes are the subshader's base: without
            // them nothing of it draws.
            if (pass->GetTag(g_ShaderTags.lightMode) == 0 || (lightMode >= kShaderLightModeVertex && lightMode <= kShaderLightModeVertexLMRGBM))
                return false;
            removedModes |= 1u << lightMode;
            const int path = GetShaderLightModeRenderPath(lightMode);
            if (path >= 0)
                removedPaths |= 1u << path;
            RemovePassAt(i);
            removed = true;
        }
        if (removedModes != 0)
        {
            // The second sweep drops any surviving pass that shares a light mode or render path
            // with a removed one. For example, if a forward-add pass is unsupported, the
            // forward-base pass of that path goes too.
            for (int i = 0; i < GetPassCount();)
            {
                const int lightMode = passes[i]->GetLightMode();
                const int path = GetShaderLightModeRenderPath(lightMode);
                if ((removedModes & (1u << lightMode)) != 0 || (path >= 0 && (removedPaths & (1u << path)) != 0))
                    RemovePassAt(i);
                else
                    ++i;
            }
        }
        // Removals shift indices, so a stored shadow caster index is looked up again.
        if (removed && shadowCasterPass != -1)
            shadowCasterPass = FindShadowCasterPass();
    }
    // A subshader left with nothing but a grab pass draws nothing of its own, so it counts as
    // unsupported, and the grab pass is released too.
    if (passes.empty() || (passes.size() == 1 && passes[0]->GetKind() == ShaderPass::kKindGrab))
    {
        if (!passes.empty())
            RemovePassAt(0);
        ConsolePrint("WARNING: Shader Unsupported: '%s' - All passes removed\n", shaderName);
        return false;
    }
    return true;
}

RuntimeShader::RuntimeShader()
    : subShaders(kMemShader)
    , removedSubShaders(kMemShader)
    , statePropertyIds(kMemShader)
{
    // -1 means no subshader serves that render path.
    for (int& path : pathSubShaders)
        path = -1;
}

RuntimeShader::~RuntimeShader()
{
    if (properties != nullptr)
        properties->Release();
    // This runs the pass checks once more and deletes whatever lands in removedSubShaders; the
    // remaining subshaders are deleted next.
    RemoveUnsupportedSubShaders(*this);
    RuntimeDestroySubShaders(subShaders);
}

RuntimeShader* RuntimeShader::Create(const SerializedShader& source, ShaderDependencyList& dependencies, bool baked, const Shader* shader)
{
    // Build always returns a form; Create keeps it only if at least one subshader survived its own
    // list and the fallback's.
    RuntimeShader* form = Build(source, dependencies, baked, shader);
    if (!form->subShaders.empty())
        return form;
    if (!source.m_DisableNoSubshadersMessage)
        ConsolePrint("ERROR: Shader %s", "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
    MIRUX_DELETE(form, kMemShader);
    return nullptr;
}

RuntimeShader* RuntimeShader::Build(const SerializedShader& source, ShaderDependencyList& dependencies, bool baked, const Shader* shader)
{
    // Unbaked builds start with an empty dependency list; baked builds keep and search the one
    // passed in.
    if (!baked)
        dependencies.clear();
    RuntimeShader* form = MIRUX_NEW(RuntimeShader, kMemShader)();
    // A fallback naming the shader itself is ignored, so a shader never appends its own
    // subshaders.
    if (source.m_FallbackName != source.m_Name)
        form->fallbackName = source.m_FallbackName;
    form->name = source.m_Name;
    form->customEditorName = source.m_CustomEditorName;
    for (const SerializedShaderDependency& dependency : source.m_Dependencies)
        form->dependencies.emplace_back(dependency.from, dependency.to);

    ShaderPropertySheet* sheet = MIRUX_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (const SerializedProperty& property : source.m_PropInfo.m_Props)
    {
        const FastPropertyName id(PropertyNameToId(property.m_Name.c_str()));
        // Type 0 always passes 1 where the other types pass the gamma flag. Types other than 0 to
        // 4 add no property.
        const uint32_t gamma = (property.m_Flags & SerializedProperty::kFlagGammaColor) != 0 ? 1u : 0u;
        switch (property.m_Type)
        {
            case 0: sheet->SetVector(id, property.m_DefValue, 1u); break;
            case 1: sheet->SetVector(id, property.m_DefValue, gamma); break;
            case 2:
            case 3: sheet->SetFloat(id, gamma, property.m_DefValue[0]); break;
            case 4:
                sheet->AddTextureProperty(TexturePropertyName(id), property.m_DefTexture.m_TexDim,
                    property.m_DefTexture.m_DefaultName.empty() ? FastPropertyName() : FastPropertyName(PropertyNameToId(property.m_DefTexture.m_DefaultName.c_str())));
                break;
            default: break;
        }
    }
    form->properties = sheet;

    for (const SerializedSubShader& serialized : source.m_SubShaders)
        if (SubShader* subShader = SubShader::Create(serialized, dependencies, baked, shader))
            form->subShaders.push_back(subShader);

    // Fallback subshaders come after the shader's own, so selection, which takes the lowest usable
    // index, prefers the shader's own.
    AppendFallback(*form, source, shader, dependencies, baked);
    ResolveDependencies(*form, source, dependencies, baked);
    return form;
}

void RuntimeShader::AppendFallback(RuntimeShader& form, const SerializedShader& source, const Shader*, ShaderDependencyList& dependencies, bool baked)
{
    if (form.fallbackName.empty())
        return;
    Shader* fallback = Shader::FindDependencyShader(form.fallbackName.c_str(), dependencies, baked);
    if (fallback == nullptr)
    {
        // A missing fallback or one without a runtime form is only logged; the shader keeps just
        // its own subshaders.
        ConsolePrint("Shader '%s': fallback shader '%s' not found\n", source.m_Name.c_str(), form.fallbackName.c_str());
        return;
    }
    const RuntimeShader* fallbackForm = fallback->GetRuntimeShader();
    if (fallbackForm == nullptr)
    {
        ConsolePrint("Shader '%s': failed to set fallback shader '%s'\n", source.m_Name.c_str(), form.fallbackName.c_str());
        return;
    }
    for (SubShader* subShader : fallbackForm->subShaders)
        form.subShaders.push_back(subShader->Clone());
}

void RuntimeShader::ResolveDependencies(RuntimeShader& form, const SerializedShader& source, ShaderDependencyList& dependencies, bool baked)
{
    // A missing dependency is only logged and does not fail the build.
    for (const auto& dependency : form.dependencies)
        if (Shader::FindDependencyShader(dependency.second.c_str(), dependencies, baked) == nullptr)
            ConsolePrint("Shader '%s': dependency '%s' shader '%s' not found\n", source.m_Name.c_str(), dependency.first.c_str(),
                dependency.second.c_str());
    // Unsupported subshaders are removed before collecting, so the state ids come only from passes
    // that remain.
    RemoveUnsupportedSubShaders(form);
    for (SubShader* subShader : form.subShaders)
        for (ShaderPass* pass : subShader->passes)
            pass->CollectStatePropertyIds(form.properties, form.statePropertyIds);
}

void RuntimeShader::MoveUnsupportedSubShaders(RuntimeShader& form)
{
    // Walking backwards keeps erase from shifting subshaders not yet visited.
    for (int i = form.GetSubShaderCount() - 1; i >= 0; --i)
    {
        SubShader* subShader = form.subShaders[i];
        if (subShader->RemoveUnsupportedPasses(form.name.c_str()))
            continue;
        form.removedSubShaders.push_back(subShader);
        form.subShaders.erase(form.subShaders.begin() + i);
    }
}

void RuntimeShader::RemoveUnsupportedSubShaders(RuntimeShader& form)
{
    MoveUnsupportedSubShaders(form);
    RuntimeDestroySubShaders(form.removedSubShaders);
}

void RuntimeShader::UpdateSelection(RuntimeShader& form, const Shader* shader)
{
    form.hasLitPathPass = false;
    for (SubShader* subShader : form.subShaders)
    {
        subShader->UpdateFlags(shader);
        form.hasLitPathPass = form.hasLitPathPass || subShader->hasLitPathPass;
    }

    // A per-shader maximumLOD of -1 defers to the global limit.
    const int lodLimit = form.maximumLOD != -1 ? form.maximumLOD : GetGlobalMaximumLOD();
    const core::string& pipeline = GetGlobalRenderPipeline();
    const int count = form.GetSubShaderCount();
    dynamic_array<uint8_t> usable(kMemTempAlloc);
    usable.resize_initialized(size_t(count), 0);
    for (int i = 0; i < count; ++i)
    {
        const SubShader& subShader = *form.subShaders[i];
        const ShaderTag pipelineTag = subShader.GetTag(g_ShaderTags.renderPipeline);
        // A subshader is usable when it has passes, its lod is within the limit, and it has no
        // pipeline tag or one whose name equals the current pipeline.
        usable[i] = !subShader.passes.empty() && subShader.lod <= lodLimit
            && (pipelineTag == 0 || GetShaderTagMap().GetTagName(pipelineTag) == pipeline);
    }

    // With no usable subshader the active index stays 0 even though subshader 0 is unusable.
    form.activeSubShader = 0;
    for (int i = 0; i < count; ++i)
        if (usable[i])
        {
            form.activeSubShader = i;
            break;
        }

    for (int path = 0; path < kShaderRenderPathCount; ++path)
    {
        int& entry = form.pathSubShaders[path];
        entry = -1;
        for (int i = 0; i < count && entry == -1; ++i)
            if (usable[i] && (form.subShaders[i]->renderPathMask & (1 << path)) != 0)
                entry = i;
        // Paths past forward lose to an earlier path served by an earlier
        // subshader: that one is the better match for this device.
        if (path < 2 || entry == -1)
            continue;
        // For example, if subshader 0 serves path 0 and subshader 1 is the first for path 2, then
        // 0 < 1 and path 2 gets -1.
        for (int earlier = 0; earlier < path; ++earlier)
            if (form.pathSubShaders[earlier] != -1 && form.pathSubShaders[earlier] < entry)
            {
                entry = -1;
                break;
            }
    }

    form.queue = kShaderDefaultQueue;
    form.ignoreProjector = false;
    form.disableBatching = 0;
    // With no subshaders the defaults just set remain, and nothing indexes subShaders.
    if (count == 0)
        return;
    const SubShader& active = *form.subShaders[form.activeSubShader];
    RuntimeParseQueueTag(active.tags, shader, form.queue);
    form.ignoreProjector = RuntimeTagIs(active.tags, g_ShaderTags.ignoreProjector, g_ShaderTags.trueValue);
    // disableBatching is 1 for a true tag, 2 for LOD fading, and otherwise stays 0.
    if (RuntimeTagIs(active.tags, g_ShaderTags.disableBatching, g_ShaderTags.trueValue))
        form.disableBatching = 1;
    else if (RuntimeTagIs(active.tags, g_ShaderTags.disableBatching, g_ShaderTags.lodFading))
        form.disableBatching = 2;
}

int RuntimeShader::GetSubShaderQueue(int index) const
{
    const int own = subShaders[index]->queue;
    // Needs UpdateFlags to have run, since that is what sets a subshader's queue.
    return own != -1 ? own : queue;
}

ShaderTag RuntimeShader::GetTag(ShaderTag key, bool activeOnly) const
{
    if (subShaders.empty())
        return 0;
    if (activeOnly)
        return subShaders[activeSubShader]->GetTag(key);
    // Without activeOnly the first subshader in list order that has the key wins, active or not.
    for (const SubShader* subShader : subShaders)
    {
        const auto found = subShader->tags.find(key);
        if (found != subShader->tags.end())
            return found->second;
    }
    return 0;
}

ShaderPropertySheet* RuntimeShader::CopyProperties(MemLabelIdentifier label) const
{
    // The caller owns the new sheet; with no default properties it gets an empty one.
    if (properties == nullptr)
        return MIRUX_NEW(ShaderPropertySheet, label)(label);
    return MIRUX_NEW(ShaderPropertySheet, label)(label, *properties);
}

const core::string* RuntimeShader::FindDependency(const char* dependencyName) const
{
    // Returns a pointer into this form's dependency list, or null when the name is absent. The
    // pointer stays valid only while the list is unchanged.
    for (const auto& dependency : dependencies)
        if (dependency.first == dependencyName)
            return &dependency.second;
    return nullptr;
}

void RuntimeShader::UpdatePassStates(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    // Every pass of every subshader gets an entry under the same key, including passes shared with
    // other shaders.
    for (SubShader* subShader : subShaders)
        for (ShaderPass* pass : subShader->passes)
            pass->AddRenderStateEntry(key, material, global);
}
