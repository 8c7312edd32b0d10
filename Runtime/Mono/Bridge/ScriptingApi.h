// The engine's only way into the script runtime: named operations over
// Mono's embedding interface. Most are one-line forwarders; a few add engine
// logic (string conversion with a stack buffer, method search with filters,
// element addressing, handle records, thread attachment, the reachability
// pass). Every other file of the scripting bridge and of script
// serialization uses these names and nothing else of the runtime.
//
// Sections: internal calls · images and classes · methods · fields and types
// · objects · strings · arrays · handle records · garbage collection ·
// threads.
//
// Threading: every operation runs on a thread attached to the runtime (the
// main thread always is), except the thread operations themselves. Lookups
// answer null and never raise; "null-safe" operations answer their empty
// result for a null input without calling the runtime.
//
// Limits and layout (64-bit Boehm build, checked by the host test): object
// header 16 bytes, array elements from byte 32, string characters from byte
// 20. Auto-layout classes put references first, so script classes whose
// first field the engine touches are declared with sequential layout.
//
//   ScriptingClass* klass = ScriptingClassFromName(image, "MiruxEngine", "Object");
//   ScriptingMethod* method = ScriptingFindMethod(klass, "ToString", 0);
//   core::string text = ScriptingStringToCoreString(ScriptingStringNew("héllo"));
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

// --- Internal calls ---------------------------------------------------------

// Registers `function` under "Namespace.Class::Method" (nested classes joined
// with "/"); a later registration of a name replaces the earlier one. Only
// after the runtime started: Mono drops earlier registrations.
void ScriptingAddInternalCall(const char* name, const void* function);
// Whether a name was registered with ScriptingAddInternalCall.
bool ScriptingIsInternalCallRegistered(const char* name);

// --- Images and classes -----------------------------------------------------

ScriptingImage* ScriptingGetCorlibImage();
ScriptingImage* ScriptingClassGetImage(ScriptingClass* klass);
const char* ScriptingClassGetAssemblyName(ScriptingClass* klass);
ScriptingDomain* ScriptingDomainGet();
// An assembly opened by path in the domain, or null when it cannot be.
ScriptingImage* ScriptingOpenAssemblyImage(const char* path);
// The image's file name with its extension; "" for null.
const char* ScriptingImageGetName(ScriptingImage* image);

// Nested classes are not resolved here (ScriptingFindClass splits "Outer/Inner").
ScriptingClass* ScriptingClassFromName(ScriptingImage* image, const char* namespaceName, const char* name);
const char* ScriptingClassGetName(ScriptingClass* klass);
const char* ScriptingClassGetNamespace(ScriptingClass* klass);
// "Namespace.Name", or the bare name without a namespace.
core::string ScriptingClassFullName(ScriptingClass* klass);
ScriptingClass* ScriptingClassGetParent(ScriptingClass* klass);
ScriptingClass* ScriptingClassGetDeclaringType(ScriptingClass* klass);
// Equal, derived, or implementing (interfaces count).
bool ScriptingClassIsSubclassOf(ScriptingClass* klass, ScriptingClass* parent);
// Parent on the base chain; interfaces do not count.
bool ScriptingClassHasParent(ScriptingClass* klass, ScriptingClass* parent);
bool ScriptingClassIsValueType(ScriptingClass* klass);
bool ScriptingClassIsEnum(ScriptingClass* klass);
bool ScriptingClassIsAbstract(ScriptingClass* klass);
bool ScriptingClassIsInterface(ScriptingClass* klass);
// A generic type definition (its own or an enclosing class's name carries a
// backtick arity and it is not constructed).
bool ScriptingClassIsGeneric(ScriptingClass* klass);
// A constructed generic class.
bool ScriptingClassIsInflated(ScriptingClass* klass);
uint32_t ScriptingClassGetFlags(ScriptingClass* klass);
int32_t ScriptingClassGetInstanceSize(ScriptingClass* klass);
int32_t ScriptingClassArrayElementSize(ScriptingClass* klass);
int32_t ScriptingArrayClassElementSize(ScriptingClass* arrayClass);
ScriptingType* ScriptingClassGetType(ScriptingClass* klass);
ScriptingClass* ScriptingClassFromType(ScriptingType* type);
// Null-safe.
ScriptingObject* ScriptingClassGetSystemTypeObject(ScriptingClass* klass);
// Null-safe.
ScriptingClass* ScriptingClassFromSystemType(ScriptingObject* systemType);
ScriptingClass* ScriptingClassEnumBaseType(ScriptingClass* enumClass);
bool ScriptingClassHasAttribute(ScriptingClass* klass, ScriptingClass* attributeClass);
// Declared by the class itself, in declaration order.
void ScriptingClassGetMethods(ScriptingClass* klass, dynamic_array<ScriptingMethod*>& methods);
void ScriptingClassGetFields(ScriptingClass* klass, dynamic_array<ScriptingField*>& fields);
void ScriptingClassGetNestedTypes(ScriptingClass* klass, dynamic_array<ScriptingClass*>& nested);
// In the class or its bases.
ScriptingField* ScriptingClassGetFieldFromName(ScriptingClass* klass, const char* name);

// --- Methods ----------------------------------------------------------------

// `argumentCount` -1 accepts any count.
ScriptingMethod* ScriptingFindMethod(ScriptingClass* klass, const char* name, int argumentCount);
// Flags of ScriptingMethodSearchFlags; the search walks the base chain
// unless kScriptingMethodThisClassOnly is set.
ScriptingMethod* ScriptingFindMethodWithFlags(ScriptingClass* klass, const char* name, int argumentCount, int flags);
const char* ScriptingMethodGetName(ScriptingMethod* method);
ScriptingClass* ScriptingMethodGetClass(ScriptingMethod* method);
int ScriptingMethodGetArgumentCount(ScriptingMethod* method);
// Null past the last parameter.
ScriptingType* ScriptingMethodGetNthArgumentType(ScriptingMethod* method, int index);
ScriptingType* ScriptingMethodGetReturnType(ScriptingMethod* method);
bool ScriptingMethodIsInstance(ScriptingMethod* method);
bool ScriptingMethodHasAttribute(ScriptingMethod* method, ScriptingClass* attributeClass);
// A method definition with generic parameters of its own.
bool ScriptingMethodIsGenericDefinition(ScriptingMethod* method);
ScriptingMethod* ScriptingObjectGetVirtualMethod(ScriptingObject* object, ScriptingMethod* method);

// --- Fields and types -------------------------------------------------------

const char* ScriptingFieldGetName(ScriptingField* field);
uint32_t ScriptingFieldGetFlags(ScriptingField* field);
ScriptingClass* ScriptingFieldGetParent(ScriptingField* field);
// Byte offset inside an object, header included.
int32_t ScriptingFieldGetOffset(ScriptingField* field);
ScriptingType* ScriptingFieldGetType(ScriptingField* field);
// The class argument is not consulted.
bool ScriptingFieldHasAttribute(ScriptingClass* klass, ScriptingField* field, ScriptingClass* attributeClass);
// The field's attributes, constructed (their constructors run); null when it
// carries none. Kept alive by the caller's stack while it reads them.
ScriptingArray* ScriptingFieldGetAttributes(ScriptingField* field);
int ScriptingTypeGetType(ScriptingType* type);
ScriptingClass* ScriptingTypeGetClassOrElementClass(ScriptingType* type);
// Freed by the caller with ScriptingFree.
char* ScriptingTypeGetName(ScriptingType* type);
void ScriptingFree(void* runtimeMemory);

bool ScriptingClassIsList(ScriptingClass* klass);
bool ScriptingClassIsDictionary(ScriptingClass* klass);
// The items array of the core library's List<T>; null for any other class.
ScriptingField* GetListElementField(ScriptingClass* klass);
core::string FormatUnsupportedEnumMessage(ScriptingField* field);

// --- Objects ----------------------------------------------------------------

// Zero-filled; no constructor runs.
ScriptingObject* ScriptingObjectNew(ScriptingClass* klass);
ScriptingObject* ScriptingObjectNewIfClass(ScriptingClass* klass);
ScriptingClass* ScriptingObjectGetClass(ScriptingObject* object);
void* ScriptingObjectUnbox(ScriptingObject* boxed);
// A thrown exception is logged with instance identifier 0; null does nothing.
void ScriptingRunDefaultConstructor(ScriptingObject* object);
// Raises the exception into the calling script code once the binding
// returns. The binding must return at once: Mono's own raise would unwind
// over the engine's C++ frames.
void ScriptingRaiseManagedException(ScriptingObject* exception);

// --- Strings ----------------------------------------------------------------

ScriptingString* ScriptingStringNew(const char* utf8);
ScriptingString* ScriptingStringNewWithLength(const char* utf8, int32_t byteCount);
// UTF-16 units; 0 for null in the by-reference form.
int32_t ScriptingStringLength(ScriptingString* text);
int32_t ScriptingStringLengthByRef(ScriptingString* const* text);
const uint16_t* ScriptingStringChars(ScriptingString* text);
const uint16_t* ScriptingStringCharsByRef(ScriptingString* const* text);
// UTF-8 under the String label; null gives "". Up to 499 units the
// conversion buffer is on the stack, above it TempAlloc.
core::string ScriptingStringToCoreString(ScriptingString* text);
core::string ScriptingStringToCoreStringByRef(ScriptingString* const* text);

// --- Arrays -----------------------------------------------------------------

// The element size is informational.
ScriptingArray* ScriptingArrayNew(ScriptingClass* elementClass, int32_t elementSize, uint32_t length);
ScriptingClass* ScriptingArrayClassGet(ScriptingClass* elementClass, int rank);
uint32_t ScriptingArrayLength(ScriptingArray* array);
uint32_t ScriptingArrayLengthSafe(ScriptingArray* array);
// No bounds check: the caller keeps the index below the length.
inline void* ScriptingArrayElementPtr(ScriptingArray* array, uint32_t index, int32_t elementSize)
{
    return reinterpret_cast<char*>(array) + kScriptingArrayDataOffset + size_t(elementSize) * index;
}
inline ScriptingObject** ScriptingArrayObjectElementPtr(ScriptingArray* array, uint32_t index)
{
    return static_cast<ScriptingObject**>(ScriptingArrayElementPtr(array, index, sizeof(void*)));
}
// Direct stores: the Boehm collector needs no write barrier.
inline void ScriptingArraySetObjectElement(ScriptingArray* array, uint32_t index, ScriptingObject* object)
{
    *ScriptingArrayObjectElementPtr(array, index) = object;
}
template<class T>
inline void ScriptingArraySetObjectElementTyped(ScriptingArray* array, uint32_t index, T* object)
{
    *ScriptingArrayObjectElementPtr(array, index) = reinterpret_cast<ScriptingObject*>(object);
}
inline ScriptingObject* ScriptingArrayGetObjectElement(ScriptingArray* array, uint32_t index)
{
    return *ScriptingArrayObjectElementPtr(array, index);
}
// Replaces the vector's contents with one UTF-8 string per element of a
// managed string array (a null element gives ""); a null array leaves it empty.
void ScriptingStringArrayToStringVector(ScriptingArray* array, std::vector<core::string>& strings);
// A new managed string array with one element per engine string, in order,
// each converted from its bytes and length.
ScriptingArray* ScriptingStringArrayFromStrings(const std::vector<core::string>& strings);

// --- Handle records (ScriptingGCHandle members are defined here) ------------

ScriptingObject* ScriptingGCHandleGetTarget(int64_t handle);
// The record's object: the cached one for a strong record, else the handle's target.
ScriptingObject* ScriptingGCHandleGetObject(const ScriptingGCHandle& record);

// --- Garbage collection -----------------------------------------------------

void ScriptingGCCollect(int generation);
int ScriptingGCMaxGeneration();

// Reports, in batches, every object reachable from the given roots whose
// class derives from the filter class.
typedef void (*ScriptingLivenessReportCallback)(ScriptingObject** objects, int count, void* userData);
typedef void (*ScriptingLivenessWorldCallback)();
struct ScriptingLivenessState;
ScriptingLivenessState* ScriptingLivenessCalculationBegin(ScriptingClass* filter, int maxObjectCount,
    ScriptingLivenessReportCallback report, void* userData,
    ScriptingLivenessWorldCallback worldStopped, ScriptingLivenessWorldCallback worldStarted);
void ScriptingLivenessCalculationFromRoot(ScriptingObject* root, ScriptingLivenessState* state);
void ScriptingLivenessCalculationFromStatics(ScriptingLivenessState* state);
void ScriptingLivenessCalculationEnd(ScriptingLivenessState* state);

// --- Threads ----------------------------------------------------------------

ScriptingThread* ScriptingThreadCurrent();
bool ScriptingThreadIsAttached();
ScriptingThread* ScriptingThreadAttach(ScriptingDomain* domain);
void ScriptingThreadDetach(ScriptingThread* thread);

// Attaches a thread other than the main thread for good; nothing on the
// main thread or on a thread already attached.
class ScriptingAttachThreadScope
{
public:
    ScriptingAttachThreadScope() { Attach(); }
    ~ScriptingAttachThreadScope() { Detach(); }
    ScriptingAttachThreadScope(const ScriptingAttachThreadScope&) = delete;
    ScriptingAttachThreadScope& operator=(const ScriptingAttachThreadScope&) = delete;

    static void Attach();
    // A thread once attached stays attached until it ends.
    static void Detach() {}
};
