/*
 * Writes script object fields to a binary stream, in the layout the stream-read commands take in.
 * BuildCommandTableStreamWrite fills a command table with functions per field type for single
 * fields, arrays and fixed buffers, plus entries for array fields, nested classes, callbacks and
 * engine object references. The runner calls them with a context whose transfer is a StreamWriter.
 * WriteArrayField points context.arrayRef at the array before calling an array function, which
 * reads its array from there. A null instance, null array or null script object is written as
 * zeros, empty text, a zero count or a default value, so the field layout is still written in
 * full.
 */
#include "Runtime/Mono/Serialization/ScriptFieldStreamWrite.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Serialization/ScriptFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldStreamRead.h"
#include "Runtime/Mono/Serialization/ScriptFieldTypes.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"
#include "Runtime/Serialize/StreamWriter.h"

namespace
{
// Every command here assumes the context's transfer is a StreamWriter.
StreamWriter& WriterOf(SerializationCommandContext& context)
{
    return context.Transfer<StreamWriter>();
}

// memcpy reads the pointer without assuming the field address is pointer-aligned. A null instance
// gives null, which callers write as empty text, ID 0 or a default value.
ScriptingObject* ReferenceAt(const SerializationInstance& container, int32_t offset)
{
    if (container.instance == nullptr)
        return nullptr;
    ScriptingObject* object;
    memcpy(&object, container.FieldAddress(offset), sizeof(object));
    return object;
}

// The script matrix holds its columns one after another; the stream its rows.
void WriteMatrix(StreamWriter& writer, const uint8_t* memory)
{
    // Stream position k takes cells[(k%4)*4 + k/4]: k=1 takes cell 4 and k=4 takes cell 1, so the
    // stored columns come out as rows.
    float cells[16];
    memcpy(cells, memory, sizeof(cells));
    for (int k = 0; k < 16; ++k)
        writer.GetCachedWriter().Write(cells[(k % 4) * 4 + k / 4]);
}

template<int kSize, bool kMatrix>
void WritePlainValue(StreamWriter& writer, const uint8_t* source)
{
    if constexpr (kMatrix)
        WriteMatrix(writer, source);
    else
        writer.GetCachedWriter().Write(source, kSize);
}

// --- Plain fields --------------------------------------------------------------

template<int kSize, bool kMatrix, bool kAlign>
void WritePlainField(const SerializationCommand& command, SerializationCommandContext& context)
{
    StreamWriter& writer = WriterOf(context);
    // With no instance the field is written as kSize zero bytes, keeping the stream the same
    // length.
    uint8_t zeros[kSize] = {};
    const uint8_t* source = context.instance.instance != nullptr ? context.instance.FieldAddress(command.offset) : zeros;
    WritePlainValue<kSize, kMatrix>(writer, source);
    // Fields shorter than four bytes are always followed by padding to the next multiple of four,
    // so a bool takes 1 byte plus 3; kAlign asks for padding at other sizes too.
    if (kAlign || kSize < 4)
        writer.Align();
}

template<int kSize, bool kMatrix, bool kAlignEach>
void WritePlainArray(const SerializationCommand&, SerializationCommandContext& context)
{
    StreamWriter& writer = WriterOf(context);
    const ScriptingArrayRef& array = *context.arrayRef;
    // A null array is written as count 0 with no elements.
    const int32_t count = array.array != nullptr ? int32_t(array.count) : 0;
    writer.GetCachedWriter().Write(count);
    if (count > 0)
    {
        const uint8_t* data = static_cast<const uint8_t*>(ScriptingArrayElementPtr(array.array, 0, kSize));
        // Matrices need the per-element transpose and kAlignEach needs padding between elements.
        // Everything else is copied as one block of count*kSize bytes, so three Vector3 values
        // give 36 bytes.
        if constexpr (kMatrix || kAlignEach)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                WritePlainValue<kSize, kMatrix>(writer, data + size_t(i) * kSize);
                if (kAlignEach)
                    writer.Align();
            }
        }
        else
            writer.GetCachedWriter().Write(data, size_t(count) * kSize);
    }
    writer.Align();
    if (kSize < 4)
        writer.Align();
}

// The whole buffer, as an array.
template<int kSize>
void WriteFixedBuffer(const SerializationCommand& command, SerializationCommandContext& context)
{
    StreamWriter& writer = WriterOf(context);
    // The count comes from the buffer class's size, not from the data: a 16-byte buffer of int32
    // is written as count 4 followed by its 16 bytes.
    const int32_t count = ScriptingClassArrayElementSize(command.klass) / kSize;
    writer.GetCachedWriter().Write(count);
    if (context.instance.instance != nullptr)
        writer.GetCachedWriter().Write(context.instance.FieldAddress(command.offset), size_t(count) * kSize);
    else
    {
        // With no instance the same count is written, then count*kSize zero bytes.
        for (int32_t i = 0; i < count * kSize; ++i)
            writer.GetCachedWriter().Write8(0);
    }
    writer.Align();
    if (kSize < 4)
        writer.Align();
}

// --- Strings -------------------------------------------------------------------

void WriteText(StreamWriter& writer, ScriptingObject* text)
{
    // The length prefix is the UTF-8 byte count, not the character count; a null string is written
    // as length 0 with no bytes.
    const core::string utf8 = text != nullptr ? ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(text)) : core::string();
    writer.GetCachedWriter().Write(int32_t(utf8.size()));
    if (!utf8.empty())
        writer.GetCachedWriter().Write(utf8.c_str(), utf8.size());
    writer.Align();
}

void WriteStringField(const SerializationCommand& command, SerializationCommandContext& context)
{
    WriteText(WriterOf(context), ReferenceAt(context.instance, command.offset));
}

void WriteStringArray(const SerializationCommand&, SerializationCommandContext& context)
{
    StreamWriter& writer = WriterOf(context);
    const ScriptingArrayRef& array = *context.arrayRef;
    const int32_t count = array.array != nullptr ? int32_t(array.count) : 0;
    writer.GetCachedWriter().Write(count);
    for (int32_t i = 0; i < count; ++i)
        WriteText(writer, ScriptingArrayGetObjectElement(array.array, uint32_t(i)));
    writer.Align();
}

// --- Object references ------------------------------------------------------------

void WriteReference(StreamWriter& writer, ScriptingObject* object)
{
    PPtr<Object> reference;
    // The reference is written from the wrapped object's instance ID, 0 for a null object;
    // TransferPPtr decides its bytes.
    reference.SetInstanceID(object != nullptr ? ScriptingWrapperGetInstanceID(object) : 0);
    writer.TransferPPtr(reference);
}

void WriteObjectField(const SerializationCommand& command, SerializationCommandContext& context)
{
    WriteReference(WriterOf(context), ReferenceAt(context.instance, command.offset));
}

void WriteObjectArray(const SerializationCommand&, SerializationCommandContext& context)
{
    StreamWriter& writer = WriterOf(context);
    const ScriptingArrayRef& array = *context.arrayRef;
    const int32_t count = array.array != nullptr ? int32_t(array.count) : 0;
    writer.GetCachedWriter().Write(count);
    for (int32_t i = 0; i < count; ++i)
        WriteReference(writer, ScriptingArrayGetObjectElement(array.array, uint32_t(i)));
    writer.Align();
}

// --- Engine values behind script objects ----------------------------------------

template<class Native>
Native EngineValueOrDefault(ScriptingObject* object)
{
    // A null script object, or one with no engine value, is written as a default-constructed
    // value.
    Native* native = ScriptEngineValueOf<Native>(object);
    return native != nullptr ? *native : Native();
}

template<class Native>
void WriteEngineValue(StreamWriter& writer, Native value)
{
    // The parameter is taken by value, so Transfer works on a local copy and not on the value held
    // behind the script object.
    value.Transfer(writer);
}

template<class Native>
void WriteEngineValueField(const SerializationCommand& command, SerializationCommandContext& context)
{
    WriteEngineValue(WriterOf(context), EngineValueOrDefault<Native>(ReferenceAt(context.instance, command.offset)));
}

template<class Native>
void WriteEngineValueArray(const SerializationCommand&, SerializationCommandContext& context)
{
    StreamWriter& writer = WriterOf(context);
    const ScriptingArrayRef& array = *context.arrayRef;
    const int32_t count = array.array != nullptr ? int32_t(array.count) : 0;
    writer.GetCachedWriter().Write(count);
    for (int32_t i = 0; i < count; ++i)
        WriteEngineValue(writer, EngineValueOrDefault<Native>(ScriptingArrayGetObjectElement(array.array, uint32_t(i))));
    writer.Align();
}

// --- Arrays, nested objects and callbacks -----------------------------------------

void WriteArrayField(const SerializationCommand& command, SerializationCommandContext& context)
{
    // When the accessor has no storage, or the field holds null, a new zero-length array of the
    // element class is used instead. The element function then writes count 0.
    ScriptingArrayFieldAccessor accessor(context.instance, command);
    ScriptingArrayRef array;
    if (accessor.HasStorage())
        array = accessor.Get();
    if (array.array == nullptr)
    {
        // Written as an empty array; the field is not changed.
        array.array = ScriptingArrayNew(command.elementClass, ScriptingClassArrayElementSize(command.elementClass), 0);
        array.count = 0;
    }
    // The outer arrayRef is saved and restored because the element function for nested classes
    // runs further commands that can reach WriteArrayField and repoint context.arrayRef.
    ScriptingArrayRef* outer = context.arrayRef;
    context.arrayRef = &array;
    command.elementTransfer(command, context);
    context.arrayRef = outer;
}

void WriteNested(const SerializationCommand& command, SerializationCommandContext& context)
{
    // The nested class's commands run over the field's own instance, inside the containing object.
    SerializationCommandCursor nested = TakeNestedSerializationCommands(command, context);
    RunSerializationCommandRange(nested, context.transfer, MakeNestedSerializationInstance(command, context.instance));
}

void WriteNestedArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    StreamWriter& writer = WriterOf(context);
    SerializationCommandCursor nested = TakeNestedSerializationCommands(command, context);
    const ScriptingArrayRef& array = *context.arrayRef;
    const int32_t count = array.array != nullptr ? int32_t(array.count) : 0;
    writer.GetCachedWriter().Write(count);
    // The iterator maps each index to an element instance and gives the cursor of the element
    // commands, which run once per element; a null array gives count 0 and runs none.
    SerializationArrayElementIterator elements(array, command.elementClass, nested);
    for (int32_t i = 0; i < count; ++i)
    {
        const SerializationInstance element = elements.MoveToElement(uint32_t(i));
        RunSerializationCommandRange(elements.Cursor(), context.transfer, element);
    }
}

void WriteCallback(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Only before-serialize callbacks run when writing, and only with an instance to call; option
    // 0x80 turns them off.
    if (!command.isBeforeSerialize || context.instance.instance == nullptr)
        return;
    if ((WriterOf(context).GetFlags() & kTransferSkipSerializationCallbacks) != 0)
        return;
    // An object instance is invoked directly; for a value held inline, offsetAdjust is added to
    // the instance address to form the pointer passed to the invocation.
    ScriptingObject* self = context.instance.isObject
        ? static_cast<ScriptingObject*>(context.instance.instance)
        : reinterpret_cast<ScriptingObject*>(static_cast<uint8_t*>(context.instance.instance) + context.instance.offsetAdjust);
    ScriptingInvocation invocation(self, command.method);
    ScriptingObject* exception = nullptr;
    // An exception from the callback is collected into a local, and the write goes on.
    invocation.Invoke(&exception);
}
}

void BuildCommandTableStreamWrite(SerializationCommandTable& table)
{
    table.Clear();
    ScriptFieldTypeFunctions functions[kScriptFieldTypeCount];
    auto set = [&](ScriptFieldType type, SerializationCommandFunction one, SerializationCommandFunction many,
                   SerializationCommandFunction buffer = nullptr) {
        // The fixed-buffer function defaults to null for types without that form, such as strings
        // and vectors.
        functions[type].transfer = one;
        functions[type].transferArray = many;
        functions[type].transferFixedBuffer = buffer;
    };
    set(kScriptFieldInt32, &WritePlainField<4, false, false>, &WritePlainArray<4, false, false>, &WriteFixedBuffer<4>);
    set(kScriptFieldBoolean, &WritePlainField<1, false, true>, &WritePlainArray<1, false, false>, &WriteFixedBuffer<1>);
    set(kScriptFieldSingle, &WritePlainField<4, false, false>, &WritePlainArray<4, false, false>, &WriteFixedBuffer<4>);
    set(kScriptFieldString, &WriteStringField, &WriteStringArray);
    set(kScriptFieldVector3, &WritePlainField<12, false, false>, &WritePlainArray<12, false, false>);
    set(kScriptFieldVector3Int, &WritePlainField<12, false, false>, &WritePlainArray<12, false, false>);
    set(kScriptFieldVector2, &WritePlainField<8, false, false>, &WritePlainArray<8, false, false>);
    set(kScriptFieldVector2Int, &WritePlainField<8, false, false>, &WritePlainArray<8, false, false>);
    set(kScriptFieldQuaternion, &WritePlainField<16, false, false>, &WritePlainArray<16, false, false>);
    set(kScriptFieldColor, &WritePlainField<16, false, false>, &WritePlainArray<16, false, false>);
    set(kScriptFieldBounds, &WritePlainField<24, false, false>, &WritePlainArray<24, false, false>);
    set(kScriptFieldBoundsInt, &WritePlainField<24, false, false>, &WritePlainArray<24, false, false>);
    // Byte copies all three of Boolean's functions, so this copy must stay after Boolean's set:
    // one byte padded to four, with byte fixed buffers.
    functions[kScriptFieldByte] = functions[kScriptFieldBoolean];
    set(kScriptFieldInt16, &WritePlainField<2, false, true>, &WritePlainArray<2, false, false>, &WriteFixedBuffer<2>);
    set(kScriptFieldInt64, &WritePlainField<8, false, false>, &WritePlainArray<8, false, false>, &WriteFixedBuffer<8>);
    set(kScriptFieldChar, &WritePlainField<2, false, true>, &WritePlainArray<2, false, false>, &WriteFixedBuffer<2>);
    set(kScriptFieldVector4, &WritePlainField<16, false, false>, &WritePlainArray<16, false, false>);
    set(kScriptFieldRect, &WritePlainField<16, false, false>, &WritePlainArray<16, false, false>);
    set(kScriptFieldRectInt, &WritePlainField<16, false, false>, &WritePlainArray<16, false, false>);
    set(kScriptFieldMatrix4x4, &WritePlainField<64, true, false>, &WritePlainArray<64, true, false>);
    set(kScriptFieldColor32, &WritePlainField<4, false, false>, &WritePlainArray<4, false, false>);
    set(kScriptFieldLayerMask, &WritePlainField<4, false, false>, &WritePlainArray<4, false, false>);
    set(kScriptFieldPropertyName, &WritePlainField<4, false, true>, &WritePlainArray<4, false, true>);
    set(kScriptFieldAnimationCurve, &WriteEngineValueField<AnimationCurve>, &WriteEngineValueArray<AnimationCurve>);
    set(kScriptFieldGradient, &WriteEngineValueField<Gradient>, &WriteEngineValueArray<Gradient>);
    set(kScriptFieldSByte, &WritePlainField<1, false, true>, &WritePlainArray<1, false, false>, &WriteFixedBuffer<1>);
    // UInt16 shares Char's two-byte functions; this copy must follow Char's set.
    functions[kScriptFieldUInt16] = functions[kScriptFieldChar];
    set(kScriptFieldUInt32, &WritePlainField<4, false, false>, &WritePlainArray<4, false, false>, &WriteFixedBuffer<4>);
    set(kScriptFieldUInt64, &WritePlainField<8, false, false>, &WritePlainArray<8, false, false>, &WriteFixedBuffer<8>);
    set(kScriptFieldDouble, &WritePlainField<8, false, false>, &WritePlainArray<8, false, false>, &WriteFixedBuffer<8>);
    // Runs only after every type's functions have been filled in above.
    AppendScriptFieldTypeEntries(table, functions);

    table.callbackCommand = &WriteCallback;
    table.arrayCommand = &WriteArrayField;
    table.nestedEntry.transfer = &WriteNested;
    table.nestedEntry.transferArray = &WriteNestedArray;
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    // If the core module classes are not built yet, the object entry gets no class.
    table.objectEntry.klass = core != nullptr ? core->object : nullptr;
    table.objectEntry.transfer = &WriteObjectField;
    table.objectEntry.transferArray = &WriteObjectArray;
    table.objectEntry.mayHoldReferences = 1;
}
