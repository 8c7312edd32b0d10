// The script runtime's handle types as the engine names them. The runtime is
// Mono (the Boehm build, which never moves objects and needs no write
// barrier); only the scripting bridge includes its headers.
#pragma once

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

typedef MonoClass ScriptingClass;
typedef MonoMethod ScriptingMethod;
typedef MonoClassField ScriptingField;
typedef MonoType ScriptingType;
typedef MonoImage ScriptingImage;
typedef MonoDomain ScriptingDomain;
typedef MonoThread ScriptingThread;
typedef MonoObject ScriptingObject;
typedef MonoString ScriptingString;
typedef MonoArray ScriptingArray;
typedef MonoException ScriptingException;

// Layout contracts of the runtime's 64-bit objects, checked by the host test.
enum
{
    kScriptingObjectHeaderSize = 16,
    kScriptingArrayDataOffset = 32,
    kScriptingStringCharsOffset = 20,
};

// A compiled entry of a parameterless void instance method: far cheaper to
// call than the runtime's reflective invoke, which matters for the per-frame
// update messages.
typedef void (*ScriptingVoidThunk)(ScriptingObject* self, ScriptingObject** exception);

// ECMA-335 element-type codes answered by ScriptingTypeGetType.
enum ScriptingTypeCode
{
    kScriptingTypeVoid = 1,
    kScriptingTypeBoolean = 2,
    kScriptingTypeChar = 3,
    kScriptingTypeI1 = 4,
    kScriptingTypeU1 = 5,
    kScriptingTypeI2 = 6,
    kScriptingTypeU2 = 7,
    kScriptingTypeI4 = 8,
    kScriptingTypeU4 = 9,
    kScriptingTypeI8 = 10,
    kScriptingTypeU8 = 11,
    kScriptingTypeR4 = 12,
    kScriptingTypeR8 = 13,
    kScriptingTypeString = 14,
    kScriptingTypePointer = 15,
    kScriptingTypeValueType = 17,
    kScriptingTypeClass = 18,
    kScriptingTypeVar = 19,
    kScriptingTypeArray = 20,
    kScriptingTypeGenericInstance = 21,
    kScriptingTypeI = 24,
    kScriptingTypeU = 25,
    kScriptingTypeObject = 28,
    kScriptingTypeSZArray = 29,
    kScriptingTypeMethodVar = 30,
};

// ECMA-335 attribute bits the bridge reads.
enum
{
    kScriptingTypeAttributeInterface = 0x20,
    kScriptingTypeAttributeAbstract = 0x80,
    kScriptingFieldAttributeStatic = 0x10,
    kScriptingFieldAttributeLiteral = 0x40,
    kScriptingMethodImplInternalCall = 0x1000,
};

// Method search flags of ScriptingFindMethodWithFlags.
enum ScriptingMethodSearchFlags
{
    kScriptingMethodInstanceOnly = 1,
    kScriptingMethodStaticOnly = 2,
    kScriptingMethodParameterless = 4,
    kScriptingMethodThisClassOnly = 8,
};
