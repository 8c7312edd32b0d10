// Script fields read and written through their command lists: 10,000 script
// components whose script class has twenty fields (numbers, vectors, strings,
// an array and a List), each component read through its own reader over its
// own byte range as a file read does it; the lists are cached in the class's
// script cache as a component's are. The same through bare script instances
// shows what the component's own part adds. The anchor, in the same run, is
// SerializeBench's native plain read of records with a similar field mix.
#include <vector>

#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Mono/Components/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "ScriptBenchSupport.h"
#include "SerializeBenchRecord.h"

namespace
{
const int kObjectCount = 10000;

struct FieldsBench
{
    ScriptingClass* klass = nullptr;
    MonoScriptCache* cache = nullptr;
    std::vector<ScriptingObject*> objects;
    // Strong handles keep the instances, which no field holds, alive.
    std::vector<ScriptingGCHandle> holders;
    dynamic_array<uint8_t> bytes{ kMemSerialization };
    std::vector<uint64_t> starts;

    std::vector<MonoBehaviour*> components;
    dynamic_array<uint8_t> componentBytes{ kMemSerialization };
    std::vector<uint64_t> componentStarts;

    SerializeBenchData* records = nullptr;
};

void WriteAll(FieldsBench& bench, dynamic_array<uint8_t>& bytes, std::vector<uint64_t>* starts)
{
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().Open(&memory);
    for (ScriptingObject* object : bench.objects)
    {
        if (starts != nullptr)
            starts->push_back(writer.GetCachedWriter().GetPosition());
        TransferScriptingObjectWrite(writer, object, bench.klass, bench.cache);
    }
    writer.GetCachedWriter().Finish();
}

// Components start at multiples of 8, as objects of a file do.
void WriteAllComponents(FieldsBench& bench, dynamic_array<uint8_t>& bytes, std::vector<uint64_t>* starts)
{
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(kNoTransferInstructionFlags);
    CachedWriter& cache = writer.GetCachedWriter();
    cache.Open(&memory);
    for (MonoBehaviour* component : bench.components)
    {
        while ((cache.GetPosition() & 7) != 0)
            cache.Write8(0);
        if (starts != nullptr)
            starts->push_back(cache.GetPosition());
        component->VirtualTransfer(writer);
    }
    if (starts != nullptr)
        starts->push_back(cache.GetPosition());
    cache.Finish();
}

FieldsBench& Bench()
{
    static FieldsBench bench;
    static bool started = false;
    if (started)
        return bench;
    started = true;
    // Registered before the start initialises the types: the script manager's
    // tables are built on their numbering.
    SerializeBenchRecord::RegisterClass(TypeRegistry::Get());
    StartScriptComponentsForBench();
    bench.klass = BenchCheckClass("BenchFields");
    bench.cache = MonoScriptCache::Build(bench.klass, nullptr, 0);
    for (int i = 0; i < kObjectCount; ++i)
    {
        ScriptingObject* object = NewConstructedScriptingObject(bench.klass);
        bench.holders.emplace_back();
        bench.holders.back().AcquireStrong(object);
        bench.objects.push_back(object);
    }
    WriteAll(bench, bench.bytes, &bench.starts);
    bench.starts.push_back(bench.bytes.size());

    // The checks assembly is not among the script manager's, so the script
    // is given its class rather than finding it by name.
    ScriptingClass* componentClass = BenchCheckClass("BenchFieldsBehaviour");
    MonoScript* script = MonoScript::CreateForClass(componentClass);
    script->SetClass(componentClass);
    for (int i = 0; i < kObjectCount; ++i)
    {
        MonoBehaviour* component = NewObject<MonoBehaviour>();
        component->Reset();
        component->PrepareScriptForLoading(script->GetInstanceID(), script);
        if (component->GetInstance() == nullptr)
        {
            fprintf(stderr, "The benchmark's script component has no script instance.\n");
            exit(1);
        }
        bench.components.push_back(component);
    }
    WriteAllComponents(bench, bench.componentBytes, &bench.componentStarts);

    bench.records = SerializeBenchMakeData(kObjectCount);
    return bench;
}

void CountObjects(benchmark::State& state)
{
    SerializeBenchCountObjects(state, kObjectCount);
}

void BM_ScriptComponentsStreamRead(benchmark::State& state)
{
    FieldsBench& bench = Bench();
    MemoryCacheReader memory(bench.componentBytes);
    for (auto _ : state)
    {
        for (int i = 0; i < kObjectCount; ++i)
        {
            StreamReader reader(kNoTransferInstructionFlags, kMemTempAlloc);
            reader.GetCachedReader().Open(&memory, bench.componentStarts[i], bench.componentStarts[i + 1] - bench.componentStarts[i]);
            bench.components[i]->VirtualTransfer(reader);
            benchmark::DoNotOptimize(reader.GetCachedReader().Close());
        }
    }
    CountObjects(state);
}
BENCHMARK(BM_ScriptComponentsStreamRead)->Unit(benchmark::kMillisecond);

void BM_ScriptComponentsStreamWrite(benchmark::State& state)
{
    FieldsBench& bench = Bench();
    dynamic_array<uint8_t> bytes(kMemSerialization);
    for (auto _ : state)
    {
        bytes.clear();
        WriteAllComponents(bench, bytes, nullptr);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.componentBytes.size()));
    CountObjects(state);
}
BENCHMARK(BM_ScriptComponentsStreamWrite)->Unit(benchmark::kMillisecond);

void BM_ScriptFieldsStreamRead(benchmark::State& state)
{
    FieldsBench& bench = Bench();
    MemoryCacheReader memory(bench.bytes);
    for (auto _ : state)
    {
        for (int i = 0; i < kObjectCount; ++i)
        {
            StreamReader reader(kNoTransferInstructionFlags, kMemTempAlloc);
            reader.GetCachedReader().Open(&memory, bench.starts[i], bench.starts[i + 1] - bench.starts[i]);
            TransferScriptingObjectRead(reader, bench.objects[i], bench.klass, bench.cache);
            benchmark::DoNotOptimize(reader.GetCachedReader().Close());
        }
    }
    CountObjects(state);
}
BENCHMARK(BM_ScriptFieldsStreamRead)->Unit(benchmark::kMillisecond);

void BM_ScriptFieldsStreamWrite(benchmark::State& state)
{
    FieldsBench& bench = Bench();
    dynamic_array<uint8_t> bytes(kMemSerialization);
    for (auto _ : state)
    {
        bytes.clear();
        WriteAll(bench, bytes, nullptr);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.bytes.size()));
    CountObjects(state);
}
BENCHMARK(BM_ScriptFieldsStreamWrite)->Unit(benchmark::kMillisecond);

// The anchor: 10,000 native records of a similar field mix, plain stream read.
void BM_NativeRecordsStreamRead_Anchor(benchmark::State& state)
{
    FieldsBench& bench = Bench();
    for (auto _ : state)
        SerializeBenchPlainRead(*bench.records);
    CountObjects(state);
}
BENCHMARK(BM_NativeRecordsStreamRead_Anchor)->Unit(benchmark::kMillisecond);
}
