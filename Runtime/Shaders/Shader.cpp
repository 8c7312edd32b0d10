/*
 * A shader asset holds its parsed form from load until it is built into a RuntimeShader. After
 * that the form is deleted, and the object uses either its own runtime form or the process-wide
 * default form. m_OwnsRuntimeShader alone decides what gets freed: the default form, taken from
 * the error shader, belongs to no shader and is freed by ReleaseDefaultRuntimeShader. On load,
 * AwakeFromLoadThreaded marks the shader for a rebuild, and AwakeFromLoad then builds it and
 * refreshes the shadow-caster lookup. Errors found later are queued by instance id and applied in
 * ProcessScheduledErrors. Reading unpacks only the running platform's compressed program data.
 */
#include "Runtime/Shaders/Shader.h"

#include <cstring>

#include "Runtime/Compression/Compression.h"
#include "Runtime/Compression/IDecompressor.h"
#include "Runtime/GameManagers/BuiltinResourceManager.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// With this renderer value GetPlatformBlobIndex skips the table and uses slice 0.
const int kShaderRendererNone = 4;

// Platform by renderer id 0-23.
const int kShaderCompilerPlatforms[24] = {
    20, 1, 4, 20, 20, 20, 20, 20, 5, 20, 20, 9, 10, 11, 12, 20, 14, 15, 4, 16, 17, 18, 19, 0,
};

ShaderRendererQuery g_ShaderRendererQuery = nullptr;

// Process-wide shader state; main thread only.
Shader* g_ErrorShader = nullptr;
Shader* g_ClearShader = nullptr;
RuntimeShader* g_DefaultRuntimeShader = nullptr;
ShaderSetPassRecord g_SetPassRecord;
ReplaceShaderInMaterialsCallback g_ReplaceShaderInMaterials = nullptr;

// Function-local statics, so the lists are created on first use rather than during static
// initialisation.
dynamic_array<int32_t>& ShaderToDefaultList()
{
    static dynamic_array<int32_t> list(kMemShader);
    return list;
}

dynamic_array<int32_t>& ShaderRecheckList()
{
    static dynamic_array<int32_t> list(kMemShader);
    return list;
}

void ShaderForgetSetPass(int32_t instanceID)
{
    // The cached set-pass result is dropped only when it belongs to this shader. -1 marks it as
    // unknown.
    if (g_SetPassRecord.shaderInstanceID == instanceID)
        g_SetPassRecord.result = -1;
}

Shader* LoadBuiltinShader(Shader*& cache, const char* name)
{
    // A failed load leaves the cache null, so the next call tries again.
    if (cache == nullptr)
        cache = static_cast<Shader*>(GetBuiltinResourceManager().GetResource(TypeOf<Shader>(), name));
    return cache;
}

// LZ4 expands at most 255 bytes per input byte (plus a few of framing).
uint64_t MaxLz4Output(uint64_t compressedLength)
{
    // For example, 100 compressed bytes allow at most 255 * 100 + 16 = 25516 output bytes.
    return 255u * compressedLength + 16u;
}

void UnpackRunningPlatform(const dynamic_array<uint32_t>& platforms, const dynamic_array<uint32_t>& offsets,
    const dynamic_array<uint32_t>& compressedLengths, const dynamic_array<uint32_t>& decompressedLengths,
    const dynamic_array<uint8_t>& compressedBlob, dynamic_array<uint8_t>& programBlob)
{
    // With no platforms the program blob is left untouched.
    if (platforms.empty())
        return;
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    const uint32_t index = GetPlatformBlobIndex(platforms);
    // The chosen index must be valid in all three arrays before any slice is unpacked.
    if (decompressor != nullptr && index < offsets.size() && index < compressedLengths.size() && index < decompressedLengths.size())
        UnpackPlatformBlob(*decompressor, compressedBlob, programBlob, decompressedLengths[index], compressedLengths[index], offsets[index]);
    DestroyDecompressor(decompressor, kMemTempAlloc);
}
}

Type Shader::s_TypeRecord;

void Shader::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<Shader>("Shader", "", kClassID, kTypeNoFlags, nullptr));
}

Shader::Shader(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_ParsedForm(MIRUX_NEW(SerializedShader, kMemShader)())
    , m_ProgramBlob(kMemShader)
    , m_DependencyShaders(kMemShader)
    , m_RuntimeShader(g_DefaultRuntimeShader)
    , m_ShadowCasterPass(nullptr)
    , m_ShadowCasterPassIndex(0)
    , m_IsBaked(false)
    , m_NeedsRebuild(false)
    , m_OwnsRuntimeShader(false)
{
    if (g_DefaultRuntimeShader == nullptr)
        InitGlobalMaximumLOD();
    // A deferred creation skips the refresh; it runs later, once the shader is loaded.
    if (mode != kCreateDeferred)
        RefreshRuntimeData();
}

Shader::~Shader()
{
    // Clearing these keeps the global getters from returning a destroyed shader.
    if (g_ErrorShader == this)
        g_ErrorShader = nullptr;
    if (g_ClearShader == this)
        g_ClearShader = nullptr;
    // An object destroyed without its clean-up still frees what it owns.
    if (m_ParsedForm != nullptr)
        MIRUX_DELETE(m_ParsedForm, kMemShader);
    DestroyOwnedRuntimeShader();
}

void Shader::DestroyOwnedRuntimeShader()
{
    // Ownership is a flag, not a comparison with the default form: shaders
    // still sharing it after graphics shut-down released it must not free it.
    if (m_OwnsRuntimeShader && m_RuntimeShader != nullptr)
        MIRUX_DELETE(m_RuntimeShader, kMemShader);
    // Reset after every call, so a second call never frees the same form again.
    m_RuntimeShader = nullptr;
    m_OwnsRuntimeShader = false;
}

void Shader::MainThreadCleanup()
{
    // The set-pass record is dropped first, while the instance id still names this shader.
    ShaderForgetSetPass(GetInstanceID());
    DestroyOwnedRuntimeShader();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_ParsedForm != nullptr)
        MIRUX_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
    // The callback receives this shader, so material users can switch away from it.
    if (g_ReplaceShaderInMaterials != nullptr)
        g_ReplaceShaderInMaterials(this);
}

void Shader::AwakeFromLoadThreaded()
{
    // Only a shader still on the default form, as a newly loaded one is, is marked for a build. A
    // shader that already has its own form keeps it.
    if (m_RuntimeShader != g_DefaultRuntimeShader)
        return;
    m_RuntimeShader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    m_NeedsRebuild = true;
}

void Shader::AwakeFromLoad(AwakeFromLoadMode)
{
    EnsureRuntimeShader();
}

void Shader::EnsureRuntimeShader()
{
    // A build runs when a rebuild is pending or when there is no runtime form at all.
    if (!m_NeedsRebuild && m_RuntimeShader != nullptr)
        return;
    BuildRuntimeShader();
    RefreshRuntimeData();
}

void Shader::BuildRuntimeShader()
{
    // Cleared first: a fall-back or use-pass cycle that comes back here
    // finds the shader as it stands instead of building it again.
    m_NeedsRebuild = false;
    // Only an owned form is about to be freed, so only then is the cached set-pass result dropped.
    if (m_OwnsRuntimeShader)
        ShaderForgetSetPass(GetInstanceID());
    DestroyOwnedRuntimeShader();
    if (m_ParsedForm != nullptr && !m_ParsedForm->m_Name.empty())
        m_ShaderName = m_ParsedForm->m_Name;

    RuntimeShader* built = nullptr;
    if (m_ParsedForm != nullptr)
    {
        // The parsed form is consumed here. A later Transfer writes it as an empty form.
        built = RuntimeShader::Create(*m_ParsedForm, m_DependencyShaders, m_IsBaked, this);
        MIRUX_DELETE(m_ParsedForm, kMemShader);
        m_ParsedForm = nullptr;
    }
    // The program blob is released once the build has used it.
    m_ProgramBlob.clear();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (built == nullptr)
    {
        ConsolePrint("WARNING: Shader Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        built = g_DefaultRuntimeShader;
    }
    m_RuntimeShader = built;
    // With no default form and a failed build, the runtime form stays null and is not owned.
    m_OwnsRuntimeShader = built != nullptr && built != g_DefaultRuntimeShader;
}

void Shader::RefreshRuntimeData()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_RuntimeShader == nullptr)
        return;
    RuntimeShader::UpdateSelection(*m_RuntimeShader, this);
    // Runs after UpdateSelection, so the search covers the runtime form as it now stands.
    FindShaderWideShadowCaster();
}

void Shader::FindShaderWideShadowCaster()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    // The first pass in sub-shader order whose LightMode tag is ShadowCaster wins. Its index is
    // within its own sub-shader.
    for (SubShader* subShader : m_RuntimeShader->subShaders)
        for (int i = 0; i < subShader->GetPassCount(); ++i)
            if (subShader->GetPass(i)->GetTag(g_ShaderTags.lightMode) == g_ShaderTags.shadowCaster)
            {
                m_ShadowCasterPass = subShader->GetPass(i);
                m_ShadowCasterPassIndex = i;
                return;
            }
}

void Shader::DropToDefaultRuntimeShader()
{
    ShaderForgetSetPass(GetInstanceID());
    DestroyOwnedRuntimeShader();
    m_RuntimeShader = g_DefaultRuntimeShader;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

bool Shader::IsSupported() const
{
    // A shader left with a null form while the default is also null counts as unsupported.
    return m_RuntimeShader != g_DefaultRuntimeShader;
}

int Shader::GetRenderQueue() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->queue : kShaderDefaultQueue;
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->activeSubShader : 0;
}

ShaderPass* Shader::GetShadowCasterPass(int subShaderIndex, int& passIndex) const
{
    passIndex = 0;
    if (m_RuntimeShader == nullptr || subShaderIndex < 0 || subShaderIndex >= m_RuntimeShader->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = m_RuntimeShader->GetSubShader(subShaderIndex);
    if (!subShader.castsShadows)
        return nullptr;
    // A sub-shader's own shadow-caster pass (-1 when it has none) comes before the shader-wide
    // one.
    if (subShader.shadowCasterPass != -1)
    {
        passIndex = subShader.shadowCasterPass;
        return subShader.GetPass(subShader.shadowCasterPass);
    }
    passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int Shader::GetSubShaderWithTagValue(int tag, int value) const
{
    if (m_RuntimeShader == nullptr)
        return -1;
    for (int i = 0; i < m_RuntimeShader->GetSubShaderCount(); ++i)
    {
        const ShaderTagList& tags = m_RuntimeShader->GetSubShader(i).tags;
        const auto found = tags.find(tag);
        // The first sub-shader whose tag has this value wins. -1 means no sub-shader matched.
        if (found != tags.end() && found->second == value)
            return i;
    }
    return -1;
}

Shader* Shader::GetDependency(const char* name)
{
    if (m_RuntimeShader == nullptr)
        return nullptr;
    const core::string* shaderName = m_RuntimeShader->FindDependency(name);
    // An empty mapped name counts as no dependency.
    if (shaderName == nullptr || shaderName->empty())
        return nullptr;
    return FindDependencyShader(shaderName->c_str(), m_DependencyShaders, m_IsBaked);
}

ShaderPropertySheet* Shader::CreateDefaultPropertySheet(MemLabelIdentifier label) const
{
    if (m_RuntimeShader == nullptr)
        return MIRUX_NEW(ShaderPropertySheet, label)(label);
    return m_RuntimeShader->CopyProperties(label);
}

void Shader::ScheduleReplaceWithDefault(const Shader* shader)
{
    // A null shader is queued as id 0.
    ShaderToDefaultList().push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::ScheduleSubShaderRecheck(const Shader* shader)
{
    ShaderRecheckList().push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::ProcessScheduledErrors()
{
    dynamic_array<int32_t>& toDefault = ShaderToDefaultList();
    dynamic_array<int32_t>& recheck = ShaderRecheckList();
    if (toDefault.empty() && recheck.empty())
        return;
    // Rechecks run first, because a shader left with no sub-shaders is added to toDefault and
    // dropped in this same call.
    for (int32_t id : recheck)
    {
        Shader* shader = PPtr<Shader>::FromInstanceID(id);
        if (shader == nullptr || shader->m_RuntimeShader == nullptr || shader->m_RuntimeShader == g_DefaultRuntimeShader)
            continue;
        RuntimeShader::MoveUnsupportedSubShaders(*shader->m_RuntimeShader);
        // The shader-wide shadow caster is searched again so that it points into the sub-shaders
        // that remain.
        if (shader->m_ShadowCasterPass != nullptr)
            shader->FindShaderWideShadowCaster();
        if (shader->m_RuntimeShader->subShaders.empty())
            toDefault.push_back(id);
    }
    recheck.clear();
    for (int32_t id : toDefault)
    {
        Shader* shader = PPtr<Shader>::FromInstanceID(id);
        // A shader already on the default form is skipped, so an id queued twice is handled once.
        if (shader == nullptr || shader->m_RuntimeShader == g_DefaultRuntimeShader)
            continue;
        shader->DropToDefaultRuntimeShader();
    }
    toDefault.clear();
    // The callback receives null after a batch, meaning that any number of shaders may have
    // changed.
    if (g_ReplaceShaderInMaterials != nullptr)
        g_ReplaceShaderInMaterials(nullptr);
}

void Shader::ReleaseDefaultRuntimeShader()
{
    if (g_DefaultRuntimeShader == nullptr)
        return;
    RuntimeShader* form = g_DefaultRuntimeShader;
    // The global is cleared first, so shaders built from now on no longer use the form being
    // freed.
    g_DefaultRuntimeShader = nullptr;
    // The error shader supplied this form without owning it, so its pointer is cleared before the
    // form is deleted.
    if (g_ErrorShader != nullptr && g_ErrorShader->m_RuntimeShader == form)
    {
        g_ErrorShader->m_RuntimeShader = nullptr;
        g_ErrorShader->m_OwnsRuntimeShader = false;
    }
    MIRUX_DELETE(form, kMemShader);
}

RuntimeShader* Shader::GetDefaultRuntimeShader()
{
    return g_DefaultRuntimeShader;
}

Shader* Shader::FindDependencyShader(const char* name, dynamic_array<PPtr<Shader> >& dependencies, bool baked)
{
    Shader* found = nullptr;
    // A baked shader looks only in its own list, matching either the name or the renamed legacy
    // name. Candidates waiting for a rebuild are built first.
    if (baked)
    {
        const char* renamed = GetRenamedLegacyShaderName(name);
        for (const PPtr<Shader>& dependency : dependencies)
        {
            Shader* candidate = dependency;
            if (candidate == nullptr)
                continue;
            if (candidate->m_NeedsRebuild)
                candidate->EnsureRuntimeShader();
            if (std::strcmp(candidate->GetName(), name) == 0 || (renamed != nullptr && std::strcmp(candidate->GetName(), renamed) == 0))
            {
                found = candidate;
                break;
            }
        }
        return found;
    }
    // Otherwise the script mapper finds the shader, and it is appended to the list unless the list
    // already holds it.
    ScriptMapper* mapper = GetScriptMapper();
    found = mapper != nullptr ? mapper->FindShader(core::string(name)) : nullptr;
    if (found == nullptr)
        return nullptr;
    if (found->m_NeedsRebuild)
        found->EnsureRuntimeShader();
    const PPtr<Shader> reference(found);
    bool listed = false;
    for (const PPtr<Shader>& dependency : dependencies)
        listed = listed || dependency == reference;
    if (!listed)
        dependencies.push_back(reference);
    return found;
}

Shader* GetErrorShader()
{
    Shader* const before = g_ErrorShader;
    Shader* shader = LoadBuiltinShader(g_ErrorShader, "Internal-ErrorShader.shader");
    // This runs only when the error shader has just been loaded. Its own form becomes the
    // process-wide default, and no shader owns it from then on.
    if (shader != nullptr && shader != before)
    {
        shader->EnsureRuntimeShader();
        // Its form becomes everyone's; the graphics shut-down frees it.
        if (shader->m_OwnsRuntimeShader)
            g_DefaultRuntimeShader = shader->m_RuntimeShader;
        shader->m_OwnsRuntimeShader = false;
    }
    return shader;
}

Shader* GetCachedErrorShader()
{
    return g_ErrorShader;
}

Shader* GetClearShader()
{
    return LoadBuiltinShader(g_ClearShader, "Internal-Clear.shader");
}

ShaderSetPassRecord& GetShaderSetPassRecord()
{
    return g_SetPassRecord;
}

void SetReplaceShaderInMaterialsCallback(ReplaceShaderInMaterialsCallback callback)
{
    g_ReplaceShaderInMaterials = callback;
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Remapping visits only the dependency references; the parsed form and program data are
    // skipped.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        // A built shader has dropped its parsed form; it is described and
        // written as an empty one.
        if (m_ParsedForm == nullptr)
            m_ParsedForm = MIRUX_NEW(SerializedShader, kMemShader)();
        transfer.Transfer(*m_ParsedForm, "m_ParsedForm");

        {
            // Only read, never kept: the running platform's slice is unpacked
            // and the rest dropped before the transfer goes on.
            dynamic_array<uint32_t> platforms(kMemTempAlloc);
            dynamic_array<uint32_t> offsets(kMemTempAlloc);
            dynamic_array<uint32_t> compressedLengths(kMemTempAlloc);
            dynamic_array<uint32_t> decompressedLengths(kMemTempAlloc);
            dynamic_array<uint8_t> compressedBlob(kMemTempAlloc);
            TRANSFER(platforms);
            TRANSFER(offsets);
            TRANSFER(compressedLengths);
            TRANSFER(decompressedLengths);
            TRANSFER(compressedBlob);
            if constexpr (TransferFunction::IsReading())
                UnpackRunningPlatform(platforms, offsets, compressedLengths, decompressedLengths, compressedBlob, m_ProgramBlob);
        }
    }
    transfer.Transfer(m_DependencyShaders, "m_Dependencies");
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        // Written shaders are always marked baked, so a reader resolves their dependencies through
        // the stored list.
        bool m_ShaderIsBaked = m_IsBaked;
        if constexpr (TransferFunction::IsWriting())
            m_ShaderIsBaked = true;   // a written shader names its dependencies itself
        TRANSFER(m_ShaderIsBaked);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            m_IsBaked = m_ShaderIsBaked;
    }
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(Shader)

int GetShaderCompilerPlatform(int renderer)
{
    // Out-of-range ids fall back to 20. For example, renderer 24 gives 20 and renderer 1 gives 1.
    if (renderer < 0 || renderer >= int(sizeof(kShaderCompilerPlatforms) / sizeof(kShaderCompilerPlatforms[0])))
        return 20;
    return kShaderCompilerPlatforms[renderer];
}

void SetShaderRendererQuery(ShaderRendererQuery query)
{
    g_ShaderRendererQuery = query;
}

int GetShaderRenderer()
{
    return g_ShaderRendererQuery != nullptr ? g_ShaderRendererQuery() : kShaderRendererNone;
}

uint32_t GetPlatformBlobIndex(const dynamic_array<uint32_t>& platforms)
{
    const int renderer = GetShaderRenderer();
    // With no renderer, slice 0 is used without a search.
    if (renderer == kShaderRendererNone)
        return 0;
    const uint32_t platform = uint32_t(GetShaderCompilerPlatform(renderer));
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == platform)
            return uint32_t(i);
    // A missing platform is reported, and slice 0 is used anyway.
    ErrorString(FormatString("Desired shader compiler platform %u is not available in shader blob", platform).c_str());
    return 0;
}

void UnpackPlatformBlob(const IDecompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob, dynamic_array<uint8_t>& programBlob,
    uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset)
{
    if (compressedLength == 0 || decompressedLength == 0)
        return;
    // The sum is made in 64 bits. In 32 bits, offset 0xFFFFFFF0 plus length 0x20 would wrap to
    // 0x10 and pass the bounds check.
    if (uint64_t(offset) + compressedLength > compressedBlob.size())
        return;
    // A declared size that LZ4 could not produce is rejected before any memory is reserved. For
    // example, 10 compressed bytes allow at most 2566.
    if (decompressedLength > MaxLz4Output(compressedLength))
    {
        ErrorString(FormatString("Shader program data is corrupt: %u compressed bytes cannot hold %u bytes.", compressedLength, decompressedLength).c_str());
        return;
    }
    programBlob.resize_uninitialized(decompressedLength);
    // A resize that did not reach the requested size stops the unpack.
    if (programBlob.size() != decompressedLength)
        return;
    size_t sourceSize = compressedLength;
    size_t producedSize = decompressedLength;
    // A short output counts as a failure, just as a failed call does.
    if (!decompressor.Decompress(compressedBlob.data() + offset, &sourceSize, programBlob.data(), &producedSize) || producedSize != decompressedLength)
    {
        // Half-decoded program data would be read as program entries.
        ErrorString(FormatString("Shader program data failed to decompress: %u bytes expected.", decompressedLength).c_str());
        programBlob.clear();
    }
}
