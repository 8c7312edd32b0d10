/*
 * Ties a script asset to a runtime class and holds a counted reference to that class's shared
 * script cache. Loading, threaded awakening and CreateForClass all reach Rebuild, which looks the
 * class up by assembly, namespace and class name and passes it to SetClass; SetClass drops the old
 * cache reference before taking a new one from the manager. ReleaseCache runs in both
 * MainThreadCleanup and the destructor, and its second call finds nothing to release. Transfer
 * writes the naming fields in a fixed order, and when reading old data it maps a legacy assembly
 * identifier onto assembly and namespace names.
 */
#include "Runtime/Mono/Components/MonoScript.h"

#include <cstring>

#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Serialize/Hash128Serialize.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// As the stored trees carry them.
const TransferMetaFlags kScriptFieldFlags = TransferMetaFlags(0x10);
}

Type MonoScript::s_TypeRecord;

MonoScript::MonoScript(MemLabelIdentifier label, ObjectCreationMode mode)
    : TextAsset(label, mode)
    , m_ExecutionOrder(0)
    , m_PropertiesHash()
    , m_ScriptCache(nullptr)
    , m_ClassName(kMemString)
    , m_Namespace(kMemString)
    , m_AssemblyName(kMemString)
    , m_IsEditorScript(false)
{
}

MonoScript::~MonoScript()
{
    ReleaseCache();
}

void MonoScript::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<MonoScript>("MonoScript", "", 115, kTypeNoFlags));
}

void MonoScript::MainThreadCleanup()
{
    // The cache reference is dropped before the base cleanup runs, so the destructor's later
    // ReleaseCache call finds a null pointer and returns.
    ReleaseCache();
    Super::MainThreadCleanup();
}

void MonoScript::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & 2) == 0)
        Rebuild();
}

void MonoScript::AwakeFromLoadThreaded()
{
    // The loading thread calls the runtime here; it attaches once for good.
    ScriptingAttachThreadScope attach;
    // Rebuild attaches again with its own scope, so the outer attach here covers the whole rebuild
    // on the loading thread.
    Rebuild();
}

core::string MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    // For example, namespace "Game" and class "Player" give "Game.Player"; an empty namespace
    // gives "Player" with no leading dot.
    return m_Namespace + "." + m_ClassName;
}

void MonoScript::Rebuild()
{
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingClass* klass = nullptr;
    // When there is no manager or no scripting domain, klass stays null and SetClass still runs,
    // so the script ends up holding a cache for a null class instead of a stale one.
    if (manager != nullptr && ScriptingDomainGet() != nullptr)
    {
        ScriptingAttachThreadScope attach;
        klass = manager->FindClassInImage(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
        // The second lookup is tried only for nested names such as "Outer/Inner", the form that
        // ScriptingClassNestedName produces.
        if (klass == nullptr && m_ClassName.find('/') != core::string::npos)
            klass = ScriptingFindClass(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    }
    SetClass(klass);
}

void MonoScript::SetClass(ScriptingClass* klass)
{
    // The old reference is released first so the script never holds two caches; with no manager,
    // RebuildCache returns early and the script keeps none.
    ReleaseCache();
    RebuildCache(klass);
}

void MonoScript::RebuildCache(ScriptingClass* klass)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return;
    m_ScriptCache = manager->AcquireScriptCache(klass, this, m_ExecutionOrder);
}

void MonoScript::ReleaseCache()
{
    if (m_ScriptCache == nullptr)
        return;
    // The member is cleared before Release so that any code reached from Release sees no cache,
    // and a repeated call returns at the null check.
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    cache->Release();
}

void MonoScript::Init(const core::string& text, const core::string& className, const core::string& namespaceName,
    const core::string& assemblyName, bool isEditorScript)
{
    SetScriptText(text);
    m_ClassName = className;
    m_Namespace = namespaceName;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    // The properties hash goes back to its default value whenever the naming fields are replaced.
    m_PropertiesHash = Hash128();
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->AddScript(GetInstanceID());
}

core::string ScriptingClassNestedName(ScriptingClass* klass)
{
    core::string name(ScriptingClassGetName(klass));
    // Each declaring class is put in front, so Inner inside Outer inside Top gives
    // "Top/Outer/Inner".
    for (ScriptingClass* outer = ScriptingClassGetDeclaringType(klass); outer != nullptr; outer = ScriptingClassGetDeclaringType(outer))
        name = core::string(ScriptingClassGetName(outer)) + "/" + name;
    return name;
}

void MonoScript::InitFromClass(ScriptingClass* klass)
{
    ScriptingClass* outermost = klass;
    while (ScriptingClassGetDeclaringType(outermost) != nullptr)
        outermost = ScriptingClassGetDeclaringType(outermost);
    // The namespace comes from the outermost declaring class, while the class name is the
    // slash-joined nested path.
    Init(core::string(), ScriptingClassNestedName(klass), ScriptingClassGetNamespace(outermost), ScriptingClassGetAssemblyName(klass), false);
}

MonoScript* MonoScript::CreateForClass(ScriptingClass* klass)
{
    MonoScript* script = NewObject<MonoScript>();
    // Reset runs before InitFromClass so the init values are not overwritten; AwakeFromLoad then
    // runs the awakening path, which may rebuild the cache depending on the mode bits.
    script->Reset();
    script->InitFromClass(klass);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return script;
}

template<class TransferFunction>
void MonoScript::TransferLegacyAssemblyIdentifier(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        // Only reads of data stored at version 1 or lower carry this field; a write, or a newer
        // version, leaves every field as it was.
        if (!transfer.IsVersionSmallerOrEqual(1))
            return;
        core::string identifier(kMemTempAlloc);
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
        if (identifier.empty())
            return;
        if (identifier == "Mirux Engine Special")
        {
            m_AssemblyName = "MiruxEngine.dll";
            m_Namespace = "MiruxEngine";
        }
        else if (identifier == "Mirux Editor Special")
        {
            m_AssemblyName = "MiruxEditor.dll";
            m_Namespace = "MiruxEditor";
        }
        else
        {
            // Any other identifier becomes an assembly file name: "Game" gives "Assembly -
            // Game.dll", and the namespace read earlier is kept.
            m_AssemblyName = core::string("Assembly - ") + identifier + ".dll";
        }
    }
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text of the TextAsset part is not stored with a script asset.
    NamedObject::Transfer(transfer);
    // The version is set before any field, and the fields go in a fixed order that must match the
    // stored layout.
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kScriptFieldFlags);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kScriptFieldFlags);
    transfer.Transfer(m_ClassName, "m_ClassName", kScriptFieldFlags);
    transfer.Transfer(m_Namespace, "m_Namespace", kScriptFieldFlags);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kScriptFieldFlags);
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kHideInEditorMask);
    // This runs after the modern fields, so on an old read its legacy mapping overrides the
    // assembly and namespace that were just read.
    TransferLegacyAssemblyIdentifier(transfer);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

MonoScript* FindMonoScriptByName(const MonoScriptSet& scripts, const char* name)
{
    if (name == nullptr)
        return nullptr;
    const char* dot = strrchr(name, '.');
    // The name is split at its last dot: "A.B.Player" gives namespace "A.B" and class "Player",
    // and ".Player" gives an empty namespace that only matches scripts with no namespace.
    const core::string namespaceName = dot != nullptr ? core::string(name, size_t(dot - name)) : core::string();
    const char* className = dot != nullptr ? dot + 1 : name;
    for (const PPtr<MonoScript>& reference : scripts)
    {
        MonoScript* script = reference;
        if (script == nullptr || script->GetScriptClassName() != className)
            continue;
        // Without a dot the first script with that class name is returned, whatever its namespace,
        // in the set's iteration order.
        if (dot == nullptr || script->GetNameSpace() == namespaceName)
            return script;
    }
    return nullptr;
}

MonoScript* FindMonoScriptForClass(const MonoScriptSet& scripts, ScriptingClass* klass)
{
    for (const PPtr<MonoScript>& reference : scripts)
    {
        MonoScript* script = reference;
        // A script whose cache was never built reports a null class, so it can match a null klass
        // argument.
        if (script != nullptr && script->GetClass() == klass)
            return script;
    }
    return nullptr;
}
