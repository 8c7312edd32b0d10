// Cloning: a copy of a 1,000-node hierarchy of game objects with transforms
// (a root, 9 branches of 110 leaves each), the copy destroyed outside the
// timed part of each iteration.
#include <benchmark/benchmark.h>

#include "bench/HierarchyBenchSupport.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
Transform* MakeCloneBenchNode(Transform* parent)
{
    Transform* transform = MakeHierarchyBenchNode(parent);
    transform->SetLocalPosition(Vector3f(1.0f, 0.5f, -0.25f));
    return transform;
}

void BM_CloneHierarchy1000(benchmark::State& state)
{
    RegisterHierarchyBenchClasses();
    Transform* root = MakeCloneBenchNode(nullptr);
    for (int branch = 0; branch < 9; branch++)
    {
        Transform* node = MakeCloneBenchNode(root);
        for (int leaf = 0; leaf < 110; leaf++)
            MakeCloneBenchNode(node);
    }

    for (auto _ : state)
    {
        Object* clone = CloneObject(root->GetGameObject());
        benchmark::DoNotOptimize(clone);
        state.PauseTiming();
        DestroyObjectImmediate(clone);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(root->CountNodes()));
    DestroyObjectImmediate(&root->GetGameObject());
}

BENCHMARK(BM_CloneHierarchy1000)->Unit(benchmark::kMicrosecond);
}
