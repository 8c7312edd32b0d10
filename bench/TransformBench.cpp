// Transforms: the world position of a transform 16 levels deep (the walk up
// through the parent slots), and one system gathering 100k changed
// transforms (1,000 trees of 100 nodes, every node moved) on the job workers.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// Runs at runtime cleanup. Its init slot is null, so the job system is started by the gather
// benchmark instead.
void StopTransformBenchJobSystem(void*)
{
    ShutdownJobSystem();
    DestroyJobSystem();
}

RegisterRuntimeInitializeAndCleanup s_TransformBenchCleanup(nullptr, &StopTransformBenchJobSystem);

// A static flag makes registration happen once. Transform::InitializeClass runs only after every
// type is initialized.
void RegisterTransformBenchClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TypeRegistry& registry = TypeRegistry::Get();
    EditorExtension::RegisterClass(registry);
    Mirux::Component::RegisterClass(registry);
    Transform::RegisterClass(registry);
    registry.InitializeAllTypes();
    Transform::InitializeClass();
}

// A transform without a game object, its storage built.
Transform* MakeBenchTransform(Transform* parent)
{
    Transform* transform = NewObject<Transform>();
    transform->Reset();
    transform->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    if (parent != nullptr)
        transform->SetParent(parent, Transform::kLocalPositionStays);
    // Every node gets the same nonzero local offset and rotation, so a world position depends on
    // every ancestor above it.
    transform->SetLocalPositionRotationScale(Vector3f(1.0f, 0.5f, -0.25f), Quaternionf(0.0f, 0.2f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    return transform;
}

void BM_GetPositionDepth16(benchmark::State& state)
{
    RegisterTransformBenchClasses();
    std::vector<Transform*> chain;
    chain.push_back(MakeBenchTransform(nullptr));
    // The chain holds 17 transforms: the root and 16 more, with the leaf 16 levels below the root.
    for (int depth = 0; depth < 16; depth++)
        chain.push_back(MakeBenchTransform(chain.back()));
    Transform* leaf = chain.back();
    for (auto _ : state)
        benchmark::DoNotOptimize(leaf->GetPosition());
    // Objects are destroyed in reverse, leaf first, so each child goes before its parent.
    for (size_t i = chain.size(); i-- > 0;)
        DestroySingleObject(chain[i]);
}
BENCHMARK(BM_GetPositionDepth16);

void BM_GatherChangedTransforms100k(benchmark::State& state)
{
    RegisterTransformBenchClasses();
    // The gather runs on job workers, so the job system has to be running first.
    InitializeJobSystem();
    TransformChangeDispatch& dispatch = *TransformChangeDispatch::Get();
    int32_t system = dispatch.RegisterSystem(TransformChangeDispatch::kInterestPosition);

    const int kTrees = 1000;
    const int kNodesPerTree = 100;
    std::vector<Transform*> roots;
    std::vector<Transform*> all;
    for (int tree = 0; tree < kTrees; tree++)
    {
        Transform* root = MakeBenchTransform(nullptr);
        roots.push_back(root);
        all.push_back(root);
        // Reserves room for all 100 nodes, so adding children does not regrow the hierarchy.
        TransformHierarchy::Reserve(*root, kNodesPerTree);
        // The loop starts at 1 because the root is one of the 100. Each node is a direct child of
        // the root.
        for (int n = 1; n < kNodesPerTree; n++)
            all.push_back(MakeBenchTransform(root));
    }
    for (Transform* transform : all)
    {
        const TransformAccess access = transform->GetTransformAccess();
        dispatch.SetSystemInterested(*access.hierarchy, access.index, system, true);
    }

    dynamic_array<TransformAccess> changed;
    float x = 0.0f;
    for (auto _ : state)
    {
        // Moving a root changes the world position of its 99 children too. Raising x makes every
        // iteration a new value, and this setup is left out of the timing.
        state.PauseTiming();
        x += 1.0f;
        for (Transform* root : roots)
            root->SetLocalPosition(Vector3f(x, 0.0f, 0.0f));
        state.ResumeTiming();
        // Only the gather and clear are timed. The changed array is reused across iterations.
        dispatch.GetAndClearChangedTransforms(system, changed);
        benchmark::DoNotOptimize(changed.data());
    }
    // 1,000 x 100 = 100,000 transforms each iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kTrees * kNodesPerTree);

    // The system is unregistered before its transforms are destroyed.
    dispatch.UnregisterSystem(system);
    for (size_t i = all.size(); i-- > 0;)
        DestroySingleObject(all[i]);
}
BENCHMARK(BM_GatherChangedTransforms100k)->Unit(benchmark::kMicrosecond);
}
