/*
 * Exercises the script manager against the test host's running script domain. The tests cover
 * class and method lookup by assembly, the core-module and common-class tables, the engine-type
 * maps, serialization of the script set and assembly loading. They also cover the hooks the bridge
 * installs for run-on-load methods, component rules, async completion and the unused-asset
 * collection. Most tests use the host's shared manager, so those that change it put back what they
 * touched: the script list, the manager slot and the stack trace callback. Script-side effects are
 * observed through static int fields read with StaticInt.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/BaseClasses/ComponentRequirementsScripting.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/RuntimeInitializeOnLoadManager.h"
#include "Runtime/GameManagers/UnusedAssets.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/Utilities/ScriptingStringHooks.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamBytesTestSupport.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Reads a static int32 field through the Mono embedding API. The class vtable in the current
// domain supplies the static storage, and the field is found by name.
int32_t StaticInt(ScriptingClass* klass, const char* name)
{
    int32_t value = 0;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), ScriptingClassGetFieldFromName(klass, name), &value);
    return value;
}
}

TEST(MonoManagerLookup, CorlibIsNamedWithOrWithoutItsExtension)
{
    // Both spellings take the corlib branch, which never consults the image list.
    MonoManager& manager = ScriptingHost::Manager();
    ScriptingClass* withExtension = manager.FindClassInImage("mscorlib.dll", "System", "String");
    ASSERT_NE(nullptr, withExtension);
    EXPECT_EQ(withExtension, manager.FindClassInImage("mscorlib", "System", "String"));
}

TEST(MonoManagerLookup, TheFirstAssemblyFallsBackToTheOthersButNoOtherDoes)
{
    MonoManager& manager = ScriptingHost::Manager();
    // MiruxEngine.dll holds no classes of its own.
    ScriptingClass* object = manager.FindClassInImage("MiruxEngine.dll", "MiruxEngine", "Object");
    ASSERT_NE(nullptr, object);
    EXPECT_STREQ("MiruxEngine.CoreModule.dll", ScriptingClassGetAssemblyName(object));
    EXPECT_EQ(object, manager.FindClassInImage("MiruxEngine.CoreModule", "MiruxEngine", "Object"));
    // CoreModule matches at index 1, not 0, so its miss is final even though MiruxGame.dll holds
    // the class.
    EXPECT_EQ(nullptr, manager.FindClassInImage("MiruxEngine.CoreModule.dll", "MiruxGame", "GameStartup"));
    EXPECT_NE(nullptr, manager.FindClassInImage("MiruxGame.dll", "MiruxGame", "GameStartup"));
    // No image matches, lastMatch stays -1 and no fallback runs.
    EXPECT_EQ(nullptr, manager.FindClassInImage("NoSuchAssembly.dll", "MiruxEngine", "Object"));
    EXPECT_EQ(1, manager.GetImageIndex(ScriptingClassGetImage(object)));
    EXPECT_EQ(-1, manager.GetImageIndex(nullptr));
}

TEST(MonoManagerLookup, NestedNamesResolveLevelByLevel)
{
    // Each '/' separated segment is resolved one nesting level at a time. A missing middle level
    // or an empty last segment gives null.
    ScriptingClass* inner = ScriptingFindClass("MiruxTests.Checks.dll", "MiruxTests", "Outer/Middle/Inner");
    ASSERT_NE(nullptr, inner);
    EXPECT_STREQ("Inner", ScriptingClassGetName(inner));
    EXPECT_EQ(nullptr, ScriptingFindClass("MiruxTests.Checks.dll", "MiruxTests", "Outer/Missing/Inner"));
    EXPECT_EQ(nullptr, ScriptingFindClass("MiruxTests.Checks.dll", "MiruxTests", "Outer/Middle/"));
}

TEST(MonoManagerLookup, RequiredLookupsLogOnceWithTheNames)
{
    // Each failed required lookup logs exactly one error naming the assembly, namespace and type,
    // plus the method for method lookups.
    LogCapture log;
    EXPECT_EQ(nullptr, ScriptingRequireClass("MiruxGame.dll", "MiruxGame", "Absent"));
    EXPECT_EQ(nullptr, ScriptingRequireMethod("MiruxGame.dll", "MiruxGame", "GameStartup", "Absent"));
    ASSERT_EQ(2u, log.Entries().size());
    EXPECT_EQ("Unable to find type [MiruxGame.dll]MiruxGame.Absent", log.Entries()[0].message);
    EXPECT_EQ("Unable to find method Absent in [MiruxGame.dll]MiruxGame.GameStartup", log.Entries()[1].message);
    EXPECT_EQ(kLogTypeError, log.Entries()[0].type);
}

TEST(MonoManagerLookup, MethodUpToStopsBeforeTheStopClass)
{
    ScriptingClass* derived = ScriptingHost::ChecksClass("MethodDerived");
    ScriptingClass* base = ScriptingHost::ChecksClass("MethodBase");
    // The stop class itself is excluded from the upward search, while a null stop searches to the
    // root. FirstNonGenericBase returns the class when it is also the stop, and from the generic
    // class with no stop it yields MonoBehaviour.
    EXPECT_EQ(nullptr, ScriptingFindMethodUpTo("OnlyInBase", derived, base));
    EXPECT_NE(nullptr, ScriptingFindMethodUpTo("OnlyInBase", derived, nullptr));
    ScriptingClass* generic = ScriptingHost::ChecksClass("GenericBehaviour`1");
    EXPECT_EQ(generic, ScriptingFirstNonGenericBase(generic, generic));
    EXPECT_STREQ("MonoBehaviour", ScriptingClassGetName(ScriptingFirstNonGenericBase(generic, nullptr)));
}

TEST(MonoManagerTables, TheCoreModuleTableFindsEveryRequiredEntry)
{
    // Any message logged while the table is rebuilt fails the test, so each missing required entry
    // is reported by its own text.
    LogCapture log;
    BuildCoreModuleScriptingClasses();
    for (const LogCapture::Entry& entry : log.Entries())
        ADD_FAILURE() << entry.message;
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    ASSERT_NE(nullptr, core);
    EXPECT_NE(nullptr, core->miruxException);
    EXPECT_NE(nullptr, core->playerConnection_ConnectedCallbackInternal);
    EXPECT_NE(nullptr, core->native_CSSNodeMeasureInvoke);

    const CommonScriptingClasses& common = ScriptingHost::Manager().GetCommonClasses();
    EXPECT_NE(nullptr, common.engineImage);
    EXPECT_NE(nullptr, common.singleArray);
    EXPECT_NE(nullptr, common.iEnumeratorMoveNext);
    EXPECT_NE(nullptr, common.iDisposableDispose);
}

TEST(MonoManagerTables, RebuildingARegisteredTableKeepsOneRegistration)
{
    // Registering the same build and release pair again, once the table exists, must not add a
    // callback.
    const int before = GetScriptingRuntimeInitializeCallbackCount();
    GetCoreModuleScriptingClasses();
    RegisterRuntimeInitializeAndCleanupCallbacks(&BuildCoreModuleScriptingClasses, &ReleaseCoreModuleScriptingClasses);
    EXPECT_EQ(before, GetScriptingRuntimeInitializeCallbackCount());
}

TEST(MonoManagerMaps, EngineTypesMapToTheirOwnOrTheNearestBaseClass)
{
    MonoManager& manager = ScriptingHost::Manager();
    ScriptingClass* gameObject = manager.GetClassForNativeType(TypeOf<GameObject>());
    ASSERT_NE(nullptr, gameObject);
    EXPECT_STREQ("GameObject", ScriptingClassGetName(gameObject));
    EXPECT_EQ(TypeOf<GameObject>(), manager.FindNativeTypeForClass(gameObject));

    // The host's test behaviour has no script class: it maps to Behaviour, with no pair of its own.
    ScriptingClass* testBehaviour = manager.GetClassForNativeType(TypeOf<HostTestBehaviour>());
    ASSERT_NE(nullptr, testBehaviour);
    EXPECT_STREQ("Behaviour", ScriptingClassGetName(testBehaviour));
    EXPECT_EQ(TypeOf<Behaviour>(), manager.FindNativeTypeForClass(testBehaviour));

    // The common boolean and int32 classes reach their engine types only through the pairs
    // RebuildClassMaps appends after its type loop.
    EXPECT_STREQ("bool", manager.FindNativeTypeForClass(manager.GetCommonClasses().boolean)->GetName());
    EXPECT_STREQ("int", manager.FindNativeTypeForClass(manager.GetCommonClasses().int32)->GetName());
    // A test class with no engine type has no pair, so the lookup gives null.
    EXPECT_EQ(nullptr, manager.FindNativeTypeForClass(ScriptingHost::ChecksClass("StartTwiceBase")));
}

TEST(MonoManagerSerialize, ScriptsAssembliesAndTypesRoundTrip)
{
    MonoManager& source = ScriptingHost::Manager();
    // Works on the shared manager's list and restores the saved list at the end.
    const MonoScriptSet savedScripts = source.m_Scripts;
    source.m_Scripts.clear();
    // Added out of order and with a duplicate, so the list must end as 10, 20, 30.
    source.AddScript(30);
    source.AddScript(10);
    source.AddScript(20);
    source.AddScript(10);
    ASSERT_EQ(3u, source.m_Scripts.size());
    EXPECT_EQ(10, source.m_Scripts[0].GetInstanceID());
    EXPECT_EQ(30, source.m_Scripts[2].GetInstanceID());

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter memory(bytes);
        StreamWriter writer(0);
        writer.GetCachedWriter().Open(&memory);
        writer.Transfer(source.m_Scripts, "m_Scripts");
        writer.GetCachedWriter().Finish();
    }
    // A count and twelve bytes per reference.
    ASSERT_EQ(4u + 3u * 12u, bytes.size());
    EXPECT_EQ(3, StreamValueAt<int32_t>(bytes, 0));
    // Offset 4 + 12 skips the count and the first reference, landing on the second reference's
    // first int32, which must be the id 20.
    EXPECT_EQ(20, StreamValueAt<int32_t>(bytes, 4 + 12));

    MonoScriptSet read;
    MemoryCacheReader memory(bytes);
    StreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    // Reads back through the same transfer into an empty set.
    reader.Transfer(read, "m_Scripts");
    ASSERT_EQ(3u, read.size());
    EXPECT_EQ(20, read[1].GetInstanceID());
    source.m_Scripts = savedScripts;
}

TEST(MonoManagerAssemblies, UnopenableNamesLeaveTheirEntryEmptyAndTheOthersInPlace)
{
    ConsoleCapture console;
    LogCapture log;
    // A fresh manager takes the host's slot in its constructor. Its four names cover an empty
    // name, a loadable one, a missing file and a name with a path.
    MonoManager* manager = NewObject<MonoManager>();
    manager->m_AssemblyNames.push_back("");
    manager->m_AssemblyNames.push_back("MiruxEngine.CoreModule.dll");
    manager->m_AssemblyNames.push_back("Missing.dll");
    manager->m_AssemblyNames.push_back("../Managed/MiruxGame.dll");
    manager->LoadAssembliesAndBuildTables();
    // The image list keeps one entry per name even where nothing opened.
    ASSERT_EQ(4u, manager->GetAssemblyCount());
    EXPECT_EQ(nullptr, manager->GetAssemblyImage(0));
    EXPECT_NE(nullptr, manager->GetAssemblyImage(1));
    EXPECT_EQ(nullptr, manager->GetAssemblyImage(2));
    EXPECT_EQ(nullptr, manager->GetAssemblyImage(3));
    // An index past the list gives null rather than reading out of range.
    EXPECT_EQ(nullptr, manager->GetAssemblyImage(99));
    bool refused = false;
    for (const LogCapture::Entry& entry : log.Entries())
        refused = refused || entry.message == "Script assembly name '../Managed/MiruxGame.dll' is not a file name; it is not loaded.";
    EXPECT_TRUE(refused);
    DestroySingleObject(manager);
    // The host's manager is in the slot again for the other tests, and the
    // script traces the destroyed manager switched off are back on.
    SetManagerInContext(ManagerContext::kMonoManager, &ScriptingHost::Manager());
    SetStackTraceCallback(&ScriptingExtractStackTraceForLog);
}

TEST(ScriptingHooksInstalled, RunOnLoadMethodsAreFoundAndCalled)
{
    // The hook matches methods by name and exact parameter count. Increment has no one-argument
    // form, so only the zero count finds it. The call is seen through the counter static rising by
    // one.
    IRuntimeInitializeOnLoadScripting* scripting = GetIRuntimeInitializeOnLoadScripting();
    ASSERT_NE(nullptr, scripting);
    void* klass = scripting->FindClassInImage("MiruxTests.Checks.dll", "MiruxTests", "Calls");
    ASSERT_NE(nullptr, klass);
    EXPECT_EQ(nullptr, scripting->FindMethod(klass, "Increment", 1));
    void* method = scripting->FindMethod(klass, "Increment", 0);
    ASSERT_NE(nullptr, method);
    ScriptingClass* calls = static_cast<ScriptingClass*>(klass);
    const int32_t before = StaticInt(calls, "counter");
    scripting->InvokeStatic(method);
    EXPECT_EQ(before + 1, StaticInt(calls, "counter"));
}

TEST(ScriptingHooksInstalled, ComponentRulesAnswerForEngineClasses)
{
    // The rules map engine types to script classes, and a null type gives null.
    IComponentScriptRules* rules = GetIComponentScriptRules();
    ASSERT_NE(nullptr, rules);
    ScriptingClassPtr gameObject = rules->GetScriptClassOfType(TypeOf<GameObject>());
    ASSERT_NE(nullptr, gameObject);
    EXPECT_STREQ("GameObject", rules->GetScriptClassName(gameObject));
    EXPECT_STREQ("MiruxEngine", rules->GetScriptClassNamespace(gameObject));
    EXPECT_STREQ("Object", rules->GetScriptClassName(rules->GetScriptClassOfType(TypeOf<Object>())));
    EXPECT_EQ(nullptr, rules->GetScriptClassOfType(nullptr));
    EXPECT_NE(nullptr, GetScriptingStringHooks());
}

TEST(ScriptingRuntimeDeathTest, AnExceptionNoScriptThreadCatchesEndsTheProcessWithOne)
{
    // Runs in a child process. An exception thrown on a script thread with no catcher must end
    // that process with exit code 1.
    EXPECT_EXIT(
        {
            ScriptingInvocation invocation(ScriptingHost::ChecksMethod("Calls", "ThrowOnAScriptThread"));
            invocation.Invoke();
        },
        ::testing::ExitedWithCode(1), "");
}

namespace
{
// Reports itself done with full progress, so completion can be invoked at once.
class FinishedOperation : public AsyncOperation
{
public:
    FinishedOperation() : AsyncOperation(kMemTempAlloc) {}
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }
};
}

TEST(ScriptingHooksInstalled, AnOperationsScriptObjectHearsItsCompletionOnce)
{
    ScriptingClass* calls = ScriptingHost::ChecksClass("Calls");
    ScriptingInvocation make(ScriptingHost::ChecksMethod("Calls", "NewOperationThatCounts"));
    ScriptingObject* managed = make.Invoke();
    ASSERT_NE(nullptr, managed);
    const int32_t before = StaticInt(calls, "completions");

    FinishedOperation operation;
    // Setting the wrapper holds the script object by a strong handle. The first completion drops
    // the handle, so the second call reaches nothing and the count stays the same.
    operation.SetScriptWrapper(managed);
    EXPECT_TRUE(operation.GetScriptWrapperHandle().HasHandle());
    EXPECT_EQ(kScriptingGCHandleStrong, operation.GetScriptWrapperHandle().kind);
    operation.InvokeCompletion();
    EXPECT_EQ(before + 1, StaticInt(calls, "completions"));
    EXPECT_FALSE(operation.GetScriptWrapperHandle().HasHandle());
    operation.InvokeCompletion();
    EXPECT_EQ(before + 1, StaticInt(calls, "completions"));
}

TEST(ScriptingHooksInstalled, AssetsAScriptStaticReachesSurviveTheUnusedAssetCollection)
{
    // An asset referenced from a script static survives the collection and an unreferenced one is
    // destroyed. Clearing the static lets the first one go too.
    ConsoleCapture console;
    ScriptingClass* engineObject = ScriptingFindClass("MiruxEngine.CoreModule.dll", "MiruxEngine", "Object");
    TextAsset* kept = NewObject<TextAsset>();
    TextAsset* dropped = NewObject<TextAsset>();
    const int32_t keptID = kept->GetInstanceID();
    const int32_t droppedID = dropped->GetInstanceID();
    ScriptingInvocation keep(ScriptingHost::ChecksMethod("Calls", "Keep"));
    keep.Arguments().AddObject(ScriptingCreateWrapperForObject(engineObject, kept));
    keep.Invoke();

    // The allocators' background work waits while the script heap is walked.
    static bool pausedWhileMarking = false;
    // Static so that the captureless lambda below, which must convert to a plain function pointer
    // for Register, can write it.
    pausedWhileMarking = false;
    void (*const probe)(UnusedAssetScan&) = [](UnusedAssetScan&) { pausedWhileMarking = GetMemoryManager().IsBackgroundWorkPaused(); };
    GlobalCallbacks::Get().markObjectsInUse.Register(probe);
    UnloadUnusedAssetsImmediate(true);
    GlobalCallbacks::Get().markObjectsInUse.Unregister(probe);
    EXPECT_TRUE(pausedWhileMarking);
    // The pause must end once the collection is over.
    EXPECT_FALSE(GetMemoryManager().IsBackgroundWorkPaused());
    EXPECT_EQ(kept, Object::IDToPointer(keptID));
    EXPECT_EQ(nullptr, Object::IDToPointer(droppedID));

    ScriptingInvocation release(ScriptingHost::ChecksMethod("Calls", "Keep"));
    release.Arguments().AddObject(nullptr);
    release.Invoke();
    UnloadUnusedAssetsImmediate(true);
    EXPECT_EQ(nullptr, Object::IDToPointer(keptID));
}

// The walk over the script heap holds objects the collector does not see
// while a script thread keeps allocating and dropping what the walk reaches.
TEST(ScriptingHooksInstalled, TheUnusedAssetCollectionRunsBesideAScriptThreadThatAllocates)
{
    ConsoleCapture console;
    ScriptingClass* engineObject = ScriptingFindClass("MiruxEngine.CoreModule.dll", "MiruxEngine", "Object");
    TextAsset* kept = NewObject<TextAsset>();
    const int32_t keptID = kept->GetInstanceID();
    ScriptingInvocation keep(ScriptingHost::ChecksMethod("Calls", "Keep"));
    keep.Arguments().AddObject(ScriptingCreateWrapperForObject(engineObject, kept));
    keep.Invoke();

    // The thread has made its first lists before the walks begin, and goes on
    // until they end.
    ASSERT_TRUE(ScriptingInvocation(ScriptingHost::ChecksMethod("UnusedAssetChurn", "Start")).InvokeReturnBool())
        << "the script thread began allocating";
    // Each of twenty rounds adds an unreferenced asset and runs a full collection while the script
    // thread keeps allocating. Every round, the kept asset must survive and the new one must go.
    for (int round = 0; round < 20; ++round)
    {
        TextAsset* dropped = NewObject<TextAsset>();
        const int32_t droppedID = dropped->GetInstanceID();
        UnloadUnusedAssetsImmediate(true);
        EXPECT_EQ(kept, Object::IDToPointer(keptID)) << "round " << round;
        EXPECT_EQ(nullptr, Object::IDToPointer(droppedID)) << "round " << round;
    }
    ScriptingInvocation stop(ScriptingHost::ChecksMethod("UnusedAssetChurn", "Stop"));
    // Stop's result must be positive, which shows the thread allocated while the walks ran.
    EXPECT_GT(stop.InvokeReturnInt(), 0) << "the script thread allocated during the walks";

    ScriptingInvocation release(ScriptingHost::ChecksMethod("Calls", "Keep"));
    release.Arguments().AddObject(nullptr);
    release.Invoke();
    UnloadUnusedAssetsImmediate(true);
    EXPECT_EQ(nullptr, Object::IDToPointer(keptID));
}

TEST(MonoManagerSerialize, ACorruptScriptCountReadsNothingAndSaysSo)
{
    ConsoleCapture console;
    LogCapture log;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_initialized(4 + 12, 0);
    // The stream claims 1000000 references but holds only twelve bytes after the count, room for
    // one. The reader must yield an empty set and log an entry.
    SetStreamValueAt<int32_t>(bytes, 0, 1000000);
    MonoScriptSet read;
    MemoryCacheReader memory(bytes);
    StreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    reader.Transfer(read, "m_Scripts");
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(log.Entries().empty());
}
