// Made-up classes of the component-rule and destruction tests, registered
// under the engine class names the rule tables use, and a scripting bridge
// of the tests' own behind IComponentScriptRules. "Rigidbody",
// "MeshRenderer", "Canvas" and "MonoBehaviour" are the awake-queue tests'
// classes of those names (this executable registers each name once); find
// them with RuleTestClass.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ComponentRequirementsScripting.h"
#include "Runtime/BaseClasses/EditorExtension.h"

// Declares a test class whose only member is a constructor that forwards label and mode, so each
// class differs from its base only by its type, which is all the rule tables compare.
#define RULE_TEST_COMPONENT_CLASS(ClassName, BaseName)                                                  \
    class ClassName : public BaseName                                                                  \
    {                                                                                                  \
        MIRUX_DECLARE_OBJECT_CLASS(ClassName, BaseName)                                                \
    public:                                                                                            \
        ClassName(MemLabelIdentifier label, ObjectCreationMode mode) : BaseName(label, mode) {}        \
    };

// The base links matter to the rules. Requirements and conflicts reach derived classes, so
// RuleTestFixedJoint gets the rules of its base. The allowed-multiple set compares exact classes,
// so RuleTestBigBoxCollider is not allowed twice merely because it derives from
// RuleTestBoxCollider. RuleTestNotAComponent and RuleTestAssetBundle derive from EditorExtension,
// not from Component.
RULE_TEST_COMPONENT_CLASS(RuleTestSpriteRenderer, Mirux::Component)
RULE_TEST_COMPONENT_CLASS(RuleTestMeshFilter, Mirux::Component)
RULE_TEST_COMPONENT_CLASS(RuleTestTextMesh, Mirux::Component)
RULE_TEST_COMPONENT_CLASS(RuleTestJoint, Mirux::Component)
RULE_TEST_COMPONENT_CLASS(RuleTestFixedJoint, RuleTestJoint)
RULE_TEST_COMPONENT_CLASS(RuleTestCollider, Mirux::Component)
RULE_TEST_COMPONENT_CLASS(RuleTestBoxCollider, RuleTestCollider)
RULE_TEST_COMPONENT_CLASS(RuleTestSphereCollider, RuleTestCollider)
RULE_TEST_COMPONENT_CLASS(RuleTestCapsuleCollider, RuleTestCollider)
RULE_TEST_COMPONENT_CLASS(RuleTestBigBoxCollider, RuleTestBoxCollider)
RULE_TEST_COMPONENT_CLASS(RuleTestAudioBehaviour, Mirux::Component)
RULE_TEST_COMPONENT_CLASS(RuleTestAudioSource, RuleTestAudioBehaviour)
RULE_TEST_COMPONENT_CLASS(RuleTestAudioLowPassFilter, Mirux::Component)
RULE_TEST_COMPONENT_CLASS(RuleTestNotAComponent, EditorExtension)
RULE_TEST_COMPONENT_CLASS(RuleTestAssetBundle, EditorExtension)

struct RuleTestScriptClass;

// A script asset: a name and the class it defines.
class RuleTestScriptAsset : public EditorExtension
{
    MIRUX_DECLARE_OBJECT_CLASS(RuleTestScriptAsset, EditorExtension)
public:
    RuleTestScriptAsset(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    // The returned pointer stays valid only while name is neither changed nor destroyed.
    const char* GetName() const override { return name.c_str(); }

    std::string name;
    // The class this asset defines; null for an asset that defines none.
    const RuleTestScriptClass* scriptClass = nullptr;
    // Defaults to kComponentScriptAddable.
    ComponentScriptCheck check = kComponentScriptAddable;
};

// A made-up script class: its name and namespace, its chain of bases through base, and the
// attribute data and asset that the rule queries ask about.
struct RuleTestScriptClass
{
    RuleTestScriptClass(const char* className, const char* classNamespace, const RuleTestScriptClass* baseClass = nullptr)
        : name(className), nameSpace(classNamespace), base(baseClass)
    {
    }

    std::string name;
    std::string nameSpace;
    // Null for a class with no base.
    const RuleTestScriptClass* base = nullptr;
    const RuleTestScriptClass* disallowMultipleBase = nullptr;
    // Held as pointers, not copies, so each listed class must outlive this one.
    std::vector<const RuleTestScriptClass*> required;
    // Null by default, for a class that has no script asset.
    RuleTestScriptAsset* asset = nullptr;
};

// A test scripting bridge whose state lives in public containers, which a test can fill directly
// before installing the bridge with SetIComponentScriptRules.
class RuleTestScripting : public IComponentScriptRules
{
public:
    const Type* GetScriptComponentType() const override;
    ScriptingClassPtr GetComponentScriptClass(const Mirux::Component& component) const override;
    ScriptingClassPtr GetScriptClassOfType(const Type* type) const override;
    const char* GetScriptClassName(ScriptingClassPtr klass) const override;
    const char* GetScriptClassNamespace(ScriptingClassPtr klass) const override;
    bool IsScriptClassDerivedFrom(ScriptingClassPtr klass, ScriptingClassPtr base) const override;
    Object* FindScriptForClass(ScriptingClassPtr klass) const override;
    Object* FindScriptByName(const char* name) const override;
    ScriptingClassPtr GetScriptClassOfScript(const Object& script) const override;
    ComponentScriptCheck CheckScript(const Object& script) const override;
    ScriptingClassPtr GetDisallowMultipleBaseClass(ScriptingClassPtr klass) const override;
    void GetRequiredComponentClasses(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& result) const override;
    bool IsScriptComponentBeingDestroyed(const Mirux::Component& component) const override;
    void AttachScript(Mirux::Component& component, Object* script, ScriptingClassPtr klass) override;

    // The script-side classes of engine classes.
    std::map<const Type*, const RuleTestScriptClass*> engineClasses;
    // Per script component.
    std::map<const Mirux::Component*, const RuleTestScriptClass*> componentClasses;
    // Keyed by component address.
    std::set<const Mirux::Component*> destroying;
    std::vector<RuleTestScriptAsset*> assets;
};

// Registers the classes above (with the game object test classes they need).
void RegisterComponentRuleTestClasses();
// A registered class by name.
const Type* RuleTestClass(const char* name);
