// Running a command list over one script instance, and the accessors the
// kinds' functions find their data through: the address of a field, the
// object in a reference field (made on demand), the array behind an array or
// List field, and the elements of an array of nested classes or structs.
//
// Threading: a run uses only the thread that started it; lists are shared
// and read-only, instances are the caller's. Nothing is kept between runs.
#pragma once

#include "Runtime/Mono/Serialization/SerializationCommand.h"

// Runs [begin, end) over the instance with the kind's transfer object.
void RunSerializationCommands(const SerializationCommand* begin, const SerializationCommand* end, void* transfer, const SerializationInstance& instance);

// The commands that belong to a nested command: the running cursor is moved
// past them; the result is a cursor over just them.
SerializationCommandCursor TakeNestedSerializationCommands(const SerializationCommand& command, SerializationCommandContext& context);
// Runs the cursor's range once over the instance (the cursor restarts).
void RunSerializationCommandRange(SerializationCommandCursor& cursor, void* transfer, const SerializationInstance& instance,
    ScriptingArrayRef* arrayRef = nullptr);

// The container of a nested class or struct field.
SerializationInstance MakeNestedSerializationInstance(const SerializationCommand& command, const SerializationInstance& container);
// The object in a reference field; a null field gets a new constructed
// instance, stored into the field when store is set.
SerializationInstance GetOrCreateFieldObject(ScriptingField* field, ScriptingClass* klass, const SerializationInstance& container, bool store);

// The array behind an array or List field. A missing List is made, but only
// stored into its field by Set.
class ScriptingArrayFieldAccessor
{
public:
    ScriptingArrayFieldAccessor(const SerializationInstance& container, const SerializationCommand& command);

    ScriptingArrayRef Get() const;
    void Set(const ScriptingArrayRef& value) const;

    ScriptingClass* GetElementClass() const { return m_ElementClass; }
    bool IsList() const { return m_IsList; }
    // False for a container without instance.
    bool HasStorage() const { return m_Holder.instance != nullptr; }

private:
    ScriptingField* m_Field;
    // For a List: the List object.
    SerializationInstance m_Holder;
    ScriptingClass* m_ElementClass;
    bool m_IsList;
    ScriptingField* m_OwnerField;
    SerializationInstance m_Owner;
    int32_t m_CountOffset;
};

// Walks the elements of an array of nested classes or structs.
class SerializationArrayElementIterator
{
public:
    SerializationArrayElementIterator(const ScriptingArrayRef& array, ScriptingClass* elementClass, const SerializationCommandCursor& nested);

    // Element index's container; a null class element gets a new constructed
    // instance stored into the array. The nested cursor restarts.
    SerializationInstance MoveToElement(uint32_t index);
    SerializationCommandCursor& Cursor() { return m_Cursor; }
    uint32_t Count() const { return m_Array.IsNull() ? 0 : m_Array.count; }

private:
    ScriptingArrayRef m_Array;
    bool m_IsValueType;
    int32_t m_ElementSize;
    ScriptingClass* m_ElementClass;
    SerializationCommandCursor m_Cursor;
};

// A new constructed instance of a class (an exception in the constructor is
// logged and the object used as it is).
ScriptingObject* NewConstructedScriptingObject(ScriptingClass* klass);
