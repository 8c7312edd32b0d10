/*
 * Collects up to twelve typed arguments for a call into script code in three parallel arrays: a
 * type tag, the pointer handed to the runtime, and, for value kinds, an 8-byte slot that pointer
 * refers to. Every Add goes through NextIndex, which hands out the next position or refuses once
 * full. Value kinds then copy their bytes into the slot, while strings, objects, structs, arrays
 * and out addresses store the pointer itself. Copy rebuilds a record one argument at a time, so
 * copied value pointers aim at the new record's own slots.
 */
#include "Runtime/Mono/Bridge/ScriptingArguments.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"

ScriptingArguments::ScriptingArguments()
    : m_Count(0)
{
    // Argument pointers start null; only the first m_Count of them are meaningful.
    for (void*& argument : m_Arguments)
        argument = nullptr;
}

ScriptingArguments::ScriptingArguments(const ScriptingArguments& source)
{
    CopyConstruct(*this, source);
}

ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& source)
{
    // Copy first sets the target count to zero and then loops up to the source's count, so on
    // self-assignment it would read a count of zero and drop every argument.
    if (this != &source)
        Copy(*this, source);
    return *this;
}

int ScriptingArguments::NextIndex(ArgumentType type)
{
    if (m_Count >= kMaxArguments)
    {
        ErrorString("A script call takes at most 12 arguments; the extra argument was dropped.");
        return -1;
    }
    // Post-increment: with three arguments held, the new one gets index 3 and the count becomes 4.
    const int index = m_Count++;
    m_Types[index] = type;
    return index;
}

void ScriptingArguments::AddValue(ArgumentType type, const void* value, int byteCount)
{
    const int index = NextIndex(type);
    if (index < 0)
        return;
    // Zeroing the whole slot first means a 4-byte int leaves the upper 4 bytes zero.
    m_Values[index].bits = 0;
    memcpy(&m_Values[index], value, size_t(byteCount));
    m_Arguments[index] = &m_Values[index];
}

void ScriptingArguments::AddBoolean(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    AddValue(kBoolean, &byte, 1);
}

void ScriptingArguments::AddInt(int32_t value) { AddValue(kInt, &value, 4); }
void ScriptingArguments::AddFloat(float value) { AddValue(kFloat, &value, 4); }
void ScriptingArguments::AddEnum(int32_t value) { AddValue(kEnum, &value, 4); }
void ScriptingArguments::AddInt64(int64_t value) { AddValue(kInt64, &value, 8); }
void ScriptingArguments::AddIntPtr(intptr_t value) { AddValue(kIntPtr, &value, 8); }
void ScriptingArguments::AddPointerValue(uint64_t value) { AddValue(kPointerValue, &value, 8); }

void ScriptingArguments::AddString(const char* utf8)
{
    const int index = NextIndex(kString);
    if (index >= 0)
        m_Arguments[index] = ScriptingStringNew(utf8);
}

void ScriptingArguments::AddCString(const char* utf8)
{
    const int index = NextIndex(kString);
    if (index >= 0)
        m_Arguments[index] = utf8 != nullptr ? ScriptingStringNew(utf8) : nullptr;
}

void ScriptingArguments::AddStringObject(ScriptingString* text)
{
    const int index = NextIndex(kString);
    if (index >= 0)
        m_Arguments[index] = text;
}

void ScriptingArguments::AddObject(ScriptingObject* object)
{
    const int index = NextIndex(kObject);
    if (index >= 0)
        m_Arguments[index] = object;
}

void ScriptingArguments::AddStruct(void* value)
{
    const int index = NextIndex(kStruct);
    if (index >= 0)
        m_Arguments[index] = value;
}

void ScriptingArguments::AddArray(ScriptingArray* array)
{
    const int index = NextIndex(kArray);
    if (index >= 0)
        m_Arguments[index] = array;
}

void ScriptingArguments::AddOutArgument(void* address)
{
    const int index = NextIndex(kOutArgument);
    if (index >= 0)
        m_Arguments[index] = address;
}

void ScriptingArguments::Copy(ScriptingArguments& target, const ScriptingArguments& source)
{
    target.m_Count = 0;
    for (int i = 0; i < source.m_Count; ++i)
    {
        const ArgumentType type = ArgumentType(source.m_Types[i]);
        switch (type)
        {
            case kBoolean:
            {
                // Stores 1 only when the source byte is exactly 1, otherwise 0.
                const uint8_t byte = *static_cast<const uint8_t*>(source.m_Arguments[i]) == 1 ? 1 : 0;
                target.AddValue(kBoolean, &byte, 1);
                break;
            }
            case kInt:
            case kFloat:
            case kEnum:
                target.AddValue(type, source.m_Arguments[i], 4);
                break;
            case kString:
            case kObject:
            case kStruct:
            case kArray:
            case kOutArgument:
            {
                // The pointer is shared, not duplicated: both records then refer to the same
                // object, string or caller memory.
                const int index = target.NextIndex(type);
                if (index >= 0)
                    target.m_Arguments[index] = source.m_Arguments[i];
                break;
            }
            default:
                // Eight bytes are copied for kInt64, kIntPtr, kPointerValue and any other tag,
                // such as kValue8.
                target.AddValue(type, source.m_Arguments[i], 8);
                break;
        }
    }
}

void ScriptingArguments::CopyConstruct(ScriptingArguments& target, const ScriptingArguments& source)
{
    // Unlike the default constructor, nothing here has set the pointers yet, so they are nulled
    // before Copy fills the first source-count of them.
    for (void*& argument : target.m_Arguments)
        argument = nullptr;
    target.m_Count = 0;
    Copy(target, source);
}
