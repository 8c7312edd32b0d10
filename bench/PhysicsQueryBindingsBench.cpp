// The physics query natives as scripts reach them, beside the scene queries
// they wrap, on one scene of 64 unit boxes in two stacked columns of 32:
// the closest-hit raycast native (direction check, the query, the hit's
// collider turned into its wrapper) against PhysicsScene::RaycastClosest,
// and the every-hit raycast native (the query and a new managed array of 32
// hits with their wrappers) against PhysicsScene::RaycastAll. The runtime
// boots once; the natives are called through the pointers the runtime
// resolved for the script-side externs. Goals: within 1.15× of the closest
// query and 1.5× of the every-hit query.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Modules/Physics/PhysicsModuleScriptingClasses.h"
#include "Modules/Physics/PhysicsKit.h"
#include "Modules/Physics/PhysicsScene.h"
#include "PhysicsComponentsBenchSupport.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/Threads/CurrentThread.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

#include <mono/metadata/loader.h>

namespace
{
using namespace PhysicsBench;

typedef uint8_t (*InternalRaycastFunction)(const Vector3f*, const Vector3f*, RaycastHit*, float, int32_t, int32_t);
typedef ScriptingArray* (*RaycastAllFunction)(const Vector3f*, const Vector3f*, float, int32_t, int32_t);

const Vector3f kColumnTop(0.0f, 40.0f, 0.0f);
const Vector3f kDown(0.0f, -1.0f, 0.0f);
const float kDistance = 100.0f;

struct QueryBindings
{
    InternalRaycastFunction raycast = nullptr;
    RaycastAllFunction raycastAll = nullptr;
};

void* ResolvedExtern(const char* name, int argumentCount)
{
    ScriptingClass* physics = ScriptingFindClass("MiruxEngine.PhysicsModule.dll", "MiruxEngine", "Physics");
    ScriptingMethod* method = physics != nullptr ? ScriptingFindMethod(physics, name, argumentCount) : nullptr;
    void* function = method != nullptr ? mono_lookup_internal_call(method) : nullptr;
    if (function == nullptr)
    {
        fprintf(stderr, "Physics.%s has no native.\n", name);
        exit(1);
    }
    return function;
}

// The runtime, the physics manager and the scene, once per process.
const QueryBindings& StartScene()
{
    static QueryBindings bindings;
    if (bindings.raycast != nullptr)
        return bindings;
    CurrentThread::SetMainThread();
    RegisterPhysicsComponentClasses();
    TypeRegistry& registry = TypeRegistry::Get();
    MonoManager::RegisterClass(registry);
    TextAsset::RegisterClass(registry);
    MonoScript::RegisterClass(registry);
    registry.InitializeAllTypes();
    if (!ScriptingInitialize(MIRUX_MANAGED_DIR, MIRUX_MANAGED_DIR, 0, nullptr, &RegisterAllInternalCalls))
    {
        fprintf(stderr, "The script runtime did not start.\n");
        exit(1);
    }
    MonoManager* scripts = NewObject<MonoManager>();
    for (const char* name : {"MiruxEngine.dll", "MiruxEngine.CoreModule.dll", "MiruxEngine.PhysicsModule.dll"})
        scripts->m_AssemblyNames.push_back(name);
    scripts->LoadAssembliesAndBuildTables();

    InitializePhysicsKit();
    PhysicsManager* manager = NewObject<PhysicsManager>();
    manager->Reset();
    SetManagerInContext(ManagerContext::kPhysicsManager, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    manager->SetAutoSyncTransforms(false);
    static std::vector<GameObject*> objects;
    for (int column = 0; column < 2; ++column)
        for (int i = 0; i < 32; ++i)
        {
            GameObject& gameObject = MakeBenchObject(objects, Vector3f(column * 5.0f, i * 1.2f, 0.0f));
            BoxCollider* box = static_cast<BoxCollider*>(AddComponentUnchecked(gameObject, TypeOf<BoxCollider>()));
            box->Reset();
            gameObject.Activate();
            box->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
    SyncTransformsToPhysics();

    bindings.raycast = reinterpret_cast<InternalRaycastFunction>(ResolvedExtern("INTERNAL_CALL_Internal_Raycast", 6));
    bindings.raycastAll = reinterpret_cast<RaycastAllFunction>(ResolvedExtern("INTERNAL_CALL_RaycastAll", 5));
    // The wrappers exist after the first hit; every later call finds them.
    RaycastHit hit;
    bindings.raycast(&kColumnTop, &kDown, &hit, kDistance, -5, 0);
    if (ScriptingArrayLength(bindings.raycastAll(&kColumnTop, &kDown, kDistance, -5, 0)) != 32)
    {
        fprintf(stderr, "The ray does not cross the 32 boxes of the column.\n");
        exit(1);
    }
    return bindings;
}

// ns per closest raycast through the script native.
void BM_InternalRaycastNative(benchmark::State& state)
{
    const QueryBindings& bindings = StartScene();
    RaycastHit hit;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bindings.raycast(&kColumnTop, &kDown, &hit, kDistance, -5, 0));
        benchmark::DoNotOptimize(hit.collider);
    }
}
BENCHMARK(BM_InternalRaycastNative);

// Anchor: the scene's closest raycast the native wraps.
void BM_SceneRaycastClosest(benchmark::State& state)
{
    StartScene();
    PhysicsScene& scene = GetDefaultPhysicsScene();
    RaycastHit hit;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.RaycastClosest(Ray(kColumnTop, kDown), hit, ~0u - 4u, 0, kDistance));
        benchmark::DoNotOptimize(hit.collider);
    }
}
BENCHMARK(BM_SceneRaycastClosest);

// ns per every-hit raycast of 32 hits into a new managed array.
void BM_RaycastAllNative(benchmark::State& state)
{
    const QueryBindings& bindings = StartScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(bindings.raycastAll(&kColumnTop, &kDown, kDistance, -5, 0));
}
BENCHMARK(BM_RaycastAllNative);

// Anchor: the scene's every-hit raycast into its reused hit list.
void BM_SceneRaycastAll(benchmark::State& state)
{
    StartScene();
    PhysicsScene& scene = GetDefaultPhysicsScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.RaycastAll(Ray(kColumnTop, kDown), ~0u - 4u, 0, kDistance).size());
}
BENCHMARK(BM_SceneRaycastAll);
}
