// Unloading unused assets over 100,000 objects: 50,000 assets kept through a
// chain of references from kept roots (followed through the reference-
// remapping pass) and 50,000 unreferenced ones freed, remade outside the
// timed part of each iteration.
#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/RegisterClassesForTests.h"
#include "Runtime/GameManagers/UnusedAssets.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Serialize/TransferFunctions.h"

// An asset with one object reference. The reference is serialized in Transfer, so the unload pass
// can follow it.
class UnloadBenchAsset : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(UnloadBenchAsset, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    UnloadBenchAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    PPtr<Object> m_Reference;
};

template<class TransferFunction>
void UnloadBenchAsset::Transfer(TransferFunction& transfer)
{
    // The base fields are transferred first, then the reference.
    Super::Transfer(transfer);
    TRANSFER(m_Reference);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(UnloadBenchAsset)
Type UnloadBenchAsset::s_TypeRecord;

void UnloadBenchAsset::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<UnloadBenchAsset>("UnloadBenchAsset", "", 94190, kTypeNoFlags));
}

namespace
{
// A static flag makes this run once. The no-traversal set is built after the classes are
// registered.
void RegisterUnloadBenchClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterObjectModelForTests<EditorExtension, NamedObject, UnloadBenchAsset>();
    BuildUnusedAssetNoTraversalSet();
}

// Chains of 100 kept assets, each chain's head with the keep flag.
void MakeUnloadBenchObjects(int keptCount, int freedCount)
{
    // Assets are made in runs of 100. An asset with i % 100 == 0 has no reference, and each later
    // one refers to the one before. The last of each run gets hide flags 32. Example: asset 199 is
    // flagged and refers to 198, which refers back through 100. So 50,000 kept assets form 500
    // chains.
    UnloadBenchAsset* previous = nullptr;
    for (int i = 0; i < keptCount; ++i)
    {
        UnloadBenchAsset* asset = NewObject<UnloadBenchAsset>();
        asset->m_Reference = PPtr<Object>(i % 100 == 0 ? nullptr : previous);
        if (i % 100 == 99)
            asset->SetHideFlags(32);
        previous = asset;
    }
    // These have no references and no flag, so nothing keeps them.
    for (int i = 0; i < freedCount; ++i)
        NewObject<UnloadBenchAsset>();
}

// Installed as the console callback while the loop runs, so the unload's messages are not printed.
bool UnloadBenchSilence(int, const char*, va_list)
{
    return true;
}

void BM_UnloadUnusedAssets100000(benchmark::State& state)
{
    RegisterUnloadBenchClasses();
    const ConsoleCallback previous = GetConsoleCallback();
    SetConsoleCallback(&UnloadBenchSilence);
    for (auto _ : state)
    {
        state.PauseTiming();
        // Assets that survive an unload stay alive into later iterations. They are destroyed only
        // after the loop.
        MakeUnloadBenchObjects(50000, 50000);
        state.ResumeTiming();
        UnloadUnusedAssetsImmediate(false);
    }
    SetConsoleCallback(previous);
    // The kept chains go once nothing keeps them.
    dynamic_array<Object*> left(kMemTempAlloc);
    // Finds every asset still alive, which means the kept chains from every iteration.
    Object::FindObjectsOfType(TypeOf<UnloadBenchAsset>(), left);
    for (Object* object : left)
        DestroySingleObject(object);
    // Counts the 100,000 objects made in each iteration.
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_UnloadUnusedAssets100000)->Unit(benchmark::kMillisecond);
}
