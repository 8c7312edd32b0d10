// What the script benchmarks share: the engine classes a script component
// needs, the script runtime on the built assemblies, the script manager with
// the engine's and the game's assemblies loaded, and the checks assembly the
// benchmarks' C# loops live in. Each exits the process with a message when
// a part is missing, since nothing can be measured then.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/Transform/Transform.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

// The anchor of the C# loops: "MiruxTests.NativeProbe::BareCall", an
// internal call that does nothing.
inline int32_t BenchBareCall()
{
    return 1;
}

inline void RegisterBareCallForBench()
{
    ScriptingAddInternalCall("MiruxTests.NativeProbe::BareCall", reinterpret_cast<const void*>(&BenchBareCall));
}

// Registers the classes (and those `registerMore` adds), starts the runtime
// and loads the assemblies.
inline void StartScriptComponentsForBench(void (*registerMore)(TypeRegistry&) = nullptr)
{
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
    if (registerMore != nullptr)
        registerMore(registry);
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
}

// A class of the checks assembly ("MiruxTests" namespace).
inline ScriptingClass* BenchCheckClass(const char* name)
{
    static ScriptingImage* checks = ScriptingOpenAssemblyImage(MIRUX_MONO_CHECKS_DIR "/MiruxTests.Checks.dll");
    ScriptingClass* klass = checks != nullptr ? ScriptingClassFromName(checks, "MiruxTests", name) : nullptr;
    if (klass == nullptr)
    {
        fprintf(stderr, "The benchmark's script class %s was not found.\n", name);
        exit(1);
    }
    return klass;
}

// Seconds per item across the iterations (printed with an SI prefix: "n" is ns).
inline void ReportPerItem(benchmark::State& state, const char* counter, int itemsPerIteration)
{
    state.counters[counter] = benchmark::Counter(double(itemsPerIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A benchmark's own C# loop class and the anchor's ("Calls", whose BareLoop
// makes the bare internal call).
struct ScriptBenchLoops
{
    ScriptingClass* loops = nullptr;
    ScriptingClass* calls = nullptr;
};

inline ScriptBenchLoops StartScriptLoopsForBench(const char* loopsClass, void (*registerMore)(TypeRegistry&) = nullptr)
{
    StartScriptComponentsForBench(registerMore);
    RegisterBareCallForBench();
    ScriptBenchLoops classes;
    classes.loops = BenchCheckClass(loopsClass);
    classes.calls = BenchCheckClass("Calls");
    return classes;
}

// Invokes the C# loop `name(calls)`, or `name(target, calls)` when a target
// is given, once per iteration, and reports the time per call as "per_call".
inline void RunScriptCallLoop(benchmark::State& state, ScriptingClass* klass, const char* name, int calls,
    ScriptingObject* target = nullptr)
{
    ScriptingInvocation loop(ScriptingFindMethod(klass, name, target != nullptr ? 2 : 1));
    if (target != nullptr)
        loop.Arguments().AddObject(target);
    loop.Arguments().AddInt(calls);
    for (auto _ : state)
        benchmark::DoNotOptimize(loop.Invoke());
    ReportPerItem(state, "per_call", calls);
}
