// Object look-up by instance identifier with 1M live objects: a hit through
// Object::IDToPointer, the same through a PPtr, and a miss (an identifier
// that was never handed out). Identifiers are visited in a shuffled order so
// that the probes are not cache-friendly by accident.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"

class ObjectBenchThing : public EditorExtension
{
    MIRUX_DECLARE_OBJECT_CLASS(ObjectBenchThing, EditorExtension)
public:
    ObjectBenchThing(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

Type ObjectBenchThing::s_TypeRecord;

void ObjectBenchThing::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<ObjectBenchThing>("ObjectBenchThing", "", 90100, kTypeNoFlags));
}

namespace
{
const size_t kObjectBenchLiveObjects = 1000000;

// Registers the classes once and makes the live objects; kept for the run.
const std::vector<int32_t>& ObjectBenchIdentifiers()
{
    static std::vector<int32_t> ids = []() {
        TypeRegistry& registry = TypeRegistry::Get();
        EditorExtension::RegisterClass(registry);
        ObjectBenchThing::RegisterClass(registry);
        registry.InitializeAllTypes();
        std::vector<int32_t> made;
        made.reserve(kObjectBenchLiveObjects);
        for (size_t i = 0; i < kObjectBenchLiveObjects; ++i)
            made.push_back(NewObject<ObjectBenchThing>()->GetInstanceID());
        std::shuffle(made.begin(), made.end(), std::mt19937(12345));
        return made;
    }();
    return ids;
}

void BM_IDToPointerHit(benchmark::State& state)
{
    const std::vector<int32_t>& ids = ObjectBenchIdentifiers();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Object::IDToPointer(ids[i]));
        if (++i == ids.size())
            i = 0;
    }
}

void BM_PPtrDereference(benchmark::State& state)
{
    const std::vector<int32_t>& ids = ObjectBenchIdentifiers();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(PPtr<ObjectBenchThing>::FromInstanceID(ids[i]).Dereference());
        if (++i == ids.size())
            i = 0;
    }
}

void BM_IDToPointerMiss(benchmark::State& state)
{
    const std::vector<int32_t>& ids = ObjectBenchIdentifiers();
    size_t i = 0;
    for (auto _ : state)
    {
        // Odd identifiers are never handed out.
        benchmark::DoNotOptimize(Object::IDToPointer(ids[i] + 1));
        if (++i == ids.size())
            i = 0;
    }
}
}

BENCHMARK(BM_IDToPointerHit);
BENCHMARK(BM_PPtrDereference);
BENCHMARK(BM_IDToPointerMiss);
