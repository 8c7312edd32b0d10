/*
 * Keeps the game-wide map between shaders and their names, answers name lookups with a fallback
 * through a fixed table of renamed legacy shaders, and serializes the map. NameToObjectMap holds
 * the primary shader-to-name map plus a name-to-shader multimap index rebuilt from it after every
 * change, so any code that edits the primary map directly, as Transfer does, must call
 * RebuildIndex afterwards. FindShader tries the name as given and then its renamed form. Transfer
 * either remaps the shader references in place or moves the names through a wrapper, depending on
 * the transfer kind and the preload setting.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include <cstring>

#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/SerializedShaderTransfer.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Hide flags a replacement-only shader carries: it yields to any other of
// the same name.
const uint32_t kScriptMapperHiddenReplacement = 61;

// Exact, case-sensitive old names to current ones; entries starting with a space are keys apart
// from their unspaced forms and match only names that begin with that space.
const struct { const char* oldName; const char* newName; } kLegacyShaderNames[] = {
    { "Diffuse", "Legacy Shaders/Diffuse" },
    { "Bumped Specular", "Legacy Shaders/Bumped Specular" },
    { "Bumped Diffuse", "Legacy Shaders/Bumped Diffuse" },
    { "VertexLit", "Legacy Shaders/VertexLit" },
    { "Parallax Specular", "Legacy Shaders/Parallax Specular" },
    { "Parallax Diffuse", "Legacy Shaders/Parallax Diffuse" },
    { "Specular", "Legacy Shaders/Specular" },
    { "Diffuse Detail", "Legacy Shaders/Diffuse Detail" },
    { "Decal", "Legacy Shaders/Decal" },
    { "Reflective/Bumped Diffuse", "Legacy Shaders/Reflective/Bumped Diffuse" },
    { "Reflective/VertexLit", "Legacy Shaders/Reflective/VertexLit" },
    { "Reflective/Parallax Specular", "Legacy Shaders/Reflective/Parallax Specular" },
    { "Reflective/Parallax Diffuse", "Legacy Shaders/Reflective/Parallax Diffuse" },
    { "Reflective/Specular", "Legacy Shaders/Reflective/Specular" },
    { "Reflective/Diffuse", "Legacy Shaders/Reflective/Diffuse" },
    { "Reflective/Bumped VertexLit", "Legacy Shaders/Reflective/Bumped VertexLit" },
    { "Reflective/Bumped Specular", "Legacy Shaders/Reflective/Bumped Specular" },
    { "Reflective/Bumped Unlit", "Legacy Shaders/Reflective/Bumped Unlit" },
    { "Self-Illumin/Bumped Diffuse", "Legacy Shaders/Self-Illumin/Bumped Diffuse" },
    { "Self-Illumin/Parallax Specular", "Legacy Shaders/Self-Illumin/Parallax Specular" },
    { "Self-Illumin/Parallax Diffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse" },
    { "Self-Illumin/Specular", "Legacy Shaders/Self-Illumin/Specular" },
    { "Self-Illumin/Diffuse", "Legacy Shaders/Self-Illumin/Diffuse" },
    { "Self-Illumin/Bumped Specular", "Legacy Shaders/Self-Illumin/Bumped Specular" },
    { "Self-Illumin/VertexLit", "Legacy Shaders/Self-Illumin/VertexLit" },
    { "Transparent/Bumped Diffuse", "Legacy Shaders/Transparent/Bumped Diffuse" },
    { "Transparent/VertexLit", "Legacy Shaders/Transparent/VertexLit" },
    { "Transparent/Parallax Specular", "Legacy Shaders/Transparent/Parallax Specular" },
    { "Transparent/Parallax Diffuse", "Legacy Shaders/Transparent/Parallax Diffuse" },
    { "Transparent/Specular", "Legacy Shaders/Transparent/Specular" },
    { "Transparent/Diffuse", "Legacy Shaders/Transparent/Diffuse" },
    { "Transparent/Bumped Specular", "Legacy Shaders/Transparent/Bumped Specular" },
    { "Transparent/Cutout/VertexLit", "Legacy Shaders/Transparent/Cutout/VertexLit" },
    { "Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit" },
    { "Transparent/Cutout/Specular", "Legacy Shaders/Transparent/Cutout/Specular" },
    { "Transparent/Cutout/Diffuse", "Legacy Shaders/Transparent/Cutout/Diffuse" },
    { "Transparent/Cutout/Bumped Specular", "Legacy Shaders/Transparent/Cutout/Bumped Specular" },
    { "Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse" },
    { "RenderFX/Skybox Cubed", "Skybox/Cubemap" },
    { "RenderFX/Skybox", "Skybox/6 Sided" },
    { " VertexLit", "Legacy Shaders/VertexLit" },
    { " Diffuse", "Legacy Shaders/Diffuse" },
    { " Glossy", "Legacy Shaders/Specular" },
    { " Bumped", "Legacy Shaders/Bumped Diffuse" },
    { " BumpedSpecular", "Legacy Shaders/Bumped Specular" },
    { "ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse" },
    { "ParallaxBump/Specular", "Legacy Shaders/Parallax Specular" },
    { "Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit" },
    { "Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse" },
    { "Alpha/Glossy", "Legacy Shaders/Transparent/Specular" },
    { "Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse" },
    { "Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular" },
    { "ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse" },
    { "ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular" },
    { "Reflective/Glossy", "Legacy Shaders/Reflective/Specular" },
    { "Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse" },
    { "Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular" },
    { "ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse" },
    { "ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular" },
    { "Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular" },
    { "Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse" },
    { "Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular" },
    { "Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit" },
    { "Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse" },
    { "Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular" },
    { "Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse" },
    { "Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular" },
    { "Diffuse Fast", "Legacy Shaders/Diffuse Fast" },
    { "Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular" },
    { "Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse" },
    { "Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular" },
    { "ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse" },
    { "ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular" },
    { " DiffuseDetail", "Legacy Shaders/Diffuse Detail" },
    { " Diffuse (fast)", "Legacy Shaders/Diffuse Fast" },
    { " Decal", "Legacy Shaders/Decal" },
    { "Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse" },
    { "Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass" },
};
// Guards the table size, so adding or removing a pair must also update this count.
static_assert(sizeof(kLegacyShaderNames) / sizeof(kLegacyShaderNames[0]) == 78, "the legacy table has 78 pairs");
}

// Linear scan with strcmp returning the first matching pair's new name, or null; name must not be
// null, as strcmp reads it.
const char* GetRenamedLegacyShaderName(const char* name)
{
    for (const auto& entry : kLegacyShaderNames)
        if (std::strcmp(entry.oldName, name) == 0)
            return entry.newName;
    return nullptr;
}

// Keyed by shader, so adding a shader already present replaces its name instead of adding a second
// entry; the whole index is rebuilt on every call, in time proportional to the map size.
void NameToObjectMap::Add(const core::string& name, PPtr<Shader> shader)
{
    m_ObjectToName[shader] = name;
    RebuildIndex();
}

void NameToObjectMap::RebuildIndex()
{
    // Clearing first keeps names removed or replaced in the primary map out of the index.
    m_NameToObject.clear();
    for (const auto& entry : m_ObjectToName)
        m_NameToObject.insert(std::make_pair(entry.second, entry.first));
}

Shader* NameToObjectMap::Find(const core::string& name) const
{
    Shader* result = nullptr;
    const auto range = m_NameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = it->second;
        // References that give no object are skipped, so a name whose shaders are all missing
        // yields null.
        if (shader == nullptr)
            continue;
        // The first resolved candidate is always taken; a later one replaces it unless it carries
        // every bit of kScriptMapperHiddenReplacement. Hidden A then plain B gives B, plain A then
        // hidden B keeps A, two plain give the later one.
        if (result == nullptr || (shader->GetHideFlags() & kScriptMapperHiddenReplacement) != kScriptMapperHiddenReplacement)
            result = shader;
    }
    return result;
}

Type ScriptMapper::s_TypeRecord;

void ScriptMapper::RegisterClass(TypeRegistry& registry)
{
    // Registers the type under "ScriptMapper" with kClassID and no type flags.
    registry.RegisterType(MakeTypeDescriptor<ScriptMapper>("ScriptMapper", "", kClassID, kTypeNoFlags));
}

ScriptMapper::ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_PreloadShaders(false)
{
}

ScriptMapper::~ScriptMapper()
{
}

Shader* ScriptMapper::FindShader(const core::string& name) const
{
    if (Shader* shader = m_Shaders.Find(name))
        return shader;
    // The legacy table is consulted only after a direct miss, and the renamed name is looked up
    // once with no further renaming.
    if (const char* renamed = GetRenamedLegacyShaderName(name.c_str()))
        return m_Shaders.Find(core::string(renamed));
    return nullptr;
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Names travel unless the transfer asks for them only when preloading and preloading is off;
    // m_PreloadShaders is read here before its own TRANSFER below, so on reading this is the value
    // held before this transfer.
    const bool withNames = (transfer.GetFlags() & kTransferShaderNamesOnlyWhenPreloading) == 0 || m_PreloadShaders;
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        if (!withNames)
            return;
        // Keys are the shader references themselves, so remapped references need a fresh map
        // rather than in-place edits; two references remapped to one object end as a single entry
        // with the later name.
        NameToObjectMap::ObjectToName remapped;
        for (const auto& entry : m_Shaders.m_ObjectToName)
        {
            PPtr<Shader> shader = entry.first;
            transfer.Transfer(shader, "data");
            remapped[shader] = entry.second;
        }
        // Swap then rebuild so the index holds the remapped references.
        m_Shaders.m_ObjectToName.swap(remapped);
        m_Shaders.RebuildIndex();
        // The remap path ends here, so m_PreloadShaders is never handed to a remap transfer.
        return;
    }
    else
    {
        if (withNames)
        {
            // Names go through a wrapper transferred as "m_Shaders"; when writing it is filled
            // from the map first.
            ScriptMapperStoredNames stored;
            if constexpr (!TransferFunction::IsReading())
                for (const auto& entry : m_Shaders.m_ObjectToName)
                    stored.m_ObjectToName.entries.push_back(entry);
            transfer.Transfer(stored, "m_Shaders");
            if constexpr (TransferFunction::IsReading())
            {
                bool present = true;
                // In safe type-tree reading the field may be absent from the data; then the
                // current names are kept instead of being cleared, while other reads always
                // replace them.
                if constexpr (TransferFunction::IsSafeTypeTreeReading())
                    present = transfer.DidReadLastField();
                if (present)
                {
                    m_Shaders.m_ObjectToName.clear();
                    for (const auto& entry : stored.m_ObjectToName.entries)
                        m_Shaders.m_ObjectToName.insert(entry);
                }
                // Rebuilt even when nothing was read, so the index always matches the map after a
                // read.
                m_Shaders.RebuildIndex();
            }
        }
        // Transferred on this path whether or not names were.
        TRANSFER(m_PreloadShaders);
    }
}

template<class TransferFunction>
void ScriptMapperStoredNames::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ObjectToName);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

ScriptMapper* GetScriptMapper()
{
    // Takes the manager registered under kScriptMapper and casts it without checking its type.
    return static_cast<ScriptMapper*>(GetManagerFromContext(ManagerContext::kScriptMapper));
}
