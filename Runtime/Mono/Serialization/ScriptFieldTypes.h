// The closed list of engine and corlib types every binary transfer kind
// knows in script fields, in the order the command tables hold them: their
// script class, their size in script memory and arrays, the root type name of
// their type tree and the meta flags their entries carry. Both the stream
// forms and the type trees of these types are file formats.
//
// Threading: classes are looked up when a table is built (script manager load).
#pragma once

#include <cstdint>

#include "Runtime/Mono/Serialization/SerializationCommand.h"

struct SerializationCommandTable;

enum ScriptFieldType
{
    kScriptFieldInt32,
    kScriptFieldBoolean,
    kScriptFieldSingle,
    kScriptFieldString,
    kScriptFieldVector3,
    kScriptFieldVector3Int,
    kScriptFieldVector2,
    kScriptFieldVector2Int,
    kScriptFieldQuaternion,
    kScriptFieldColor,
    kScriptFieldBounds,
    kScriptFieldBoundsInt,
    kScriptFieldByte,
    kScriptFieldInt16,
    kScriptFieldInt64,
    kScriptFieldChar,
    kScriptFieldVector4,
    kScriptFieldRect,
    kScriptFieldRectInt,
    kScriptFieldMatrix4x4,
    kScriptFieldColor32,
    kScriptFieldLayerMask,
    kScriptFieldPropertyName,
    kScriptFieldAnimationCurve,
    kScriptFieldGradient,
    kScriptFieldRectOffset,
    kScriptFieldSByte,
    kScriptFieldUInt16,
    kScriptFieldUInt32,
    kScriptFieldUInt64,
    kScriptFieldDouble,
    kScriptFieldGUIStyle,
    kScriptFieldTypeCount
};

struct ScriptFieldTypeInfo
{
    const char* typeTreeName;
    int32_t typeTreeVersion;
    // In script memory and arrays; 8 for the reference types.
    int32_t elementSize;
    uint32_t entryMetaFlags;
    bool hasFixedBuffer;
    bool isReference;
};

const ScriptFieldTypeInfo& GetScriptFieldTypeInfo(ScriptFieldType type);
// Null when the running assemblies lack the type (GUIStyle without the
// immediate-mode GUI module).
ScriptingClass* GetScriptFieldTypeClass(ScriptFieldType type);

// What one kind does for one type; null members give no command.
struct ScriptFieldTypeFunctions
{
    SerializationCommandFunction transfer = nullptr;
    SerializationCommandFunction transferArray = nullptr;
    SerializationCommandFunction transferFixedBuffer = nullptr;
};

// Appends one entry per type present, in list order, with the type's meta
// flags (GUIStyle marked as holding references).
void AppendScriptFieldTypeEntries(SerializationCommandTable& table, const ScriptFieldTypeFunctions (&functions)[kScriptFieldTypeCount]);
