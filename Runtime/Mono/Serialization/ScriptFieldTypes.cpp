/*
 * Holds a per-kind table of script field properties, indexed by ScriptFieldType, and maps each
 * kind to its scripting class. Primitive kinds come from the common scripting classes. Engine
 * value kinds come from the core module classes, and only once those are built.
 * AppendScriptFieldTypeEntries joins the table, the class lookup and a caller's handler array into
 * one command-table entry per kind that has a class; BuildCommandTableTypeTree is one caller shown
 * here.
 */
#include "Runtime/Mono/Serialization/ScriptFieldTypes.h"

#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"

namespace
{
// The rows follow ScriptFieldType order, and both lookups index this array directly by the enum
// value, so a row's position must match its kind.
const ScriptFieldTypeInfo kTypes[kScriptFieldTypeCount] = {
    { "int", 1, 4, 0, true, false },
    { "UInt8", 1, 1, kSerializationMetaBoolean, true, false },
    { "float", 1, 4, 0, true, false },
    { "string", 1, 8, 0, false, true },
    { "Vector3f", 1, 12, 0, false, false },
    { "int3_storage", 1, 12, 0, false, false },
    { "Vector2f", 1, 8, 0, false, false },
    { "int2_storage", 1, 8, 0, false, false },
    { "Quaternionf", 1, 16, 0, false, false },
    { "ColorRGBA", 1, 16, 0, false, false },
    { "AABB", 1, 24, 0, false, false },
    { "BoundsInt", 1, 24, 0, false, false },
    { "UInt8", 1, 1, 0, true, false },
    { "SInt16", 1, 2, 0, true, false },
    { "SInt64", 1, 8, 0, true, false },
    { "UInt16", 1, 2, kSerializationMetaChar, true, false },
    { "Vector4f", 1, 16, 0, false, false },
    { "Rectf", 2, 16, 0, false, false },
    { "RectInt", 1, 16, 0, false, false },
    { "Matrix4x4f", 1, 64, 0, false, false },
    { "ColorRGBA", 2, 4, 0, false, false },
    { "BitField", 2, 4, 0, false, false },
    { "string", 1, 4, 0, false, false },
    { "AnimationCurve", 2, 8, 0, false, true },
    { "Gradient", 2, 8, 0, false, true },
    { "RectOffset", 1, 8, 0, false, true },
    { "SInt8", 1, 1, 0, true, false },
    { "UInt16", 1, 2, 0, true, false },
    { "unsigned int", 1, 4, 0, true, false },
    { "UInt64", 1, 8, 0, true, false },
    { "double", 1, 8, 0, true, false },
    { "GUIStyle", 1, 8, 0, false, true },
};
}

// There is no range check: type must be below kScriptFieldTypeCount.
const ScriptFieldTypeInfo& GetScriptFieldTypeInfo(ScriptFieldType type)
{
    return kTypes[type];
}

// Primitive kinds resolve even before the core module classes are built. Engine value kinds return
// null until then, and that null makes AppendScriptFieldTypeEntries leave them out.
ScriptingClass* GetScriptFieldTypeClass(ScriptFieldType type)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    switch (type)
    {
        case kScriptFieldInt32: return common.int32;
        case kScriptFieldBoolean: return common.boolean;
        case kScriptFieldSingle: return common.single;
        case kScriptFieldString: return common.string;
        case kScriptFieldByte: return common.byte;
        case kScriptFieldInt16: return common.int16;
        case kScriptFieldInt64: return common.int64;
        case kScriptFieldChar: return common.charClass;
        case kScriptFieldSByte: return common.sByte;
        case kScriptFieldUInt16: return common.uInt16;
        case kScriptFieldUInt32: return common.uInt32;
        case kScriptFieldUInt64: return common.uInt64;
        case kScriptFieldDouble: return common.doubleClass;
        // The immediate-mode GUI module reports no style class here.
        case kScriptFieldGUIStyle: return nullptr;
        default: break;
    }
    if (core == nullptr)
        return nullptr;
    // Kinds not matched by either switch return null and get no table entry.
    switch (type)
    {
        case kScriptFieldVector3: return core->vector3;
        case kScriptFieldVector3Int: return core->vector3Int;
        case kScriptFieldVector2: return core->vector2;
        case kScriptFieldVector2Int: return core->vector2Int;
        case kScriptFieldQuaternion: return core->quaternion;
        case kScriptFieldColor: return core->color;
        case kScriptFieldBounds: return core->bounds;
        case kScriptFieldBoundsInt: return core->boundsInt;
        case kScriptFieldVector4: return core->vector4;
        case kScriptFieldRect: return core->rect;
        case kScriptFieldRectInt: return core->rectInt;
        case kScriptFieldMatrix4x4: return core->matrix4x4;
        case kScriptFieldColor32: return core->color32;
        case kScriptFieldLayerMask: return core->layerMask;
        case kScriptFieldPropertyName: return core->propertyName;
        case kScriptFieldAnimationCurve: return core->animationCurve;
        case kScriptFieldGradient: return core->gradient;
        case kScriptFieldRectOffset: return core->rectOffset;
        default: return nullptr;
    }
}

void AppendScriptFieldTypeEntries(SerializationCommandTable& table, const ScriptFieldTypeFunctions (&functions)[kScriptFieldTypeCount])
{
    for (int i = 0; i < kScriptFieldTypeCount; ++i)
    {
        const ScriptFieldType type = ScriptFieldType(i);
        ScriptingClass* klass = GetScriptFieldTypeClass(type);
        // A kind without a class is skipped, so a table built before the core module classes exist
        // has entries for the primitive kinds only.
        if (klass == nullptr)
            continue;
        SerializationTypeEntry entry;
        entry.klass = klass;
        entry.transfer = functions[i].transfer;
        entry.transferArray = functions[i].transferArray;
        // A fixed-buffer handler is installed only where the kind's row allows one; otherwise the
        // entry holds null even when the caller's array supplies a function.
        entry.transferFixedBuffer = kTypes[i].hasFixedBuffer ? functions[i].transferFixedBuffer : nullptr;
        // The entry's meta flags come from the kind's row; for example, the boolean kind carries
        // kSerializationMetaBoolean and the char kind kSerializationMetaChar.
        entry.metaFlags = kTypes[i].entryMetaFlags;
        entry.mayHoldReferences = type == kScriptFieldGUIStyle ? 1 : 0;
        table.Append(entry);
    }
}
