// Finding script classes and methods by assembly file, namespace, class and
// method name; the table of core-library classes the bridge and script
// serialization read; the runtime's initialise and clean-up lists through
// which module tables are rebuilt once the assemblies load; and the attribute
// queries of the managed attribute manager.
//
// Threading: main thread (start-up and first use of a module's table).
//
//   ScriptingClass* klass = ScriptingRequireClass("MiruxEngine.CoreModule.dll", "MiruxEngine", "Object");
//   ScriptingClass* inner = ScriptingFindClass("MiruxGame.dll", "", "Outer/Inner");
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

// Nested classes are named "Outer/Inner".
ScriptingClass* ScriptingFindClass(const char* assemblyName, const char* namespaceName, const char* name);
// As ScriptingFindClass; logs "Unable to find type [%s]%s.%s" when absent.
ScriptingClass* ScriptingRequireClass(const char* assemblyName, const char* namespaceName, const char* name);
ScriptingMethod* ScriptingFindMethodOfClass(const char* assemblyName, const char* namespaceName, const char* className, const char* methodName);
// Logs "Unable to find method %s in [%s]%s.%s" when absent.
ScriptingMethod* ScriptingRequireMethod(const char* assemblyName, const char* namespaceName, const char* className, const char* methodName);
ScriptingClass* ScriptingRequireCorlibClass(const char* namespaceName, const char* name);
ScriptingMethod* ScriptingRequireCorlibMethod(const char* namespaceName, const char* className, const char* methodName);
ScriptingMethod* ScriptingFindMethodInHierarchy(ScriptingClass* klass, const char* name, int flags);
// Declared by the class or a base, searched from the most derived, stopping
// before `stopClass` (which is not searched).
ScriptingMethod* ScriptingFindMethodUpTo(const char* name, ScriptingClass* klass, ScriptingClass* stopClass);
ScriptingClass* ScriptingFirstNonGenericBase(ScriptingClass* klass, ScriptingClass* stopClass);

struct CommonScriptingClasses
{
    ScriptingImage* engineImage;
    ScriptingClass* enumClass;
    ScriptingClass* iEnumerator;
    ScriptingClass* systemObject;
    ScriptingClass* systemType;
    ScriptingClass* valueType;
    ScriptingClass* attribute;
    ScriptingClass* fixedBufferAttribute;
    ScriptingClass* intPtr;
    ScriptingClass* uInt16;
    ScriptingClass* uInt32;
    ScriptingClass* uInt64;
    ScriptingClass* int16;
    ScriptingClass* int32;
    ScriptingClass* int64;
    ScriptingClass* boolean;
    ScriptingClass* multicastDelegate;
    ScriptingClass* attributeUsageAttribute;
    ScriptingClass* hashtable;
    ScriptingClass* arrayList;
    ScriptingClass* dateTime;
    ScriptingClass* iDictionary;
    ScriptingClass* iList;
    ScriptingClass* sByte;
    ScriptingClass* byte;
    ScriptingClass* charClass;
    ScriptingClass* string;
    ScriptingClass* single;
    ScriptingClass* singleArray;
    ScriptingClass* doubleClass;
    ScriptingMethod* iEnumeratorMoveNext;
    ScriptingMethod* iEnumeratorCurrent;
    ScriptingMethod* iDisposableDispose;
};

void FillCommonScriptingClasses(CommonScriptingClasses& table);

// Runtime initialise and clean-up lists (65 entries each). A function is
// added unless already present.
typedef void (*ScriptingRuntimeCallback)();
void RegisterRuntimeInitializeAndCleanupCallbacks(ScriptingRuntimeCallback initialize, ScriptingRuntimeCallback cleanup);
void ExecuteScriptingRuntimeInitializeCallbacks();
void ExecuteScriptingRuntimeCleanupCallbacks();
int GetScriptingRuntimeInitializeCallbackCount();

// Asks the script class AttributeHelperEngine about script classes.
class ManagedAttributeManager
{
public:
    ScriptingClass* GetParentTypeDisallowingMultipleInclusion(ScriptingClass* klass) const;
    // An array of System.Type, or null.
    ScriptingArray* GetRequiredComponents(ScriptingClass* klass) const;
    // 0 when the query threw.
    int32_t GetDefaultExecutionOrderFor(ScriptingClass* klass) const;
};

// Null outside engine start and clean-up.
ManagedAttributeManager* GetManagedAttributeManager();
void CreateManagedAttributeManager();
void DestroyManagedAttributeManager();
