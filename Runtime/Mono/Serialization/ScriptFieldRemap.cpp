/*
 * Fills the kind 7 command table, which visits every object reference in a script instance. Each
 * reference's instance identifier is shown to the remapper's functor with the field's meta flags
 * pushed. The field is then set to the object for the functor's answer when writing back, or for
 * the unchanged identifier otherwise, and kept only if it is of the field's class. Nested classes
 * and arrays of them recurse through the command runner. Array fields point the context's array
 * slot at a local array while their element command runs. Callback commands run the serialization
 * hooks that the pass's flags allow.
 */
#include "Runtime/Mono/Serialization/ScriptFieldRemap.h"

#include <vector>

#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Serialization/ScriptFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldStreamRead.h"
#include "Runtime/Mono/Serialization/ScriptFieldTypes.h"
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/PPtrRemapper.h"

namespace
{
// The transfer object in this kind's context is the PPtrRemapper that runs the pass.
PPtrRemapper& RemapperOf(SerializationCommandContext& context)
{
    return context.Transfer<PPtrRemapper>();
}

// The field's meta flags are in force for every identifier remapped inside.
struct ScopedMetaFlags
{
    // Only nonzero flags are pushed, so each pop matches a push, and leaving the scope pops before
    // the caller resolves the identifier.
    ScopedMetaFlags(PPtrRemapper& remapper, uint32_t flags) : remapper(remapper), pushed(flags != 0)
    {
        if (pushed)
            remapper.PushMetaFlag(flags);
    }
    ~ScopedMetaFlags()
    {
        if (pushed)
            remapper.PopMetaFlag();
    }
    PPtrRemapper& remapper;
    bool pushed;
};

// Without a functor the identifier passes through. The functor is called on every pass so it sees
// each identifier, but its answer is kept only when writing back: an answer of 42 for id 17 yields
// 42 when writing back and 17 otherwise.
int32_t Remap(PPtrRemapper& remapper, int32_t instanceID)
{
    GenerateIDFunctor* functor = remapper.GetFunctor();
    if (functor == nullptr)
        return instanceID;
    const int32_t answer = functor->GenerateInstanceID(instanceID, TransferMetaFlags(remapper.GetMetaFlags()));
    return remapper.IsWritingBack() ? answer : instanceID;
}

int32_t InstanceIDOf(ScriptingObject* object)
{
    return object != nullptr ? ScriptingWrapperGetInstanceID(object) : 0;
}

// The identifier is remapped with the flags pushed and then resolved again. Besides destroyed
// objects, an answer that resolves to an object of another class also leaves the slot null.
void RemapObjectField(const SerializationCommand& command, SerializationCommandContext& context)
{
    if (context.instance.instance == nullptr)
        return;
    PPtrRemapper& remapper = RemapperOf(context);
    ScriptingObject*& slot = ScriptFieldReferenceSlot(context.instance.FieldAddress(command.offset));
    int32_t instanceID = InstanceIDOf(slot);
    {
        ScopedMetaFlags flags(remapper, command.metaFlags);
        instanceID = Remap(remapper, instanceID);
    }
    // Stored back in every case, so references to destroyed objects become null.
    slot = ScriptingObjectIfOfClass(InstanceIDToScriptingObject(instanceID, command.klass, remapper.GetFlags()), command.klass);
}

// All element identifiers are collected first (a null array counts as zero elements) and remapped
// with the flags pushed once. The array is then ensured at the same count, and each element is set
// to its resolved object, or null when it is missing or of another class.
void RemapObjectArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    PPtrRemapper& remapper = RemapperOf(context);
    ScriptingArrayRef& array = *context.arrayRef;
    const uint32_t count = array.array != nullptr ? array.count : 0;
    std::vector<int32_t> identifiers(count, 0);
    for (uint32_t i = 0; i < count; ++i)
        identifiers[i] = InstanceIDOf(ScriptingArrayGetObjectElement(array.array, i));
    {
        ScopedMetaFlags flags(remapper, command.metaFlags);
        for (int32_t& instanceID : identifiers)
            instanceID = Remap(remapper, instanceID);
    }
    EnsureScriptArray(array, command.elementClass, sizeof(void*), int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        ScriptingObject* object = InstanceIDToScriptingObject(identifiers[i], command.elementClass, remapper.GetFlags());
        ScriptingArraySetObjectElement(array.array, i, ScriptingObjectIfOfClass(object, command.elementClass));
    }
}

// An empty array stands in when the field has none, and the outer array pointer is restored
// afterwards for enclosing arrays. The field is set only when writing back, so a pass that only
// lists references leaves a null array field null.
void RemapArrayField(const SerializationCommand& command, SerializationCommandContext& context)
{
    ScriptingArrayFieldAccessor accessor(context.instance, command);
    ScriptingArrayRef array;
    if (accessor.HasStorage())
        array = accessor.Get();
    if (array.array == nullptr)
    {
        array.array = ScriptingArrayNew(command.elementClass, ScriptingClassArrayElementSize(command.elementClass), 0);
        array.count = 0;
    }
    ScriptingArrayRef* outer = context.arrayRef;
    context.arrayRef = &array;
    command.elementTransfer(command, context);
    context.arrayRef = outer;
    if (RemapperOf(context).IsWritingBack())
        accessor.Set(array);
}

// The field's meta flags stay pushed for the whole nested run, so references deep inside are
// remapped with them.
void RemapNested(const SerializationCommand& command, SerializationCommandContext& context)
{
    SerializationCommandCursor nested = TakeNestedSerializationCommands(command, context);
    ScopedMetaFlags flags(RemapperOf(context), command.metaFlags);
    RunSerializationCommandRange(nested, context.transfer, MakeNestedSerializationInstance(command, context.instance));
}

// Runs the nested commands once per element of the array in context.arrayRef, with the flags
// pushed once for all elements.
void RemapNestedArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    SerializationCommandCursor nested = TakeNestedSerializationCommands(command, context);
    ScopedMetaFlags flags(RemapperOf(context), command.metaFlags);
    SerializationArrayElementIterator elements(*context.arrayRef, command.elementClass, nested);
    for (uint32_t i = 0; i < elements.Count(); ++i)
    {
        const SerializationInstance element = elements.MoveToElement(i);
        RunSerializationCommandRange(elements.Cursor(), context.transfer, element);
    }
}

// Before-serialize hooks are skipped under kTransferSkipSerializationCallbacks, and
// after-deserialize hooks run only when writing back. For an instance that is not a script object,
// offsetAdjust is added to the field address to form the method's target. An exception from the
// hook stays in the local variable.
void RemapCallback(const SerializationCommand& command, SerializationCommandContext& context)
{
    if (context.instance.instance == nullptr)
        return;
    PPtrRemapper& remapper = RemapperOf(context);
    if (command.isBeforeSerialize && (remapper.GetFlags() & kTransferSkipSerializationCallbacks) != 0)
        return;
    if (command.isAfterDeserialize && !remapper.IsWritingBack())
        return;
    ScriptingObject* self = context.instance.isObject
        ? static_cast<ScriptingObject*>(context.instance.instance)
        : reinterpret_cast<ScriptingObject*>(static_cast<uint8_t*>(context.instance.instance) + context.instance.offsetAdjust);
    ScriptingInvocation invocation(self, command.method);
    ScriptingObject* exception = nullptr;
    invocation.Invoke(&exception);
}
}

void BuildCommandTableRemapPPtr(SerializationCommandTable& table)
{
    table.Clear();
    // No plain type holds references: their fields get no command in the
    // references-only lists of this kind.
    ScriptFieldTypeFunctions functions[kScriptFieldTypeCount];
    AppendScriptFieldTypeEntries(table, functions);

    // The object entry's class is the core Object class, or null when the core classes are not
    // built yet; mayHoldReferences marks object fields as holding references, so they get commands
    // in this kind's lists.
    table.callbackCommand = &RemapCallback;
    table.arrayCommand = &RemapArrayField;
    table.nestedEntry.transfer = &RemapNested;
    table.nestedEntry.transferArray = &RemapNestedArray;
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    table.objectEntry.klass = core != nullptr ? core->object : nullptr;
    table.objectEntry.transfer = &RemapObjectField;
    table.objectEntry.transferArray = &RemapObjectArray;
    table.objectEntry.mayHoldReferences = 1;
}
