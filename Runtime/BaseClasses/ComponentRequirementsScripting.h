// What the component rules and destruction ask of the scripting bridge,
// which lives above the object model: script components, their script
// classes and script assets, and the classes' attributes (disallowing a second instance,
// requiring components). The bridge installs an implementation at start-up;
// while none is installed no class counts as the script component class and
// the rules are those of engine classes alone.
//
// Threading: main thread only.
//
//   class MyScripting : public IComponentScriptRules { ... };
//   SetIComponentScriptRules(&s_MyScripting);
#pragma once

#include "Runtime/Containers/DynamicArray.h"

class Object;
class Type;
namespace Mirux { class Component; }

// A script class of the script runtime; the rules only compare and name it.
typedef const void* ScriptingClassPtr;

// Why a script asset cannot be added, as the bridge judges it.
enum ComponentScriptCheck
{
    kComponentScriptAddable = 0,
    kComponentScriptFileAndClassNameDiffer,
    kComponentScriptIsEditorScript,
    kComponentScriptIsInterface,
    kComponentScriptIsAbstract,
    kComponentScriptNotCompiled,
    kComponentScriptIsGeneric,
    kComponentScriptNotABehaviour,
};

class IComponentScriptRules
{
public:
    virtual ~IComponentScriptRules() {}

    // The engine class of script components.
    virtual const Type* GetScriptComponentType() const = 0;
    // Null for a component that carries no script class.
    virtual ScriptingClassPtr GetComponentScriptClass(const Mirux::Component& component) const = 0;
    // The script-side class of an engine class; null when it has none.
    virtual ScriptingClassPtr GetScriptClassOfType(const Type* type) const = 0;
    virtual const char* GetScriptClassName(ScriptingClassPtr klass) const = 0;
    virtual const char* GetScriptClassNamespace(ScriptingClassPtr klass) const = 0;
    // Equal or derived.
    virtual bool IsScriptClassDerivedFrom(ScriptingClassPtr klass, ScriptingClassPtr base) const = 0;

    // Script assets; null when there is none.
    virtual Object* FindScriptForClass(ScriptingClassPtr klass) const = 0;
    virtual Object* FindScriptByName(const char* name) const = 0;
    virtual ScriptingClassPtr GetScriptClassOfScript(const Object& script) const = 0;
    virtual ComponentScriptCheck CheckScript(const Object& script) const = 0;

    // The nearest base of the class (or the class) that disallows a second
    // instance on one game object; null for none.
    virtual ScriptingClassPtr GetDisallowMultipleBaseClass(ScriptingClassPtr klass) const = 0;
    // The classes the class requires, null entries included.
    virtual void GetRequiredComponentClasses(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& result) const = 0;

    // A script component whose own destruction is running.
    virtual bool IsScriptComponentBeingDestroyed(const Mirux::Component& component) const = 0;

    // Gives a new script component its script: the asset when there is one,
    // else a script instance of the class.
    virtual void AttachScript(Mirux::Component& component, Object* script, ScriptingClassPtr klass) = 0;
    // Gives the fresh clone of a script component the source's script (its
    // asset, else its class) before the source's data is copied in; other
    // components are left alone.
    virtual void CopyScriptToClone(Mirux::Component& clone, const Mirux::Component& source) { (void)clone, (void)source; }
};

// Null until the scripting bridge installs one.
IComponentScriptRules* GetIComponentScriptRules();
void SetIComponentScriptRules(IComponentScriptRules* rules);
