// Bindings on the main road, called from C# loops: a transform's world
// position, the component fast path and a game object's transform, beside
// a bare internal call from the same kind of loop and the native position
// read alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Transform/Transform.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

namespace
{
const int kCallsPerLoop = 1000;

int32_t BenchBareCall()
{
    return 1;
}

struct BindingsBench
{
    ScriptingClass* loops = nullptr;
    ScriptingClass* calls = nullptr;
    GameObject* gameObject = nullptr;
    ScriptingObject* gameObjectWrapper = nullptr;
    ScriptingObject* transformWrapper = nullptr;
};

BindingsBench& Bench()
{
    static BindingsBench bench;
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
    ScriptingAddInternalCall("MiruxTests.NativeProbe::BareCall", reinterpret_cast<const void*>(&BenchBareCall));
    MonoManager* manager = NewObject<MonoManager>();
    manager->m_AssemblyNames.push_back("MiruxEngine.dll");
    manager->m_AssemblyNames.push_back("MiruxEngine.CoreModule.dll");
    manager->m_AssemblyNames.push_back("MiruxGame.dll");
    manager->LoadAssembliesAndBuildTables();
    ScriptingImage* checks = ScriptingOpenAssemblyImage(MIRUX_MONO_CHECKS_DIR "/MiruxTests.Checks.dll");
    bench.loops = checks != nullptr ? ScriptingClassFromName(checks, "MiruxTests", "BindingLoops") : nullptr;
    bench.calls = checks != nullptr ? ScriptingClassFromName(checks, "MiruxTests", "Calls") : nullptr;
    if (bench.loops == nullptr || bench.calls == nullptr)
    {
        fprintf(stderr, "The benchmark's script classes were not found.\n");
        exit(1);
    }
    // A child two levels down, so the position goes through its ancestors.
    GameObject* root = CreateGameObject("Root", "Transform", nullptr);
    GameObject* middle = CreateGameObject("Middle", "Transform", nullptr);
    bench.gameObject = CreateGameObject("Leaf", "Transform", nullptr);
    middle->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
    bench.gameObject->QueryComponent<Transform>()->SetParent(middle->QueryComponent<Transform>());
    bench.gameObjectWrapper = ScriptingWrapperFor(bench.gameObject);
    bench.transformWrapper = ScriptingWrapperFor(bench.gameObject->QueryComponent<Transform>());
    return bench;
}

// Seconds per call across the iterations' loops (printed with an SI prefix: "n" is ns).
void ReportPerCall(benchmark::State& state, int callsPerIteration)
{
    state.counters["per_call"] = benchmark::Counter(double(callsPerIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RunLoop(benchmark::State& state, ScriptingClass* klass, const char* name, ScriptingObject* target)
{
    ScriptingInvocation loop(ScriptingFindMethod(klass, name, target != nullptr ? 2 : 1));
    if (target != nullptr)
        loop.Arguments().AddObject(target);
    loop.Arguments().AddInt(kCallsPerLoop);
    for (auto _ : state)
        benchmark::DoNotOptimize(loop.Invoke());
    ReportPerCall(state, kCallsPerLoop);
}

void BM_TransformPositionFromScript(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    RunLoop(state, bench.loops, "PositionLoop", bench.transformWrapper);
}
BENCHMARK(BM_TransformPositionFromScript);

void BM_GetComponentFastPathFromScript(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    RunLoop(state, bench.loops, "FastPathLoop", bench.gameObjectWrapper);
}
BENCHMARK(BM_GetComponentFastPathFromScript);

void BM_GameObjectTransformFromScript(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    RunLoop(state, bench.loops, "TransformLoop", bench.gameObjectWrapper);
}
BENCHMARK(BM_GameObjectTransformFromScript);

void BM_AnchorBareInternalCallFromScript(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    RunLoop(state, bench.calls, "BareLoop", nullptr);
}
BENCHMARK(BM_AnchorBareInternalCallFromScript);

void BM_AnchorNativePositionRead(benchmark::State& state)
{
    BindingsBench& bench = Bench();
    Transform* transform = bench.gameObject->QueryComponent<Transform>();
    for (auto _ : state)
    {
        for (int i = 0; i < kCallsPerLoop; ++i)
            benchmark::DoNotOptimize(transform->GetPosition());
    }
    ReportPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_AnchorNativePositionRead);
}
