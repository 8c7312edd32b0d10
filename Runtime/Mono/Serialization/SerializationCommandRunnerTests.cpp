/*
 * Runs real lists over a script object with a kind of its own, registered as kind 40. Its int
 * function writes the next number into each int field it reaches and records the field's name, and
 * its array function numbers every element. The script's Describe method prints the values back,
 * so the expected string shows the visit order and that each write landed in the right field,
 * struct, class, array or List. The second test checks the address arithmetic of embedded structs
 * and struct array elements directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/SerializationCommandBuilder.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"

namespace
{
// A small kind of its own: every int it reaches gets the next number, so the
// values show the order and the addresses the interpreter gave.
struct Counter
{
    int32_t next = 0;
    std::string visited;
};

void FillInt(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Number and name go to the same Counter, so visited and the written values follow one order.
    Counter& counter = context.Transfer<Counter>();
    counter.visited += std::string(command.name) + " ";
    // A pass without an instance still records the name but writes nothing.
    if (context.instance.instance != nullptr)
        *reinterpret_cast<int32_t*>(context.instance.FieldAddress(command.offset)) = ++counter.next;
}

void FillIntArray(const SerializationCommand&, SerializationCommandContext& context)
{
    ScriptingArrayRef& array = *context.arrayRef;
    // Numbers every element of the current array, from index 0 up to its count.
    for (uint32_t i = 0; i < array.count; ++i)
        *static_cast<int32_t*>(ScriptingArrayElementPtr(array.array, i, sizeof(int32_t))) = ++context.Transfer<Counter>().next;
}

void FillNested(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Takes the sub-commands so the outer loop skips them, then runs them over the field's nested
    // instance.
    SerializationCommandCursor nested = TakeNestedSerializationCommands(command, context);
    RunSerializationCommandRange(nested, context.transfer, MakeNestedSerializationInstance(command, context.instance));
}

void FillNestedArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    // The same sub-range is run once per element, each time over that element's instance.
    SerializationArrayElementIterator elements(*context.arrayRef, command.elementClass, TakeNestedSerializationCommands(command, context));
    for (uint32_t i = 0; i < elements.Count(); ++i)
    {
        const SerializationInstance element = elements.MoveToElement(i);
        RunSerializationCommandRange(elements.Cursor(), context.transfer, element);
    }
}

// Arrays that hold no element get two.
void FillArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    ScriptingArrayFieldAccessor accessor(context.instance, command);
    ScriptingArrayRef array = accessor.Get();
    if (array.IsNull() || array.count == 0)
    {
        // A null or empty array is replaced by a new two-element array of the element class.
        array.array = ScriptingArrayNew(command.elementClass, ScriptingClassArrayElementSize(command.elementClass), 2);
        array.count = 2;
    }
    context.arrayRef = &array;
    // arrayRef is set only for the element function's call.
    command.elementTransfer(command, context);
    context.arrayRef = nullptr;
    // Stores the array back. For a List, this also sets _size and puts a newly made List into its
    // field.
    accessor.Set(array);
}

const int kTestKind = 40;

struct FillKind
{
    // Only int32 has an entry in this table.
    FillKind()
    {
        SerializationTypeEntry entry;
        entry.klass = GetCommonScriptingClasses().int32;
        entry.transfer = &FillInt;
        entry.transferArray = &FillIntArray;
        table.Append(entry);
        table.arrayCommand = &FillArray;
        table.nestedEntry.transfer = &FillNested;
        table.nestedEntry.transferArray = &FillNestedArray;
        RegisterSerializationCommandTable(kTestKind, &table);
    }
    // Clearing kind 40 keeps the table from being looked up after it is destroyed.
    ~FillKind() { RegisterSerializationCommandTable(kTestKind, nullptr); }

    SerializationCommandTable table;
};
}

TEST(SerializationCommandRunner, NestedStructsClassesArraysAndListsAreReachedInPlace)
{
    FillKind kind;
    ScriptingClass* klass = ScriptingHost::ChecksClass("RunnerTarget");
    ScriptingObject* target = NewConstructedScriptingObject(klass);
    ScriptingArray* holders = reinterpret_cast<ScriptingArray*>(
        *reinterpret_cast<ScriptingObject**>(reinterpret_cast<uint8_t*>(target) + ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(klass, "holders"))));
    Counter counter;
    // No script cache: the entry point builds a list for this one call.
    TransferScriptingObjectWithKey(kTestKind, &counter, target, klass, nullptr);

    // Each name is recorded once per visit, so a field inside an array's elements shows up once
    // per element.
    EXPECT_EQ("first a b c a b a b c c last ", counter.visited);
    ScriptingInvocation describe(target, "Describe");
    ScriptingObject* exception = nullptr;
    ScriptingString* text = describe.InvokeReturnString(&exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(std::string("1 2 3 4 | 5,6 7,8 | 9 10 | 2:11,12 | 13"), ScriptingStringToCoreString(text).c_str());
    // The array that was there is filled in place.
    EXPECT_EQ(holders, reinterpret_cast<ScriptingArray*>(*reinterpret_cast<ScriptingObject**>(
                           reinterpret_cast<uint8_t*>(target) + ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(klass, "holders")))));
}

TEST(SerializationCommandRunner, EmbeddedFieldsAreAddressedThroughTheirContainers)
{
    // FieldAddress only computes addresses, so a zeroed buffer is enough as the instance.
    uint8_t object[256] = {};
    SerializationInstance root;
    root.instance = object;

    SerializationCommand outer;
    outer.isValueType = 1;
    outer.offset = 24;
    // root is an object, so first's offsetAdjust is just 24. second's is 20 + 24 − header, because
    // first is embedded.
    const SerializationInstance first = MakeNestedSerializationInstance(outer, root);
    SerializationCommand inner;
    inner.isValueType = 1;
    inner.offset = 20;
    const SerializationInstance second = MakeNestedSerializationInstance(inner, first);
    // The object plus both struct offsets plus the field's, less two headers.
    EXPECT_EQ(object + 24 + 20 + 18 - 2 * kScriptingObjectHeaderSize, second.FieldAddress(18));

    // A struct element at index 3 of 12-byte elements, addressed as MoveToElement would address
    // it.
    SerializationInstance element;
    element.isObject = 0;
    element.instance = object;
    element.offsetAdjust = 3 * 12 + kScriptingArrayDataOffset;
    EXPECT_EQ(object + kScriptingArrayDataOffset + 3 * 12 + 20 - kScriptingObjectHeaderSize, element.FieldAddress(20));
}
