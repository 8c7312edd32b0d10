/*
 * Resolves script classes and methods from assembly, namespace and class names, asking the
 * MonoManager when one exists and otherwise only the core library, and walks nested classes for
 * names written with '/'. The Require variants log a formatted error when a lookup yields null and
 * return that null, which lets FillCommonScriptingClasses fill its whole table without stopping at
 * a missing type. Initialise and clean-up functions are kept in callback arrays shadowed by plain
 * lists used to reject duplicates. ManagedAttributeManager calls helper methods from the core
 * module's class table, only when that table is already built, passing the class's System.Type
 * object.
 */
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/CallbackArray.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Run by the Execute functions below and filled only through AddUnique.
CallbackArray<void()> s_RuntimeInitializeCallbacks;
CallbackArray<void()> s_RuntimeCleanupCallbacks;
// Null until CreateManagedAttributeManager and again after DestroyManagedAttributeManager.
ManagedAttributeManager* s_ManagedAttributeManager = nullptr;

// The arrays cannot be asked whether they hold a function; these lists can.
ScriptingRuntimeCallback s_InitializeFunctions[CallbackArray<void()>::kMaxCallback];
ScriptingRuntimeCallback s_CleanupFunctions[CallbackArray<void()>::kMaxCallback];
// Number of entries in each shadow list; an entry is added only after its array grew, so each list
// stays in step with its array.
int s_InitializeFunctionCount = 0;
int s_CleanupFunctionCount = 0;

// Returns false for null, for a function already in the list, or when Register leaves the array's
// count unchanged; in each of these cases nothing is recorded, so the list never holds a function
// the array lacks. The callers ignore the result.
bool AddUnique(ScriptingRuntimeCallback function, ScriptingRuntimeCallback* list, int& count, CallbackArray<void()>& array)
{
    if (function == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
    {
        if (list[i] == function)
            return false;
    }
    // Comparing the count before and after Register is the only sign that the array accepted the
    // function.
    const uint32_t before = array.GetCount();
    array.Register(function);
    if (array.GetCount() == before)
        return false;
    list[count++] = function;
    return true;
}

// Returns the first nested type whose name matches exactly under a case-sensitive strcmp, or null
// when none does. The list lives in temporary memory for this call only.
ScriptingClass* NestedClassByName(ScriptingClass* outer, const char* name)
{
    dynamic_array<ScriptingClass*> nested(kMemTempAlloc);
    ScriptingClassGetNestedTypes(outer, nested);
    for (ScriptingClass* inner : nested)
    {
        if (strcmp(ScriptingClassGetName(inner), name) == 0)
            return inner;
    }
    return nullptr;
}

ScriptingClass* FindInManager(const char* assemblyName, const char* namespaceName, const char* name)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager != nullptr)
        return manager->FindClassInImage(assemblyName, namespaceName, name);
    // Without a manager only the core library is known.
    if (MonoManager::NamesCorlib(assemblyName))
        return ScriptingClassFromName(ScriptingGetCorlibImage(), namespaceName, name);
    return nullptr;
}

ScriptingObject* InvokeAttributeHelper(ScriptingMethod* method, ScriptingClass* klass, ScriptingObject** exception)
{
    // The helper gets one argument, the System.Type object of the class; a thrown exception is
    // stored through the given pointer.
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(ScriptingClassGetSystemTypeObject(klass));
    return invocation.Invoke(exception);
}

const CoreModuleScriptingClasses* AttributeHelperTable()
{
    // Returns the core module table only if something already built it; this never builds it, so
    // until then the queries below give their empty results.
    return GetCoreModuleScriptingClassesIfBuilt();
}
}

ScriptingClass* ScriptingFindClass(const char* assemblyName, const char* namespaceName, const char* name)
{
    // A null name finds nothing; names without '/' go straight to the assembly lookup.
    if (name == nullptr)
        return nullptr;
    if (strchr(name, '/') == nullptr)
        return FindInManager(assemblyName, namespaceName, name);

    const size_t length = strlen(name);
    // The name is copied because each '/' is overwritten with a terminator to cut out one segment
    // at a time. For "Outer/Inner/Deep", Outer is looked up in the given assembly and namespace,
    // then Inner among Outer's nested types, then Deep among Inner's; a miss at any step leaves
    // current null and ends the loop.
    char* parts = static_cast<char*>(MIRUX_MALLOC(kMemTempAlloc, length + 1));
    memcpy(parts, name, length + 1);
    char* cursor = parts;
    char* slash = strchr(cursor, '/');
    *slash = '\0';
    ScriptingClass* current = FindInManager(assemblyName, namespaceName, cursor);
    cursor = slash + 1;
    while (current != nullptr)
    {
        slash = strchr(cursor, '/');
        if (slash != nullptr)
            *slash = '\0';
        current = NestedClassByName(current, cursor);
        // The last segment has no slash after it, so its lookup is the result.
        if (slash == nullptr)
            break;
        cursor = slash + 1;
    }
    // Freed on every path that allocated it, including a failed first lookup.
    MIRUX_FREE(kMemTempAlloc, parts);
    return current;
}

ScriptingClass* ScriptingRequireClass(const char* assemblyName, const char* namespaceName, const char* name)
{
    ScriptingClass* klass = ScriptingFindClass(assemblyName, namespaceName, name);
    // Logs and still returns the null, so callers carry on with an empty slot.
    if (klass == nullptr)
        ErrorString(FormatString("Unable to find type [%s]%s.%s", assemblyName, namespaceName, name).c_str());
    return klass;
}

ScriptingMethod* ScriptingFindMethodOfClass(const char* assemblyName, const char* namespaceName, const char* className, const char* methodName)
{
    ScriptingClass* klass = ScriptingFindClass(assemblyName, namespaceName, className);
    // Null when the class is not found; nothing is logged here.
    return klass != nullptr ? ScriptingFindMethod(klass, methodName, -1) : nullptr;
}

ScriptingMethod* ScriptingRequireMethod(const char* assemblyName, const char* namespaceName, const char* className, const char* methodName)
{
    ScriptingMethod* method = ScriptingFindMethodOfClass(assemblyName, namespaceName, className, methodName);
    // One message covers both a missing class and a missing method.
    if (method == nullptr)
        ErrorString(FormatString("Unable to find method %s in [%s]%s.%s", methodName, assemblyName, namespaceName, className).c_str());
    return method;
}

ScriptingClass* ScriptingRequireCorlibClass(const char* namespaceName, const char* name)
{
    // Reads the core library image directly, so it works before any MonoManager exists.
    ScriptingClass* klass = ScriptingClassFromName(ScriptingGetCorlibImage(), namespaceName, name);
    if (klass == nullptr)
        ErrorString(FormatString("Unable to find corlib type %s.%s", namespaceName, name).c_str());
    return klass;
}

ScriptingMethod* ScriptingRequireCorlibMethod(const char* namespaceName, const char* className, const char* methodName)
{
    ScriptingClass* klass = ScriptingClassFromName(ScriptingGetCorlibImage(), namespaceName, className);
    ScriptingMethod* method = klass != nullptr ? ScriptingFindMethod(klass, methodName, -1) : nullptr;
    if (method == nullptr)
        ErrorString(FormatString("Unable to find method %s in corlib %s.%s", methodName, namespaceName, className).c_str());
    return method;
}

ScriptingMethod* ScriptingFindMethodInHierarchy(ScriptingClass* klass, const char* name, int flags)
{
    return ScriptingFindMethodWithFlags(klass, name, -1, flags);
}

ScriptingMethod* ScriptingFindMethodUpTo(const char* name, ScriptingClass* klass, ScriptingClass* stopClass)
{
    // Climbs from klass through its parents, searching each only for methods it declares itself,
    // so the most derived declaration wins. A null stopClass searches the whole chain; klass equal
    // to stopClass finds nothing.
    for (ScriptingClass* current = klass; current != nullptr && current != stopClass; current = ScriptingClassGetParent(current))
    {
        if (ScriptingMethod* method = ScriptingFindMethodWithFlags(current, name, -1, kScriptingMethodThisClassOnly))
            return method;
    }
    return nullptr;
}

ScriptingClass* ScriptingFirstNonGenericBase(ScriptingClass* klass, ScriptingClass* stopClass)
{
    ScriptingClass* current = klass;
    // Returns the first class that is not generic, or stopClass when the climb reaches it, or null
    // when the parents run out.
    while (current != nullptr && current != stopClass && ScriptingClassIsGeneric(current))
        current = ScriptingClassGetParent(current);
    return current;
}

void FillCommonScriptingClasses(CommonScriptingClasses& table)
{
    // Each missing entry is logged and left null while the rest still fill; engineImage is not set
    // here.
    table.enumClass = ScriptingRequireCorlibClass("System", "Enum");
    table.iEnumerator = ScriptingRequireCorlibClass("System.Collections", "IEnumerator");
    table.systemObject = ScriptingRequireCorlibClass("System", "Object");
    table.systemType = ScriptingRequireCorlibClass("System", "Type");
    table.valueType = ScriptingRequireCorlibClass("System", "ValueType");
    table.attribute = ScriptingRequireCorlibClass("System", "Attribute");
    table.fixedBufferAttribute = ScriptingRequireCorlibClass("System.Runtime.CompilerServices", "FixedBufferAttribute");
    table.intPtr = ScriptingRequireCorlibClass("System", "IntPtr");
    table.uInt16 = ScriptingRequireCorlibClass("System", "UInt16");
    table.uInt32 = ScriptingRequireCorlibClass("System", "UInt32");
    table.uInt64 = ScriptingRequireCorlibClass("System", "UInt64");
    table.int16 = ScriptingRequireCorlibClass("System", "Int16");
    table.int32 = ScriptingRequireCorlibClass("System", "Int32");
    table.int64 = ScriptingRequireCorlibClass("System", "Int64");
    table.boolean = ScriptingRequireCorlibClass("System", "Boolean");
    table.multicastDelegate = ScriptingRequireCorlibClass("System", "MulticastDelegate");
    table.attributeUsageAttribute = ScriptingRequireCorlibClass("System", "AttributeUsageAttribute");
    table.hashtable = ScriptingRequireCorlibClass("System.Collections", "Hashtable");
    table.arrayList = ScriptingRequireCorlibClass("System.Collections", "ArrayList");
    table.dateTime = ScriptingRequireCorlibClass("System", "DateTime");
    table.iDictionary = ScriptingRequireCorlibClass("System.Collections", "IDictionary");
    table.iList = ScriptingRequireCorlibClass("System.Collections", "IList");
    table.sByte = ScriptingRequireCorlibClass("System", "SByte");
    table.byte = ScriptingRequireCorlibClass("System", "Byte");
    table.charClass = ScriptingRequireCorlibClass("System", "Char");
    table.string = ScriptingRequireCorlibClass("System", "String");
    table.single = ScriptingRequireCorlibClass("System", "Single");
    // The one-dimensional array class of float, built only when Single was found.
    table.singleArray = table.single != nullptr ? ScriptingArrayClassGet(table.single, 1) : nullptr;
    table.doubleClass = ScriptingRequireCorlibClass("System", "Double");
    // get_Current is the getter of the IEnumerator.Current property.
    table.iEnumeratorMoveNext = ScriptingRequireCorlibMethod("System.Collections", "IEnumerator", "MoveNext");
    table.iEnumeratorCurrent = ScriptingRequireCorlibMethod("System.Collections", "IEnumerator", "get_Current");
    table.iDisposableDispose = ScriptingRequireCorlibMethod("System", "IDisposable", "Dispose");
}

void RegisterRuntimeInitializeAndCleanupCallbacks(ScriptingRuntimeCallback initialize, ScriptingRuntimeCallback cleanup)
{
    // The two are added independently, so a null or already registered initialise function does
    // not keep the clean-up function out.
    AddUnique(initialize, s_InitializeFunctions, s_InitializeFunctionCount, s_RuntimeInitializeCallbacks);
    AddUnique(cleanup, s_CleanupFunctions, s_CleanupFunctionCount, s_RuntimeCleanupCallbacks);
}

void ExecuteScriptingRuntimeInitializeCallbacks()
{
    s_RuntimeInitializeCallbacks.Invoke();
}

void ExecuteScriptingRuntimeCleanupCallbacks()
{
    s_RuntimeCleanupCallbacks.Invoke();
}

int GetScriptingRuntimeInitializeCallbackCount()
{
    // Counts the accepted initialise functions; the class table tests use it to check that a build
    // function was registered once.
    return int(s_RuntimeInitializeCallbacks.GetCount());
}

ScriptingClass* ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(ScriptingClass* klass) const
{
    const CoreModuleScriptingClasses* table = AttributeHelperTable();
    // Null when the core module table is not built or lacks this helper; the exception from the
    // call is not examined.
    if (table == nullptr || table->attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion == nullptr)
        return nullptr;
    ScriptingObject* exception = nullptr;
    ScriptingObject* result = InvokeAttributeHelper(table->attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion, klass, &exception);
    // The helper's System.Type result is turned back into a class.
    return ScriptingClassFromSystemType(result);
}

ScriptingArray* ManagedAttributeManager::GetRequiredComponents(ScriptingClass* klass) const
{
    const CoreModuleScriptingClasses* table = AttributeHelperTable();
    if (table == nullptr || table->attributeHelperEngine_GetRequiredComponents == nullptr)
        return nullptr;
    ScriptingObject* exception = nullptr;
    // The returned object is handed back as an array without conversion.
    return reinterpret_cast<ScriptingArray*>(InvokeAttributeHelper(table->attributeHelperEngine_GetRequiredComponents, klass, &exception));
}

int32_t ManagedAttributeManager::GetDefaultExecutionOrderFor(ScriptingClass* klass) const
{
    const CoreModuleScriptingClasses* table = AttributeHelperTable();
    if (table == nullptr || table->attributeHelperEngine_GetDefaultExecutionOrderFor == nullptr)
        return 0;
    ScriptingObject* exception = nullptr;
    ScriptingObject* result = InvokeAttributeHelper(table->attributeHelperEngine_GetDefaultExecutionOrderFor, klass, &exception);
    // The result is a boxed int32; a null result gives 0.
    return result != nullptr ? *static_cast<const int32_t*>(ScriptingObjectUnbox(result)) : 0;
}

ManagedAttributeManager* GetManagedAttributeManager()
{
    return s_ManagedAttributeManager;
}

void CreateManagedAttributeManager()
{
    // Repeated calls keep the existing manager.
    if (s_ManagedAttributeManager == nullptr)
        s_ManagedAttributeManager = MIRUX_NEW(ManagedAttributeManager, kMemManagedAttributeManager)();
}

void DestroyManagedAttributeManager()
{
    MIRUX_DELETE(s_ManagedAttributeManager, kMemManagedAttributeManager);
    // Clearing the pointer lets GetManagedAttributeManager report null and lets a later Create
    // make a new manager.
    s_ManagedAttributeManager = nullptr;
}
