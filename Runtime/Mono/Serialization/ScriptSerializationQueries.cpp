/*
 * Answers two questions the serialization layer asks about script components, through callbacks
 * that InstallScriptSerializationQueries registers. Each query takes any Object, narrows it to a
 * MonoBehaviour through the engine type system, and returns false when it is not one or lacks the
 * script data asked for; otherwise it fills its out parameters and returns true.
 */
#include "Runtime/Mono/Serialization/ScriptSerializationQueries.h"

#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/SerializedFile.h"

namespace
{
MonoBehaviour* AsScriptComponent(Object& object)
{
    return object.GetType()->IsDerivedFrom(TypeOf<MonoBehaviour>()) ? static_cast<MonoBehaviour*>(&object) : nullptr;
}

// The range starts at the managed instance and spans the class's full instance size, so it
// includes the object header. A component with no live instance or no class gives no range.
bool ScriptDataRange(Object& object, const void** start, size_t* size)
{
    MonoBehaviour* behaviour = AsScriptComponent(object);
    ScriptingObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    ScriptingClass* klass = behaviour != nullptr ? behaviour->GetClass() : nullptr;
    if (instance == nullptr || klass == nullptr)
        return false;
    *start = instance;
    *size = size_t(ScriptingClassGetInstanceSize(klass));
    return true;
}

// Gives the full class name of the script the component references; a component with no script, or
// a script that cannot be dereferenced, gives false.
bool MismatchedScriptName(Object& object, core::string& fullClassName)
{
    MonoBehaviour* behaviour = AsScriptComponent(object);
    MonoScript* script = behaviour != nullptr ? behaviour->GetScript().Dereference() : nullptr;
    if (script == nullptr)
        return false;
    fullClassName = script->GetScriptFullClassName();
    return true;
}
}

void InstallScriptSerializationQueries()
{
    SetScriptDataRangeQuery(&ScriptDataRange);
    SetMismatchedScriptNameQuery(&MismatchedScriptName);
}
