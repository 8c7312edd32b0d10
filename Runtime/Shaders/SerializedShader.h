// The parsed form of a shader as the shader compiler stored it: declared
// properties with their defaults, subshaders with their passes, the name,
// fallback and dependencies. A Shader asset carries it as m_ParsedForm; the
// runtime shader is built from it. Passes keep one name table for all their
// programs (m_NameIndices); reading resolves it into the records' names and
// keyword masks, writing renumbers it from them.
//
// Threading: one thread reads or writes a record; the property-name, tag and
// keyword registries it calls lock themselves.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/Shaders/SerializedShaderTransfer.h"

struct SerializedTextureProperty
{
    MIRUX_DECLARE_SERIALIZE(SerializedTextureProperty)
    core::string m_DefaultName;
    int32_t m_TexDim = 0;   // 0 none, 1 any, 2 2D, 3 3D, 4 cube, 5 array, 6 cube array
};

struct SerializedProperty
{
    MIRUX_DECLARE_SERIALIZE(SerializedProperty)
    enum : uint32_t { kFlagGammaColor = 32 };

    core::string m_Name;
    core::string m_Description;
    ShaderRecordList<core::string> m_Attributes;
    int32_t m_Type = 0;   // 0 colour, 1 vector, 2 float, 3 range, 4 texture
    uint32_t m_Flags = 0;
    float m_DefValue[4] = { 0, 0, 0, 0 };
    SerializedTextureProperty m_DefTexture;
};

struct SerializedProperties
{
    MIRUX_DECLARE_SERIALIZE(SerializedProperties)
    ShaderRecordList<SerializedProperty> m_Props;
};

typedef std::map<core::string, int32_t, SerializedNameLess, stl_allocator<std::pair<const core::string, int32_t>, kMemShader> > SerializedNameIndexMap;

// The index of a name in the table, added with the next free index when new.
int32_t GetOrAddNameIndex(SerializedNameIndexMap& map, const core::string& name);

struct SerializedPass
{
    MIRUX_DECLARE_SERIALIZE(SerializedPass)
    enum { kProgramSlotCount = 6 };
    enum Type { kTypeNormal = 0, kTypeUse = 1, kTypeGrab = 2 };

    // Indices to names and keyword masks, after a read.
    void ResolveNameIndices();
    // Names and keyword masks to a fresh, dense numbering, before a write.
    void CollectNameIndices();

    SerializedNameIndexMap m_NameIndices;
    int32_t m_Type = kTypeNormal;
    SerializedShaderState m_State;
    // Bit i: slot i holds a program; slots 1-5 are stored (vertex, fragment,
    // geometry, hull, domain), slot 0 never.
    uint32_t m_ProgramMask = 0;
    SerializedProgram m_Programs[kProgramSlotCount];
    bool m_HasInstancingVariant = false;
    core::string m_UseName;
    core::string m_Name;
    core::string m_TextureName;
    SerializedTagMap m_Tags;
};

struct SerializedSubShader
{
    MIRUX_DECLARE_SERIALIZE(SerializedSubShader)
    ShaderRecordList<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
};

struct SerializedShaderDependency
{
    MIRUX_DECLARE_SERIALIZE(SerializedShaderDependency)
    core::string from;
    core::string to;
};

struct SerializedShader
{
    MIRUX_DECLARE_SERIALIZE(SerializedShader)
    SerializedProperties m_PropInfo;
    ShaderRecordList<SerializedSubShader> m_SubShaders;
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    ShaderRecordList<SerializedShaderDependency> m_Dependencies;
    bool m_DisableNoSubshadersMessage = false;
};
