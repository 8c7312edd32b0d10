// Destroying a hierarchy: DestroyObjectImmediate on the root of 5,000 game
// objects with their transforms (10,000 objects: a root, branches of 99
// leaves), rebuilt outside the timed part of each iteration.
#include <benchmark/benchmark.h>

#include "bench/HierarchyBenchSupport.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
GameObject& MakeDestroyHierarchyBenchTree(int gameObjectCount)
{
    Transform* root = MakeHierarchyBenchNode(nullptr);
    int made = 1;
    while (made < gameObjectCount)
    {
        Transform* branch = MakeHierarchyBenchNode(root);
        ++made;
        for (int leaf = 0; leaf < 99 && made < gameObjectCount; ++leaf, ++made)
            MakeHierarchyBenchNode(branch);
    }
    return root->GetGameObject();
}

void BM_DestroyHierarchy10000(benchmark::State& state)
{
    RegisterHierarchyBenchClasses();
    const int kGameObjects = 5000;
    for (auto _ : state)
    {
        state.PauseTiming();
        GameObject& root = MakeDestroyHierarchyBenchTree(kGameObjects);
        state.ResumeTiming();
        DestroyObjectImmediate(&root);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(2 * kGameObjects));
}

BENCHMARK(BM_DestroyHierarchy10000)->Unit(benchmark::kMillisecond);
}
