// The script asset: names a script class by assembly, namespace and class
// name, with the class's execution order. Loading it finds the class among
// the loaded assemblies and takes a reference to the class's shared script
// cache. Script assets are also made at run time for classes that have none.
//
// Threading: loaded on the loading thread, whose threaded awakening finds the
// class (the thread attaches to the script runtime first); used on the main
// thread.
//
//   MonoScript* script = FindMonoScriptByName(GetMonoManager().GetScripts(), "Game.Player");
//   ScriptingClass* klass = script != nullptr ? script->GetClass() : nullptr;
#pragma once

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Mono/Components/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/Utilities/Hash128.h"

class MonoScriptSet;

class MonoScript : public TextAsset
{
    MIRUX_DECLARE_OBJECT_CLASS(MonoScript, TextAsset)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kStoredVersion = 4 };

    MonoScript(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoScript() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;

    ScriptingClass* GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr; }
    int32_t GetScriptType() const { return m_ScriptCache != nullptr ? m_ScriptCache->GetScriptType() : -1; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    const core::string& GetScriptClassName() const { return m_ClassName; }
    const core::string& GetNameSpace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    core::string GetScriptFullClassName() const;
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    bool IsEditorScript() const { return m_IsEditorScript; }

    // Finds the class among the loaded assemblies and takes its cache.
    void Rebuild();
    void SetClass(ScriptingClass* klass);
    void RebuildCache(ScriptingClass* klass);
    void ReleaseCache();

    void Init(const core::string& text, const core::string& className, const core::string& namespaceName,
        const core::string& assemblyName, bool isEditorScript);
    void InitFromClass(ScriptingClass* klass);
    static MonoScript* CreateForClass(ScriptingClass* klass);

    template<class TransferFunction>
    void TransferLegacyAssemblyIdentifier(TransferFunction& transfer);

private:
    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
    bool m_IsEditorScript;
};

// With a "." the name is split at its last one into namespace and class;
// scripts that do not load are skipped.
MonoScript* FindMonoScriptByName(const MonoScriptSet& scripts, const char* name);
MonoScript* FindMonoScriptForClass(const MonoScriptSet& scripts, ScriptingClass* klass);
// "Outer/Inner" for nested classes, outermost first.
core::string ScriptingClassNestedName(ScriptingClass* klass);
