// Destroying a hierarchy: DestroyObjectImmediate on the root of 5,000 game
// objects with their transforms (10,000 objects: a root, branches of 99
// leaves), rebuilt outside the timed part of each iteration.
#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
void RegisterDestroyHierarchyBenchClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TypeRegistry& registry = TypeRegistry::Get();
    registry.RegisterNonObjectTypes();
    EditorExtension::RegisterClass(registry);
    Mirux::Component::RegisterClass(registry);
    GameObject::RegisterClass(registry);
    Transform::RegisterClass(registry);
    registry.InitializeAllTypes();
    GameObject::InitializeClass();
    Transform::InitializeClass();
}

Transform* MakeDestroyHierarchyBenchNode(Transform* parent)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->Reset();
    gameObject->SetName("Node");
    Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
    gameObject->Activate();
    if (parent != nullptr)
        transform->SetParent(parent, Transform::kLocalPositionStays);
    return transform;
}

GameObject& MakeDestroyHierarchyBenchTree(int gameObjectCount)
{
    Transform* root = MakeDestroyHierarchyBenchNode(nullptr);
    int made = 1;
    while (made < gameObjectCount)
    {
        Transform* branch = MakeDestroyHierarchyBenchNode(root);
        ++made;
        for (int leaf = 0; leaf < 99 && made < gameObjectCount; ++leaf, ++made)
            MakeDestroyHierarchyBenchNode(branch);
    }
    return root->GetGameObject();
}

void BM_DestroyHierarchy10000(benchmark::State& state)
{
    RegisterDestroyHierarchyBenchClasses();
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
