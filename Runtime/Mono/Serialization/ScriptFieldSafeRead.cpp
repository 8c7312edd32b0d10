/*
 * Fills the command table that reads script fields from a stored type tree through
 * SafeTypeTreeReader, where the stored layout may differ from the current fields. Each field looks
 * for its node by name, and an absent node leaves the field as it was. Struct-like nodes are
 * entered whatever their stored type name, and numbers are read under their strict type name,
 * converted when another stored type has a registered conversion. Array fields read into temporary
 * storage first, then size the array in the context's slot and fill it, and stored counts that the
 * remaining bytes cannot hold are refused. Nested classes recurse through the command runner, and
 * only after-deserialize callbacks run.
 */
#include "Runtime/Mono/Serialization/ScriptFieldSafeRead.h"

#include <cstring>
#include <type_traits>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/ScriptFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldStreamRead.h"
#include "Runtime/Mono/Serialization/ScriptFieldTypes.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/StreamReader.h"

namespace
{
SafeTypeTreeReader& ReaderOf(SerializationCommandContext& context)
{
    return context.Transfer<SafeTypeTreeReader>();
}

// A stored count the object's remaining bytes cannot hold (at one byte per
// element, or a fixed cap for elements that may read nothing) is the
// corrupted-data error.
bool CheckStoredCount(SafeTypeTreeReader& reader, int32_t count, uint64_t floor)
{
    // Example: at position 100 with end 140, 40 elements are allowed, so a count of 50 is refused
    // with floor 0 but accepted with a floor of 64. A negative count is always refused, and a
    // position at or past the end allows only the floor.
    CachedReader& cache = reader.GetCachedReader();
    const uint64_t position = reader.GetActivePosition();
    const uint64_t end = cache.GetMaximumPosition();
    uint64_t allowed = position < end ? end - position : 0;
    if (allowed < floor)
        allowed = floor;
    if (count >= 0 && uint64_t(count) <= allowed)
        return true;
    ReportStreamCountOutOfBounds(cache);
    return false;
}

// A number stored under its strict type name, converted when another type
// name has a registered conversion.
template<class T>
void ReadNumber(SafeTypeTreeReader& reader, const char* name, const char* typeName, uint8_t* address)
{
    // The current value is loaded first, so whatever the reader leaves untouched is written back
    // unchanged; memcpy copies the field's bytes without a typed load.
    T value;
    memcpy(&value, address, sizeof(T));
    reader.TransferWithTypeString(value, name, typeName);
    memcpy(address, &value, sizeof(T));
}

// Reads consecutive same-typed members at increasing offsets: float x, y, z land at bytes 0, 4 and
// 8.
template<class T>
void ReadMembers(SafeTypeTreeReader& reader, uint8_t* address, std::initializer_list<const char*> names, const char* typeName)
{
    size_t offset = 0;
    for (const char* member : names)
    {
        ReadNumber<T>(reader, member, typeName, address + offset);
        offset += sizeof(T);
    }
}

// Opens a struct-like node whatever its stored type; false when absent.
bool BeginAny(SafeTypeTreeReader& reader, const char* name, const char* typeName)
{
    return reader.BeginTransfer(name, typeName, nullptr, kSafeTransferIgnoreTypeName) != SafeTypeTreeReader::kFieldAbsent;
}

// The members of an engine value struct inside its entered node.
void ReadStructMembers(SafeTypeTreeReader& reader, ScriptFieldType type, uint8_t* address)
{
    switch (type)
    {
        case kScriptFieldVector3: ReadMembers<float>(reader, address, { "x", "y", "z" }, "float"); break;
        case kScriptFieldVector3Int: ReadMembers<int32_t>(reader, address, { "x", "y", "z" }, "int"); break;
        case kScriptFieldVector2: ReadMembers<float>(reader, address, { "x", "y" }, "float"); break;
        case kScriptFieldVector2Int: ReadMembers<int32_t>(reader, address, { "x", "y" }, "int"); break;
        // A Quaternion has the same four float members as a Vector4.
        case kScriptFieldQuaternion:
        case kScriptFieldVector4: ReadMembers<float>(reader, address, { "x", "y", "z", "w" }, "float"); break;
        case kScriptFieldColor: ReadMembers<float>(reader, address, { "r", "g", "b", "a" }, "float"); break;
        case kScriptFieldRect: ReadMembers<float>(reader, address, { "x", "y", "width", "height" }, "float"); break;
        case kScriptFieldRectInt: ReadMembers<int32_t>(reader, address, { "x", "y", "width", "height" }, "int"); break;
        case kScriptFieldBounds:
        case kScriptFieldBoundsInt:
        {
            // Each half is three 4-byte members, so the second half starts at byte 12; a half that
            // is absent is skipped and keeps its values.
            const bool integers = type == kScriptFieldBoundsInt;
            const char* halves[2] = { integers ? "m_Position" : "m_Center", integers ? "m_Size" : "m_Extent" };
            for (int half = 0; half < 2; ++half)
            {
                if (!BeginAny(reader, halves[half], integers ? "int3_storage" : "Vector3f"))
                    continue;
                if (integers)
                    ReadMembers<int32_t>(reader, address + half * 12, { "x", "y", "z" }, "int");
                else
                    ReadMembers<float>(reader, address + half * 12, { "x", "y", "z" }, "float");
                reader.EndTransfer();
            }
            break;
        }
        case kScriptFieldMatrix4x4:
        {
            static const char* const kNames[16] = { "e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33" };
            // Stored name k goes to float index (k%4)*4 + k/4: e01 (k=1) goes to index 4 (byte
            // 16), and e10 (k=4) goes to index 1 (byte 4).
            for (int k = 0; k < 16; ++k)
                ReadNumber<float>(reader, kNames[k], "float", address + size_t((k % 4) * 4 + k / 4) * 4);
            break;
        }
        // A Color32 is read as one unsigned int named rgba, not as four separate bytes.
        case kScriptFieldColor32: ReadNumber<uint32_t>(reader, "rgba", "unsigned int", address); break;
        case kScriptFieldLayerMask: ReadNumber<uint32_t>(reader, "m_Bits", "unsigned int", address); break;
        case kScriptFieldPropertyName: ReadNumber<int32_t>(reader, "id", "int", address); break;
        default: break;
    }
}

// Reads one value of a plain entry type into place under `name`.
template<ScriptFieldType kType>
void ReadPlainValue(SafeTypeTreeReader& reader, const char* name, uint8_t* address)
{
    // Numeric types choose the C++ type of matching size and sign, with bool and byte sharing
    // uint8_t; every other plain type is an engine struct entered as a node.
    const char* typeName = GetScriptFieldTypeInfo(kType).typeTreeName;
    if constexpr (kType == kScriptFieldInt32)
        ReadNumber<int32_t>(reader, name, typeName, address);
    else if constexpr (kType == kScriptFieldBoolean || kType == kScriptFieldByte)
        ReadNumber<uint8_t>(reader, name, typeName, address);
    else if constexpr (kType == kScriptFieldSByte)
        ReadNumber<int8_t>(reader, name, typeName, address);
    else if constexpr (kType == kScriptFieldSingle)
        ReadNumber<float>(reader, name, typeName, address);
    else if constexpr (kType == kScriptFieldInt16)
        ReadNumber<int16_t>(reader, name, typeName, address);
    else if constexpr (kType == kScriptFieldChar || kType == kScriptFieldUInt16)
        ReadNumber<uint16_t>(reader, name, typeName, address);
    else if constexpr (kType == kScriptFieldInt64)
        ReadNumber<int64_t>(reader, name, typeName, address);
    else if constexpr (kType == kScriptFieldUInt32)
        ReadNumber<uint32_t>(reader, name, typeName, address);
    else if constexpr (kType == kScriptFieldUInt64)
        ReadNumber<uint64_t>(reader, name, typeName, address);
    else if constexpr (kType == kScriptFieldDouble)
        ReadNumber<double>(reader, name, typeName, address);
    else
    {
        if (!BeginAny(reader, name, typeName))
            return;
        ReadStructMembers(reader, kType, address);
        reader.EndTransfer();
    }
}

template<ScriptFieldType kType>
void SafeReadPlainField(const SerializationCommand& command, SerializationCommandContext& context)
{
    if (context.instance.instance == nullptr)
        return;
    uint8_t* address = context.instance.FieldAddress(command.offset);
    ReadPlainValue<kType>(ReaderOf(context), command.name, address);
    // For fields marked boolean, any nonzero stored byte, such as 5, becomes 1.
    if (kType == kScriptFieldBoolean && (command.metaFlags & kSerializationMetaBoolean) != 0)
        *address = *address != 0 ? 1 : 0;
}

// Enters the field's stored "vector" and its "Array"; the stored count, or
// false when the field counts as absent (no vector node, or an "Array"
// without "data") or the count is refused. With no "Array" at all the field
// reads as an empty array.
bool BeginStoredVector(SafeTypeTreeReader& reader, const char* name, const char* typeName, int32_t& count, bool& arrayEntered, uint64_t floor)
{
    arrayEntered = false;
    count = 0;
    if (reader.BeginTransfer(name, typeName, nullptr, kSafeTransferIgnoreTypeName) == SafeTypeTreeReader::kFieldAbsent)
        return false;
    // Looks in the stored type, not in the data, for an Array child.
    const TypeTreeIterator stored = reader.GetActiveOldType().FindChildByPath("Array");
    if (stored.IsNull())
        return true;
    if (stored.FindChildByPath("data").IsNull())
    {
        reader.EndTransfer();
        return false;
    }
    // An Array the reader reports absent returns true with count 0 and nothing entered, so the
    // caller reads zero elements.
    if (reader.BeginArrayTransfer("Array", "Array", count) == SafeTypeTreeReader::kFieldAbsent)
        return true;
    arrayEntered = true;
    // A refused count closes both opened nodes before failing, so the caller must not call
    // EndStoredVector.
    if (!CheckStoredCount(reader, count, floor))
    {
        reader.EndArrayTransfer();
        reader.EndTransfer();
        return false;
    }
    return true;
}

// Closes in the reverse order of opening, and only after BeginStoredVector returned true.
void EndStoredVector(SafeTypeTreeReader& reader, bool arrayEntered)
{
    if (arrayEntered)
        reader.EndArrayTransfer();
    reader.EndTransfer();
}

template<ScriptFieldType kType>
void SafeReadPlainArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    SafeTypeTreeReader& reader = ReaderOf(context);
    const int32_t size = GetScriptFieldTypeInfo(kType).elementSize;
    int32_t count = 0;
    bool entered = false;
    // Floor 0: each plain element needs at least one remaining byte.
    if (!BeginStoredVector(reader, command.name, "vector", count, entered, 0))
        return;
    // Elements the data lacks keep the zero of a new element.
    std::vector<uint8_t> values(size_t(count) * size_t(size), 0);
    for (int32_t i = 0; i < count; ++i)
        ReadPlainValue<kType>(reader, "data", values.data() + size_t(i) * size_t(size));
    EndStoredVector(reader, entered);
    ScriptingArrayRef& array = *context.arrayRef;
    EnsureScriptArray(array, command.elementClass, size, count);
    if (count > 0)
        memcpy(ScriptingArrayElementPtr(array.array, 0, size), values.data(), values.size());
    if (kType == kScriptFieldBoolean && (command.metaFlags & kSerializationMetaBoolean) != 0)
    {
        uint8_t* data = static_cast<uint8_t*>(ScriptingArrayElementPtr(array.array, 0, 1));
        for (int32_t i = 0; i < count; ++i)
            data[i] = data[i] != 0 ? 1 : 0;
    }
}

template<ScriptFieldType kType>
void SafeReadFixedBuffer(const SerializationCommand& command, SerializationCommandContext& context)
{
    SafeTypeTreeReader& reader = ReaderOf(context);
    const int32_t size = GetScriptFieldTypeInfo(kType).elementSize;
    int32_t count = 0;
    bool entered = false;
    if (!BeginStoredVector(reader, command.name, "vector", count, entered, 0))
        return;
    // Capacity is the buffer class's element size divided by the element size: a 12-byte buffer of
    // int32 holds 3. Stored elements beyond it are not read, and fewer stored elements leave the
    // rest as they were.
    const int32_t capacity = ScriptingClassArrayElementSize(command.klass) / size;
    const int32_t kept = count < capacity ? count : capacity;
    uint8_t* buffer = context.instance.instance != nullptr ? context.instance.FieldAddress(command.offset) : nullptr;
    for (int32_t i = 0; i < kept && buffer != nullptr; ++i)
        ReadPlainValue<kType>(reader, "data", buffer + size_t(i) * size_t(size));
    EndStoredVector(reader, entered);
}

// --- Strings -------------------------------------------------------------------

// 1: read into text; 0: absent; -1: stored as another type.
int ReadStoredText(SafeTypeTreeReader& reader, const char* name, core::string& text)
{
    // Every opened node is closed whether or not its text was read.
    ConversionFunction converter = nullptr;
    const int result = reader.BeginTransfer(name, "string", &converter);
    if (result == SafeTypeTreeReader::kFieldAbsent)
        return 0;
    if (result > 0)
        reader.TransferString(text);
    reader.EndTransfer();
    return result > 0 ? 1 : -1;
}

ScriptingObject* NewScriptString(const core::string& text)
{
    return reinterpret_cast<ScriptingObject*>(ScriptingStringNewWithLength(text.c_str(), int32_t(text.size())));
}

// An absent string leaves the field as it was, while a string stored as another type overwrites
// the field with an empty string, not null.
void SafeReadString(const SerializationCommand& command, SerializationCommandContext& context)
{
    core::string text(kMemTempAlloc);
    const int result = ReadStoredText(ReaderOf(context), command.name, text);
    if (result == 0 || context.instance.instance == nullptr)
        return;
    // Stored as another type: the field becomes empty.
    if (result < 0)
        text.clear();
    ScriptFieldReferenceSlot(context.instance.FieldAddress(command.offset)) = NewScriptString(text);
}

// Text is cleared before each element, so an element that is absent or stored as another type
// reads as an empty string.
void SafeReadStringArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    SafeTypeTreeReader& reader = ReaderOf(context);
    int32_t count = 0;
    bool entered = false;
    if (!BeginStoredVector(reader, command.name, "vector", count, entered, 0))
        return;
    ScriptingArrayRef& array = *context.arrayRef;
    EnsureScriptArray(array, command.elementClass, sizeof(void*), count);
    core::string text(kMemTempAlloc);
    for (int32_t i = 0; i < count; ++i)
    {
        text.clear();
        ReadStoredText(reader, "data", text);
        ScriptingArraySetObjectElement(array.array, uint32_t(i), NewScriptString(text));
    }
    EndStoredVector(reader, entered);
}

// --- Engine values behind script objects ----------------------------------------

template<class Native>
bool ReadStoredEngineValue(SafeTypeTreeReader& reader, const char* name, const char* typeName, Native& value)
{
    // After the native Transfer, a Gradient revalidates its color and alpha keys, and other values
    // invalidate their caches.
    if (!BeginAny(reader, name, typeName))
        return false;
    value.Transfer(reader);
    reader.EndTransfer();
    if constexpr (std::is_same<Native, Gradient>::value)
    {
        value.ValidateColorKeys();
        value.ValidateAlphaKeys();
    }
    else
        value.InvalidateCache();
    return true;
}

template<class Native, ScriptFieldType kType>
void SafeReadEngineValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Reads into a default-constructed native value, so members missing from the stored node take
    // the native defaults, not the field's current values.
    Native value;
    if (!ReadStoredEngineValue(ReaderOf(context), command.name, GetScriptFieldTypeInfo(kType).typeTreeName, value))
        return;
    if (context.instance.instance != nullptr)
        StoreScriptEngineValue(ScriptFieldReferenceSlot(context.instance.FieldAddress(command.offset)), command.klass, value);
}

// Each element is read into its own default value, and one whose node is absent keeps those
// defaults. Each existing array element is handed to StoreScriptEngineValue together with its
// value and then set back into the array.
template<class Native, ScriptFieldType kType>
void SafeReadEngineValueArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    SafeTypeTreeReader& reader = ReaderOf(context);
    int32_t count = 0;
    bool entered = false;
    if (!BeginStoredVector(reader, command.name, "vector", count, entered, 0))
        return;
    std::vector<Native> values(static_cast<size_t>(count));
    for (Native& value : values)
        ReadStoredEngineValue(reader, "data", GetScriptFieldTypeInfo(kType).typeTreeName, value);
    EndStoredVector(reader, entered);
    ScriptingArrayRef& array = *context.arrayRef;
    EnsureScriptArray(array, command.elementClass, sizeof(void*), count);
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObject* element = ScriptingArrayGetObjectElement(array.array, uint32_t(i));
        StoreScriptEngineValue(element, command.elementClass, values[i]);
        ScriptingArraySetObjectElement(array.array, uint32_t(i), element);
    }
}

// --- Object references ------------------------------------------------------------

// True when the reference was stored; its identifier in `instanceID`.
bool ReadStoredReference(SafeTypeTreeReader& reader, const char* name, int32_t& instanceID)
{
    // The type name is ignored on entry, so any stored PPtr type matches.
    if (!BeginAny(reader, name, "PPtr<$>"))
        return false;
    PPtr<Object> reference;
    reader.TransferPPtr(reference);
    reader.EndTransfer();
    instanceID = reference.GetInstanceID();
    return true;
}

// An absent node keeps the field; a stored identifier that resolves to nothing, or to an object of
// another class, sets the field to null.
void SafeReadObject(const SerializationCommand& command, SerializationCommandContext& context)
{
    SafeTypeTreeReader& reader = ReaderOf(context);
    int32_t instanceID = 0;
    if (!ReadStoredReference(reader, command.name, instanceID) || context.instance.instance == nullptr)
        return;
    ScriptFieldReferenceSlot(context.instance.FieldAddress(command.offset)) =
        ScriptingObjectIfOfClass(InstanceIDToScriptingObject(instanceID, command.klass, reader.GetFlags()), command.klass);
}

void SafeReadObjectArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    SafeTypeTreeReader& reader = ReaderOf(context);
    int32_t count = 0;
    bool entered = false;
    if (!BeginStoredVector(reader, command.name, "vector", count, entered, 0))
        return;
    // Elements whose node is absent keep identifier 0.
    std::vector<int32_t> identifiers(static_cast<size_t>(count), 0);
    for (int32_t& instanceID : identifiers)
        ReadStoredReference(reader, "data", instanceID);
    EndStoredVector(reader, entered);
    ScriptingArrayRef& array = *context.arrayRef;
    EnsureScriptArray(array, command.elementClass, sizeof(void*), count);
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObject* object = InstanceIDToScriptingObject(identifiers[size_t(i)], command.elementClass, reader.GetFlags());
        ScriptingArraySetObjectElement(array.array, uint32_t(i), ScriptingObjectIfOfClass(object, command.elementClass));
    }
}

// --- Arrays, nested objects and callbacks -----------------------------------------

void SafeReadArrayField(const SerializationCommand& command, SerializationCommandContext& context)
{
    ScriptingArrayFieldAccessor accessor(context.instance, command);
    ScriptingArrayRef array;
    if (accessor.HasStorage())
        array = accessor.Get();
    ScriptingArrayRef* outer = context.arrayRef;
    context.arrayRef = &array;
    command.elementTransfer(command, context);
    context.arrayRef = outer;
    if (array.array != nullptr)
        accessor.Set(array);
}

void SafeReadNested(const SerializationCommand& command, SerializationCommandContext& context)
{
    SafeTypeTreeReader& reader = ReaderOf(context);
    const SerializationInstance nested = MakeNestedSerializationInstance(command, context.instance);
    // The nested commands are taken before the stored node is looked for, so they are taken even
    // when the node is absent.
    SerializationCommandCursor commands = TakeNestedSerializationCommands(command, context);
    if (!BeginAny(reader, command.name, command.className))
        return;
    RunSerializationCommandRange(commands, context.transfer, nested);
    reader.EndTransfer();
}

void SafeReadNestedArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    SafeTypeTreeReader& reader = ReaderOf(context);
    SerializationCommandCursor commands = TakeNestedSerializationCommands(command, context);
    // "Generic Mono" is the element node's type name when the command has none.
    const char* elementName = command.elementClassName != nullptr ? command.elementClassName : "Generic Mono";
    int32_t count = 0;
    bool entered = false;
    // The floor kMaxElementsWithoutData lets elements that may read nothing pass the count check
    // up to that cap.
    if (!BeginStoredVector(reader, command.name, elementName, count, entered, kMaxElementsWithoutData))
        return;
    // A vector with no entered Array is closed and the field left untouched, instead of being
    // sized to zero.
    if (!entered)
    {
        reader.EndTransfer();
        return;
    }
    ScriptingArrayRef& array = *context.arrayRef;
    EnsureScriptArray(array, command.elementClass, ScriptingClassArrayElementSize(command.elementClass), count);
    SerializationArrayElementIterator elements(array, command.elementClass, commands);
    for (int32_t i = 0; i < count; ++i)
    {
        const SerializationInstance element = elements.MoveToElement(uint32_t(i));
        // An element whose data node is absent keeps what EnsureScriptArray left in it.
        if (!BeginAny(reader, "data", elementName))
            continue;
        RunSerializationCommandRange(elements.Cursor(), context.transfer, element);
        reader.EndTransfer();
    }
    EndStoredVector(reader, entered);
}

void SafeReadCallback(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Only after-deserialize hooks run in a read, and they are skipped under
    // kTransferSkipSerializationCallbacks; for an instance that is not a script object,
    // offsetAdjust gives the method's target.
    if (!command.isAfterDeserialize || context.instance.instance == nullptr)
        return;
    if ((ReaderOf(context).GetFlags() & kTransferSkipSerializationCallbacks) != 0)
        return;
    ScriptingObject* self = context.instance.isObject
        ? static_cast<ScriptingObject*>(context.instance.instance)
        : reinterpret_cast<ScriptingObject*>(static_cast<uint8_t*>(context.instance.instance) + context.instance.offsetAdjust);
    ScriptingInvocation invocation(self, command.method);
    ScriptingObject* exception = nullptr;
    invocation.Invoke(&exception);
}

// The fold expression sets the transfer, array and fixed-buffer functions for every type index
// from 0 to kScriptFieldTypeCount - 1; BuildCommandTableSafeRead then overwrites the entries that
// are not plain.
template<int... kTypes>
void SetPlain(ScriptFieldTypeFunctions (&functions)[kScriptFieldTypeCount], std::integer_sequence<int, kTypes...>)
{
    ((functions[kTypes].transfer = &SafeReadPlainField<ScriptFieldType(kTypes)>,
      functions[kTypes].transferArray = &SafeReadPlainArray<ScriptFieldType(kTypes)>,
      functions[kTypes].transferFixedBuffer = &SafeReadFixedBuffer<ScriptFieldType(kTypes)>), ...);
}
}

void BuildCommandTableSafeRead(SerializationCommandTable& table)
{
    table.Clear();
    ScriptFieldTypeFunctions functions[kScriptFieldTypeCount];
    SetPlain(functions, std::make_integer_sequence<int, kScriptFieldTypeCount>());
    functions[kScriptFieldString] = { &SafeReadString, &SafeReadStringArray, nullptr };
    functions[kScriptFieldAnimationCurve] = { &SafeReadEngineValue<AnimationCurve, kScriptFieldAnimationCurve>,
        &SafeReadEngineValueArray<AnimationCurve, kScriptFieldAnimationCurve>, nullptr };
    functions[kScriptFieldGradient] = { &SafeReadEngineValue<Gradient, kScriptFieldGradient>,
        &SafeReadEngineValueArray<Gradient, kScriptFieldGradient>, nullptr };
    // RectOffset and GUIStyle get empty functions, so this kind reads nothing into those fields.
    functions[kScriptFieldRectOffset] = ScriptFieldTypeFunctions();
    functions[kScriptFieldGUIStyle] = ScriptFieldTypeFunctions();
    AppendScriptFieldTypeEntries(table, functions);

    table.callbackCommand = &SafeReadCallback;
    table.arrayCommand = &SafeReadArrayField;
    table.nestedEntry.transfer = &SafeReadNested;
    table.nestedEntry.transferArray = &SafeReadNestedArray;
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    table.objectEntry.klass = core != nullptr ? core->object : nullptr;
    table.objectEntry.transfer = &SafeReadObject;
    table.objectEntry.transferArray = &SafeReadObjectArray;
    table.objectEntry.mayHoldReferences = 1;
}
