// One update pass over 10,000 C# behaviours with an empty Update, per
// behaviour, beside its anchors: the behaviours' Update called from an array
// instead of the update lists, the same script method called through its
// compiled thunk alone and through the runtime's reflective invoke.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Transform/Transform.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

namespace
{
const int kBehaviourCount = 10000;

struct UpdateBench
{
    std::vector<MonoBehaviour*> behaviours;
};

UpdateBench& Bench()
{
    static UpdateBench bench;
    static bool started = false;
    if (started)
        return bench;
    started = true;
    TypeRegistry& registry = TypeRegistry::Get();
    registry.RegisterNonObjectTypes();
    EditorExtension::RegisterClass(registry);
    NamedObject::RegisterClass(registry);
    Mirux::Component::RegisterClass(registry);
    Behaviour::RegisterClass(registry);
    MonoBehaviour::RegisterClass(registry);
    GameObject::RegisterClass(registry);
    Transform::RegisterClass(registry);
    GameManager::RegisterClass(registry);
    GlobalGameManager::RegisterClass(registry);
    MonoManager::RegisterClass(registry);
    TextAsset::RegisterClass(registry);
    MonoScript::RegisterClass(registry);
    registry.InitializeAllTypes();
    MessageHandler::Get().Initialize(registry, TypeOf<Object>());
    registry.InitializeAllClasses();
    MessageHandler::Get().ResolveCallbacks();

    if (!ScriptingInitialize(MIRUX_MANAGED_DIR, MIRUX_MANAGED_DIR, 0, nullptr, &RegisterAllInternalCalls))
    {
        fprintf(stderr, "The script runtime did not start.\n");
        exit(1);
    }
    MonoManager* manager = NewObject<MonoManager>();
    manager->m_AssemblyNames.push_back("MiruxEngine.dll");
    manager->m_AssemblyNames.push_back("MiruxEngine.CoreModule.dll");
    manager->m_AssemblyNames.push_back("MiruxGame.dll");
    manager->LoadAssembliesAndBuildTables();
    ScriptingImage* checks = ScriptingOpenAssemblyImage(MIRUX_MONO_CHECKS_DIR "/MiruxTests.Checks.dll");
    ScriptingClass* klass = checks != nullptr ? ScriptingClassFromName(checks, "MiruxTests", "EmptyUpdateBehaviour") : nullptr;
    if (klass == nullptr)
    {
        fprintf(stderr, "The benchmark's script class was not found.\n");
        exit(1);
    }
    for (int i = 0; i < kBehaviourCount; ++i)
    {
        GameObject* gameObject = CreateGameObject("Scripted", "Transform", nullptr);
        bench.behaviours.push_back(static_cast<MonoBehaviour*>(AddComponent(*gameObject, TypeOf<MonoBehaviour>(), klass)));
    }
    // Runs every Start once, outside the measurement.
    GetBehaviourManager().Update();
    return bench;
}

void ReportPerBehaviour(benchmark::State& state, int count)
{
    state.counters["per_behaviour"] = benchmark::Counter(double(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BehaviourManagerUpdatePass(benchmark::State& state)
{
    Bench();
    for (auto _ : state)
        GetBehaviourManager().Update();
    ReportPerBehaviour(state, kBehaviourCount);
}
BENCHMARK(BM_BehaviourManagerUpdatePass);

void BM_DirectUpdateCalls(benchmark::State& state)
{
    UpdateBench& bench = Bench();
    for (auto _ : state)
    {
        for (MonoBehaviour* behaviour : bench.behaviours)
            behaviour->Update();
    }
    ReportPerBehaviour(state, kBehaviourCount);
}
BENCHMARK(BM_DirectUpdateCalls);

void BM_AnchorUnmanagedThunk(benchmark::State& state)
{
    UpdateBench& bench = Bench();
    ScriptingVoidThunk thunk = bench.behaviours[0]->GetScriptCache()->GetUpdateThunk(MonoScriptCache::kUpdate);
    for (auto _ : state)
    {
        for (MonoBehaviour* behaviour : bench.behaviours)
        {
            ScriptingObject* exception = nullptr;
            thunk(behaviour->GetInstance(), &exception);
        }
    }
    ReportPerBehaviour(state, kBehaviourCount);
}
BENCHMARK(BM_AnchorUnmanagedThunk);

void BM_AnchorRuntimeInvoke(benchmark::State& state)
{
    UpdateBench& bench = Bench();
    ScriptingMethod* update = bench.behaviours[0]->GetScriptCache()->GetMethod(MonoScriptCache::kUpdate);
    for (auto _ : state)
    {
        for (MonoBehaviour* behaviour : bench.behaviours)
        {
            MonoObject* exception = nullptr;
            mono_runtime_invoke(update, behaviour->GetInstance(), nullptr, &exception);
        }
    }
    ReportPerBehaviour(state, kBehaviourCount);
}
BENCHMARK(BM_AnchorRuntimeInvoke);
}
