// The fixed block of at most twelve typed arguments of a call from engine
// code into a script method, built on the caller's stack. Value kinds point
// into the record itself, so it is copied only through Copy (or the copy
// constructor and assignment, which use it), never byte for byte.
//
// Threading: a stack value of one thread.
// Limits: twelve arguments. A thirteenth is refused with an error and not
// added (the call then sees twelve).
//
//   ScriptingArguments arguments;
//   arguments.AddInt(3);
//   arguments.AddString("name");
#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class ScriptingArguments
{
public:
    enum { kMaxArguments = 12 };

    enum ArgumentType
    {
        kBoolean = 0,
        kInt = 1,
        kFloat = 2,
        kValue8 = 3,
        kString = 4,
        kObject = 5,
        kStruct = 6,
        kArray = 7,
        kEnum = 8,
        kInt64 = 9,
        kIntPtr = 10,
        kPointerValue = 11,
        kOutArgument = 12,
    };

    ScriptingArguments();
    ScriptingArguments(const ScriptingArguments& source);
    ScriptingArguments& operator=(const ScriptingArguments& source);

    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddString(const char* utf8);
    // A new script string of the text, or a null string for null.
    void AddCString(const char* utf8);
    void AddStringObject(ScriptingString* text);
    void AddObject(ScriptingObject* object);
    // The value is not copied: the pointer stays on the caller's memory.
    void AddStruct(void* value);
    void AddArray(ScriptingArray* array);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddIntPtr(intptr_t value);
    void AddPointerValue(uint64_t value);
    // The runtime stores an out or by-reference result at the address.
    void AddOutArgument(void* address);

    int GetCount() const { return m_Count; }
    void SetCount(int count) { m_Count = count; }
    int GetTypeAt(int index) const { return m_Types[index]; }
    void** GetArgumentArray() { return m_Arguments; }
    void* GetArgument(int index) const { return m_Arguments[index]; }

    static void Copy(ScriptingArguments& target, const ScriptingArguments& source);
    static void CopyConstruct(ScriptingArguments& target, const ScriptingArguments& source);

private:
    // Index of the next argument, or -1 (with the error logged) when full.
    int NextIndex(ArgumentType type);
    void AddValue(ArgumentType type, const void* value, int byteCount);

    union Value
    {
        uint8_t boolean;
        int32_t int32;
        float single;
        int64_t int64;
        intptr_t intPtr;
        uint64_t bits;
    };

    Value m_Values[kMaxArguments];
    void* m_Arguments[kMaxArguments];
    int32_t m_Types[kMaxArguments];
    int32_t m_Count;
};
