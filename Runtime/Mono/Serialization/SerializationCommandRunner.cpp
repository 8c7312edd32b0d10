/*
 * Runs command lists over script instances. Each command's execute function is called in order
 * with a context holding the instance, the kind's transfer object and the running cursor. A nested
 * command takes its sub-commands out of that cursor with TakeNestedSerializationCommands, so the
 * outer loop skips them. It then runs them over the instance from MakeNestedSerializationInstance,
 * which for a struct is the same object shifted by offsetAdjust. Array and List fields are reached
 * through ScriptingArrayFieldAccessor. SerializationArrayElementIterator yields one instance per
 * element and restarts the shared sub-range for each.
 */
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"

#include <cstring>

#include "Runtime/Mono/Bridge/ScriptingApi.h"

namespace
{
// Treats the address as a reference slot so it can be read and overwritten in place.
ScriptingObject*& ReferenceAt(uint8_t* address) { return *reinterpret_cast<ScriptingObject**>(address); }
}

ScriptingObject* NewConstructedScriptingObject(ScriptingClass* klass)
{
    ScriptingObject* object = ScriptingObjectNewIfClass(klass);
    ScriptingRunDefaultConstructor(object);
    return object;
}

void RunSerializationCommandRange(SerializationCommandCursor& cursor, void* transfer, const SerializationInstance& instance, ScriptingArrayRef* arrayRef)
{
    SerializationCommandContext context;
    context.instance = instance;
    context.cursor = &cursor;
    context.transfer = transfer;
    context.arrayRef = arrayRef;
    // Starts over from begin, so a cursor reused for every array element runs its whole range each
    // time.
    cursor.next = cursor.begin;
    while (cursor.next != cursor.end)
    {
        const SerializationCommand& command = *cursor.next;
        // Advanced before execute. A nested command then sees next at its first sub-command and
        // can move the cursor past them.
        ++cursor.next;
        cursor.remaining = int32_t(cursor.end - cursor.next);
        command.execute(command, context);
    }
}

void RunSerializationCommands(const SerializationCommand* begin, const SerializationCommand* end, void* transfer, const SerializationInstance& instance)
{
    SerializationCommandCursor cursor;
    cursor.begin = begin;
    cursor.end = end;
    cursor.total = int32_t(end - begin);
    RunSerializationCommandRange(cursor, transfer, instance);
}

SerializationCommandCursor TakeNestedSerializationCommands(const SerializationCommand& command, SerializationCommandContext& context)
{
    SerializationCommandCursor& running = *context.cursor;
    int32_t count = command.subCommandCount;
    // Clamped to what is left. For example, with 3 commands left and a count of 5, only 3 are
    // taken, so next never passes end.
    if (count > running.end - running.next)
        count = int32_t(running.end - running.next);
    SerializationCommandCursor nested;
    nested.begin = running.next;
    nested.next = running.next;
    nested.end = running.next + count;
    nested.total = count;
    nested.remaining = count;
    // The outer loop resumes after the taken commands instead of running them again at its own
    // level.
    running.next += count;
    running.remaining = int32_t(running.end - running.next);
    return nested;
}

SerializationInstance GetOrCreateFieldObject(ScriptingField* field, ScriptingClass* klass, const SerializationInstance& container, bool store)
{
    SerializationInstance result;
    // Without a container instance, the result has neither instance nor class.
    if (container.instance == nullptr)
        return result;
    ScriptingObject*& slot = ReferenceAt(container.FieldAddress(ScriptingFieldGetOffset(field)));
    ScriptingObject* object = slot;
    if (object == nullptr)
    {
        object = NewConstructedScriptingObject(klass);
        // With store false, the new object is not in the field yet. The List accessor relies on
        // this and writes it later in Set.
        if (store)
            slot = object;
    }
    result.instance = object;
    result.klass = klass;
    return result;
}

SerializationInstance MakeNestedSerializationInstance(const SerializationCommand& command, const SerializationInstance& container)
{
    SerializationInstance nested;
    if (container.instance == nullptr)
    {
        // Passes without an object (type-tree generation) still walk the
        // fields: a struct gets a boxed default to describe.
        nested.klass = command.klass;
        if (command.isValueType)
            nested.instance = ScriptingObjectNew(command.klass);
        return nested;
    }
    // A struct lives inside its container. Field offsets include the object header, which the
    // embedded struct lacks, so each struct level subtracts it once. With a root at 24 and an
    // inner struct at 20, the inner instance's offsetAdjust is 24 + 20 − header.
    if (command.isValueType)
    {
        nested.isObject = 0;
        nested.instance = container.instance;
        nested.klass = command.klass;
        nested.offsetAdjust = command.offset + (container.isObject ? 0 : container.offsetAdjust - kScriptingObjectHeaderSize);
        return nested;
    }
    // A class field holds a reference, so the object is fetched, or made and stored into the
    // field.
    return GetOrCreateFieldObject(command.field, command.klass, container, true);
}

ScriptingArrayFieldAccessor::ScriptingArrayFieldAccessor(const SerializationInstance& container, const SerializationCommand& command)
    : m_Field(command.field)
    , m_Holder(container)
    , m_ElementClass(command.elementClass)
    , m_IsList(command.typeCode != kScriptingTypeSZArray && ScriptingClassIsList(command.klass))
    , m_OwnerField(nullptr)
    , m_CountOffset(0)
{
    // For a plain array, the holder is the container and m_Field is the array field itself.
    if (!m_IsList)
        return;
    m_OwnerField = command.field;
    m_Owner = container;
    // For a List, the holder becomes the List object and m_Field becomes its element-array field.
    // The owner is kept so Set can put a newly made List into the owner field.
    m_Holder = GetOrCreateFieldObject(command.field, command.klass, container, false);
    m_Field = GetListElementField(command.klass);
    ScriptingField* size = ScriptingClassGetFieldFromName(command.klass, "_size");
    m_CountOffset = size != nullptr ? ScriptingFieldGetOffset(size) : 0;
    // With no element-array field, or a _size offset of 0 (treated as not found), the holder is
    // cleared. Get then returns an empty ref and Set does nothing.
    if (m_Field == nullptr || m_CountOffset == 0)
        m_Holder.instance = nullptr;
}

ScriptingArrayRef ScriptingArrayFieldAccessor::Get() const
{
    ScriptingArrayRef result;
    if (m_Holder.instance == nullptr)
        return result;
    ScriptingArray* array = reinterpret_cast<ScriptingArray*>(ReferenceAt(m_Holder.FieldAddress(ScriptingFieldGetOffset(m_Field))));
    if (array == nullptr)
        return result;
    result.array = array;
    if (m_IsList)
    {
        int32_t count = 0;
        memcpy(&count, m_Holder.FieldAddress(m_CountOffset), sizeof(count));
        const uint32_t length = ScriptingArrayLength(array);
        // The List's count is clamped to the array's length. For example, _size 5 over a 4-element
        // array gives 4, and a negative _size gives 0.
        result.count = count < 0 ? 0 : (uint32_t(count) > length ? length : uint32_t(count));
    }
    else
        result.count = ScriptingArrayLength(array);
    return result;
}

void ScriptingArrayFieldAccessor::Set(const ScriptingArrayRef& value) const
{
    if (m_Holder.instance == nullptr)
        return;
    ReferenceAt(m_Holder.FieldAddress(ScriptingFieldGetOffset(m_Field))) = reinterpret_cast<ScriptingObject*>(value.array);
    if (!m_IsList)
        return;
    // A null array writes a count of 0.
    const int32_t count = value.array != nullptr ? int32_t(value.count) : 0;
    memcpy(m_Holder.FieldAddress(m_CountOffset), &count, sizeof(count));
    // Writes the List back into its owner. This matters when the List was made by the constructor
    // with store false.
    if (m_Owner.instance != nullptr)
        ReferenceAt(m_Owner.FieldAddress(ScriptingFieldGetOffset(m_OwnerField))) = static_cast<ScriptingObject*>(m_Holder.instance);
}

SerializationArrayElementIterator::SerializationArrayElementIterator(const ScriptingArrayRef& array, ScriptingClass* elementClass,
    const SerializationCommandCursor& nested)
    : m_Array(array)
    , m_IsValueType(elementClass != nullptr && ScriptingClassIsValueType(elementClass))
    , m_ElementSize(array.array != nullptr ? ScriptingArrayClassElementSize(ScriptingObjectGetClass(reinterpret_cast<ScriptingObject*>(array.array))) : 0)
    , m_ElementClass(elementClass)
    , m_Cursor(nested)
{
}

SerializationInstance SerializationArrayElementIterator::MoveToElement(uint32_t index)
{
    // Each element runs the same sub-range from its start.
    m_Cursor.next = m_Cursor.begin;
    SerializationInstance element;
    element.klass = m_ElementClass;
    if (m_Array.array == nullptr)
        return element;
    if (m_IsValueType)
    {
        element.isObject = 0;
        element.instance = m_Array.array;
        // A struct element lives inside the array's storage. For example, index 3 with 12-byte
        // elements gives offsetAdjust 36 plus the data offset.
        element.offsetAdjust = int32_t(index) * m_ElementSize + kScriptingArrayDataOffset;
        return element;
    }
    ScriptingObject* object = ScriptingArrayGetObjectElement(m_Array.array, index);
    // A null class element is replaced by a new constructed instance, which is stored so the
    // element's commands have an object to fill.
    if (object == nullptr)
    {
        object = NewConstructedScriptingObject(m_ElementClass);
        ScriptingArraySetObjectElement(m_Array.array, index, object);
    }
    element.instance = object;
    return element;
}
