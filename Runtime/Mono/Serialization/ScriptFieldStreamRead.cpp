/*
 * Reads script fields from a binary stream, in the stream's own byte order or swapped, by filling
 * a serialization command table with one read function per field type, plus handlers for arrays,
 * nested objects, object references and callbacks. The command runner calls these functions in
 * order with a context that carries the reader, the target instance and, inside arrays, the array
 * being filled. Each function first checks whether the stream has already run out, so fields after
 * the end of the data keep their current values. Every stored count is bounded by the bytes that
 * remain before anything is allocated. ReadArrayField swaps in a local array reference, lets the
 * element function fill it, and then writes it back to the field.
 */
#include "Runtime/Mono/Serialization/ScriptFieldStreamRead.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Serialization/ScriptFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldTypes.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"
#include "Runtime/Serialize/StreamReader.h"

// --- Shared helpers ----------------------------------------------------------

ScriptingObject* ScriptingObjectIfOfClass(ScriptingObject* object, ScriptingClass* klass)
{
    // A null object stays null, and with no class to test against any object passes unchanged.
    if (object == nullptr || klass == nullptr)
        return object;
    // An object of the wrong class becomes null, so the field is cleared rather than holding a
    // mismatched type.
    return ScriptingClassIsSubclassOf(ScriptingObjectGetClass(object), klass) ? object : nullptr;
}

// The class argument is unused. Without the loading-thread flag the wrapper lookup is used
// directly.
ScriptingObject* InstanceIDToScriptingObject(int32_t instanceID, ScriptingClass*, uint32_t options)
{
    if ((options & kTransferLoadingThreadReferences) == 0)
        return ScriptingWrapperForInstanceID(instanceID);
    // Instance ID 0 is no reference, so it is answered without taking the lock.
    if (instanceID == 0)
        return nullptr;
    // The creation lock covers only the registry lookup and the wrapping of a registered object,
    // and it is released on both paths.
    LockObjectCreation();
    if (Object* registered = Object::IDToPointer(instanceID))
    {
        ScriptingObject* wrapper = ScriptingWrapperFor(registered);
        UnlockObjectCreation();
        return wrapper;
    }
    UnlockObjectCreation();
    // An ID that is not registered yet goes to the loading path after the lock is released. When
    // that path yields no object, the result is null.
    Object* loaded = InstanceIDToObjectLoading(instanceID, true);
    return loaded != nullptr ? ScriptingWrapperFor(loaded) : nullptr;
}

namespace
{
// True only for SwappedStreamReader, so the swapping code is compiled out of the plain-order
// functions.
template<class Reader>
constexpr bool kSwaps = std::is_same<Reader, SwappedStreamReader>::value;

template<class Reader>
Reader& ReaderOf(SerializationCommandContext& context)
{
    // The table is built for one reader type, so the context's transfer is read back as that same
    // type.
    return context.Transfer<Reader>();
}

// Once the data ran out, the fields after it are left as they were instead
// of receiving zeros.
template<class Reader>
bool HasFailed(Reader& reader)
{
    return reader.GetCachedReader().IsOutOfBounds();
}

// The corrupted-data error for a count the data left cannot hold.
template<class Reader>
bool CheckCount(Reader& reader, int32_t count, uint64_t minimumElementSize, uint64_t floor = 0)
{
    CachedReader& cache = reader.GetCachedReader();
    const uint64_t position = cache.GetPosition();
    const uint64_t end = cache.GetMaximumPosition();
    // Bytes left, or 0 when the position is already past the end. For example, with the position
    // at 100, the end at 140 and minimumElementSize 4, allowed is 40 / 4 = 10, so a count of 11
    // reports and fails.
    uint64_t allowed = position < end ? end - position : 0;
    if (minimumElementSize > 1)
        allowed /= minimumElementSize;
    // The floor lets a count stand even when little data is left, for elements that can take no
    // bytes at all.
    if (allowed < floor)
        allowed = floor;
    // Negative counts always fail. The corrupted-data error is reported once for each rejected
    // count.
    if (count >= 0 && uint64_t(count) <= allowed)
        return true;
    ReportStreamCountOutOfBounds(cache);
    return false;
}

// Reverses each kUnit-byte group in place through memcpy, so unaligned data is handled. A trailing
// partial group is left as it is, and kUnit 1 compiles to nothing.
template<int kUnit>
void SwapUnits(uint8_t* data, size_t bytes)
{
    if constexpr (kUnit == 2)
    {
        for (size_t i = 0; i + 2 <= bytes; i += 2)
        {
            uint16_t value;
            memcpy(&value, data + i, 2);
            value = __builtin_bswap16(value);
            memcpy(data + i, &value, 2);
        }
    }
    else if constexpr (kUnit == 4)
    {
        for (size_t i = 0; i + 4 <= bytes; i += 4)
        {
            uint32_t value;
            memcpy(&value, data + i, 4);
            value = __builtin_bswap32(value);
            memcpy(data + i, &value, 4);
        }
    }
    else if constexpr (kUnit == 8)
    {
        for (size_t i = 0; i + 8 <= bytes; i += 8)
        {
            uint64_t value;
            memcpy(&value, data + i, 8);
            value = __builtin_bswap64(value);
            memcpy(data + i, &value, 8);
        }
    }
}

// Any nonzero byte becomes exactly 1, so a stored 0x02 reads as true.
void NormalizeBooleans(uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        data[i] = data[i] != 0 ? 1 : 0;
}

// The stream holds the matrix row by row; script memory column by column.
void MatrixFromStreamOrder(uint8_t* element)
{
    float stream[16];
    memcpy(stream, element, sizeof(stream));
    float* memory = reinterpret_cast<float*>(element);
    // This transposes the matrix. Stream index k = 1 (row 0, column 1) lands at memory[4], and k =
    // 4 (row 1, column 0) lands at memory[1].
    for (int k = 0; k < 16; ++k)
        memory[(k % 4) * 4 + k / 4] = stream[k];
}

enum PlainMode
{
    kPlain,
    kBoolean,
    kMatrix,
};

// Reads kSize bytes of kUnit-byte values into place.
template<class Reader, int kSize, int kUnit, int kMode>
void ReadPlainValue(Reader& reader, uint8_t* destination)
{
    // The value is read into a local buffer so that swapping and reordering finish before the
    // destination is written.
    uint8_t bytes[kSize];
    reader.ReadDirect(bytes, kSize);
    if constexpr (kSwaps<Reader>)
        SwapUnits<kUnit>(bytes, kSize);
    if constexpr (kMode == kMatrix)
        MatrixFromStreamOrder(bytes);
    memcpy(destination, bytes, kSize);
}

// --- Plain fields --------------------------------------------------------------

template<class Reader, int kSize, int kUnit, int kMode, bool kAlign>
void ReadPlainField(const SerializationCommand& command, SerializationCommandContext& context)
{
    Reader& reader = ReaderOf<Reader>(context);
    if (HasFailed(reader))
        return;
    // The value is read even when there is no instance, so the stream still advances past the
    // field.
    uint8_t value[kSize];
    ReadPlainValue<Reader, kSize, kUnit, kMode>(reader, value);
    // Booleans and bytes share their functions: only a boolean is normalised.
    if (kMode == kBoolean && (command.metaFlags & kSerializationMetaBoolean) != 0)
        NormalizeBooleans(value, kSize);
    if (context.instance.instance != nullptr)
        memcpy(context.instance.FieldAddress(command.offset), value, kSize);
    // Values shorter than four bytes always align afterwards. For wider values, kAlign adds the
    // alignment, as for the property name.
    if (kAlign || kSize < 4)
        reader.Align();
}

template<class Reader, int kSize, int kUnit, int kMode, bool kAlignEach>
void ReadPlainArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    Reader& reader = ReaderOf<Reader>(context);
    if (HasFailed(reader))
        return;
    // Set by ReadArrayField, so this function must be reached through it.
    ScriptingArrayRef& array = *context.arrayRef;
    int32_t count = 0;
    reader.TransferBasicData(count);
    // For example, 12-byte vectors with 60 bytes left allow at most 5 elements.
    if (!CheckCount(reader, count, kSize))
        return;
    // The array is made to hold count elements before the data is read straight into its storage.
    EnsureScriptArray(array, command.elementClass, kSize, count);
    uint8_t* data = static_cast<uint8_t*>(ScriptingArrayElementPtr(array.array, 0, kSize));
    // With kAlignEach, every element is aligned on its own instead of the whole block being read
    // at once.
    if constexpr (kAlignEach)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            ReadPlainValue<Reader, kSize, kUnit, kMode>(reader, data + size_t(i) * kSize);
            reader.Align();
        }
    }
    else
    {
        // The whole block is read in one call, then swapped and reordered in place.
        reader.ReadDirect(data, size_t(count) * kSize);
        if constexpr (kSwaps<Reader>)
            SwapUnits<kUnit>(data, size_t(count) * kSize);
        if constexpr (kMode == kMatrix)
        {
            for (int32_t i = 0; i < count; ++i)
                MatrixFromStreamOrder(data + size_t(i) * kSize);
        }
    }
    // For booleans kSize is 1, so count is also the number of bytes to normalise.
    if (kMode == kBoolean && (command.metaFlags & kSerializationMetaBoolean) != 0)
        NormalizeBooleans(data, size_t(count));
    reader.Align();
    if (kSize < 4)
        reader.Align();
}

// As many stored elements as the buffer holds; the rest are skipped.
template<class Reader, int kSize>
void ReadFixedBuffer(const SerializationCommand& command, SerializationCommandContext& context)
{
    Reader& reader = ReaderOf<Reader>(context);
    if (HasFailed(reader))
        return;
    int32_t count = 0;
    reader.TransferBasicData(count);
    if (!CheckCount(reader, count, kSize))
        return;
    // The capacity is the buffer's size divided by the element size. With a 16-byte buffer of
    // 4-byte ints and a stored count of 6, four are kept and the remaining 8 bytes are skipped.
    const int32_t capacity = ScriptingClassArrayElementSize(command.klass) / kSize;
    const int32_t kept = count < capacity ? count : capacity;
    // Without an instance, or with nothing to keep, every stored element is skipped so the stream
    // stays in step.
    if (context.instance.instance != nullptr && kept > 0)
    {
        uint8_t* data = context.instance.FieldAddress(command.offset);
        reader.ReadDirect(data, size_t(kept) * kSize);
        if constexpr (kSwaps<Reader>)
            SwapUnits<kSize>(data, size_t(kept) * kSize);
        // Only the 1-byte variant can be boolean, and it is normalised only when the meta flag
        // marks it as one.
        if (kSize == 1 && (command.metaFlags & kSerializationMetaBoolean) != 0)
            NormalizeBooleans(data, size_t(kept));
        reader.GetCachedReader().Skip(int64_t(count - kept) * kSize);
    }
    else
        reader.GetCachedReader().Skip(int64_t(count) * kSize);
    reader.Align();
    if (kSize < 4)
        reader.Align();
}

// --- Strings -------------------------------------------------------------------

template<class Reader>
bool ReadText(Reader& reader, core::string& text)
{
    // Each character is counted as one byte, so a length larger than the bytes left fails before
    // the string is resized.
    int32_t count = 0;
    reader.TransferBasicData(count);
    if (!CheckCount(reader, count, 1))
        return false;
    text.resize(size_t(count));
    if (count > 0)
        reader.ReadDirect(&text[0], size_t(count));
    reader.Align();
    return true;
}

template<class Reader>
void ReadStringField(const SerializationCommand& command, SerializationCommandContext& context)
{
    Reader& reader = ReaderOf<Reader>(context);
    if (HasFailed(reader))
        return;
    // The text is read before the instance check so the stream always moves past the string.
    core::string text(kMemTempAlloc);
    if (!ReadText(reader, text) || context.instance.instance == nullptr)
        return;
    // The field's reference slot receives a newly created script string built from the bytes read.
    ScriptFieldReferenceSlot(context.instance.FieldAddress(command.offset)) =
        reinterpret_cast<ScriptingObject*>(ScriptingStringNewWithLength(text.c_str(), int32_t(text.size())));
}

template<class Reader>
void ReadStringArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    Reader& reader = ReaderOf<Reader>(context);
    if (HasFailed(reader))
        return;
    ScriptingArrayRef& array = *context.arrayRef;
    int32_t count = 0;
    reader.TransferBasicData(count);
    // Each stored string is counted as at least 4 bytes, the length that prefixes it.
    if (!CheckCount(reader, count, 4))
        return;
    EnsureScriptArray(array, command.elementClass, sizeof(void*), count);
    core::string text(kMemTempAlloc);
    for (int32_t i = 0; i < count; ++i)
    {
        // An element whose length is rejected becomes an empty string, and the remaining elements
        // are still read.
        if (!ReadText(reader, text))
            text.clear();
        ScriptingArraySetObjectElement(array.array, uint32_t(i),
            reinterpret_cast<ScriptingObject*>(ScriptingStringNewWithLength(text.c_str(), int32_t(text.size()))));
    }
    reader.Align();
}

// --- Object references ------------------------------------------------------------

template<class Reader>
int32_t ReadInstanceID(Reader& reader)
{
    // Only the instance ID of the stored reference is kept. Resolving it to an object is left to
    // the callers.
    PPtr<Object> reference;
    reader.TransferPPtr(reference);
    return reference.GetInstanceID();
}

template<class Reader>
void ReadObjectField(const SerializationCommand& command, SerializationCommandContext& context)
{
    Reader& reader = ReaderOf<Reader>(context);
    if (HasFailed(reader))
        return;
    const int32_t instanceID = ReadInstanceID(reader);
    if (context.instance.instance == nullptr)
        return;
    // The reference is resolved using the reader's flags, so loading-thread reads go through the
    // locked lookup.
    ScriptingObject* object = ScriptingObjectIfOfClass(InstanceIDToScriptingObject(instanceID, command.klass, reader.GetFlags()), command.klass);
    ScriptFieldReferenceSlot(context.instance.FieldAddress(command.offset)) = object;
}

template<class Reader>
void ReadObjectArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    Reader& reader = ReaderOf<Reader>(context);
    if (HasFailed(reader))
        return;
    ScriptingArrayRef& array = *context.arrayRef;
    int32_t count = 0;
    reader.TransferBasicData(count);
    // Each stored reference is counted as at least 12 bytes. For example, 120 bytes left allow at
    // most 10 references.
    if (!CheckCount(reader, count, 12))
        return;
    // All IDs are read, and the stream is aligned, before any object is resolved. Resolving an ID
    // can load an object, and this happens only after the stream has moved past the array.
    dynamic_array<int32_t> identifiers(kMemTempAlloc);
    identifiers.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        identifiers[i] = ReadInstanceID(reader);
    reader.Align();
    EnsureScriptArray(array, command.elementClass, sizeof(void*), count);
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObject* object = InstanceIDToScriptingObject(identifiers[i], command.elementClass, reader.GetFlags());
        ScriptingArraySetObjectElement(array.array, uint32_t(i), ScriptingObjectIfOfClass(object, command.elementClass));
    }
}

// --- Engine values behind script objects ----------------------------------------

template<class Reader, class Native>
void ReadEngineValue(Reader& reader, Native& value)
{
    // Gradients have their colour and alpha keys validated after reading. AnimationCurve, the only
    // other type used here, has its cache invalidated instead.
    value.Transfer(reader);
    if constexpr (std::is_same<Native, Gradient>::value)
    {
        value.ValidateColorKeys();
        value.ValidateAlphaKeys();
    }
    else
        value.InvalidateCache();
}

template<class Reader, class Native>
void ReadEngineValueField(const SerializationCommand& command, SerializationCommandContext& context)
{
    Reader& reader = ReaderOf<Reader>(context);
    if (HasFailed(reader))
        return;
    // The value is read before the instance check so the stream advances even when the result is
    // discarded.
    Native value;
    ReadEngineValue(reader, value);
    if (context.instance.instance == nullptr)
        return;
    StoreScriptEngineValue(ScriptFieldReferenceSlot(context.instance.FieldAddress(command.offset)), command.klass, value);
}

template<class Reader, class Native>
void ReadEngineValueArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    Reader& reader = ReaderOf<Reader>(context);
    if (HasFailed(reader))
        return;
    ScriptingArrayRef& array = *context.arrayRef;
    int32_t count = 0;
    reader.TransferBasicData(count);
    // Each engine value is counted as at least 16 bytes when the count is checked.
    if (!CheckCount(reader, count, 16))
        return;
    // Every value is read and the stream is aligned before the script array is resized or touched.
    std::vector<Native> values(static_cast<size_t>(count));
    for (Native& value : values)
        ReadEngineValue(reader, value);
    reader.Align();
    EnsureScriptArray(array, command.elementClass, sizeof(void*), count);
    for (int32_t i = 0; i < count; ++i)
    {
        // Each element is fetched, given the engine value, and stored back, so the array holds
        // whatever object the slot ends up with.
        ScriptingObject* element = ScriptingArrayGetObjectElement(array.array, uint32_t(i));
        StoreScriptEngineValue(element, command.elementClass, values[i]);
        ScriptingArraySetObjectElement(array.array, uint32_t(i), element);
    }
}

// --- Arrays, nested objects and callbacks -----------------------------------------

void ReadArrayField(const SerializationCommand& command, SerializationCommandContext& context)
{
    ScriptingArrayFieldAccessor accessor(context.instance, command);
    // The array stays empty when the field has no storage, such as when there is no instance, but
    // the element function still consumes its data.
    ScriptingArrayRef array;
    if (accessor.HasStorage())
        array = accessor.Get();
    ScriptingArrayRef* outer = context.arrayRef;
    // The outer array reference is saved and restored, so an array inside a nested element does
    // not disturb the array that holds it.
    context.arrayRef = &array;
    command.elementTransfer(command, context);
    context.arrayRef = outer;
    // The result is written back only when the element function left a non-null array and a count
    // other than 0xffffffff. Otherwise the field keeps its old array.
    if (array.count != 0xffffffffu && array.array != nullptr)
        accessor.Set(array);
}

void ReadNested(const SerializationCommand& command, SerializationCommandContext& context)
{
    // No data is read here. The nested commands run against the sub-instance for the field, using
    // the same reader.
    SerializationCommandCursor nested = TakeNestedSerializationCommands(command, context);
    RunSerializationCommandRange(nested, context.transfer, MakeNestedSerializationInstance(command, context.instance));
}

template<class Reader>
void ReadNestedArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    Reader& reader = ReaderOf<Reader>(context);
    // The nested commands belong to this one whatever the count says.
    SerializationCommandCursor nested = TakeNestedSerializationCommands(command, context);
    // The check comes after the nested commands are taken, so an early return still leaves the
    // cursor past them.
    if (HasFailed(reader))
        return;
    ScriptingArrayRef& array = *context.arrayRef;
    int32_t count = 0;
    reader.TransferBasicData(count);
    // Elements can read no bytes at all, so kMaxElementsWithoutData sets the smallest bound. With
    // 3 bytes left, a count up to that floor is still accepted.
    if (!CheckCount(reader, count, 1, kMaxElementsWithoutData))
        return;
    EnsureScriptArray(array, command.elementClass, ScriptingClassArrayElementSize(command.elementClass), count);
    SerializationArrayElementIterator elements(array, command.elementClass, nested);
    for (int32_t i = 0; i < count; ++i)
    {
        // Each element gets its own instance, and the same nested commands run again for it.
        const SerializationInstance element = elements.MoveToElement(uint32_t(i));
        RunSerializationCommandRange(elements.Cursor(), context.transfer, element);
    }
}

template<class Reader>
void ReadCallback(const SerializationCommand& command, SerializationCommandContext& context)
{
    // On read, only the after-deserialize callback runs. Other callbacks and missing instances do
    // nothing.
    if (!command.isAfterDeserialize || context.instance.instance == nullptr)
        return;
    // The callback flag suppresses the call entirely, which is how the test's 0x80 option gives
    // after=0.
    if ((ReaderOf<Reader>(context).GetFlags() & kTransferSkipSerializationCallbacks) != 0)
        return;
    // An embedded struct is called on its storage.
    ScriptingObject* self = context.instance.isObject
        ? static_cast<ScriptingObject*>(context.instance.instance)
        : reinterpret_cast<ScriptingObject*>(static_cast<uint8_t*>(context.instance.instance) + context.instance.offsetAdjust);
    ScriptingInvocation invocation(self, command.method);
    ScriptingObject* exception = nullptr;
    // A thrown exception is captured here and is not reported or rethrown.
    invocation.Invoke(&exception);
}

template<class Reader>
void BuildReadTable(SerializationCommandTable& table)
{
    table.Clear();
    // Indexed by field type. Types not set below keep the default entry.
    ScriptFieldTypeFunctions functions[kScriptFieldTypeCount];
    auto plain = [&](ScriptFieldType type, SerializationCommandFunction one, SerializationCommandFunction many,
                     SerializationCommandFunction buffer = nullptr) {
        functions[type].transfer = one;
        functions[type].transferArray = many;
        functions[type].transferFixedBuffer = buffer;
    };
    plain(kScriptFieldInt32, &ReadPlainField<Reader, 4, 4, kPlain, false>, &ReadPlainArray<Reader, 4, 4, kPlain, false>, &ReadFixedBuffer<Reader, 4>);
    plain(kScriptFieldBoolean, &ReadPlainField<Reader, 1, 1, kBoolean, true>, &ReadPlainArray<Reader, 1, 1, kBoolean, false>, &ReadFixedBuffer<Reader, 1>);
    plain(kScriptFieldSingle, &ReadPlainField<Reader, 4, 4, kPlain, false>, &ReadPlainArray<Reader, 4, 4, kPlain, false>, &ReadFixedBuffer<Reader, 4>);
    plain(kScriptFieldString, &ReadStringField<Reader>, &ReadStringArray<Reader>);
    plain(kScriptFieldVector3, &ReadPlainField<Reader, 12, 4, kPlain, false>, &ReadPlainArray<Reader, 12, 4, kPlain, false>);
    plain(kScriptFieldVector3Int, &ReadPlainField<Reader, 12, 4, kPlain, false>, &ReadPlainArray<Reader, 12, 4, kPlain, false>);
    plain(kScriptFieldVector2, &ReadPlainField<Reader, 8, 4, kPlain, false>, &ReadPlainArray<Reader, 8, 4, kPlain, false>);
    plain(kScriptFieldVector2Int, &ReadPlainField<Reader, 8, 4, kPlain, false>, &ReadPlainArray<Reader, 8, 4, kPlain, false>);
    plain(kScriptFieldQuaternion, &ReadPlainField<Reader, 16, 4, kPlain, false>, &ReadPlainArray<Reader, 16, 4, kPlain, false>);
    plain(kScriptFieldColor, &ReadPlainField<Reader, 16, 4, kPlain, false>, &ReadPlainArray<Reader, 16, 4, kPlain, false>);
    plain(kScriptFieldBounds, &ReadPlainField<Reader, 24, 4, kPlain, false>, &ReadPlainArray<Reader, 24, 4, kPlain, false>);
    plain(kScriptFieldBoundsInt, &ReadPlainField<Reader, 24, 4, kPlain, false>, &ReadPlainArray<Reader, 24, 4, kPlain, false>);
    // Byte shares Boolean's functions. ReadPlainField normalises only when the boolean meta flag
    // is set, so bytes keep their values.
    functions[kScriptFieldByte] = functions[kScriptFieldBoolean];
    plain(kScriptFieldInt16, &ReadPlainField<Reader, 2, 2, kPlain, true>, &ReadPlainArray<Reader, 2, 2, kPlain, false>, &ReadFixedBuffer<Reader, 2>);
    plain(kScriptFieldInt64, &ReadPlainField<Reader, 8, 8, kPlain, false>, &ReadPlainArray<Reader, 8, 8, kPlain, false>, &ReadFixedBuffer<Reader, 8>);
    plain(kScriptFieldChar, &ReadPlainField<Reader, 2, 2, kPlain, true>, &ReadPlainArray<Reader, 2, 2, kPlain, false>, &ReadFixedBuffer<Reader, 2>);
    plain(kScriptFieldVector4, &ReadPlainField<Reader, 16, 4, kPlain, false>, &ReadPlainArray<Reader, 16, 4, kPlain, false>);
    plain(kScriptFieldRect, &ReadPlainField<Reader, 16, 4, kPlain, false>, &ReadPlainArray<Reader, 16, 4, kPlain, false>);
    plain(kScriptFieldRectInt, &ReadPlainField<Reader, 16, 4, kPlain, false>, &ReadPlainArray<Reader, 16, 4, kPlain, false>);
    // The matrix is swapped by 4-byte floats and then transposed from row order to column order.
    plain(kScriptFieldMatrix4x4, &ReadPlainField<Reader, 64, 4, kMatrix, false>, &ReadPlainArray<Reader, 64, 4, kMatrix, false>);
    // Four single bytes in either byte order.
    plain(kScriptFieldColor32, &ReadPlainField<Reader, 4, 1, kPlain, false>, &ReadPlainArray<Reader, 4, 1, kPlain, false>);
    plain(kScriptFieldLayerMask, &ReadPlainField<Reader, 4, 4, kPlain, false>, &ReadPlainArray<Reader, 4, 4, kPlain, false>);
    // Property names align after every element, both in fields and in arrays.
    plain(kScriptFieldPropertyName, &ReadPlainField<Reader, 4, 4, kPlain, true>, &ReadPlainArray<Reader, 4, 4, kPlain, true>);
    plain(kScriptFieldAnimationCurve, &ReadEngineValueField<Reader, AnimationCurve>, &ReadEngineValueArray<Reader, AnimationCurve>);
    plain(kScriptFieldGradient, &ReadEngineValueField<Reader, Gradient>, &ReadEngineValueArray<Reader, Gradient>);
    plain(kScriptFieldSByte, &ReadPlainField<Reader, 1, 1, kPlain, true>, &ReadPlainArray<Reader, 1, 1, kPlain, false>, &ReadFixedBuffer<Reader, 1>);
    // UInt16 reuses Char's 2-byte functions, including the alignment after a single value.
    functions[kScriptFieldUInt16] = functions[kScriptFieldChar];
    plain(kScriptFieldUInt32, &ReadPlainField<Reader, 4, 4, kPlain, false>, &ReadPlainArray<Reader, 4, 4, kPlain, false>, &ReadFixedBuffer<Reader, 4>);
    plain(kScriptFieldUInt64, &ReadPlainField<Reader, 8, 8, kPlain, false>, &ReadPlainArray<Reader, 8, 8, kPlain, false>, &ReadFixedBuffer<Reader, 8>);
    plain(kScriptFieldDouble, &ReadPlainField<Reader, 8, 8, kPlain, false>, &ReadPlainArray<Reader, 8, 8, kPlain, false>, &ReadFixedBuffer<Reader, 8>);
    // The per-type functions are added to the table, followed by the entries that handle structure
    // rather than values.
    AppendScriptFieldTypeEntries(table, functions);

    table.callbackCommand = &ReadCallback<Reader>;
    table.arrayCommand = &ReadArrayField;
    table.nestedEntry.transfer = &ReadNested;
    table.nestedEntry.transferArray = &ReadNestedArray<Reader>;
    // Null when the core module classes are not built yet.
    table.objectEntry.klass = GetCoreModuleScriptingClassesIfBuilt() != nullptr ? GetCoreModuleScriptingClassesIfBuilt()->object : nullptr;
    table.objectEntry.transfer = &ReadObjectField<Reader>;
    table.objectEntry.transferArray = &ReadObjectArray<Reader>;
    table.objectEntry.mayHoldReferences = 1;
}
}

// Entry point for data in the platform's own byte order.
void BuildCommandTableStreamRead(SerializationCommandTable& table)
{
    BuildReadTable<StreamReader>(table);
}

// Entry point for data in the opposite byte order. Every multi-byte unit is swapped after it is
// read.
void BuildCommandTableStreamReadSwapped(SerializationCommandTable& table)
{
    BuildReadTable<SwappedStreamReader>(table);
}
