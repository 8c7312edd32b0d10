/*
 * Reads and writes the fields of script objects as JSON by filling two serialization command
 * tables, one for reading (kind 9) and one for writing (kind 8), with per-field-type functions.
 * Each function receives a command that names a field (its offset, class and meta flags) and a
 * context that holds the current instance, the JSON reader or writer, and, for arrays, the script
 * array being worked on. Plain values are copied as raw bytes between script memory and a native
 * type of the same size. Strings, references and engine values (curves, gradients, rect offsets)
 * go through script objects, and nested types run their own command range on a nested instance.
 * The module hooks script-assembly loading so that both tables are rebuilt and registered after
 * every load.
 */
#include "Runtime/Mono/Serialization/ScriptFieldJSON.h"

#include <cstring>
#include <vector>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleCallbacks.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bindings/Math/RectOffsetBindings.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Serialization/ScriptFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldStreamRead.h"
#include "Runtime/Mono/Serialization/ScriptFieldTypes.h"
#include "Runtime/Mono/Serialization/SerializationCommandBuilder.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"
#include "Runtime/Serialize/JSONRead.h"
#include "Runtime/Serialize/JSONValueTypes.h"
#include "Runtime/Serialize/JSONWrite.h"

// Sections: shared helpers; reading (kind 9); writing (kind 8); the tables and
// the module.

// A named namespace: the room builds in jumbo batches beside the other kinds.
namespace JSONCommands
{
// --- Shared helpers --------------------------------------------------------------

static_assert(sizeof(JSONInt3) == 12 && sizeof(JSONInt2) == 8 && sizeof(JSONBoundsInt) == 24, "script integer vector layouts");
// The value functions copy sizeof(T) raw bytes between the script field and these native types, so
// each size must match the script layout exactly. A mismatch here would mean reading or
// overwriting the neighbouring fields.
static_assert(sizeof(JSONRect) == 16 && sizeof(JSONRectInt) == 16 && sizeof(AABB) == 24, "script rectangle and bounds layouts");
static_assert(sizeof(JSONLayerMask) == 4 && sizeof(JSONPropertyName) == 4 && sizeof(ColorRGBA32) == 4, "script 32-bit value layouts");
static_assert(sizeof(Matrix4x4f) == 64 && sizeof(ColorRGBAf) == 16 && sizeof(Quaternionf) == 16, "script 16-float layouts");

// The type name given to a nested member whose command carries no class name.
const char kGenericMono[] = "Generic Mono";

// An engine object reference by instance id, in its JSON form.
struct ScriptReference
{
    // Written as 0 when the field or element is null; see ReferenceOf.
    int32_t instanceID;
};

// These overloads give ScriptReference its JSON form: it is written and read through the
// object-reference helpers, and it reports the type name returned below.
void JSONWriteValue(JSONWrite& writer, const ScriptReference& value)
{
    JSONWriteObjectReference(writer, value.instanceID);
}
void JSONReadValue(JSONRead& reader, ScriptReference& value)
{
    value.instanceID = JSONReadObjectReference(reader);
}
const char* JSONReadTypeName(const ScriptReference*)
{
    return "PPtr<$>";
}

// Both accessors take the transfer from the context as the JSON type of its kind. A read function
// must therefore only run with a reader, and a write function only with a writer.
JSONRead& ReaderOf(SerializationCommandContext& context)
{
    return context.Transfer<JSONRead>();
}

JSONWrite& WriterOf(SerializationCommandContext& context)
{
    return context.Transfer<JSONWrite>();
}

// With no instance there is no memory to read, so the result is null. The pointer is loaded with
// memcpy rather than by dereferencing a cast.
ScriptingObject* ObjectAt(const SerializationInstance& container, int32_t offset)
{
    if (container.instance == nullptr)
        return nullptr;
    ScriptingObject* object;
    memcpy(&object, container.FieldAddress(offset), sizeof(object));
    return object;
}

// A null array counts as zero elements, whatever its count field holds.
int32_t ArrayCount(const ScriptingArrayRef& array)
{
    return array.array != nullptr ? int32_t(array.count) : 0;
}

// The native value behind a wrapper object; a null object or record gives the
// value of a new object.
template<class Native>
Native EngineValueOf(ScriptingObject* object)
{
    // For example, a null curve field yields AnimationCurve(), so writing it emits the value of a
    // freshly made curve.
    Native* native = ScriptEngineValueOf<Native>(object);
    return native != nullptr ? *native : Native();
}

// Rect offsets are held as a RectOffsetRecord whose left, right, top and bottom are copied out
// member by member. When there is no object or record, all four stay zero.
template<>
JSONRectOffset EngineValueOf<JSONRectOffset>(ScriptingObject* object)
{
    JSONRectOffset value = {};
    if (RectOffsetRecord* record = ScriptEngineValueOf<RectOffsetRecord>(object))
    {
        value.m_Left = record->left;
        value.m_Right = record->right;
        value.m_Top = record->top;
        value.m_Bottom = record->bottom;
    }
    return value;
}

// Forwards to the shared helper, which creates the object when the slot is null and invalidates
// the cache of curves after assigning the value.
template<class Native>
void StoreEngineValue(ScriptingObject*& slot, ScriptingClass* klass, const Native& value)
{
    StoreScriptEngineValue(slot, klass, value);
}

// A plain overload, which overload resolution prefers to the template for JSONRectOffset. It
// copies the four members into the record instead of assigning a whole native value.
void StoreEngineValue(ScriptingObject*& slot, ScriptingClass* klass, const JSONRectOffset& value)
{
    if (slot == nullptr)
        slot = NewConstructedScriptingObject(klass);
    if (RectOffsetRecord* record = ScriptEngineValueOf<RectOffsetRecord>(slot))
    {
        record->left = value.m_Left;
        record->right = value.m_Right;
        record->top = value.m_Top;
        record->bottom = value.m_Bottom;
    }
}

// The method is called on the object, or on a struct's storage.
void InvokeCallback(const SerializationCommand& command, const SerializationInstance& instance)
{
    // A struct has no object header of its own, so its storage pointer is shifted by offsetAdjust
    // to give the invoked method the address layout it expects for self.
    ScriptingObject* self = instance.isObject
        ? static_cast<ScriptingObject*>(instance.instance)
        : reinterpret_cast<ScriptingObject*>(static_cast<uint8_t*>(instance.instance) + instance.offsetAdjust);
    ScriptingInvocation invocation(self, command.method);
    ScriptingObject* exception = nullptr;
    invocation.Invoke(&exception);
}

// Every null class name falls back to kGenericMono.
const char* NestedTypeName(const char* className)
{
    return className != nullptr ? className : kGenericMono;
}

// --- Reading (kind 9) --------------------------------------------------------------

// Values laid out in script memory as T: read in place, unchanged when absent.
template<class T>
void ReadValueField(const SerializationCommand& command, SerializationCommandContext& context)
{
    // With no instance, the reader is not called at all, so this member is neither read nor
    // advanced past.
    if (context.instance.instance == nullptr)
        return;
    uint8_t* address = context.instance.FieldAddress(command.offset);
    // The value starts as the field's current bytes and is copied back afterwards. A member that
    // is absent therefore leaves the field exactly as it was.
    T value;
    memcpy(static_cast<void*>(&value), address, sizeof(T));
    ReaderOf(context).Transfer(value, command.name, command.metaFlags);
    memcpy(address, static_cast<const void*>(&value), sizeof(T));
}

// A present member replaces the array: the same one when the count is kept.
template<class T>
void ReadValueArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    // The array being read is the one ReadArrayField has placed in context.arrayRef.
    JSONRead& reader = ReaderOf(context);
    dynamic_array<T> values(kMemTempAlloc);
    reader.Transfer(values, command.name, command.metaFlags);
    // Absent member: the script array and its count stay untouched.
    if (!reader.DidReadLastProperty())
        return;
    ScriptingArrayRef& array = *context.arrayRef;
    // For example, an existing array of 3 floats that reads 3 values is overwritten in place. If 5
    // values are read, a new array of 5 is made. An empty member gives a count of 0, and no bytes
    // are copied.
    EnsureScriptArray(array, command.elementClass, int32_t(sizeof(T)), int32_t(values.size()));
    if (!values.empty())
        memcpy(ScriptingArrayElementPtr(array.array, 0, sizeof(T)), static_cast<const void*>(values.data()), values.size() * sizeof(T));
}

// As many elements as the buffer holds; the rest of the buffer keeps its values.
template<class T>
void ReadFixedBuffer(const SerializationCommand& command, SerializationCommandContext& context)
{
    if (context.instance.instance == nullptr)
        return;
    JSONRead& reader = ReaderOf(context);
    dynamic_array<T> values(kMemTempAlloc);
    reader.Transfer(values, command.name, command.metaFlags);
    if (!reader.DidReadLastProperty())
        return;
    // The buffer's capacity is its byte size divided by the element size. For example, a 16-byte
    // buffer of floats holds 4 elements. If 6 values are read, only the first 4 are copied; if 2
    // are read, elements 2 and 3 keep their old values.
    const size_t capacity = size_t(ScriptingClassArrayElementSize(command.klass)) / sizeof(T);
    const size_t kept = values.size() < capacity ? values.size() : capacity;
    if (kept > 0)
        memcpy(context.instance.FieldAddress(command.offset), values.data(), kept * sizeof(T));
}

ScriptingObject* NewString(const core::string& text)
{
    // The length is passed explicitly, so the whole core::string is used to make the script
    // string, including any embedded zero bytes.
    return reinterpret_cast<ScriptingObject*>(ScriptingStringNewWithLength(text.c_str(), int32_t(text.size())));
}

// A present member replaces an array of object elements, one made from each value read.
template<class Values, class MakeElement>
void ReadObjectElements(const SerializationCommand& command, SerializationCommandContext& context, Values& values, MakeElement makeElement)
{
    // The values are read first. The script array is resized only when the member was present, and
    // every element from 0 to size-1 is then set from makeElement.
    JSONRead& reader = ReaderOf(context);
    reader.Transfer(values, command.name, command.metaFlags);
    if (!reader.DidReadLastProperty())
        return;
    ScriptingArrayRef& array = *context.arrayRef;
    // Elements are object references, so each slot is pointer-sized. The callback is given the
    // array and index so engine arrays can reuse the object already stored there.
    EnsureScriptArray(array, command.elementClass, sizeof(void*), int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        ScriptingArraySetObjectElement(array.array, uint32_t(i), makeElement(array, i, values[i]));
}

void ReadStringField(const SerializationCommand& command, SerializationCommandContext& context)
{
    JSONRead& reader = ReaderOf(context);
    core::string text(kMemTempAlloc);
    reader.Transfer(text, command.name, command.metaFlags);
    // An absent member keeps the old string. A present empty member stores a new empty string,
    // never null.
    if (reader.DidReadLastProperty() && context.instance.instance != nullptr)
        ScriptFieldReferenceSlot(context.instance.FieldAddress(command.offset)) = NewString(text);
}

void ReadStringArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    std::vector<core::string> texts;
    ReadObjectElements(command, context, texts, [](ScriptingArrayRef&, size_t, const core::string& text) { return NewString(text); });
}

// Only an object of the field's class (or one derived from it) is stored.
ScriptingObject* ResolveReference(int32_t instanceID, ScriptingClass* klass, uint32_t options)
{
    // ScriptingObjectIfOfClass screens the object looked up by id against klass before it is
    // stored.
    return ScriptingObjectIfOfClass(InstanceIDToScriptingObject(instanceID, klass, options), klass);
}

void ReadObjectField(const SerializationCommand& command, SerializationCommandContext& context)
{
    JSONRead& reader = ReaderOf(context);
    // The id starts at 0, so a member that is present but unreadable resolves as id 0.
    ScriptReference reference = { 0 };
    reader.Transfer(reference, command.name, command.metaFlags);
    if (reader.DidReadLastProperty() && context.instance.instance != nullptr)
        ScriptFieldReferenceSlot(context.instance.FieldAddress(command.offset)) = ResolveReference(reference.instanceID, command.klass, reader.GetFlags());
}

void ReadObjectArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    dynamic_array<ScriptReference> references(kMemTempAlloc);
    // The flags are fetched from the context for each element, which is why the lambda captures by
    // reference.
    ReadObjectElements(command, context, references, [&](ScriptingArrayRef&, size_t, const ScriptReference& reference) {
        return ResolveReference(reference.instanceID, command.elementClass, ReaderOf(context).GetFlags());
    });
}

// A present member replaces the whole value; what it lacks takes the defaults.
template<class Native>
void ReadEngineValueField(const SerializationCommand& command, SerializationCommandContext& context)
{
    JSONRead& reader = ReaderOf(context);
    // The value starts as Native() rather than the current field, so keys missing from the JSON
    // take defaults instead of the object's present values.
    Native value = Native();
    reader.Transfer(value, command.name, command.metaFlags);
    if (reader.DidReadLastProperty() && context.instance.instance != nullptr)
        StoreEngineValue(ScriptFieldReferenceSlot(context.instance.FieldAddress(command.offset)), command.klass, value);
}

template<class Native>
void ReadEngineValueArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    std::vector<Native> values;
    ReadObjectElements(command, context, values, [&](ScriptingArrayRef& array, size_t i, const Native& value) {
        // When EnsureScriptArray kept the array, this reuses the element object already at index
        // i. When a new array was made, StoreEngineValue creates one for each empty slot.
        ScriptingObject* element = ScriptingArrayGetObjectElement(array.array, uint32_t(i));
        StoreEngineValue(element, command.elementClass, value);
        return element;
    });
}

void ReadArrayField(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Every array or List field passes through here first. The accessor yields the field's current
    // array, and the element command then reads into it through context.arrayRef.
    ScriptingArrayFieldAccessor accessor(context.instance, command);
    ScriptingArrayRef array;
    // Without storage, array keeps its default-constructed value.
    if (accessor.HasStorage())
        array = accessor.Get();
    ScriptingArrayRef* outer = context.arrayRef;
    // The outer arrayRef is saved and restored around the element transfer. Nested arrays read
    // inside it would otherwise leave the caller pointing at the wrong array.
    context.arrayRef = &array;
    command.elementTransfer(command, context);
    context.arrayRef = outer;
    // The result is stored back only when the element function left a non-null array with a count
    // other than 0xffffffff. An absent member that left the array null therefore keeps the field
    // unchanged.
    if (array.count != 0xffffffffu && array.array != nullptr)
        accessor.Set(array);
}

// The nested fields read from the member's node; an absent member skips them.
void ReadNested(const SerializationCommand& command, SerializationCommandContext& context)
{
    // The nested commands are taken before the member is entered, so the lambda runs exactly that
    // range against the nested field's instance.
    SerializationCommandCursor nested = TakeNestedSerializationCommands(command, context);
    const SerializationInstance instance = MakeNestedSerializationInstance(command, context.instance);
    // TransferMember runs the lambda only inside the member's node. An absent member therefore
    // leaves every nested field as it was.
    ReaderOf(context).TransferMember(command.name, NestedTypeName(command.className), command.metaFlags,
        [&]() { RunSerializationCommandRange(nested, context.transfer, instance); });
}

void ReadNestedArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    JSONRead& reader = ReaderOf(context);
    SerializationCommandCursor nested = TakeNestedSerializationCommands(command, context);
    ScriptingArrayRef& array = *context.arrayRef;
    reader.TransferMember(command.name, "Array", command.metaFlags, [&]() {
        // Inside the member, the current node is the array itself.
        const JSONNode* node = reader.GetCurrentNode();
        if (node->IsNull())
        {
            // A JSON null gives an empty array of the element class: the existing one if its count
            // is already 0, otherwise a new one.
            EnsureScriptArray(array, command.elementClass, ScriptingClassArrayElementSize(command.elementClass), 0);
            return;
        }
        if (!node->IsArray())
        {
            // Arrays of nested values stay as they were.
            JSONRead::ReportUnexpectedNodeType();
            return;
        }
        // The array is sized to the node's length before elements are visited, so MoveToElement(i)
        // always lands inside it.
        EnsureScriptArray(array, command.elementClass, ScriptingClassArrayElementSize(command.elementClass), int32_t(node->Size()));
        // The array's type name is saved here and restored after the loop, along with its node.
        // This matters because each element replaces both the reader's current node and its type
        // name.
        const char* arrayTypeName = reader.GetCurrentTypeName();
        SerializationArrayElementIterator elements(array, command.elementClass, nested);
        for (rapidjson::SizeType i = 0; i < node->Size(); ++i)
        {
            const SerializationInstance element = elements.MoveToElement(i);
            // Each element's nested commands read from the i-th JSON element, with the element
            // class name as the current type.
            reader.SetCurrentNode(&(*node)[i]);
            reader.SetCurrentTypeName(NestedTypeName(command.elementClassName));
            RunSerializationCommandRange(elements.Cursor(), context.transfer, element);
        }
        reader.SetCurrentNode(node);
        reader.SetCurrentTypeName(arrayTypeName);
    });
}

// A callback command is run only for after-deserialize methods, and only when there is an instance
// to call them on.
void ReadCallback(const SerializationCommand& command, SerializationCommandContext& context)
{
    if (!command.isAfterDeserialize || context.instance.instance == nullptr)
        return;
    // Setting kJSONNoSerializationCallbacks on the reader turns off every after-deserialize call
    // for this read.
    if ((ReaderOf(context).GetFlags() & kJSONNoSerializationCallbacks) != 0)
        return;
    InvokeCallback(command, context.instance);
}

// --- Writing (kind 8) ----------------------------------------------------------------

template<class T>
void WriteValueField(const SerializationCommand& command, SerializationCommandContext& context)
{
    // With no instance, T() is written, so the output still has the member with a default value.
    T value = T();
    if (context.instance.instance != nullptr)
        memcpy(static_cast<void*>(&value), context.instance.FieldAddress(command.offset), sizeof(T));
    WriterOf(context).Transfer(value, command.name, command.metaFlags);
}

// Written in place from the script array's storage.
template<class T>
void WriteValueArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingArrayRef& array = *context.arrayRef;
    // A null array gives count 0 and a null data pointer, which writes an empty range.
    const int32_t count = ArrayCount(array);
    const T* data = count > 0 ? static_cast<const T*>(ScriptingArrayElementPtr(array.array, 0, sizeof(T))) : nullptr;
    WriterOf(context).TransferArray(data, data + count, command.name, command.metaFlags);
}

template<class T>
void WriteFixedBuffer(const SerializationCommand& command, SerializationCommandContext& context)
{
    // The full capacity is always written, unlike reading, which copies only as many elements as
    // were present. For example, a 16-byte int32 buffer writes 4 elements.
    const size_t capacity = size_t(ScriptingClassArrayElementSize(command.klass)) / sizeof(T);
    dynamic_array<T> zeros(kMemTempAlloc);
    const T* data;
    // With no instance, the same number of T() values is written from a temporary zero array.
    if (context.instance.instance != nullptr)
        data = reinterpret_cast<const T*>(context.instance.FieldAddress(command.offset));
    else
    {
        zeros.resize_initialized(capacity, T());
        data = zeros.data();
    }
    WriterOf(context).TransferArray(data, data + capacity, command.name, command.metaFlags);
}

core::string TextOf(ScriptingObject* text)
{
    // A null string is written as empty text, so reading it back stores an empty string rather
    // than null.
    return text != nullptr ? ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(text)) : core::string();
}

void WriteStringField(const SerializationCommand& command, SerializationCommandContext& context)
{
    WriterOf(context).Transfer(TextOf(ObjectAt(context.instance, command.offset)), command.name, command.metaFlags);
}

void WriteStringArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingArrayRef& array = *context.arrayRef;
    // One text is converted per element, and null elements become empty strings.
    std::vector<core::string> texts(size_t(ArrayCount(array)));
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] = TextOf(ScriptingArrayGetObjectElement(array.array, uint32_t(i)));
    WriterOf(context).Transfer(texts, command.name, command.metaFlags);
}

ScriptReference ReferenceOf(ScriptingObject* object)
{
    // A null object is written as instance id 0.
    ScriptReference reference = { object != nullptr ? ScriptingWrapperGetInstanceID(object) : 0 };
    return reference;
}

void WriteObjectField(const SerializationCommand& command, SerializationCommandContext& context)
{
    WriterOf(context).Transfer(ReferenceOf(ObjectAt(context.instance, command.offset)), command.name, command.metaFlags);
}

void WriteObjectArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingArrayRef& array = *context.arrayRef;
    dynamic_array<ScriptReference> references(kMemTempAlloc);
    // Each slot is filled in the loop below before the transfer, so the uninitialized resize
    // leaves nothing unset.
    references.resize_uninitialized(size_t(ArrayCount(array)));
    for (size_t i = 0; i < references.size(); ++i)
        references[i] = ReferenceOf(ScriptingArrayGetObjectElement(array.array, uint32_t(i)));
    WriterOf(context).Transfer(references, command.name, command.metaFlags);
}

// A null field or element writes the value of a new object and stays null.
template<class Native>
void WriteEngineValueField(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Wrapper objects are only read here, and a null field is not given an object while writing.
    const Native value = EngineValueOf<Native>(ObjectAt(context.instance, command.offset));
    WriterOf(context).Transfer(value, command.name, command.metaFlags);
}

template<class Native>
void WriteEngineValueArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingArrayRef& array = *context.arrayRef;
    // Each element is converted on its own, so a null element in the middle writes a default value
    // at its index.
    std::vector<Native> values(size_t(ArrayCount(array)));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = EngineValueOf<Native>(ScriptingArrayGetObjectElement(array.array, uint32_t(i)));
    WriterOf(context).Transfer(values, command.name, command.metaFlags);
}

void WriteArrayField(const SerializationCommand& command, SerializationCommandContext& context)
{
    // The write counterpart of ReadArrayField. It has no write-back, because writing never changes
    // the script array.
    ScriptingArrayFieldAccessor accessor(context.instance, command);
    ScriptingArrayRef array;
    if (accessor.HasStorage())
        array = accessor.Get();
    // A null array or List writes an empty array; the field is not changed.
    ScriptingArrayRef* outer = context.arrayRef;
    // arrayRef is swapped and restored around the element command, as on the reading side.
    context.arrayRef = &array;
    command.elementTransfer(command, context);
    context.arrayRef = outer;
}

void WriteNested(const SerializationCommand& command, SerializationCommandContext& context)
{
    SerializationCommandCursor nested = TakeNestedSerializationCommands(command, context);
    const SerializationInstance instance = MakeNestedSerializationInstance(command, context.instance);
    // The writer's TransferMember takes no type name, unlike the reader's.
    WriterOf(context).TransferMember(command.name, command.metaFlags,
        [&]() { RunSerializationCommandRange(nested, context.transfer, instance); });
}

void WriteNestedArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    JSONWrite& writer = WriterOf(context);
    SerializationCommandCursor nested = TakeNestedSerializationCommands(command, context);
    const ScriptingArrayRef& array = *context.arrayRef;
    writer.TransferMember(command.name, command.metaFlags, [&]() {
        // The member's node is made an array before elements are added. This ensures that a count
        // of 0 still writes an empty JSON array.
        writer.GetCurrentNode()->SetArray();
        SerializationArrayElementIterator elements(array, command.elementClass, nested);
        const int32_t count = ArrayCount(array);
        for (int32_t i = 0; i < count; ++i)
        {
            const SerializationInstance element = elements.MoveToElement(uint32_t(i));
            // Each element becomes a "data" member with meta flags 0. Its nested commands are run
            // on the instance the iterator gives for that index.
            writer.TransferMember("data", 0, [&]() { RunSerializationCommandRange(elements.Cursor(), context.transfer, element); });
        }
    });
}

// Only before-serialize methods run here, and the writer's kJSONNoSerializationCallbacks flag
// suppresses them just as on the reading side.
void WriteCallback(const SerializationCommand& command, SerializationCommandContext& context)
{
    if (!command.isBeforeSerialize || context.instance.instance == nullptr)
        return;
    if ((WriterOf(context).GetFlags() & kJSONNoSerializationCallbacks) != 0)
        return;
    InvokeCallback(command, context.instance);
}

// --- Tables and the module -------------------------------------------------------------

// The functions of one kind for every field type, by the native form it
// reads or writes.
template<template<class> class Value, template<class> class Array, template<class> class Buffer, template<class> class Engine,
    template<class> class EngineArray>
void FillFunctions(ScriptFieldTypeFunctions (&functions)[kScriptFieldTypeCount], SerializationCommandFunction stringField,
    SerializationCommandFunction stringArray)
{
    // Primitives get the field, array and fixed-buffer functions. Fixed buffers are only given to
    // these, so the value and engine helpers below set just two.
    auto primitive = [&](ScriptFieldType type, auto* native) {
        typedef typename std::remove_pointer<decltype(native)>::type T;
        functions[type].transfer = &Value<T>::Run;
        functions[type].transferArray = &Array<T>::Run;
        functions[type].transferFixedBuffer = &Buffer<T>::Run;
    };
    auto value = [&](ScriptFieldType type, auto* native) {
        typedef typename std::remove_pointer<decltype(native)>::type T;
        functions[type].transfer = &Value<T>::Run;
        functions[type].transferArray = &Array<T>::Run;
    };
    // Engine types are held by wrapper objects, so they use the Engine and EngineArray functions
    // rather than raw copies.
    auto engine = [&](ScriptFieldType type, auto* native) {
        typedef typename std::remove_pointer<decltype(native)>::type T;
        functions[type].transfer = &Engine<T>::Run;
        functions[type].transferArray = &EngineArray<T>::Run;
    };
    // Each entry is chosen by the native type with the same size and layout as the script field.
    primitive(kScriptFieldInt32, static_cast<int32_t*>(nullptr));
    // Booleans and bytes share their functions; only the entry's flags differ.
    primitive(kScriptFieldBoolean, static_cast<uint8_t*>(nullptr));
    primitive(kScriptFieldSingle, static_cast<float*>(nullptr));
    functions[kScriptFieldString].transfer = stringField;
    functions[kScriptFieldString].transferArray = stringArray;
    value(kScriptFieldVector3, static_cast<Vector3f*>(nullptr));
    value(kScriptFieldVector3Int, static_cast<JSONInt3*>(nullptr));
    value(kScriptFieldVector2, static_cast<Vector2f*>(nullptr));
    value(kScriptFieldVector2Int, static_cast<JSONInt2*>(nullptr));
    value(kScriptFieldQuaternion, static_cast<Quaternionf*>(nullptr));
    value(kScriptFieldColor, static_cast<ColorRGBAf*>(nullptr));
    value(kScriptFieldBounds, static_cast<AABB*>(nullptr));
    value(kScriptFieldBoundsInt, static_cast<JSONBoundsInt*>(nullptr));
    // This copy must come after Boolean is filled; placed earlier, it would copy an unfilled
    // entry.
    functions[kScriptFieldByte] = functions[kScriptFieldBoolean];
    primitive(kScriptFieldInt16, static_cast<int16_t*>(nullptr));
    primitive(kScriptFieldInt64, static_cast<int64_t*>(nullptr));
    // Chars and UInt16 share theirs the same way.
    primitive(kScriptFieldChar, static_cast<uint16_t*>(nullptr));
    value(kScriptFieldVector4, static_cast<Vector4f*>(nullptr));
    value(kScriptFieldRect, static_cast<JSONRect*>(nullptr));
    value(kScriptFieldRectInt, static_cast<JSONRectInt*>(nullptr));
    value(kScriptFieldMatrix4x4, static_cast<Matrix4x4f*>(nullptr));
    value(kScriptFieldColor32, static_cast<ColorRGBA32*>(nullptr));
    value(kScriptFieldLayerMask, static_cast<JSONLayerMask*>(nullptr));
    value(kScriptFieldPropertyName, static_cast<JSONPropertyName*>(nullptr));
    engine(kScriptFieldAnimationCurve, static_cast<AnimationCurve*>(nullptr));
    engine(kScriptFieldGradient, static_cast<Gradient*>(nullptr));
    engine(kScriptFieldRectOffset, static_cast<JSONRectOffset*>(nullptr));
    primitive(kScriptFieldSByte, static_cast<int8_t*>(nullptr));
    // Likewise, this copy must follow the Char entry above.
    functions[kScriptFieldUInt16] = functions[kScriptFieldChar];
    primitive(kScriptFieldUInt32, static_cast<uint32_t*>(nullptr));
    primitive(kScriptFieldUInt64, static_cast<uint64_t*>(nullptr));
    primitive(kScriptFieldDouble, static_cast<double*>(nullptr));
    // GUIStyle waits for the immediate-mode GUI module's style class.
}

// Each wrapper turns a function template into a class template with a static Run. This form lets
// FillFunctions take them as template-template parameters and name Value<T>::Run for any T.
template<class T> struct ReadValueFieldOf { static void Run(const SerializationCommand& c, SerializationCommandContext& x) { ReadValueField<T>(c, x); } };
template<class T> struct ReadValueArrayOf { static void Run(const SerializationCommand& c, SerializationCommandContext& x) { ReadValueArray<T>(c, x); } };
template<class T> struct ReadFixedBufferOf { static void Run(const SerializationCommand& c, SerializationCommandContext& x) { ReadFixedBuffer<T>(c, x); } };
template<class T> struct ReadEngineFieldOf { static void Run(const SerializationCommand& c, SerializationCommandContext& x) { ReadEngineValueField<T>(c, x); } };
template<class T> struct ReadEngineArrayOf { static void Run(const SerializationCommand& c, SerializationCommandContext& x) { ReadEngineValueArray<T>(c, x); } };
template<class T> struct WriteValueFieldOf { static void Run(const SerializationCommand& c, SerializationCommandContext& x) { WriteValueField<T>(c, x); } };
template<class T> struct WriteValueArrayOf { static void Run(const SerializationCommand& c, SerializationCommandContext& x) { WriteValueArray<T>(c, x); } };
template<class T> struct WriteFixedBufferOf { static void Run(const SerializationCommand& c, SerializationCommandContext& x) { WriteFixedBuffer<T>(c, x); } };
template<class T> struct WriteEngineFieldOf { static void Run(const SerializationCommand& c, SerializationCommandContext& x) { WriteEngineValueField<T>(c, x); } };
template<class T> struct WriteEngineArrayOf { static void Run(const SerializationCommand& c, SerializationCommandContext& x) { WriteEngineValueArray<T>(c, x); } };

// The object entry serves every engine-object reference field. Its class is the core object class
// when the core classes are built, and null otherwise.
void SetObjectEntry(SerializationCommandTable& table, SerializationCommandFunction one, SerializationCommandFunction many)
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    table.objectEntry.klass = core != nullptr ? core->object : nullptr;
    table.objectEntry.transfer = one;
    table.objectEntry.transferArray = many;
    table.objectEntry.metaFlags = 0;
    // mayHoldReferences is set to 1 because these fields refer to other engine objects.
    table.objectEntry.mayHoldReferences = 1;
}

// Index 0 holds the read table and index 1 the write table. Each is allocated once and reused
// across rebuilds.
SerializationCommandTable* s_JSONTables[2] = {};

// The first call allocates the table with 16-byte alignment and constructs it in place. Every
// later call clears and rebuilds that same table before registering it again.
void RegisterTable(int kind, SerializationCommandTable*& table, void (*build)(SerializationCommandTable&))
{
    if (table == nullptr)
    {
        void* memory = MallocWithLabel(sizeof(SerializationCommandTable), 16, kMemSerialization, kAllocateOptionNone, __FILE__, __LINE__);
        table = new (memory) SerializationCommandTable();
    }
    table->Clear();
    build(*table);
    RegisterSerializationCommandTable(kind, table);
}

// Scripts loaded: the read table first, then the write table.
void RegisterJSONCommandTables()
{
    // Runs after each script-assembly load, so the tables are rebuilt against the classes of that
    // load.
    RegisterJSONReadCommandTable();
    RegisterJSONWriteCommandTable();
}

// Builds command lists for one class under both JSON kinds, sharing depthReported between the two
// builds.
void BuildJSONCommandLists(ScriptingClass* klass, SerializationCommandSet& set, uint8_t& depthReported)
{
    BuildSerializationCommandsForKey(kSerializationKindJSONRead, klass, set, depthReported);
    BuildSerializationCommandsForKey(kSerializationKindJSONWrite, klass, set, depthReported);
}

void CreateJSONSerializeModule()
{
    // Create and Destroy register and unregister the same two callbacks, so they must be called as
    // a pair.
    GlobalCallbacks::Get().didLoadScriptAssemblies.Register(&RegisterJSONCommandTables);
    RegisterSerializationCommandBuilder(&BuildJSONCommandLists);
}

void DestroyJSONSerializeModule()
{
    GlobalCallbacks::Get().didLoadScriptAssemblies.Unregister(&RegisterJSONCommandTables);
    UnregisterSerializationCommandBuilder(&BuildJSONCommandLists);
}
}

void BuildCommandTableJSONRead(SerializationCommandTable& table)
{
    // The table is cleared before the entries are appended. This matters because RegisterTable
    // reuses the same table on every load.
    table.Clear();
    ScriptFieldTypeFunctions functions[kScriptFieldTypeCount];
    JSONCommands::FillFunctions<JSONCommands::ReadValueFieldOf, JSONCommands::ReadValueArrayOf, JSONCommands::ReadFixedBufferOf, JSONCommands::ReadEngineFieldOf, JSONCommands::ReadEngineArrayOf>(functions, &JSONCommands::ReadStringField, &JSONCommands::ReadStringArray);
    // The per-type entries are appended first. The callback, array, nested and object entries are
    // then set directly on the table.
    AppendScriptFieldTypeEntries(table, functions);
    table.callbackCommand = &JSONCommands::ReadCallback;
    table.arrayCommand = &JSONCommands::ReadArrayField;
    table.nestedEntry.transfer = &JSONCommands::ReadNested;
    table.nestedEntry.transferArray = &JSONCommands::ReadNestedArray;
    JSONCommands::SetObjectEntry(table, &JSONCommands::ReadObjectField, &JSONCommands::ReadObjectArray);
}

void BuildCommandTableJSONWrite(SerializationCommandTable& table)
{
    // Mirrors the read table, with the write functions in the same slots.
    table.Clear();
    ScriptFieldTypeFunctions functions[kScriptFieldTypeCount];
    JSONCommands::FillFunctions<JSONCommands::WriteValueFieldOf, JSONCommands::WriteValueArrayOf, JSONCommands::WriteFixedBufferOf, JSONCommands::WriteEngineFieldOf, JSONCommands::WriteEngineArrayOf>(functions, &JSONCommands::WriteStringField, &JSONCommands::WriteStringArray);
    AppendScriptFieldTypeEntries(table, functions);
    table.callbackCommand = &JSONCommands::WriteCallback;
    table.arrayCommand = &JSONCommands::WriteArrayField;
    table.nestedEntry.transfer = &JSONCommands::WriteNested;
    table.nestedEntry.transferArray = &JSONCommands::WriteNestedArray;
    JSONCommands::SetObjectEntry(table, &JSONCommands::WriteObjectField, &JSONCommands::WriteObjectArray);
}

void RegisterJSONReadCommandTable()
{
    // The read table always sits in slot 0, and the write table always sits in slot 1.
    JSONCommands::RegisterTable(kSerializationKindJSONRead, JSONCommands::s_JSONTables[0], &BuildCommandTableJSONRead);
}

void RegisterJSONWriteCommandTable()
{
    JSONCommands::RegisterTable(kSerializationKindJSONWrite, JSONCommands::s_JSONTables[1], &BuildCommandTableJSONWrite);
}

void RegisterJSONSerializeCallbacks()
{
    // Hooks module creation and destruction, which register the assembly-load callback and the
    // command builder.
    AddModuleCallbacks(GetModuleCallbacks(), &JSONCommands::CreateJSONSerializeModule, &JSONCommands::DestroyJSONSerializeModule);
}
