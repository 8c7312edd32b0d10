/*
 * Maps built-in shader parameter names to fixed indices in four groups: per-object matrices,
 * vectors, matrices and textures. Init builds one sorted table per group from the canonical names,
 * where a name's index is its position, adding older aliases and the base names of parameter
 * arrays, and records array lengths for vectors and matrices. Lookups binary-search these tables.
 * Cleanup frees them and clears the flag so Init can rebuild, while turning an index back into a
 * name reads the canonical arrays directly and needs no Init.
 */
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Containers/DynamicArray.h"

namespace
{
// Returned for any index outside a name array.
const char* const kBuiltinNoninitName = "<noninit>";

// A name's position in this list is its per-object matrix index.
const char* const kPerObjectMatrixNames[kBuiltinPerObjectMatrixCount] = {
    "mirux_ObjectToWorld", "mirux_WorldToObject", "mirux_MatrixV", "mirux_MatrixInvV", "glstate_matrix_projection", "mirux_MatrixVP",
};

// Position in this list is the vector index that aliases and arrays refer to, e.g.
// "_ShadowOffsets0" sits at 47 and "mirux_CameraWorldClipPlanes0" at 87.
const char* const kVectorNames[kBuiltinVectorParamCount] = {
    "mirux_LightColor0", "mirux_LightColor1", "mirux_LightColor2", "mirux_LightColor3",
    "mirux_LightColor4", "mirux_LightColor5", "mirux_LightColor6", "mirux_LightColor7",
    "mirux_LightPosition0", "mirux_LightPosition1", "mirux_LightPosition2", "mirux_LightPosition3",
    "mirux_LightPosition4", "mirux_LightPosition5", "mirux_LightPosition6", "mirux_LightPosition7",
    "mirux_SpotDirection0", "mirux_SpotDirection1", "mirux_SpotDirection2", "mirux_SpotDirection3",
    "mirux_SpotDirection4", "mirux_SpotDirection5", "mirux_SpotDirection6", "mirux_SpotDirection7",
    "mirux_LightAtten0", "mirux_LightAtten1", "mirux_LightAtten2", "mirux_LightAtten3",
    "mirux_LightAtten4", "mirux_LightAtten5", "mirux_LightAtten6", "mirux_LightAtten7",
    "mirux_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0",
    "_WorldSpaceCameraPos", "mirux_WorldTransformParams", "_ProjectionParams", "_ScreenParams",
    "_ZBufferParams", "mirux_OrthoParams", "_LightPositionRange", "mirux_Ambient",
    "mirux_LightmapFade", "mirux_OcclusionMaskSelector", "mirux_ProbesOcclusion", "_ShadowOffsets0",
    "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3", "_LightShadowData",
    "mirux_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar", "mirux_ShadowSplitSpheres0",
    "mirux_ShadowSplitSpheres1", "mirux_ShadowSplitSpheres2", "mirux_ShadowSplitSpheres3", "mirux_ShadowSplitSqRadii",
    "mirux_ShadowCascadeScales", "mirux_ShadowFadeCenterAndType", "mirux_ShadowColor", "mirux_LODFade",
    "mirux_LightmapST", "mirux_DynamicLightmapST", "mirux_SHAr", "mirux_SHAg",
    "mirux_SHAb", "mirux_SHBr", "mirux_SHBg", "mirux_SHBb",
    "mirux_SHC", "_Time", "_SinTime", "_CosTime",
    "_PiTime", "mirux_DeltaTime", "mirux_4LightPosX0", "mirux_4LightPosY0",
    "mirux_4LightPosZ0", "mirux_4LightAtten0", "mirux_FogStart", "mirux_FogEnd",
    "mirux_FogDensity", "mirux_FogColor", "mirux_FogParams", "mirux_CameraWorldClipPlanes0",
    "mirux_CameraWorldClipPlanes1", "mirux_CameraWorldClipPlanes2", "mirux_CameraWorldClipPlanes3", "mirux_CameraWorldClipPlanes4",
    "mirux_CameraWorldClipPlanes5", "mirux_AmbientSky", "mirux_AmbientEquator", "mirux_AmbientGround",
    "mirux_IndirectSpecColor", "mirux_SpecCube0_HDR", "mirux_SpecCube0_BoxMax", "mirux_SpecCube0_BoxMin",
    "mirux_SpecCube0_ProbePosition", "mirux_SpecCube1_HDR", "mirux_SpecCube1_BoxMax", "mirux_SpecCube1_BoxMin",
    "mirux_SpecCube1_ProbePosition", "mirux_BillboardNormal", "mirux_BillboardTangent", "mirux_BillboardCameraParams",
    "mirux_ProbeVolumeMin", "mirux_ProbeVolumeSizeInv", "mirux_ProbeVolumeParams", "mirux_StereoEyeIndex",
    "mirux_LightIndicesOffsetAndCount", "mirux_MotionVectorsParams",
};

// Position in this list is the matrix index, e.g. "mirux_WorldToShadow0" at 6.
const char* const kMatrixNames[kBuiltinMatrixParamCount] = {
    "glstate_matrix_projection", "mirux_MatrixV", "mirux_MatrixInvV", "mirux_MatrixVP",
    "mirux_WorldToCamera", "mirux_CameraToWorld", "mirux_WorldToShadow0", "mirux_WorldToShadow1",
    "mirux_WorldToShadow2", "mirux_WorldToShadow3", "mirux_LightmapMatrix", "mirux_Projector",
    "mirux_ProjectorDistance", "mirux_ProjectorClip", "mirux_GUIClipTextureMatrix", "mirux_WorldToLight",
    "mirux_CameraProjection", "mirux_CameraInvProjection", "mirux_ProbeVolumeWorldToObject", "mirux_MatrixPreviousM",
    "mirux_MatrixPreviousVP", "mirux_MatrixNonJitteredVP",
};

const char* const kTextureNames[kBuiltinTextureParamCount] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump",
    "blackCube", "lightmap", "mirux_Lightmap", "mirux_LightmapInd", "mirux_ShadowMask", "mirux_DynamicLightmap",
    "mirux_DynamicDirectionality", "mirux_DynamicNormal", "_DitherMaskLOD", "_DitherMaskLOD2D", "mirux_RandomRotation16",
    "mirux_NHxRoughness", "mirux_SpecCube0", "mirux_SpecCube1", "mirux_ProbeVolumeSH",
};

// One searchable name and the index it resolves to; several names may share one index.
struct BuiltinNameIndex
{
    const char* name;
    int index;
};

// Base name of a parameter array: it resolves to its first element's index and records count
// elements.
struct BuiltinArrayEntry
{
    const char* name;
    int firstIndex;
    int count;
};

const BuiltinNameIndex kPerObjectMatrixAliases[] = {
    { "_Object2World", 0 }, { "_World2Object", 1 },
};

// Older names pointing at canonical vector indices, e.g. "glstate_light1_position" resolves to 9,
// where "mirux_LightPosition1" sits.
const BuiltinNameIndex kVectorAliases[] = {
    { "glstate_light0_diffuse", 0 }, { "glstate_light1_diffuse", 1 }, { "glstate_light2_diffuse", 2 }, { "glstate_light3_diffuse", 3 },
    { "glstate_light0_position", 8 }, { "glstate_light1_position", 9 }, { "glstate_light2_position", 10 }, { "glstate_light3_position", 11 },
    { "glstate_light0_attenuation", 24 }, { "glstate_light1_attenuation", 25 }, { "glstate_light2_attenuation", 26 }, { "glstate_light3_attenuation", 27 },
    { "glstate_light0_spotDirection", 16 }, { "glstate_light1_spotDirection", 17 }, { "glstate_light2_spotDirection", 18 }, { "glstate_light3_spotDirection", 19 },
};

// Each base name resolves to its first element, e.g. "mirux_CameraWorldClipPlanes" to 87 with 6
// elements, covering 87 to 92.
const BuiltinArrayEntry kVectorArrays[] = {
    { "mirux_LightColor", 0, 8 }, { "mirux_LightPosition", 8, 8 }, { "mirux_SpotDirection", 16, 8 }, { "mirux_LightAtten", 24, 8 },
    { "_ShadowOffsets", 47, 4 }, { "mirux_ShadowSplitSpheres", 55, 4 }, { "mirux_CameraWorldClipPlanes", 87, 6 },
};

const BuiltinNameIndex kMatrixAliases[] = {
    { "_World2Shadow", 6 }, { "_World2Shadow0", 6 }, { "_World2Shadow1", 7 }, { "_World2Shadow2", 8 }, { "_World2Shadow3", 9 },
    { "mirux_World2Shadow", 6 }, { "mirux_World2Shadow0", 6 }, { "mirux_World2Shadow1", 7 }, { "mirux_World2Shadow2", 8 }, { "mirux_World2Shadow3", 9 },
    { "_WorldToCamera", 4 }, { "_CameraToWorld", 5 }, { "_GUIClipTextureMatrix", 14 }, { "_LightMatrix0", 15 },
    { "_Projector", 11 }, { "_ProjectorDistance", 12 }, { "_ProjectorClip", 13 },
};

// "mirux_WorldToShadow" resolves to 6, "mirux_WorldToShadow0", and spans 4 elements.
const BuiltinArrayEntry kMatrixArrays[] = {
    { "mirux_WorldToShadow", 6, 4 },
};

// Sorted name-to-index table for one group, with optional per-index array lengths; it stays empty
// until Build, so Find fails and ArraySize gives 0 before then.
class BuiltinNameTable
{
public:
    BuiltinNameTable() : m_Entries(kMemShader), m_ArraySizes(kMemShader) {}

    // Rebuilds from scratch: canonical names get their positions, aliases and array base names are
    // appended, and everything is sorted by strcmp, the order Find's binary search needs. Each
    // array's firstIndex must lie below count, because its length is stored at that index.
    void Build(const char* const* names, int count, const BuiltinNameIndex* aliases, size_t aliasCount,
        const BuiltinArrayEntry* arrays, size_t arrayCount, bool withArraySizes)
    {
        m_Entries.clear();
        m_ArraySizes.clear();
        for (int i = 0; i < count; ++i)
            m_Entries.push_back(BuiltinNameIndex{ names[i], i });
        if (withArraySizes)
            m_ArraySizes.resize_initialized(size_t(count), 1);
        for (size_t i = 0; i < aliasCount; ++i)
            m_Entries.push_back(aliases[i]);
        for (size_t i = 0; i < arrayCount; ++i)
        {
            m_Entries.push_back(BuiltinNameIndex{ arrays[i].name, arrays[i].firstIndex });
            if (withArraySizes)
                m_ArraySizes[size_t(arrays[i].firstIndex)] = arrays[i].count;
        }
        std::sort(m_Entries.begin(), m_Entries.end(), [](const BuiltinNameIndex& a, const BuiltinNameIndex& b) { return std::strcmp(a.name, b.name) < 0; });
    }

    void Clear()
    {
        m_Entries.clear_dealloc();
        m_ArraySizes.clear_dealloc();
    }

    // Finds the first entry not ordered before name; only an exact strcmp match succeeds, so
    // "mirux_LightColor" finds its own array entry, not "mirux_LightColor0". On failure index is
    // left as it was.
    bool Find(const char* name, int& index) const
    {
        const BuiltinNameIndex* end = m_Entries.begin() + m_Entries.size();
        const BuiltinNameIndex* found = std::lower_bound(m_Entries.begin(), end, name,
            [](const BuiltinNameIndex& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
        if (found == end || std::strcmp(found->name, name) != 0)
            return false;
        index = found->index;
        return true;
    }

    // Negative or out-of-range indices, and tables built without lengths, give 0.
    int ArraySize(int index) const
    {
        if (index < 0 || size_t(index) >= m_ArraySizes.size())
            return 0;
        return m_ArraySizes[size_t(index)];
    }

private:
    dynamic_array<BuiltinNameIndex> m_Entries;
    dynamic_array<int> m_ArraySizes;
};

// Process-wide state behind the free functions; initialized tells whether the four tables are
// built.
struct BuiltinTables
{
    BuiltinNameTable perObjectMatrices;
    BuiltinNameTable vectors;
    BuiltinNameTable matrices;
    BuiltinNameTable textures;
    bool initialized = false;
};

BuiltinTables& GetBuiltinTables()
{
    static BuiltinTables tables;
    return tables;
}

// Bounds the index by the array's own length N, so an out-of-range index gets the placeholder
// name.
template<size_t N>
const char* BuiltinNameAt(const char* const (&names)[N], int index)
{
    if (index < 0 || size_t(index) >= N)
        return kBuiltinNoninitName;
    return names[index];
}
}

namespace BuiltinShaderParamNames
{
// Builds the four tables once; later calls return early until Cleanup clears the flag. Only
// vectors and matrices keep array lengths, matching the two length getters below.
void Init()
{
    BuiltinTables& tables = GetBuiltinTables();
    if (tables.initialized)
        return;
    tables.perObjectMatrices.Build(kPerObjectMatrixNames, kBuiltinPerObjectMatrixCount, kPerObjectMatrixAliases,
        sizeof(kPerObjectMatrixAliases) / sizeof(kPerObjectMatrixAliases[0]), nullptr, 0, false);
    tables.vectors.Build(kVectorNames, kBuiltinVectorParamCount, kVectorAliases, sizeof(kVectorAliases) / sizeof(kVectorAliases[0]),
        kVectorArrays, sizeof(kVectorArrays) / sizeof(kVectorArrays[0]), true);
    tables.matrices.Build(kMatrixNames, kBuiltinMatrixParamCount, kMatrixAliases, sizeof(kMatrixAliases) / sizeof(kMatrixAliases[0]),
        kMatrixArrays, sizeof(kMatrixArrays) / sizeof(kMatrixArrays[0]), true);
    tables.textures.Build(kTextureNames, kBuiltinTextureParamCount, nullptr, 0, nullptr, 0, false);
    tables.initialized = true;
}

// Empties every table, after which each Find fails and array lengths read 0 until Init runs again.
void Cleanup()
{
    BuiltinTables& tables = GetBuiltinTables();
    tables.perObjectMatrices.Clear();
    tables.vectors.Clear();
    tables.matrices.Clear();
    tables.textures.Clear();
    tables.initialized = false;
}

bool IsInitialized()
{
    return GetBuiltinTables().initialized;
}
}

// Fails, leaving index untouched, before Init or after Cleanup.
bool FindBuiltinPerObjectMatrixParam(const char* name, int& index)
{
    return GetBuiltinTables().perObjectMatrices.Find(name, index);
}

bool FindBuiltinVectorParam(const char* name, int& index)
{
    return GetBuiltinTables().vectors.Find(name, index);
}

bool FindBuiltinMatrixParam(const char* name, int& index)
{
    return GetBuiltinTables().matrices.Find(name, index);
}

bool FindBuiltinTextureParam(const char* name, int& index)
{
    return GetBuiltinTables().textures.Find(name, index);
}

// Gives 1 for a plain vector index, the element count at an array's first index, and 0 outside the
// table.
int GetBuiltinVectorParamArraySize(int index)
{
    return GetBuiltinTables().vectors.ArraySize(index);
}

int GetBuiltinMatrixParamArraySize(int index)
{
    return GetBuiltinTables().matrices.ArraySize(index);
}

// Reads the canonical array, so it works with or without Init and never returns an alias.
const char* GetBuiltinVectorParamName(int index)
{
    return BuiltinNameAt(kVectorNames, index);
}

const char* GetBuiltinMatrixParamName(int index)
{
    return BuiltinNameAt(kMatrixNames, index);
}

const char* GetBuiltinTextureParamName(int index)
{
    return BuiltinNameAt(kTextureNames, index);
}
