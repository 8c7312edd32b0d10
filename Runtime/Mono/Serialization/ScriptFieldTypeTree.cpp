/*
 * Builds the command table that turns script field commands into type-tree nodes, using a
 * TypeTreeGenerator taken from the command context. For a single field, each built-in field kind
 * uses TreeField; for arrays and fixed buffers it uses TreeArray. Both call DescribeValue, which
 * emits the nodes of one value, with their Begin/EndTransfer pairs and aligns. Object references,
 * nested script classes and arrays of nested classes have their own handlers, installed by
 * BuildCommandTableTypeTree. The generator gets a field address only for a value stored inline in
 * a live instance; all other nodes get nullptr. Each Begin in a function is matched by an End in
 * that same function, so the node nesting stays balanced.
 */
#include "Runtime/Mono/Serialization/ScriptFieldTypeTree.h"

#include <initializer_list>
#include <utility>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Serialization/ScriptFieldTypes.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

// A null class name gives "PPtr<$>".
core::string ScriptReferenceTypeName(const char* className)
{
    core::string name("PPtr<$");
    name += className != nullptr ? className : "";
    name += ">";
    return name;
}

namespace
{
// Meta flag values passed to TransferMetaFlags. kFlowMapping is OR-ed into the flags of the
// vector, quaternion and color values. kMemberFlag goes on a string's Array node and on color
// members. kBitFieldMemberFlags goes on the m_Bits member of a layer mask.
enum : uint32_t
{
    kFlowMapping = 0x200000,
    kMemberFlag = 1,
    kBitFieldMemberFlags = 0x400001,
};

TypeTreeGenerator& GeneratorOf(SerializationCommandContext& context)
{
    return context.Transfer<TypeTreeGenerator>();
}

// Keeps a null address null, so that members of a value described without an instance get no
// address.
const uint8_t* At(const uint8_t* address, size_t offset)
{
    return address != nullptr ? address + offset : nullptr;
}

// TransferBasicData is given a default-constructed T, so the node's type and size come from T and
// nothing is read at address; address is only passed to BeginTransfer.
template<class T>
void Scalar(TypeTreeGenerator& generator, const char* name, const char* type, const uint8_t* address, uint32_t flags)
{
    generator.BeginTransfer(name, type, address, TransferMetaFlags(flags));
    T value = T();
    generator.TransferBasicData(value);
    generator.EndTransfer();
}

// Gives member i the address base + i * sizeof(T), which assumes the members are packed. For
// example, Vector3 gets x, y and z at offsets 0, 4 and 8. A version of 1 leaves the node's default
// version; any other value is set on the parent node, as Rect does with 2.
template<class T>
void Members(TypeTreeGenerator& generator, const char* type, const char* name, const uint8_t* address, uint32_t flags,
    std::initializer_list<const char*> members, const char* memberType, uint32_t memberFlags = 0, int version = 1)
{
    generator.BeginTransfer(name, type, address, TransferMetaFlags(flags));
    if (version != 1)
        generator.SetVersion(version);
    size_t offset = 0;
    for (const char* member : members)
    {
        Scalar<T>(generator, member, memberType, At(address, offset), memberFlags);
        offset += sizeof(T);
    }
    generator.EndTransfer();
}

// A string is a "string" node holding an Array of char, with an Align inside the string node after
// the array.
void StringNode(TypeTreeGenerator& generator, const char* name, uint32_t flags)
{
    generator.BeginTransfer(name, "string", nullptr, TransferMetaFlags(flags));
    generator.BeginArrayTransfer("Array", "Array", nullptr, TransferMetaFlags(kMemberFlag));
    Scalar<char>(generator, "data", "char", nullptr, 0);
    generator.EndArrayTransfer();
    generator.Align();
    generator.EndTransfer();
}

// The generator walks the stream order row by row. For step k, the row is k/4 and the column is
// k%4, and the float is taken from script index column*4 + row. For example, k = 1 (e01) reads
// byte offset (1*4 + 0)*4 = 16.
void MatrixNode(TypeTreeGenerator& generator, const char* name, const uint8_t* address, uint32_t flags)
{
    static const char* const kNames[16] = { "e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
        "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33" };
    generator.BeginTransfer(name, "Matrix4x4f", address, TransferMetaFlags(flags));
    // Stream order is row by row; the script matrix is stored column by column.
    for (int k = 0; k < 16; ++k)
        Scalar<float>(generator, kNames[k], "float", At(address, size_t((k % 4) * 4 + k / 4) * 4), 0);
    generator.EndTransfer();
}

// The nodes come from the Transfer of a default-constructed native value, with version 2 set on
// the outer node. No address is passed, so field memory is never consulted.
template<class Native>
void EngineValueNode(TypeTreeGenerator& generator, const char* name, const char* type, uint32_t flags)
{
    Native value;
    generator.BeginTransfer(name, type, nullptr, TransferMetaFlags(flags));
    generator.SetVersion(2);
    value.Transfer(generator);
    generator.EndTransfer();
}

// The nodes of one value of a type. A 1- or 2-byte scalar field is followed
// by an align; array elements are packed, so theirs is not.
void DescribeValue(TypeTreeGenerator& generator, ScriptFieldType type, const char* name, const uint8_t* address, uint32_t flags, bool element = false)
{
    switch (type)
    {
        case kScriptFieldInt32: Scalar<int32_t>(generator, name, "int", address, flags); break;
        case kScriptFieldBoolean:
        case kScriptFieldByte:
            Scalar<uint8_t>(generator, name, "UInt8", address, flags);
            if (!element)
                generator.Align();
            break;
        case kScriptFieldSingle: Scalar<float>(generator, name, "float", address, flags); break;
        case kScriptFieldString: StringNode(generator, name, flags); break;
        case kScriptFieldVector3: Members<float>(generator, "Vector3f", name, address, flags | kFlowMapping, { "x", "y", "z" }, "float"); break;
        case kScriptFieldVector3Int: Members<int32_t>(generator, "int3_storage", name, address, flags | kFlowMapping, { "x", "y", "z" }, "int"); break;
        case kScriptFieldVector2: Members<float>(generator, "Vector2f", name, address, flags | kFlowMapping, { "x", "y" }, "float"); break;
        case kScriptFieldVector2Int: Members<int32_t>(generator, "int2_storage", name, address, flags | kFlowMapping, { "x", "y" }, "int"); break;
        case kScriptFieldQuaternion: Members<float>(generator, "Quaternionf", name, address, flags | kFlowMapping, { "x", "y", "z", "w" }, "float"); break;
        case kScriptFieldVector4: Members<float>(generator, "Vector4f", name, address, flags | kFlowMapping, { "x", "y", "z", "w" }, "float"); break;
        case kScriptFieldColor:
            Members<float>(generator, "ColorRGBA", name, address, flags | kFlowMapping, { "r", "g", "b", "a" }, "float", kMemberFlag);
            break;
        // The two Vector3f children get only kFlowMapping, not the field's flags. m_Extent starts
        // 12 bytes in, after the three floats of m_Center; BoundsInt below uses the same layout
        // with ints.
        case kScriptFieldBounds:
            generator.BeginTransfer(name, "AABB", address, TransferMetaFlags(flags));
            Members<float>(generator, "Vector3f", "m_Center", address, kFlowMapping, { "x", "y", "z" }, "float");
            Members<float>(generator, "Vector3f", "m_Extent", At(address, 12), kFlowMapping, { "x", "y", "z" }, "float");
            generator.EndTransfer();
            break;
        case kScriptFieldBoundsInt:
            generator.BeginTransfer(name, "BoundsInt", address, TransferMetaFlags(flags));
            Members<int32_t>(generator, "int3_storage", "m_Position", address, kFlowMapping, { "x", "y", "z" }, "int");
            Members<int32_t>(generator, "int3_storage", "m_Size", At(address, 12), kFlowMapping, { "x", "y", "z" }, "int");
            generator.EndTransfer();
            break;
        case kScriptFieldInt16:
            Scalar<int16_t>(generator, name, "SInt16", address, flags);
            if (!element)
                generator.Align();
            break;
        case kScriptFieldInt64: Scalar<int64_t>(generator, name, "SInt64", address, flags); break;
        case kScriptFieldChar:
        case kScriptFieldUInt16:
            Scalar<uint16_t>(generator, name, "UInt16", address, flags);
            if (!element)
                generator.Align();
            break;
        // Rect uses version 2 on its node and no member flags.
        case kScriptFieldRect: Members<float>(generator, "Rectf", name, address, flags, { "x", "y", "width", "height" }, "float", 0, 2); break;
        case kScriptFieldRectInt: Members<int32_t>(generator, "RectInt", name, address, flags, { "x", "y", "width", "height" }, "int"); break;
        case kScriptFieldMatrix4x4: MatrixNode(generator, name, address, flags); break;
        // Color32 is described as one "rgba" unsigned int with version 2, not as four separate
        // byte members.
        case kScriptFieldColor32: Members<uint32_t>(generator, "ColorRGBA", name, address, flags, { "rgba" }, "unsigned int", kMemberFlag, 2); break;
        case kScriptFieldLayerMask: Members<uint32_t>(generator, "BitField", name, address, flags, { "m_Bits" }, "unsigned int", kBitFieldMemberFlags, 2); break;
        // PropertyName is typed "string" but holds a single int "id", followed by an Align.
        case kScriptFieldPropertyName:
            generator.BeginTransfer(name, "string", address, TransferMetaFlags(flags));
            Scalar<int32_t>(generator, "id", "int", address, 0);
            generator.Align();
            generator.EndTransfer();
            break;
        case kScriptFieldAnimationCurve: EngineValueNode<AnimationCurve>(generator, name, "AnimationCurve", flags); break;
        case kScriptFieldGradient: EngineValueNode<Gradient>(generator, name, "Gradient", flags); break;
        // RectOffset is always described without an address, whatever the instance holds.
        case kScriptFieldRectOffset:
            Members<int32_t>(generator, "RectOffset", name, nullptr, flags, { "m_Left", "m_Right", "m_Top", "m_Bottom" }, "int");
            break;
        case kScriptFieldSByte:
            Scalar<int8_t>(generator, name, "SInt8", address, flags);
            if (!element)
                generator.Align();
            break;
        case kScriptFieldUInt32: Scalar<uint32_t>(generator, name, "unsigned int", address, flags); break;
        case kScriptFieldUInt64: Scalar<uint64_t>(generator, name, "UInt64", address, flags); break;
        case kScriptFieldDouble: Scalar<double>(generator, name, "double", address, flags); break;
        // Kinds not listed in this switch, such as kScriptFieldGUIStyle, produce no nodes.
        default: break;
    }
}

// Returns null when the context has no instance, as for the default class-typed element in
// TreeNestedArray.
const uint8_t* InlineAddress(const SerializationCommand& command, const SerializationCommandContext& context)
{
    return context.instance.instance != nullptr ? context.instance.FieldAddress(command.offset) : nullptr;
}

template<ScriptFieldType kType>
void TreeField(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Reference kinds get a null address even when an instance is present.
    const bool inlineValue = !GetScriptFieldTypeInfo(kType).isReference;
    DescribeValue(GeneratorOf(context), kType, command.name, inlineValue ? InlineAddress(command, context) : nullptr, command.metaFlags);
}

// Arrays, Lists and fixed buffers of an entry type.
template<ScriptFieldType kType>
void TreeArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    TypeTreeGenerator& generator = GeneratorOf(context);
    generator.BeginTransfer(command.name, "vector", nullptr, TransferMetaFlags(command.metaFlags));
    generator.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferFlags);
    DescribeValue(generator, kType, "data", nullptr, 0, true);
    generator.EndArrayTransfer();
    generator.Align();
    generator.EndTransfer();
    // Elements smaller than 4 bytes get one more Align after the vector node. For example, SInt16
    // (element size 2) gets it and int (element size 4) does not.
    if (GetScriptFieldTypeInfo(kType).elementSize < 4)
        generator.Align();
}

// Uses ScriptReferenceTypeName for the type name; a default PPtr passed to TransferPPtr supplies
// the children (m_FileID and m_PathID in the tests' output).
void ReferenceNode(TypeTreeGenerator& generator, const char* name, const char* className, uint32_t flags)
{
    const core::string type = ScriptReferenceTypeName(className);
    generator.BeginTransfer(name, type.c_str(), nullptr, TransferMetaFlags(flags));
    PPtr<Object> reference;
    generator.TransferPPtr(reference);
    generator.EndTransfer();
}

void TreeObjectField(const SerializationCommand& command, SerializationCommandContext& context)
{
    ReferenceNode(GeneratorOf(context), command.name, command.className, command.metaFlags);
}

void TreeObjectArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    TypeTreeGenerator& generator = GeneratorOf(context);
    generator.BeginTransfer(command.name, "vector", nullptr, TransferMetaFlags(command.metaFlags));
    generator.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferFlags);
    // An array with no element class gets the type name "PPtr<$>" for its element.
    ReferenceNode(generator, "data", command.elementClass != nullptr ? ScriptingClassGetName(command.elementClass) : nullptr, 0);
    generator.EndArrayTransfer();
    generator.Align();
    generator.EndTransfer();
}

// Points context.arrayRef at this field's array while the element command runs, then restores the
// outer pointer, so nested array fields each see their own array. When the accessor has no
// storage, the array stays default-constructed.
void TreeArrayField(const SerializationCommand& command, SerializationCommandContext& context)
{
    ScriptingArrayFieldAccessor accessor(context.instance, command);
    ScriptingArrayRef array;
    if (accessor.HasStorage())
        array = accessor.Get();
    ScriptingArrayRef* outer = context.arrayRef;
    context.arrayRef = &array;
    command.elementTransfer(command, context);
    context.arrayRef = outer;
}

// The nested commands are taken before the node opens, then run against the nested instance
// between BeginTransfer and EndTransfer, so their nodes become children of this one. Only value
// types are given an inline address.
void TreeNested(const SerializationCommand& command, SerializationCommandContext& context)
{
    TypeTreeGenerator& generator = GeneratorOf(context);
    SerializationCommandCursor nested = TakeNestedSerializationCommands(command, context);
    const uint8_t* address = command.isValueType ? InlineAddress(command, context) : nullptr;
    generator.BeginTransfer(command.name, command.className, address, TransferMetaFlags(command.metaFlags));
    RunSerializationCommandRange(nested, context.transfer, MakeNestedSerializationInstance(command, context.instance));
    generator.EndTransfer();
}

// The outer node is typed with the element's class name, or "Generic Mono" when there is none,
// rather than "vector".
void TreeNestedArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    TypeTreeGenerator& generator = GeneratorOf(context);
    SerializationCommandCursor nested = TakeNestedSerializationCommands(command, context);
    const char* elementName = command.elementClassName != nullptr ? command.elementClassName : "Generic Mono";
    generator.BeginTransfer(command.name, elementName, nullptr, TransferMetaFlags(command.metaFlags));
    generator.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferFlags);
    generator.BeginTransfer("data", elementName, nullptr, kNoTransferFlags);
    // The element's nodes once, described on a default element.
    SerializationInstance element;
    element.klass = command.elementClass;
    // A value-type element gets a new object, so its members have addresses to describe. A
    // class-type element runs with a null instance.
    if (command.elementClass != nullptr && ScriptingClassIsValueType(command.elementClass))
        element.instance = ScriptingObjectNew(command.elementClass);
    RunSerializationCommandRange(nested, context.transfer, element);
    generator.EndTransfer();
    generator.EndArrayTransfer();
    generator.EndTransfer();
}

// Callback commands produce no nodes, so describing a type calls neither serialization callback.
void TreeCallback(const SerializationCommand&, SerializationCommandContext&)
{
}

// A fold expression over the indices 0 to kScriptFieldTypeCount - 1 fills each slot with the
// handlers for that kind. Fixed buffers reuse TreeArray.
template<int... kTypes>
void SetAll(ScriptFieldTypeFunctions (&functions)[kScriptFieldTypeCount], std::integer_sequence<int, kTypes...>)
{
    ((functions[kTypes].transfer = &TreeField<ScriptFieldType(kTypes)>,
      functions[kTypes].transferArray = &TreeArray<ScriptFieldType(kTypes)>,
      functions[kTypes].transferFixedBuffer = &TreeArray<ScriptFieldType(kTypes)>), ...);
}
}

// Clears the table first, then adds the per-kind entries; AppendScriptFieldTypeEntries skips kinds
// that have no class. The callback, array, nested and object commands are installed after that.
void BuildCommandTableTypeTree(SerializationCommandTable& table)
{
    table.Clear();
    ScriptFieldTypeFunctions functions[kScriptFieldTypeCount];
    SetAll(functions, std::make_integer_sequence<int, kScriptFieldTypeCount>());
    AppendScriptFieldTypeEntries(table, functions);

    table.callbackCommand = &TreeCallback;
    table.arrayCommand = &TreeArrayField;
    table.nestedEntry.transfer = &TreeNested;
    table.nestedEntry.transferArray = &TreeNestedArray;
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    // If the core module classes are not built, the object entry has no class.
    table.objectEntry.klass = core != nullptr ? core->object : nullptr;
    table.objectEntry.transfer = &TreeObjectField;
    table.objectEntry.transferArray = &TreeObjectArray;
    table.objectEntry.mayHoldReferences = 1;
}
